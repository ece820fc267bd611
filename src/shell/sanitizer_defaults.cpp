// Sanitizer defaults for the window executable. GTK, fontconfig and JavaScriptCore keep
// process-lifetime allocations that LeakSanitizer reports at exit (none of them ours), which
// would turn a clean close into a failing exit status. The core's own leaks are checked by the
// unit and integration tests, which keep leak detection on.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif
