// The sanitizer settings of the Qt test programs, built into them rather than set in the
// environment, so that they also hold when the build lists a program's tests by running it.
// Full allocation stacks let the leak suppressions name where a leak comes from.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char *__lsan_default_options() {
    return "suppressions=" ZU_QT_LEAK_SUPPRESSIONS;
}
#endif
