#include "netplay/host_game_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using Rule = HostGameBudget::Rule;

// One step of a script: from `at` on, these identities hold the game with
// waits of their own.
struct Step {
    qint64 at;
    QSet<QString> holders;
};

struct Outcome {
    qint64 at = -1;
    QString identity;
    Rule rule = Rule::Stretch;
};

HostGameBudget::Holds ownHolds(const QSet<QString>& holders)
{
    HostGameBudget::Holds holds;
    holds.charged = holders;
    holds.standing = !holders.isEmpty();
    return holds;
}

// Runs the script in steps of 100 ms up to `until` and gives the first cut.
Outcome firstCut(const std::vector<Step>& steps, qint64 until, const QSet<QString>& present)
{
    HostGameBudget budget;
    QSet<QString> holders;
    std::size_t next = 0;
    for (qint64 now = 0; now <= until; now += 100) {
        while (next < steps.size() && steps[next].at <= now)
            holders = steps[next++].holders;
        budget.charge(now, ownHolds(holders));
        if (const std::optional<HostGameBudget::CutOff> cut = budget.due(now, present))
            return Outcome {now, cut->identity, cut->rule};
    }
    return {};
}

// A running game that loses ms on the identity every period, for `until`.
Outcome firstCutOfLosses(qint64 ms, qint64 period, qint64 until)
{
    HostGameBudget budget;
    for (qint64 now = period; now <= until; now += period) {
        budget.chargeLost(now, QStringLiteral("a"), ms);
        if (const std::optional<HostGameBudget::CutOff> cut = budget.due(now, {QStringLiteral("a")}))
            return Outcome {now, cut->identity, cut->rule};
    }
    return {};
}

// A running game whose report each `period` ms lost what lostAt gives on
// the identity, for `until`.
Outcome firstCutOfReports(qint64 period, const std::function<qint64(qint64)>& lostAt, qint64 until)
{
    HostGameBudget budget;
    for (qint64 now = period; now <= until; now += period) {
        budget.chargeLost(now, QStringLiteral("a"), lostAt(now));
        if (const std::optional<HostGameBudget::CutOff> cut = budget.due(now, {QStringLiteral("a")}))
            return Outcome {now, cut->identity, cut->rule};
    }
    return {};
}

const QString kA = QStringLiteral("a");
const QString kB = QStringLiteral("b");
const QString kC = QStringLiteral("c");
const QSet<QString> kNobody;

} // namespace

