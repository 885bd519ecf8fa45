// Options of the sanitizer build, compiled into each test program so that
// they hold however the program is started (CTest, test discovery, by hand).

extern "C" const char* __asan_default_options() {
    // A failed test should say where; a leak is a failure like any other.
    return "detect_leaks=1:abort_on_error=0:strict_string_checks=1";
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

// Memory that libraries keep for the life of the process by design, reported
// as leaks at exit: fontconfig's configuration and font sets.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
