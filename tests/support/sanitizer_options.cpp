// Default sanitizer options of every test program, so that a test behaves the
// same under ctest and when run by hand.
extern "C" {

// intercept_tls_get_addr=0: this runtime's __tls_get_addr hook takes a dynamic
// TLS block that starts 16 bytes into a page for a glibc 2.19 block, reads the
// two words before it as that block's start and size, and the leak check's
// tracer then dies scanning the made-up range after every test had passed.
// The heap blocks of glibc 2.25 and later are never scanned by the hook
// anyway (their size is not known to it), so no root is lost.
const char* __asan_default_options()
{
    return "detect_leaks=1:intercept_tls_get_addr=0";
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
