// The automatic input delay's votes.
#include "netplay/rollback/rollback_delay_tuner.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

RollbackDelayTuner::Measure measure(double pingMs, double jitterMs, int maxRollbackFrames = 0)
{
    RollbackDelayTuner::Measure m;
    m.fps = 60;
    m.pingMs = pingMs;
    m.jitterMs = jitterMs;
    m.maxRollbackFrames = maxRollbackFrames;
    m.framesAdvanced = 60;
    m.intervalMs = 1000;
    m.anyNewSample = true;
    return m;
}

TEST(RollbackDelayTuner, IdealDelayFollowsPingAndJitter)
{
    EXPECT_EQ(RollbackDelayTuner::idealDelay(60, 40, 0), 0);  // ceil(1.2) - 2
    EXPECT_EQ(RollbackDelayTuner::idealDelay(60, 100, 10), 3); // ceil(4.2) - 2
    EXPECT_EQ(RollbackDelayTuner::idealDelay(60, 20000, 5000), 4);
}

TEST(RollbackDelayTuner, RisesOnTheThirdVoteFiveSecondsAfterTheLastChange)
{
    RollbackDelayTuner tuner;
    tuner.vote(measure(200, 20), 1000);
    tuner.vote(measure(200, 20), 2000);
    EXPECT_EQ(tuner.target(), 0);
    tuner.vote(measure(200, 20), 3000);
    EXPECT_EQ(tuner.target(), 1);
    tuner.changed(1, 3000);
    EXPECT_EQ(tuner.current(), 1);
    // Three more votes, but within 5 s of the change: no step.
    for (const qint64 now : {4000, 5000, 7999})
        tuner.vote(measure(200, 20), now);
    EXPECT_EQ(tuner.target(), 1);
    tuner.vote(measure(200, 20), 8000);
    EXPECT_EQ(tuner.target(), 2);
    EXPECT_EQ(tuner.upVotes(), 3);
}

TEST(RollbackDelayTuner, FallsAfterFifteenCalmVotesAndFifteenSeconds)
{
    RollbackDelayTuner tuner;
    tuner.changed(3, 0);
    qint64 now = 0;
    for (int vote = 1; vote <= 14; ++vote) {
        now += 1000;
        tuner.vote(measure(20, 0), now);
        EXPECT_EQ(tuner.target(), 3) << vote;
    }
    now += 1000;
    tuner.vote(measure(20, 0), now);
    EXPECT_EQ(tuner.target(), 2);

    // Many re-run frames break the run of votes.
    RollbackDelayTuner busy;
    busy.changed(3, 0);
    for (int vote = 1; vote <= 20; ++vote)
        busy.vote(measure(20, 0, vote == 10 ? 3 : 0), 1000 * vote);
    EXPECT_EQ(busy.target(), 3);
    EXPECT_EQ(busy.downVotes(), 10);
}

TEST(RollbackDelayTuner, HoldsWhenTheMeasureCannotBeTrusted)
{
    struct Case {
        const char* name;
        RollbackDelayTuner::Measure measure;
    };
    RollbackDelayTuner::Measure slow = measure(200, 20);
    slow.framesAdvanced = 29;
    RollbackDelayTuner::Measure noPing = measure(-1, 0);
    RollbackDelayTuner::Measure noFps = measure(200, 20);
    noFps.fps = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {{"fewer than half the frames", slow}, {"no ping", noPing}, {"no frame rate", noFps}};
    for (const Case& item : cases) {
        RollbackDelayTuner tuner;
        tuner.vote(measure(200, 20), 1000);
        tuner.vote(measure(200, 20), 2000);
        tuner.vote(item.measure, 3000);
        EXPECT_EQ(tuner.upVotes(), 0) << item.name;
        EXPECT_EQ(tuner.target(), 0) << item.name;
    }
    // Without a new reply the votes stand.
    RollbackDelayTuner tuner;
    tuner.vote(measure(200, 20), 1000);
    RollbackDelayTuner::Measure stale = measure(200, 20);
    stale.anyNewSample = false;
    tuner.vote(stale, 2000);
    EXPECT_EQ(tuner.upVotes(), 1);
}

} // namespace
