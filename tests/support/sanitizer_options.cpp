// Default sanitizer options of every test program, so that a test behaves the
// same under ctest and when run by hand.
extern "C" {

const char* __asan_default_options()
{
    return "detect_leaks=1";
}

const char* __lsan_default_options()
{
    return "suppressions=" VC_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

#if defined(__SANITIZE_THREAD__)
const char* __tsan_default_options()
{
    return "suppressions=" VC_SOURCE_DIR "/tests/session/tsan.supp:halt_on_error=1:second_deadlock_stack=1";
}
#endif
}
