// Placeholder until the headless bridge lands.
int main() { return 0; }