// A stretch counts the time held across holds with short runs between them
// (a new snapshot does not restart it); a hold of 19.9 s with runs as long
// stays under the stretch but not under the share of two minutes; the
// game's own share names a present holder.
TEST(HostGameBudgetTest, StretchesAndSharesAreCutByTheirRule)
{
    const QSet<QString> all {kA, kB, kC};
    const struct {
        const char* name;
        std::vector<Step> steps;
        qint64 until;
        qint64 cutAt;
        QString identity;
        Rule rule;
    } cases[] = {
        {"one long hold", {{0, {kA}}}, 60000, 20100, kA, Rule::Stretch},
        {"back-to-back holds count their held time only",
         {{0, {kA}}, {9000, kNobody}, {9500, {kA}}, {15000, kNobody}, {15100, {kA}}}, 60000, 20700, kA, Rule::Stretch},
        {"19.9 s holds with 19.9 s runs", {{0, {kA}}, {19900, kNobody}, {39800, {kA}}, {59700, kNobody}, {79600, {kA}}},
         120000, 50000, kA, Rule::OwnShare},
        {"a 15 s reconnect wait twice, then a third",
         {{0, {kA}}, {15000, kNobody}, {30000, {kA}}, {45000, kNobody}, {60000, {kA}}}, 120000, 60100, kA, Rule::OwnShare},
        {"three taking turns under their own share",
         {{0, {kA}}, {9000, kNobody}, {11000, {kB}}, {20000, kNobody}, {22000, {kC}}, {31000, kNobody}, {33000, {kA}},
          {42000, kNobody}, {44000, {kB}}, {53000, kNobody}, {55000, {kC}}},
         120000, 58100, kA, Rule::AllShare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome cut = firstCut(c.steps, c.until, all);
        EXPECT_EQ(cut.at, c.cutAt);
        EXPECT_EQ(cut.identity, c.identity);
        EXPECT_EQ(int(cut.rule), int(c.rule));
    }
}

// Honest waits stay under every bound: a short hand-off now and then, a
// 10 s hold once, a running game that loses 100 ms every 1.5 s; a game that
// loses a second in every 1.5 s is cut at its stretch of lost time.
TEST(HostGameBudgetTest, ShortOrRareWaitsAreNeverCut)
{
    std::vector<Step> steps;
    for (qint64 t = 0; t < 600000; t += 10000)
        steps.insert(steps.end(), {{t, {kA}}, {t + 1500, kNobody}});
    EXPECT_EQ(firstCut(steps, 600000, {kA}).at, -1);
    EXPECT_EQ(firstCut({{0, {kA}}, {10000, kNobody}}, 600000, {kA}).at, -1);
    EXPECT_EQ(firstCutOfLosses(100, 1500, 120000).at, -1) << "a stretch adds only the time lost";
    const Outcome cut = firstCutOfLosses(1000, 1500, 120000);
    EXPECT_EQ(cut.at, 31500);
    EXPECT_EQ(int(cut.rule), int(Rule::Stretch));
}

// What the running game reports lost while the game stood still (a new
// epoch's rollback handshake in the hand-off's grace) is charged once: the
// stand-still's part stays its cause's, the rest goes to whom it waited on.
TEST(HostGameBudgetTest, TimeLostWhileTheGameStandsStillIsChargedOnce)
{
    HostGameBudget budget;
    // The hand-off's grace: its cause answers for the handshake.
    budget.charge(0, ownHolds({kC}));
    budget.charge(1500, ownHolds({kC}));
    budget.chargeLost(1500, kB, 1000);
    budget.charge(2000, {});
    budget.chargeLost(2500, kB, 800);
    EXPECT_EQ(budget.heldInWindow(kC, 2500), 2000);
    EXPECT_EQ(budget.heldInWindow(kB, 2500), 500);
    EXPECT_EQ(budget.gameHeldInWindow(2500), 2500);
}

// Time held by identities that are gone counts against the game and closes
// admission but names nobody present; the game's share cuts only a present
// identity that held at least a tenth of the window.
TEST(HostGameBudgetTest, GoneIdentitiesCountAgainstTheGameButNameNobodyPresent)
{
    const QString gone = QStringLiteral("gone");
    const QString present = QStringLiteral("present");
    for (const qint64 ownHeld : {11000, 13000}) {
        SCOPED_TRACE(ownHeld);
        HostGameBudget budget;
        budget.charge(0, ownHolds({gone}));
        budget.charge(19000, ownHolds({}));
        budget.charge(40000, ownHolds({gone}));
        budget.charge(59000, ownHolds({}));
        budget.charge(80000, ownHolds({present}));
        const qint64 end = 80000 + ownHeld;
        budget.charge(end, ownHolds({present}));
        const std::optional<HostGameBudget::CutOff> cut = budget.due(end, {present});
        ASSERT_EQ(cut.has_value(), ownHeld >= 12000);
        if (cut) {
            EXPECT_EQ(cut->identity, present);
            EXPECT_EQ(int(cut->rule), int(Rule::AllShare));
        }
        budget.charge(end, ownHolds({}));
        EXPECT_FALSE(budget.admits(end + 20000, false)) << "the gone identity's 38 s leave no room for a stretch";
    }
}

// A participant's wait starts only when the game is free, has run as long as
// it last stood still, and the window has room for a whole stretch (its
// 20 s, a tick and the hand-off its cut starts).
// Time the running game lost is a stand-still for the turns: a wait starts
// only once the game ran as long as it fell behind, while losses too small
// to be a stand-still never close the turns.
TEST(HostGameBudgetTest, AGameThatFellBehindTakesTurnsOnlyOnceItRanAsLong)
{
    const struct {
        const char* name;
        qint64 lostEachSecond;
        qint64 until;
        qint64 askAt;
        bool admitted;
        // A loss of 50 ms on its own after the others, when set.
        qint64 blipAt = 0;
    } cases[] = {
        {"just after 15 s lost", 1000, 15000, 16000, false},
        {"before it ran as long", 1000, 15000, 29999, false},
        {"once it ran as long", 1000, 15000, 30000, true},
        {"after a small loss that starts a stretch of its own", 1000, 15000, 20000, false, 17500},
        {"after ten minutes of 6 ms a second", 6, 600000, 600500, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostGameBudget budget;
        for (qint64 now = 1000; now <= c.until; now += 1000)
            budget.chargeLost(now, kA, c.lostEachSecond);
        if (c.blipAt > 0)
            budget.chargeLost(c.blipAt, kA, 50);
        budget.charge(c.until, {});
        EXPECT_EQ(budget.admits(c.askAt, false), c.admitted);
    }
}

TEST(HostGameBudgetTest, AWaitIsAdmittedOnlyWithRoomForAWholeStretch)
{
    const struct {
        const char* name;
        qint64 heldMs;
        qint64 askAt;
        bool handOff;
        bool admitted;
    } cases[] = {
        {"while the game stands still", 5000, 4000, false, false},
        {"before it ran as long as it stood still", 5000, 9900, false, false},
        {"once it ran as long", 5000, 10000, false, true},
        {"while a hand-off has not settled", 5000, 20000, true, false},
        {"with 25 s held in the window", 25000, 60000, false, true},
        {"with 25.1 s held in the window", 25100, 60000, false, false},
        {"once the old stand-still left the window", 25100, 125100, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostGameBudget budget;
        budget.charge(0, ownHolds({kA}));
        if (c.askAt > c.heldMs)
            budget.charge(c.heldMs, ownHolds({}));
        budget.askTurn(5, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(budget.admits(c.askAt, c.handOff), c.admitted);
        EXPECT_EQ(budget.takeTurn(c.askAt, c.handOff).has_value(), c.admitted);
        EXPECT_EQ(budget.waitsForTurn(5), !c.admitted);
    }
}

// The game itself is overrun while it stands still past a whole stretch
// (its stand-stills bridged by short runs) or past its share of the window,
// whoever holds it; never while it runs.
TEST(HostGameBudgetTest, TheGameIsOverrunPastAStretchOrItsShare)
{
    // Holds of kA from each start to each end, asked at `at`.
    const struct {
        const char* name;
        std::vector<std::pair<qint64, qint64>> holds;
        qint64 at;
        bool overrun;
    } cases[] = {
        {"20 s standing", {{0, 30000}}, 20000, false},
        {"20.1 s standing", {{0, 30000}}, 20100, true},
        {"12 s, 1.9 s running, 8.1 s", {{0, 12000}, {13900, 30000}}, 22000, true},
        {"12 s, 2 s running, 8.1 s", {{0, 12000}, {14000, 30000}}, 22100, false},
        {"48 s in the window, 8 s of it now", {{0, 10000}, {20000, 30000}, {40000, 50000}, {60000, 70000}, {80000, 90000}},
         88000, false},
        {"48.1 s in the window, 8.1 s of it now",
         {{0, 10000}, {20000, 30000}, {40000, 50000}, {60000, 70000}, {80000, 90000}}, 88100, true},
        {"past its share but running", {{0, 10000}, {20000, 30000}, {40000, 50000}, {60000, 70000}, {80000, 90000}},
         90100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostGameBudget budget;
        for (qint64 now = 0; now <= c.at; now += 100) {
            const bool holding = std::any_of(c.holds.begin(), c.holds.end(),
                                             [now](const auto& hold) { return now >= hold.first && now < hold.second; });
            budget.charge(now, ownHolds(holding ? QSet<QString> {kA} : kNobody));
        }
        EXPECT_EQ(budget.gameOverrun(c.at), c.overrun);
    }
}

// Lost time is at a stretch only within its span of wall time: losses that
// never add up to 20 s in 40 s are none, however long they go on and however
// short the runs between them; 13 s lost in every 15 s is one across its 2 s
// runs.
TEST(HostGameBudgetTest, AStretchOfLostTimeIsBoundedInWallTime)
{
    const struct {
        const char* name;
        qint64 period;
        std::function<qint64(qint64)> lostAt;
        qint64 cutAt;
        Rule rule;
    } cases[] = {
        {"100 ms every 1.5 s for ten minutes", 1500, [](qint64) { return 100; }, -1, Rule::Stretch},
        {"half a second every 1.1 s", 1100, [](qint64) { return 500; }, 67100, Rule::OwnShare},
        {"13 s lost in every 15 s", 1000, [](qint64 now) { return (now - 1000) % 15000 < 13000 ? 1000 : 0; }, 23000,
         Rule::Stretch},
        {"600 ms every second", 1000, [](qint64) { return 600; }, 34000, Rule::Stretch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome cut = firstCutOfReports(c.period, c.lostAt, 600000);
        EXPECT_EQ(cut.at, c.cutAt);
        if (cut.at >= 0) {
            EXPECT_EQ(int(cut.rule), int(c.rule));
        }
    }
}
