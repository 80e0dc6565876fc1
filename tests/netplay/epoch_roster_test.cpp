#include "netplay/epoch_roster.h"

#include <gtest/gtest.h>

namespace {

using Entry = EpochRoster::Entry;
using Step = EpochRoster::Step;

const std::vector<Entry> kRunning {{0, 1}, {5, 2}, {6, 3}, {8, 0}, {9, 0}};

// From a roster of the host, players 5 and 6 and spectators 8 and 9 while
// the game's budget admits no stand-still: what each wanted roster does.
TEST(EpochRosterTest, OnlyLettingGoWhereNobodyElseWaitsGoesOnWithoutThem)
{
    struct Case {
        const char* name;
        std::vector<Entry> start;
        std::vector<Entry> wanted;
        Step step;
        std::vector<quint64> dropped;
    };
    const Case cases[] = {
        {"unchanged", kRunning, kRunning, Step::Same, {}},
        {"a spectator leaves", kRunning, {{0, 1}, {5, 2}, {6, 3}, {9, 0}}, Step::GoOnWithout, {8}},
        {"both spectators leave", kRunning, {{0, 1}, {5, 2}, {6, 3}}, Step::GoOnWithout, {8, 9}},
        {"a player leaves another behind", kRunning, {{0, 1}, {6, 3}, {8, 0}, {9, 0}}, Step::Publish, {}},
        {"a player and a spectator leave", kRunning, {{0, 1}, {6, 3}, {9, 0}}, Step::Publish, {}},
        {"the last remote player leaves", {{0, 1}, {5, 2}, {8, 0}}, {{0, 1}, {8, 0}}, Step::GoOnWithout, {5}},
        {"both players leave", kRunning, {{0, 1}, {8, 0}, {9, 0}}, Step::GoOnWithout, {5, 6}},
        {"a newcomer comes in", kRunning, {{0, 1}, {5, 2}, {6, 3}, {8, 0}, {9, 0}, {11, 0}}, Step::Publish, {}},
        {"a role changes", kRunning, {{0, 1}, {5, 2}, {6, 3}, {8, 4}}, Step::Publish, {}},
    };
    for (const Case& item : cases) {
        EpochRoster roster;
        ASSERT_EQ(roster.take(item.start, true).step, Step::Publish) << item.name;
        const EpochRoster::Change change = roster.take(item.wanted, false);
        EXPECT_EQ(change.step, item.step) << item.name;
        EXPECT_EQ(change.step == Step::GoOnWithout ? change.ids : std::vector<quint64> {}, item.dropped) << item.name;
        EXPECT_EQ(roster.deferred(), item.step == Step::GoOnWithout) << item.name;
    }
}

// The roster that waits goes once a stand-still may start, its causes the
// participants let go meanwhile; one of them coming back first makes the
// epoch new at once, as the running one plays without it.
TEST(EpochRosterTest, AWaitingRosterGoesWhenAdmittedOrWhenSomeoneLetGoComesBack)
{
    EpochRoster roster;
    roster.take(kRunning, true);
    const std::vector<Entry> without8 {{0, 1}, {5, 2}, {6, 3}, {9, 0}};
    const std::vector<Entry> without89 {{0, 1}, {5, 2}, {6, 3}};
    EXPECT_EQ(roster.take(without8, false).ids, std::vector<quint64> {8});
    EXPECT_EQ(roster.take(without8, false).step, Step::Same) << "dropped once";
    EXPECT_EQ(roster.take(without89, false).ids, std::vector<quint64> {9});
    const EpochRoster::Change sent = roster.take(without89, true);
    EXPECT_EQ(sent.step, Step::Publish);
    EXPECT_EQ(sent.ids, (std::vector<quint64> {8, 9}));
    EXPECT_FALSE(roster.deferred());
    EXPECT_EQ(roster.take(without89, true).step, Step::Same);

    roster.take(kRunning, true);
    roster.take(without8, false);
    ASSERT_TRUE(roster.deferred());
    const EpochRoster::Change back = roster.take(kRunning, false);
    EXPECT_EQ(back.step, Step::Publish) << "8 watches no epoch until a new one";
    EXPECT_EQ(back.ids, std::vector<quint64> {8});
}

} // namespace
