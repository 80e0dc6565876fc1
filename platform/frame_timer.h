#pragma once

#include <cstdint>
#include <ctime>

namespace vc::platform {

// Puts the calling thread to sleep until a deadline of the monotonic clock
// (nanoseconds, as monotonicNanoseconds() counts them) with sub-millisecond
// precision. Create, use and destroy it on one thread: while it lives, that
// thread's timer slack is lowered to 1 ns so that wake-ups are not deferred,
// and the previous slack is restored when it is destroyed.
class FrameTimer {
public:
    FrameTimer();
    ~FrameTimer();

    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // Returns at once when the deadline has passed; never returns early.
    void waitUntil(int64_t deadline) const;

    bool slackLowered() const { return m_slackLowered; }

private:
    long m_savedSlack = 0;
    bool m_slackLowered = false;
};

// The absolute wake-up time of a deadline; a negative deadline is the epoch.
timespec absoluteDueTime(int64_t deadline);
// What remains from now to the deadline, 0 when it has passed.
int64_t remainingNanoseconds(int64_t deadline, int64_t now);
// The relative interval of a number of nanoseconds (at least 0).
timespec relativeInterval(int64_t nanoseconds);

// Sleeps the whole interval of ms milliseconds (a signal does not cut it
// short); returns at once for ms <= 0.
void sleepMilliseconds(int64_t ms);
// The same for nanoseconds.
void sleepNanoseconds(int64_t nanoseconds);

} // namespace vc::platform
