// The time a waiting frame costs the schedule, charged to whom it waits on.
#include "session/netplay_wait_meter.h"

#include "session/frame_pacer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 kPeriod = 16000000;
constexpr qint64 kMs = 1000000;

using Lost = std::vector<std::pair<QString, qint64>>;

// {"id", ms} of a report, in its order.
Lost lostOf(NetplayWaitMeter& meter)
{
    QJsonObject stats;
    meter.report(stats);
    Lost lost;
    for (const QJsonValue& entry : stats.value(QStringLiteral("lost")).toArray())
        lost.emplace_back(entry[QStringLiteral("id")].toString(), entry[QStringLiteral("ms")].toInteger());
    return lost;
}

// The run loop's part: each frame waits for its deadline, then on player 7
// in passes a millisecond apart until its input arrives, runs, and is placed
// by the pacer; the meter settles before every frame.
struct Loop {
    FramePacer pacer;
    NetplayWaitMeter meter;
    qint64 now = 0;
    qint64 slips = 0;

    Loop() { pacer.nextDeadline(-kPeriod, kPeriod); }

    void frame(qint64 arrival, qint64 run, quint64 id = 7)
    {
        settle();
        now = std::max(now, pacer.deadline());
        const RollbackWait wait {id};
        for (; now < arrival; now += kMs)
            meter.waiting(pacer, now, &wait, 1);
        meter.frameStarted(now);
        now += run;
        pacer.nextDeadline(now, kPeriod);
    }
    // Another hold of the game, as the run loop's passes meet it.
    void hold(qint64 ms)
    {
        settle();
        meter.heldElsewhere();
        now += ms;
    }
    void settle()
    {
        const qint64 slip = pacer.takeSlip();
        slips += slip;
        meter.settle(slip, pacer.takeCaughtUp());
    }
};

struct Frame {
    qint64 arrival; // when the input it waits for arrives
    qint64 run = kMs;
};

// Waits are charged as far as the schedule loses their time for good: not
// what the cadence catches up, all of a stand-still, waits that grow frame by
// frame once the cadence gives up, and never the host's own lateness.
TEST(NetplayWaitMeter, ChargesOnlyWhatTheScheduleLosesForGood)
{
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        // -1: all the schedule lost
        qint64 charged;
    };
    std::vector<Frame> slower;
    for (int k = 0; k < 400; ++k)
        slower.push_back({qint64(double(k) * 1.01 * double(kPeriod))});
    const Case cases[] = {
        {"a wait the cadence catches up", {{2 * kPeriod}, {0}, {0}, {0}, {0}}, 0},
        {"a stand-still of a second", {{1000 * kMs}, {0}}, -1},
        {"inputs coming 1 % slower", slower, -1},
        {"a wait after the host's own slow frame", {{0, 2 * kPeriod}, {4 * kPeriod}, {0}}, 2 * kPeriod},
    };
    for (const Case& c : cases) {
        Loop loop;
        for (const Frame& frame : c.frames)
            loop.frame(frame.arrival, frame.run);
        loop.settle();
        EXPECT_EQ(loop.meter.pendingNanoseconds(7), c.charged >= 0 ? c.charged : loop.slips) << c.name;
        if (c.charged < 0) {
            EXPECT_GT(loop.slips, 2 * kPeriod) << c.name << ": the cadence gave up";
        }
    }
}

