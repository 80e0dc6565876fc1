#include "update/core/crash_point.h"

#if VC_UPDATE_TEST_BUILD
#include <csignal>
#include <cstdlib>
#endif

namespace vc::update {

#if VC_UPDATE_TEST_BUILD
void passCrashPoint()
{
    static const long target = [] {
        const char* text = std::getenv("VC_UPDATE_CRASH_AT");
        return text ? std::strtol(text, nullptr, 10) : 0L;
    }();
    static long passed = 0;
    if (target > 0 && ++passed == target)
        std::raise(SIGKILL);
}
#else
void passCrashPoint()
{
}
#endif

} // namespace vc::update
