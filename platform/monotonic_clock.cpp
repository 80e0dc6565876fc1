#include "platform/monotonic_clock.h"

#include <atomic>
#include <time.h>

namespace vc::platform {

namespace {

// Bit 32 marks a pinned value; the low 32 bits hold it.
constexpr uint64_t kPinned = uint64_t(1) << 32;
std::atomic<uint64_t> g_pinnedMilliseconds { 0 };

} // namespace

int64_t monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

uint32_t monotonicMilliseconds32()
{
    const uint64_t pinned = g_pinnedMilliseconds.load(std::memory_order_relaxed);
    if (pinned & kPinned)
        return static_cast<uint32_t>(pinned);
    return static_cast<uint32_t>(monotonicMilliseconds());
}

void setMonotonicMilliseconds32(std::optional<uint32_t> value)
{
    g_pinnedMilliseconds.store(value ? kPinned | *value : 0, std::memory_order_relaxed);
}

} // namespace vc::platform
