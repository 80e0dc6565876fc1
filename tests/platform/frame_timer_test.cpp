/*
 * Checks the timer's arithmetic on fixed numbers, then real waits against the monotonic clock.
 * Waits are tested mainly for not ending early, since a loaded machine may always wake a thread
 * late; the upper bounds apply only to calls that should not wait at all.
 */
#include "platform/frame_timer.h"
#include "platform/monotonic_clock.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <thread>

namespace vc::platform {
namespace {

TEST(FrameTimerArithmetic, DueTimesAndRemainders)
{
    struct Case {
        int64_t deadline;
        time_t seconds;
        long nanoseconds;
    };
    // A negative deadline becomes zero, and 1000000000 ns carries into one whole second.
    const Case cases[] = {
        {-5, 0, 0}, {0, 0, 0}, {1, 0, 1}, {999999999, 0, 999999999}, {1000000000, 1, 0}, {3000000007, 3, 7},
    };
    for (const Case& c : cases) {
        const timespec due = absoluteDueTime(c.deadline);
        EXPECT_EQ(due.tv_sec, c.seconds) << c.deadline;
        EXPECT_EQ(due.tv_nsec, c.nanoseconds) << c.deadline;
    }
    // A deadline already passed leaves 0, not -1.
    EXPECT_EQ(remainingNanoseconds(100, 101), 0);
    EXPECT_EQ(remainingNanoseconds(100, 100), 0);
    EXPECT_EQ(remainingNanoseconds(101, 100), 1);
    EXPECT_EQ(relativeInterval(2500000000).tv_sec, 2);
    EXPECT_EQ(relativeInterval(2500000000).tv_nsec, 500000000);
}

TEST(FrameTimer, NeverWakesBeforeTheDeadline)
{
    FrameTimer timer;
    for (int i = 0; i < 20; ++i) {
        // Deadlines from 1 ms to 1.95 ms ahead, in steps of 50 microseconds.
        const int64_t deadline = monotonicNanoseconds() + 1000000 + i * 50000;
        timer.waitUntil(deadline);
        EXPECT_GE(monotonicNanoseconds(), deadline);
    }
    const int64_t start = monotonicNanoseconds();
    timer.waitUntil(start - 1000000);
    timer.waitUntil(0);
    EXPECT_LT(monotonicNanoseconds() - start, 1000000);
}

TEST(FrameTimer, LowersTheThreadsTimerSlackWhileItLives)
{
    // Timer slack belongs to a thread, so a separate one keeps the change away from the other
    // tests.
    std::thread([] {
        const int before = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        {
            // The inner scope ends the timer's life, after which the old slack must be back.
            FrameTimer timer;
            ASSERT_TRUE(timer.slackLowered());
            EXPECT_EQ(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
        }
        EXPECT_EQ(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), before);
    }).join();
}

TEST(SleepMilliseconds, SleepsTheWholeIntervalAndNothingForNone)
{
    int64_t start = monotonicNanoseconds();
    // Zero and negative intervals return without sleeping.
    sleepMilliseconds(0);
    sleepMilliseconds(-3);
    EXPECT_LT(monotonicNanoseconds() - start, 1000000);
    start = monotonicNanoseconds();
    sleepMilliseconds(3);
    EXPECT_GE(monotonicNanoseconds() - start, 3000000);
}

} // namespace
} // namespace vc::platform
