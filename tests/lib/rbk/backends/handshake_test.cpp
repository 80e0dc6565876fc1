/*
 * Plays simulated matches over a lossy relay and checks when a player gives up on a link still in
 * its handshake, and that it then starts to run. A test loses, cuts off or rewrites datagrams at
 * the relay's nodes, steps the match until an event shows up, and compares the times the toy games
 * recorded for their events. Player handles in events count from 1, while the games and nodes
 * arrays count from 0, so handle 3 is index 2. Most tests also require that no report was
 * captured.
 */
#include "tests/lib/rbk/backends/lossy_match.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace rbk::test {
namespace {

// Returns the time of the earliest event with this code whose first data word equals the handle,
// or 0 when there is none, so callers treat 0 as "never happened". For EventRunning, which
// concerns no single peer, they pass 0 as the handle.
uint32_t firstEventTime(const ToyGame& game, int code, int handle)
{
    for (size_t i = 0; i < game.events.size(); ++i) {
        if (game.events[i].code == code && game.events[i].data[0] == handle)
            return game.eventTimes[i];
    }
    return 0;
}

bool hasCutOf(const ToyGame& game, int handle)
{
    return firstEventTime(game, EventDisconnectedFromPeer, handle) != 0;
}

TEST(RollbackHandshake, ALinkStuckInItsHandshakeWhileAnotherRunsIsDroppedWithItsEvent)
{
    // Not set on the match here: it serves only as the lower bound for the drop checked below.
    constexpr int kTimeoutMs = 3000;
    struct Case {
        const char* name;
        int players;
        bool spectator; // a spectator of player 1 that never answers
        int droppedHandle;
        // An index from 0, unlike droppedHandle: in the first case 1 means player 2, whose
        // handshake with player 3 cannot finish.
        size_t stuckAt; // the player whose link stays in its handshake
    };
    const Case cases[] = {
        { "a player that finished its handshake with one player only, then went away", 3, false, 3, 1 },
        { "a spectator that never answers", 2, true, kSpectatorHandleBase, 0 },
    };
    for (const Case& item : cases) {
        ReportCapture reports;
        Match match(item.players, 909);
        std::vector<bool> live(size_t(item.players), true);
        if (item.spectator) {
            ToyGame::current = match.games[0].get();
            SessionPlayer spectator;
            spectator.kind = SpectatorPlayer;
            std::snprintf(spectator.address, sizeof spectator.address, "10.0.9.9");
            spectator.port = 7000;
            ASSERT_EQ(rbkAddPlayer(match.games[0]->session, &spectator, nullptr), Ok) << item.name;
        } else {
            // Both directions between players 2 and 3 are lost, so player 3 can finish its
            // handshake with player 1 only.
            match.nodes[1]->blockedTo.insert(match.nodes[2]->address);
            match.nodes[2]->blockedTo.insert(match.nodes[1]->address);
            // Short steps end the loop close to the moment player 3 finishes with player 1, so
            // that it goes away right after.
            for (int pass = 0; pass < 5000 && !firstEventTime(*match.games[2], EventSynchronizedWithPeer, 1); ++pass)
                match.playFor(2, live);
            ASSERT_NE(firstEventTime(*match.games[2], EventSynchronizedWithPeer, 1), 0u) << item.name;
            match.nodes[2]->cutOff = true;
            live[2] = false;
        }
        match.playUntil(300, live);
        // A fatal assertion inside a helper returns from that helper only, so the test has to stop
        // itself here.
        ASSERT_FALSE(::testing::Test::HasFatalFailure()) << item.name;
        // Only player 1 has a link to the spectator; in the other case players 1 and 2 each lose
        // player 3.
        const size_t players = item.spectator ? 1 : 2;
        for (size_t p = 0; p < players; ++p) {
            const ToyGame& game = *match.games[p];
            EXPECT_EQ(game.count(EventDisconnectedFromPeer), 1) << item.name << ", player " << p + 1;
            const uint32_t dropped = firstEventTime(game, EventDisconnectedFromPeer, item.droppedHandle);
            ASSERT_NE(dropped, 0u) << item.name << ", player " << p + 1;
            // The other player had finished its handshake with the dropped one, so the wait
            // measured below does not apply to it.
            if (p != item.stuckAt)
                continue;
            // The wait counts from the first link to someone else that finished its handshake, not
            // from the start of the match.
            uint32_t othersRan = 0;
            for (size_t i = 0; i < game.events.size(); ++i) {
                if (game.events[i].code == EventSynchronizedWithPeer && game.events[i].data[0] != item.droppedHandle) {
                    othersRan = game.eventTimes[i];
                    break;
                }
            }
            EXPECT_GT(dropped - othersRan, uint32_t(kTimeoutMs)) << item.name << ", player " << p + 1;
            // The subtraction is unsigned, so running before the drop fails too: running at 4990
            // with a drop at 5000 wraps to over four billion. A missing running event, time 0,
            // wraps likewise.
            EXPECT_LT(firstEventTime(game, EventRunning, 0) - dropped, 100u) << item.name << ": it runs at once";
        }
        EXPECT_TRUE(reports.reports().empty()) << item.name;
    }
}

// Player 3's replies to player 1's handshake requests come through only one
// in two seconds: that handshake creeps on, one round trip at a time, each
// within the timeout. Player 1 drops player 3 within twice the timeout and a
// second of its link to player 2 running, and plays.
TEST(RollbackHandshake, AHandshakeThatCreepsEndsWithinTwiceTheTimeoutOfAnotherLinkRunning)
{
    constexpr int kTimeoutMs = 2500;
    ReportCapture reports;
    Match match(3, 515);
    match.relay.loss = 0;
    match.relay.duplicates = 0;
    match.relay.delay = 30;
    match.relay.jitter = 0;
    match.setTimeouts(kTimeoutMs, 1000);
    uint32_t lastLetThrough = 0;
    // Lets the first sync reply from player 3 to player 1 through, then one at least 2000 ms after
    // the last that passed. If one passes at 500, a reply at 2499 is spoiled and one at 2500
    // passes. The gap has to stay below kTimeoutMs, or the handshake would stall rather than
    // creep.
    match.nodes[2]->rewrite = [&](uint32_t to, std::vector<char>& bytes) {
        constexpr char kSyncReply = 2;
        if (to != match.nodes[0]->address || bytes.size() < 5 || bytes[4] != kSyncReply)
            return;
        if (lastLetThrough == 0 || match.relay.now - lastLetThrough >= 2000) {
            lastLetThrough = match.relay.now;
            return;
        }
        bytes[4] = 0; // no such type: dropped
    };
    ToyGame& first = *match.games[0];
    // Player 1 runs only once neither link is left in its handshake, so this ends after player 3
    // is dropped or has finished; the pass limit keeps a stuck match from looping forever.
    for (int pass = 0; pass < 10000 && first.count(EventRunning) == 0; ++pass)
        match.playFor(2, { true, true, true });
    const uint32_t linked = firstEventTime(first, EventSynchronizedWithPeer, 2);
    const uint32_t dropped = firstEventTime(first, EventDisconnectedFromPeer, 3);
    ASSERT_NE(linked, 0u);
    // Had the creeping handshake completed, there would be no drop to time; the message then tells
    // how long it took.
    ASSERT_NE(dropped, 0u) << "the handshake with player 3 ended on its own after "
                           << firstEventTime(first, EventSynchronizedWithPeer, 3) - linked << " ms";
    // With these numbers, at most 6000 ms.
    EXPECT_LE(dropped - linked, uint32_t(2 * kTimeoutMs + 1000));
    EXPECT_EQ(first.count(EventRunning), 1);
    EXPECT_TRUE(reports.reports().empty());
}

// A clean network of three players where player 1 never reaches player 3.
struct CleanTrio : Match {
    explicit CleanTrio(int timeoutMs)
        : Match(3, 77)
    {
        relay.loss = 0;
        relay.duplicates = 0;
        relay.delay = 30;
        relay.jitter = 0;
        setTimeouts(timeoutMs, 1000);
        // Blocking both directions keeps this handshake unfinished at both ends, while player 2
        // can reach either of them.
        nodes[0]->blockedTo.insert(nodes[2]->address);
        nodes[2]->blockedTo.insert(nodes[0]->address);
    }

