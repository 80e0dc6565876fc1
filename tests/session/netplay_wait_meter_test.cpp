// The time a waiting frame costs the schedule, charged to whom it waits on.
#include "session/netplay_wait_meter.h"

#include "session/frame_pacer.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <vector>

namespace {

constexpr qint64 kPeriod = 16000000;
constexpr qint64 kMs = 1000000;

// {"id": ms} of a report, in its order.
std::vector<std::pair<QString, qint64>> lostOf(NetplayWaitMeter& meter)
{
    QJsonObject stats;
    meter.report(stats);
    std::vector<std::pair<QString, qint64>> lost;
    for (const QJsonValue& entry : stats.value(QStringLiteral("lost")).toArray())
        lost.emplace_back(entry[QStringLiteral("id")].toString(), entry[QStringLiteral("ms")].toInteger());
    return lost;
}

using Lost = std::vector<std::pair<QString, qint64>>;

// A frame due at 0 waits from waitFrom to waitTo (1 ms passes) on player 7:
// charged only what the cadence cannot catch up, from what it had lost when
// its wait began.
TEST(NetplayWaitMeter, ChargesOnlyTheScheduleLostWhileTheFrameWaits)
{
    struct Case {
        const char* name;
        qint64 waitFrom;
        qint64 waitTo;
        qint64 charged;
    };
    const Case cases[] = {
        {"a wait the cadence catches up", 0, 3 * kPeriod, 0},
        {"a wait of a second", 0, 1000 * kMs, 1000 * kMs - kPeriod},
        {"a wait that starts late", 100 * kMs, 1000 * kMs, 900 * kMs},
    };
    for (const Case& c : cases) {
        FramePacer pacer;
        pacer.nextDeadline(-kPeriod, kPeriod);
        NetplayWaitMeter meter;
        const quint64 ids[] = {7};
        for (qint64 now = c.waitFrom; now <= c.waitTo; now += kMs)
            meter.waiting(pacer, now, ids, 1);
        EXPECT_EQ(meter.pendingNanoseconds(7), c.charged) << c.name;
    }
}

// Other holds of the game, a schedule started afresh and a frame that ran
// end the measure; a wait on two charges both.
TEST(NetplayWaitMeter, OtherHoldsAndNewSchedulesAreNoParticipantsWait)
{
    FramePacer pacer;
    pacer.nextDeadline(-kPeriod, kPeriod);
    NetplayWaitMeter meter;
    const quint64 both[] = {3, 4};
    meter.heldElsewhere(pacer, 500 * kMs);
    meter.waiting(pacer, 700 * kMs, both, 2);
    EXPECT_EQ(meter.pendingNanoseconds(3), 200 * kMs);
    EXPECT_EQ(meter.pendingNanoseconds(4), 200 * kMs);

    meter.frameStarted();
    meter.waiting(pacer, 800 * kMs, both, 1);
    meter.waiting(pacer, 850 * kMs, both, 1);
    EXPECT_EQ(meter.pendingNanoseconds(3), 250 * kMs) << "from the frame's first wait";

    pacer.restart(900 * kMs);
    meter.waiting(pacer, 901 * kMs, both, 1);
    meter.waiting(pacer, 960 * kMs, both, 1);
    EXPECT_EQ(meter.pendingNanoseconds(3), 250 * kMs + (960 - 900) * kMs - kPeriod);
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

} // namespace