// The time another hold of the game takes is nobody's, nor the loss the
// schedule takes over it, and a schedule that is on time again forgets the
// waits before: a later stand-still on another player is charged to it
// alone. A wait on two charges both.
TEST(NetplayWaitMeter, OtherHoldsAndAScheduleOnTimeAgainCostNobody)
{
    FramePacer pacer;
    pacer.nextDeadline(-kPeriod, kPeriod);
    NetplayWaitMeter meter;
    const RollbackWait both[] = {{3}, {4}};
    meter.waiting(pacer, 0, both, 2);
    meter.heldElsewhere();
    meter.waiting(pacer, 500 * kMs, both, 2);
    meter.waiting(pacer, 700 * kMs, both, 2);
    EXPECT_EQ(meter.pendingNanoseconds(3), 200 * kMs);
    EXPECT_EQ(meter.pendingNanoseconds(4), 200 * kMs);

    Loop loop;
    loop.frame(2 * kPeriod, kMs, 3);
    for (int k = 0; k < 4; ++k)
        loop.frame(0, kMs);
    loop.frame(loop.now + 1000 * kMs, kMs, 4);
    loop.frame(0, kMs);
    loop.settle();
    EXPECT_EQ(loop.meter.pendingNanoseconds(3), 0) << "its waits were caught up";
    EXPECT_EQ(loop.meter.pendingNanoseconds(4), loop.slips);

    // A wait the cadence would still catch up, then a hand-off's hold.
    Loop handOff;
    handOff.frame(2 * kPeriod, kMs, 3);
    handOff.hold(1000 * kMs);
    handOff.frame(0, kMs);
    handOff.settle();
    EXPECT_GT(handOff.slips, 1000 * kMs - kPeriod);
    EXPECT_EQ(handOff.meter.pendingNanoseconds(3), 0) << "the hold's loss is not its";
}

// Reports give whole milliseconds of those charged at least one, keep the
// rest, and say nothing when nothing is due.
TEST(NetplayWaitMeter, ReportsWholeMillisecondsAndKeepsTheRest)
{
    NetplayWaitMeter meter;
    EXPECT_EQ(lostOf(meter), Lost {});
    meter.charge(5, 2 * kMs + 400000);
    meter.charge(9, 600000);
    meter.charge(0, 0);
    EXPECT_EQ(lostOf(meter), (Lost {{QStringLiteral("5"), 2}}));
    meter.charge(9, 600000);
    meter.charge(18446744073709551615ull, 3 * kMs);
    EXPECT_EQ(lostOf(meter), (Lost {{QStringLiteral("9"), 1}, {QStringLiteral("18446744073709551615"), 3}}));
    meter.charge(5, 600000);
    EXPECT_EQ(lostOf(meter), (Lost {{QStringLiteral("5"), 1}})) << "the rest stays until it makes a millisecond";
    EXPECT_EQ(lostOf(meter), Lost {});
}

// A stand-still on one player that lacks another's input is reported with
// whose input it lacked, the frame of its newest such wait and the epoch,
// apart from the same player's plain waits.
TEST(NetplayWaitMeter, ReportsWhoseInputAWaitLacked)
{
    FramePacer pacer;
    pacer.nextDeadline(-kPeriod, kPeriod);
    NetplayWaitMeter meter;
    const RollbackWait plain {2};
    const RollbackWait lacking[] = {{2, true, 3, 40, 6}, {2, true, 3, 41, 6}};
    meter.waiting(pacer, 0, &plain, 1);
    meter.waiting(pacer, 300 * kMs, &lacking[0], 1);
    meter.waiting(pacer, 800 * kMs, &lacking[1], 1);
    meter.waiting(pacer, 1000 * kMs, &plain, 1);
    meter.frameStarted(1100 * kMs);
    meter.settle(1100 * kMs, true);
    QJsonObject stats;
    meter.report(stats);
    const QJsonArray lost = stats.value(QStringLiteral("lost")).toArray();
    ASSERT_EQ(lost.size(), 2) << QJsonDocument(stats).toJson().toStdString();
    EXPECT_EQ(lost[0].toObject(), (QJsonObject {{QStringLiteral("id"), QStringLiteral("2")}, {QStringLiteral("ms"), 400}}));
    EXPECT_EQ(lost[1].toObject(), (QJsonObject {{QStringLiteral("id"), QStringLiteral("2")},
                                                {QStringLiteral("ms"), 700},
                                                {QStringLiteral("lacking"), QStringLiteral("3")},
                                                {QStringLiteral("frame"), 41},
                                                {QStringLiteral("epoch"), QStringLiteral("6")}}));
}

} // namespace
