#include "platform/frame_timer.h"

#include "platform/monotonic_clock.h"

#include <sys/prctl.h>

#include <cerrno>

namespace vc::platform {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

// The fallback when the absolute sleep fails: relative sleeps until the
// clock has reached the deadline.
void sleepUntilByInterval(int64_t deadline)
{
    for (;;) {
        const int64_t remaining = remainingNanoseconds(deadline, monotonicNanoseconds());
        if (remaining <= 0)
            return;
        timespec interval = relativeInterval(remaining);
        if (::nanosleep(&interval, nullptr) != 0 && errno != EINTR)
            return;
    }
}

} // namespace

timespec absoluteDueTime(int64_t deadline)
{
    if (deadline <= 0)
        return timespec {0, 0};
    return timespec {static_cast<time_t>(deadline / kNanosecondsPerSecond),
                     static_cast<long>(deadline % kNanosecondsPerSecond)};
}

int64_t remainingNanoseconds(int64_t deadline, int64_t now)
{
    if (deadline <= now)
        return 0;
    return deadline - now;
}

timespec relativeInterval(int64_t nanoseconds)
{
    return absoluteDueTime(nanoseconds);
}

FrameTimer::FrameTimer()
{
    const int saved = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    if (saved < 0)
        return;
    m_savedSlack = saved;
    m_slackLowered = ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
}

FrameTimer::~FrameTimer()
{
    if (m_slackLowered)
        ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(m_savedSlack), 0, 0, 0);
}

void FrameTimer::waitUntil(int64_t deadline) const
{
    if (remainingNanoseconds(deadline, monotonicNanoseconds()) <= 0)
        return;
    const timespec due = absoluteDueTime(deadline);
    int result = 0;
    do {
        result = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    } while (result == EINTR);
    if (result != 0)
        sleepUntilByInterval(deadline);
}

void sleepNanoseconds(int64_t nanoseconds)
{
    if (nanoseconds <= 0)
        return;
    timespec remaining = relativeInterval(nanoseconds);
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void sleepMilliseconds(int64_t ms)
{
    if (ms <= 0)
        return;
    sleepNanoseconds(ms * 1000000);
}

} // namespace vc::platform
