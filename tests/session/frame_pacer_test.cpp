// The frame pacer's arithmetic: periods, clamping, cadence and the audio trim.
#include "session/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FramePacer, PeriodsFollowRateSpeedAndFactor)
{
    struct Case {
        double fps;
        int speed;
        int factor;
        double trim;
        qint64 period;
        qint64 clamped;
    };
    const Case cases[] = {
        {60.0, 100, 1, 1.0, 16666666, 16666666},
        {60.0, 50, 1, 1.0, 33333333, 33333333},
        {60.0, 200, 1, 1.0, 8333333, 8333333},
        {60.0, 100, 4, 1.0, 4166666, 4166666},
        {60.0, 200, 32, 1.0, 260416, 260416},
        {240.0, 200, 32, 1.0, 65104, 100000},
        {1.0, 5, 1, 1.0, 20000000000, 1000000000},
        {50.0, 100, 1, 0.5, 10000000, 10000000},
    };
    for (const Case& c : cases) {
        const qint64 period = FramePacer::framePeriod(c.trim, c.factor, c.fps, c.speed);
        EXPECT_EQ(period, c.period) << c.fps << " fps, " << c.speed << " %, x" << c.factor;
        EXPECT_EQ(FramePacer::clampPeriod(period), c.clamped);
    }
    EXPECT_EQ(FramePacer::plainFramePeriod(60.0), 16666666);
    // No finite rate is the longest period, not undefined behaviour.
    EXPECT_EQ(FramePacer::clampPeriod(FramePacer::framePeriod(1.0, 1, 0.0, 100)), FramePacer::kLongestPeriod);
    EXPECT_EQ(FramePacer::clampPeriod(FramePacer::framePeriod(1.0, 1, std::nan(""), 100)), FramePacer::kLongestPeriod);
}

TEST(FramePacer, KeepsTheCadenceUpToTwoPeriodsLateThenResynchronises)
{
    constexpr qint64 period = 1000000;
    FramePacer pacer;
    EXPECT_FALSE(pacer.started());
    EXPECT_EQ(pacer.nextDeadline(5000, period), 5000 + period);
    EXPECT_TRUE(pacer.started());

    pacer.restart(0);
    EXPECT_EQ(pacer.nextDeadline(300000, period), period);
    // 2.5 periods after the deadline: the next one is already past, so the
    // frame after it starts at once and the cadence goes on.
    EXPECT_EQ(pacer.nextDeadline(period + 5 * period / 2, period), 2 * period);
    // 3.5 periods after it: start again from now.
    const qint64 late = 2 * period + 7 * period / 2;
    EXPECT_EQ(pacer.nextDeadline(late, period), late);
    // The period is clamped before it is added.
    EXPECT_EQ(pacer.nextDeadline(late, 10), late + FramePacer::kShortestPeriod);
}

TEST(FramePacer, TrimFollowsTheAudioFillAndDropsStaleFeedback)
{
    constexpr qint64 now = 10000000000;
    FramePacer pacer;
    pacer.restart(0);
    // A full buffer asks for a 0.5 % slower rate, approached by 4 %.
    EXPECT_DOUBLE_EQ(pacer.updateTrim(now, now - 1000, 40000, 20000, true), 1.0002);
    EXPECT_DOUBLE_EQ(pacer.updateTrim(now, now - 1000, 40000, 20000, true), 1.0002 + (1.005 - 1.0002) * 0.04);
    struct Stale {
        qint64 feedbackTime;
        qint64 target;
        bool valid;
    };
    const Stale refused[] = {
        {now - 251000000, 20000, true}, {now - 1000, 20000, false}, {now - 1000, 0, true},
        {0, 20000, true}, {now + 1, 20000, true},
    };
    for (const Stale& c : refused) {
        pacer.updateTrim(now, now - 1000, 0, 20000, true);
        EXPECT_EQ(pacer.updateTrim(now, c.feedbackTime, 40000, c.target, c.valid), 1.0);
    }
    pacer.restart(0);
    // Feedback exactly 250 ms old still counts; a small error is taken as is.
    EXPECT_DOUBLE_EQ(pacer.updateTrim(now, now - 250000000, 19000, 20000, true), 1.0 - 0.001 * 0.04);
    pacer.restart(0);
    EXPECT_DOUBLE_EQ(pacer.updateTrim(now, now - 1000, 0, 20000, true), 1.0 - 0.005 * 0.04);
    pacer.restart(now);
    EXPECT_EQ(pacer.trim(), 1.0);
}

// What a frame ending late costs for good: nothing while the cadence
// catches up (up to two periods past the next deadline), else all of it.
TEST(FramePacer, SlipsOnlyWhatTheCadenceCannotCatchUp)
{
    constexpr qint64 period = 1000000;
    struct Case {
        qint64 end; // when the frame due at 0 ends
        qint64 slip;
        bool onTime; // the next frame starts on schedule
    };
    const Case cases[] = {
        {0, 0, true},
        {period, 0, true},
        {3 * period, 0, false},
        {3 * period + 1, 2 * period + 1, false},
        {10 * period, 9 * period, false},
    };
    for (const Case& c : cases) {
        FramePacer pacer;
        EXPECT_EQ(pacer.slipAt(c.end), 0) << "no schedule yet";
        pacer.nextDeadline(-period, period);
        ASSERT_EQ(pacer.deadline(), 0);
        ASSERT_TRUE(pacer.takeCaughtUp()) << "a new schedule is on time";
        EXPECT_EQ(pacer.slipAt(c.end), c.slip) << c.end;
        // The slip is what the next deadline resynchronises by.
        EXPECT_EQ(pacer.nextDeadline(c.end, period), c.slip > 0 ? c.end : period) << c.end;
        EXPECT_EQ(pacer.takeSlip(), c.slip) << c.end;
        EXPECT_EQ(pacer.takeSlip(), 0);
        EXPECT_EQ(pacer.takeCaughtUp(), c.onTime) << c.end;
        EXPECT_FALSE(pacer.takeCaughtUp());
    }
}

// Advice to wait moves the schedule back by a quarter period per frame
// until it is spent, and says how much it moved.
TEST(FramePacer, HoldsBackAQuarterPeriodPerFrameUntilSpent)
{
    constexpr qint64 period = 1000000;
    FramePacer pacer;
    pacer.restart(0);
    pacer.holdBack(3 * period);
    qint64 expected = 0;
    for (int frame = 0; frame < 12; ++frame) {
        expected += period + period / 4;
        EXPECT_EQ(pacer.nextDeadline(expected - period, period), expected) << frame;
    }
    EXPECT_EQ(pacer.pendingHoldBack(), 0);
    EXPECT_EQ(pacer.takeHeldBack(), 3 * period);
    EXPECT_EQ(pacer.takeHeldBack(), 0);
    EXPECT_EQ(pacer.nextDeadline(expected, period), expected + period);
    pacer.holdBack(period);
    pacer.dropHoldBack();
    EXPECT_EQ(pacer.nextDeadline(expected + period, period), expected + 2 * period);
}

} // namespace