    // Runs every player one pass at a time until the condition holds.
    template <typename Done>
    bool runUntil(Done done, const std::vector<bool>& live, int passes = 20000)
    {
        // The condition is tested before each pass, so nothing is played if it already holds.
        for (int pass = 0; pass < passes && !done(); ++pass)
            playFor(2, live);
        // Asked once more, so that a condition met in the very last pass still counts.
        return done();
    }
};

TEST(RollbackHandshake, APlayerWhoseOnlyRunningLinkEndsDropsTheLinkStillInItsHandshake)
{
    constexpr int kTimeoutMs = 3000;
    ReportCapture reports;
    CleanTrio match(kTimeoutMs);
    ToyGame& first = *match.games[0];
    ASSERT_TRUE(match.runUntil([&] { return firstEventTime(first, EventSynchronizedWithPeer, 2) != 0; },
        { true, true, true }));
    // Player 2 goes the moment its link to player 1 runs: that link times out
    // in the same pass in which the handshake with player 3 is overdue.
    match.nodes[1]->cutOff = true;
    ASSERT_TRUE(match.runUntil([&] { return first.count(EventRunning) > 0; }, { true, false, true }));
    // One event for player 2, whose link had run, and one for player 3, whose link never did.
    EXPECT_EQ(first.count(EventDisconnectedFromPeer), 2);
    // With both links gone, player 1 must still advance alone.
    match.playUntil(100, { true, false, false });
    EXPECT_TRUE(reports.reports().empty());
}

TEST(RollbackHandshake, APlayerStillInAHandshakeTakesAnotherPlayersWordThatItsPeerIsCut)
{
    constexpr int kTimeoutMs = 3000;
    ReportCapture reports;
    CleanTrio match(kTimeoutMs);
    // Player 2 reaches player 1 late, after its link to player 3 runs.
    match.nodes[0]->blockedTo.insert(match.nodes[1]->address);
    // Keeps the link between players 1 and 2 from finishing first; player 1's wait for player 3
    // starts only when that link runs.
    match.nodes[1]->blockedTo.insert(match.nodes[0]->address);
    ToyGame& first = *match.games[0];
    ToyGame& second = *match.games[1];
    ASSERT_TRUE(match.runUntil([&] { return firstEventTime(second, EventSynchronizedWithPeer, 3) != 0; },
        { true, true, true }));
    match.nodes[2]->blockedTo.insert(match.nodes[1]->address); // player 2 will cut player 3
    // Puts player 2's timeout of player 3 ahead of player 1's own. If the loss begins at 0, player
    // 2 cuts at about 3000; player 1 links to player 2 only after 600, so its own limit falls
    // after 3600.
    match.playFor(600, { true, true, true });
    match.nodes[0]->blockedTo.erase(match.nodes[1]->address);
    match.nodes[1]->blockedTo.erase(match.nodes[0]->address);
    ASSERT_TRUE(match.runUntil([&] { return first.count(EventRunning) > 0; }, { true, true, true }));
    const uint32_t linked = firstEventTime(first, EventSynchronizedWithPeer, 2);
    ASSERT_NE(linked, 0u);
    // The bound is 2500 ms, short of the full 3000 player 1 would wait by itself, so a pass means
    // that the cut came from player 2's word.
    EXPECT_LT(firstEventTime(first, EventRunning, 0) - linked, uint32_t(kTimeoutMs) - 500)
        << "player 1 takes player 2's word before its own handshake with player 3 is overdue";
    EXPECT_TRUE(hasCutOf(first, 3));
    EXPECT_TRUE(reports.reports().empty());
}

// Three players, 30 % duplicates, 2 % loss, 60 +- 60 ms: the time from the
// start until every player runs, over 41 networks.
TEST(RollbackHandshake, HalfOfTheHandshakesUnderDuplicatesAndLossEndWithin1570Ms)
{
    std::vector<uint32_t> times;
    for (uint32_t seed = 1; seed <= 41; ++seed) {
        Match match(3, seed);
        match.relay.randomPerLink = true;
        match.relay.duplicates = 0.3;
        match.relay.loss = 0.02;
        match.relay.delay = 60;
        match.relay.jitter = 60;
        match.setTimeouts(15000, 1000);
        const uint32_t start = match.relay.now;
        const auto everyoneRuns = [&] {
            return std::all_of(match.games.begin(), match.games.end(),
                [](const auto& game) { return game->count(EventRunning) > 0; });
        };
        // The smallest step used here, as its length limits how finely the time is measured.
        for (int pass = 0; pass < 20000 && !everyoneRuns(); ++pass)
            match.playFor(1, { true, true, true });
        // Stops the test before a network that never got everyone running could add a meaningless
        // time.
        ASSERT_TRUE(everyoneRuns()) << "seed " << seed;
        times.push_back(match.relay.now - start);
    }
    std::sort(times.begin(), times.end());
    // With 41 sorted times this is index 20, with 20 on either side, so a few slow networks do not
    // fail the test by themselves.
    const uint32_t median = times[times.size() / 2];
    std::printf("median time until every player runs: %u ms\n", median);
    EXPECT_LE(median, 1570u);
}

} // namespace
} // namespace rbk::test
