/*
 * Turns a broken invariant into one line of text for the calling thread's hook or stderr, then
 * throws it as an RbkException.
 */
#include "lib/rbk/rbk_exception.h"

#include <cstdio>

namespace rbk {

namespace {

constexpr size_t kMaxReportLength = 1023;

struct ReportSlot {
    ReportHook hook = nullptr;
    void* user = nullptr;
};

thread_local ReportSlot t_reportSlot;

} // namespace

void setReportHook(ReportHook hook, void* user)
{
    t_reportSlot = ReportSlot { hook, user };
}

void failAssertion(const char* condition, const char* file, int line)
{
    char text[kMaxReportLength + 1] {};
    // snprintf cuts a longer text at 1023 characters and still terminates it.
    std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d", condition, file, line);
    if (t_reportSlot.hook)
        t_reportSlot.hook(t_reportSlot.user, text);
    else
        std::fprintf(stderr, "RBK Assertion Failed: %s\n", text);
    // The exception copies the text, so it outlives this local array.
    throw RbkException(text, GeneralFailure);
}

} // namespace rbk
