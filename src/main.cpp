/*
 * Hands the process arguments to vantora::shell::run and exits with its result.
 */
#include "shell/run.h"

int main(int argc, char** argv) { return vantora::shell::run(argc, argv); }
