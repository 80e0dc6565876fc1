/*
 * Runs toy games, each holding its own session, over a relay with a simulated clock, and checks
 * that peers end up with the same state hash on each confirmed frame. A Match owns the relay, the
 * players and any spectators: its play calls move time and games forward, while the games record
 * hashes, events and event times for the tests to read afterwards. Tests that call a session
 * directly first point ToyGame::current at the game that owns it. A ReportCapture lives for the
 * length of a test or case and must still be empty at its end.
 */
#include "lib/rbk/backends/peer_to_peer_backend.h"
#include "tests/lib/rbk/backends/lossy_match.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace rbk::test {
namespace {

TEST(PeerSession, TwoPlayersOverALossyRelayAgreeOnEveryConfirmedFrame)
{
    ReportCapture reports;
    Match match(2, 20260101);
    match.playUntil(3000, { true, true });
    match.playUntil(3030, { true, true }); // lets the last frames be confirmed on both sides
    // Frames past the lower of the two counts may still rest on predicted input in one game, so
    // their hashes could differ without any error.
    const int confirmed = std::min(match.confirmed(0), match.confirmed(1));
    // Guards the loop below: if a session stopped confirming, the loop would compare few frames or
    // none and still pass.
    ASSERT_GE(confirmed, 2990);
    for (int frame = 1; frame <= confirmed; ++frame)
        ASSERT_EQ(match.games[0]->hashAfterFrame[frame], match.games[1]->hashAfterFrame[frame]) << "frame " << frame;
    // Equal hashes say little about rollback unless some frames were replayed, so both games must
    // have counted such frames.
    EXPECT_GT(match.games[0]->advances, 0) << "no rollback happened";
    EXPECT_GT(match.games[1]->advances, 0);
    for (auto& game : match.games) {
        EXPECT_EQ(game->count(EventRunning), 1);
        EXPECT_EQ(game->count(EventDisconnectedFromPeer), 0);
    }
    EXPECT_TRUE(reports.reports().empty());
}

// The two survivors can hold different amounts of player 3's input when it vanishes. They still
// have to settle on one last frame for it, otherwise their states part from there on and the hash
// loop fails.
TEST(PeerSession, AThirdPlayerCutOffIsDisconnectedFromTheSameFrameEverywhere)
{
    struct Case {
        const char* name;
        uint32_t seed;
        uint32_t lossToSecondMs; // player 3's datagrams to player 2 lost before the cut
    };
    const Case cases[] = {
        { "even cut", 77, 0 },
        { "even cut, other seed", 4711, 0 },
        { "after unequal loss", 77, 2000 },
        { "after unequal loss, other seed", 4711, 2000 },
        { "after a short unequal loss", 31337, 400 },
    };
    for (const Case& item : cases) {
        ReportCapture reports;
        Match match(3, item.seed);
        // Handshakes that lose two retries in a row outlast 3 s.
        match.setTimeouts(15000, 1000);
        match.playUntil(200, { true, true, true });
        // Shortened only once play is well under way, so that the cut is noticed soon. The one-way
        // losses in the table, at most 2000 ms, stay below these 3000 ms, so player 2 does not
        // time player 3 out before the real cut.
        match.setTimeouts(3000, 1000);
        if (item.lossToSecondMs) {
            // Blocks one direction of one link: player 1 goes on receiving from player 3 while
            // player 2 gets nothing directly, which leaves the survivors with unequal input at the
            // cut.
            match.nodes[2]->blockedTo.insert(match.nodes[1]->address);
            match.playFor(item.lossToSecondMs, { true, true, true });
        }
        match.nodes[2]->cutOff = true;
        // The target is relative because playFor runs for a time, not for a number of frames.
        // Player 3 is no longer played, and the survivors have to get past its disconnect to run
        // 600 more frames.
        match.playUntil(match.games[0]->state.frame + 600, { true, true, false });
        for (size_t p : { 0u, 1u }) {
            ToyGame& game = *match.games[p];
            EXPECT_GE(game.count(EventConnectionInterrupted), 1) << item.name << ", player " << p + 1;
            EXPECT_EQ(game.count(EventDisconnectedFromPeer), 1) << item.name << ", player " << p + 1;
            // The count above is a non-fatal check, so the search may find nothing; the assertion
            // that follows stops the test before the end iterator is read.
            const auto dropped = std::find_if(game.events.begin(), game.events.end(),
                [](const SessionEvent& e) { return e.code == EventDisconnectedFromPeer; });
            ASSERT_NE(dropped, game.events.end()) << item.name;
            EXPECT_EQ(dropped->data[0], 3) << item.name << ", player " << p + 1;
            // Handles count from 1 and mask bits from 0, so player 3 is bit 2 and the mask is 4.
            // An exact match also shows that no other player was marked.
            EXPECT_EQ(game.lastDisconnectMask, 1 << 2) << item.name << ", player " << p + 1;
        }
        const int confirmed = std::min(match.confirmed(0), match.confirmed(1));
        // If confirmation had stuck at the cut, the confirmed frame would lie about 600 frames
        // behind the current one, far outside this margin of 100.
        ASSERT_GE(confirmed, match.games[0]->state.frame - 100) << item.name;
        for (int frame = 1; frame <= confirmed; ++frame)
            ASSERT_EQ(match.games[0]->hashAfterFrame[frame], match.games[1]->hashAfterFrame[frame])
                << item.name << ", frame " << frame;
        EXPECT_TRUE(reports.reports().empty()) << item.name;
    }
}

// Seeded networks of 2, 3 and 4 players with loss, delay, reordering and
// duplicates, each player changing its input delay now and then; with 3 or
// more, the last player is cut off at some point, at times after a while in
// which its datagrams to one other player were lost. Every remaining player's
// game is the same on every confirmed frame.
TEST(PeerSession, RandomNetworksKeepEveryPlayerOnTheSameFrames)
{
    constexpr int kFrames = 2400;
    constexpr int kChunk = 200;
    for (const int players : { 2, 3, 4 }) {
        for (const uint32_t seed : { 11u, 23u, 47u }) {
            ReportCapture reports;
            // Mixing in the player count gives each size its own draws for the same seed: seed 11
            // yields 343, 344 and 345 for 2, 3 and 4 players. The draws below depend on their
            // order, so moving one changes all the later ones.
            std::mt19937 random(seed * 31 + uint32_t(players));
            Match match(players, seed);
            for (auto& game : match.games) {
                ToyGame::current = game.get();
                rbkSetDisconnectTimeout(game->session, Peer2PeerBackend::kDefaultDisconnectTimeout);
            }
            match.relay.randomPerLink = true;
            // The handshakes on a clean network; then the rough one.
            match.relay.loss = 0;
            match.relay.duplicates = 0;
            std::vector<bool> live(size_t(players), true);
            match.playUntil(1, live);
            match.relay.loss = double(random() % 150) / 1000;
            match.relay.duplicates = double(random() % 60) / 1000;
            match.relay.delay = 5 + int(random() % 80);
            // The jitter is at most the delay, so a delay reduced by it cannot fall below zero: a
            // delay of 40 gives a jitter of 0 to 40.
            match.relay.jitter = int(random() % uint32_t(match.relay.delay + 1));
            // A multiple of the chunk from 400 to 1800, so it matches one of the loop's frame
            // values. Zero stands for no cut and matches none, as the loop starts at 200.
            const int cutAt = players >= 3 ? kChunk * int(2 + random() % 8) : 0;
            const uint32_t lossBeforeCut = random() % 3000;
            // Picks among the players before the last, so the player to be cut is not chosen as
            // its own target. With two players the result is 0 and goes unused.
            const size_t lossTo = random() % size_t(players - 1);
            // Holds the drawn settings, so that a failure message shows which network produced it.
            const std::string name = std::to_string(players) + " players, seed " + std::to_string(seed) + " (loss "
                + std::to_string(match.relay.loss) + ", duplicates " + std::to_string(match.relay.duplicates)
                + ", delay " + std::to_string(match.relay.delay) + " ms +- " + std::to_string(match.relay.jitter)
                + ", cut at " + std::to_string(cutAt) + " after " + std::to_string(lossBeforeCut) + " ms of loss to "
                + std::to_string(lossTo + 1) + ")";
            for (int frame = kChunk; frame <= kFrames; frame += kChunk) {
                for (int p = 0; p < players; ++p) {
                    // A cut player is skipped before the draw, so it uses up no random number. For
                    // the others, about half of the chunks bring a new delay of 0 to 4 frames.
                    if (!live[size_t(p)] || random() % 2 == 0)
                        continue;
                    ToyGame::current = match.games[size_t(p)].get();
                    ASSERT_EQ(rbkSetFrameDelay(match.games[size_t(p)]->session, PlayerHandle(p + 1), int(random() % 5)), Ok);
                }
                // The cut comes before this chunk is played: with cutAt at 400 the games have been
                // asked for 200 frames so far. The loss period must run while the last player is
                // still live, so its flag is cleared only afterwards.
                if (frame == cutAt) {
                    LossyRelay::Node& cut = *match.nodes[size_t(players - 1)];
                    cut.blockedTo.insert(match.nodes[lossTo]->address);
                    match.playFor(lossBeforeCut, live);
                    cut.cutOff = true;
                    live[size_t(players - 1)] = false;
                }
                match.playUntil(frame, live);
                // A fatal assertion inside a helper ends just that helper, so the test has to look
                // for one itself or it would go on with a broken match.
                ASSERT_FALSE(::testing::Test::HasFatalFailure()) << name;
            }
            match.playUntil(kFrames + 40, live); // lets the last frames be confirmed everywhere
            // The cut player is the last one, so the survivors are the indices below this count
            // and the loops need no further test for it.
            const int survivors = cutAt ? players - 1 : players;
            for (int p = 0; p < survivors; ++p) {
                const ToyGame& game = *match.games[size_t(p)];
                EXPECT_EQ(game.count(EventDisconnectedFromPeer), cutAt ? 1 : 0) << name << ", player " << p + 1;
                EXPECT_EQ(game.lastDisconnectMask, cutAt ? 1 << (players - 1) : 0) << name << ", player " << p + 1;
            }
            // Starts at the last frame asked for and drops to the slowest survivor's confirmed
            // frame, the highest one that all of them can be compared on.
            int confirmed = kFrames + 40;
            for (int p = 0; p < survivors; ++p)
                confirmed = std::min(confirmed, match.confirmed(size_t(p)));
            EXPECT_GE(confirmed, kFrames) << name;
            for (int frame = 1; frame <= confirmed; ++frame) {
                for (int p = 1; p < survivors; ++p)
                    ASSERT_EQ(match.games[size_t(p)]->hashAfterFrame[frame], match.games[0]->hashAfterFrame[frame])
                        << name << ", player " << p + 1 << ", frame " << frame;
            }
            // The message is built only when the check fails, that is when there is at least one
            // report, so front() is not called on an empty list.
            EXPECT_TRUE(reports.reports().empty()) << name << ": " << reports.reports().front();
        }
    }
}

TEST(PeerSession, SpectatorsPlayExactlyTheConfirmedInputsAndAStalledOneIsDropped)
{
    ReportCapture reports;
    Match match(2, 5150, 2);
    match.playUntil(600, { true, true });
    ToyGame& steady = *match.watchers[0];
    ToyGame& stalled = *match.watchers[1];
    EXPECT_EQ(steady.count(EventRunning), 1);
    // A spectator trails the host because it waits for confirmed input, so up to 100 of the 600
    // frames may be outstanding.
    ASSERT_GE(steady.state.frame, 500);
    // Runs to the spectator's current frame with no lower confirmed bound, since it plays no
    // predicted input and its hashes are final at once.
    for (int frame = 1; frame <= steady.state.frame; ++frame)
        ASSERT_EQ(steady.hashAfterFrame[frame], match.games[0]->hashAfterFrame[frame]) << "frame " << frame;
    EXPECT_EQ(steady.advances, 0) << "a spectator never rolls back";

    // The second spectator stops reading for five seconds.
    match.watching = { true, false };
    const int before = match.games[0]->state.frame;
    const uint32_t start = match.relay.now;
    match.playUntil(before + 300, { true, true });
    const std::vector<SessionEvent>& events = match.games[0]->events;
    // Spectator handles start at 1000 here, so 1001 is the second one, the one that stopped
    // reading.
    const auto dropped = std::find_if(events.begin(), events.end(),
        [](const SessionEvent& e) { return e.code == EventDisconnectedFromPeer && e.data[0] == 1001; });
    ASSERT_NE(dropped, events.end()) << "the host drops the stalled spectator";
    // The event lists run in parallel, so the event's index also finds the relay time at which it
    // arrived. The assertion above keeps that index in range.
    EXPECT_LT(match.games[0]->eventTimes[size_t(dropped - events.begin())] - start, 3000u)
        << "for its full output, before its disconnect timeout";
    EXPECT_EQ(match.games[0]->count(EventDisconnectedFromPeer), 1) << "and no one else";
    // Bounds the simulated time at 17000 ms, 5000 plus 40 for each of the 300 frames, so a host
    // held up by the stalled spectator would show here.
    EXPECT_LT(match.relay.now - start, 5000u + 300u * 40u);
    for (int frame = 1; frame <= steady.state.frame; ++frame)
        ASSERT_EQ(steady.hashAfterFrame[frame], match.games[1]->hashAfterFrame[frame]) << "frame " << frame;
    // It has read nothing since the host was at this frame, so it cannot have got beyond it by
    // more than the one frame allowed here.
    EXPECT_LE(stalled.state.frame, before + 1);
    EXPECT_TRUE(reports.reports().empty());
}

TEST(PeerSession, ASpectatorFallingBehindIsDroppedByTheHostAndPlaysWhatItHolds)
{
    ReportCapture reports;
    Match match(2, 8086, 1);
    match.slowWatch = 10;
    match.playUntil(400, { true, true });
    ToyGame& slow = *match.watchers[0];
    EXPECT_TRUE(match.watchFailures.empty()) << "result " << match.watchFailures.front();
    const std::vector<SessionEvent>& events = match.games[0]->events;
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
        [](const SessionEvent& e) { return e.code == EventDisconnectedFromPeer && e.data[0] == 1000; }))
        << "the host drops the spectator that fell behind";
    // Ends the slow watching and gives the dropped spectator one more turn, in which it may still
    // run the input it had received. Those frames must match the host's, and using them up must
    // not count as a watch failure.
    match.slowWatch = 0;
    match.watch({ true });
    ASSERT_GE(slow.state.frame, 100);
    for (int frame = 1; frame <= slow.state.frame; ++frame)
        ASSERT_EQ(slow.hashAfterFrame[frame], match.games[0]->hashAfterFrame[frame]) << "frame " << frame;
    EXPECT_TRUE(match.watchFailures.empty());
    EXPECT_TRUE(reports.reports().empty());
}

// Players paced at 60 frames a second on the relay's clock, with two
// spectators of the host; once both players ran the warm-up frames, the
// second spectator may stop reading for five seconds.
struct PacedWindow {
    int frames[2] {};          // frames each player ran in the window
    int thresholdResults[2] {}; // result 4 from either input call in the window
    int otherResults[2] {};     // any other failure in the window
    // Real time spent in the host's idle, input and emulate calls, divided by its frames in the
    // window. It is printed but not checked, as it depends on the machine.
    double hostMicrosPerFrame = 0;
    bool spectatorDropped = false;
    // Sum over both players for the whole run, warm-up included.
    int disconnects = 0;
};

// Advances the simulated clock one millisecond per pass. Frames and failures count only inside the
// window, so a slow handshake does not distort them. Two calls with the same seed differ just in
// whether the second spectator stops reading when the window opens.
PacedWindow playPaced(uint32_t seed, bool stall)
{
    constexpr int kWarmUpFrames = 120;
    constexpr uint32_t kWarmUpLimitMs = 20000;
    constexpr uint32_t kWindowMs = 5000;
    Match match(2, seed, 2);
    match.relay.randomPerLink = true;
    PacedWindow window;
    const uint32_t start = match.relay.now;
    int ranInTick[2] {};
    std::chrono::steady_clock::duration hostTime {};
    // The window opens once every player ran the warm-up frames.
    uint32_t windowStart = 0;
    for (uint32_t elapsed = 0; elapsed < kWarmUpLimitMs + kWindowMs; ++elapsed) {
        // Zero means the window is still closed. It cannot be mistaken for a start time, as no
        // player has run 120 frames on the first pass. A window opened at 2600 ends at 7600.
        if (!windowStart && match.games[0]->state.frame >= kWarmUpFrames && match.games[1]->state.frame >= kWarmUpFrames)
            windowStart = elapsed;
        if (windowStart && elapsed >= windowStart + kWindowMs)
            break;
        const bool inWindow = windowStart != 0;
        match.relay.advance(1);
        match.watch({ true, !(stall && inWindow) });
        for (int p = 0; p < 2; ++p) {
            ToyGame& game = *match.games[size_t(p)];
            ToyGame::current = &game;
            // Pacing follows the relay's clock, while this clock measures real work for the host's
            // cost per frame.
            const auto began = std::chrono::steady_clock::now();
            rbkIdle(game.session, 0);
            // One frame in each 1/60 s tick at most, no catching up.
            const int tick = int(uint64_t(match.relay.now - start) * 60 / 1000);
            if (ranInTick[p] < tick) {
                // Input depends on the player and its frame, not on the time, so a retry after a
                // refused call offers the same value again.
                const uint16_t input = scriptedInput(p, game.state.frame);
                int result = rbkAddLocalInput(game.session, PlayerHandle(p + 1), &input, 2);
                if (result == Ok)
                    result = game.emulate();
                // A held player tries again on each pass until its tick is done, so this counts
                // refused attempts, of which one frame can cause several.
                if (result == PredictionThreshold && inWindow)
                    ++window.thresholdResults[p];
                else if (result != Ok && result != PredictionThreshold && inWindow)
                    ++window.otherResults[p];
                if (result == Ok) {
                    // Set to the current tick rather than raised by one, so ticks missed while
                    // held are lost and not made up in a burst. Refused attempts leave it alone,
                    // which allows the retry.
                    ranInTick[p] = tick;
                    window.frames[p] += inWindow;
                }
            }
            if (p == 0 && inWindow)
                hostTime += std::chrono::steady_clock::now() - began;
        }
    }
    EXPECT_NE(windowStart, 0u) << "the players never ran the warm-up frames";
    // The lower bound of 1 avoids a division by zero when the host ran no frame in the window.
    window.hostMicrosPerFrame
        = std::chrono::duration<double, std::micro>(hostTime).count() / std::max(window.frames[0], 1);
    const std::vector<SessionEvent>& events = match.games[0]->events;
    window.spectatorDropped = std::any_of(events.begin(), events.end(),
        [](const SessionEvent& e) { return e.code == EventDisconnectedFromPeer && e.data[0] == 1001; });
    window.disconnects = match.games[0]->count(EventDisconnectedFromPeer) + match.games[1]->count(EventDisconnectedFromPeer);
    return window;
}

TEST(PeerSession, AStalledSpectatorCostsThePlayersNothing)
{
    ReportCapture reports;
    for (const uint32_t seed : { 5150u, 9001u, 4242u }) {
        // The run without a stall is the baseline for the same seed, so the comparisons below
        // measure the stall and not the network.
        const PacedWindow without = playPaced(seed, false);
        const PacedWindow stalled = playPaced(seed, true);
        for (int p = 0; p < 2; ++p) {
            // The window of 5000 ms holds 300 ticks, so at most five of them may pass without a
            // frame.
            EXPECT_GE(without.frames[p], 295) << "seed " << seed << " player " << p;
            EXPECT_EQ(without.otherResults[p] + stalled.otherResults[p], 0) << "seed " << seed << " player " << p;
            // One per cent in whole numbers: against 300 frames a difference of 3 gives 300 and
            // passes, while 4 gives 400 and fails.
            EXPECT_LE(std::abs(stalled.frames[p] - without.frames[p]) * 100, without.frames[p])
                << "seed " << seed << " player " << p << ": frame rate within 1 %";
            EXPECT_LE(stalled.thresholdResults[p], without.thresholdResults[p])
                << "seed " << seed << " player " << p << ": no extra prediction-threshold results";
        }
        EXPECT_FALSE(without.spectatorDropped);
        EXPECT_EQ(without.disconnects, 0);
        EXPECT_TRUE(stalled.spectatorDropped) << "seed " << seed;
        EXPECT_EQ(stalled.disconnects, 1) << "only the stalled spectator, seed " << seed;
        std::printf("seed %u: frames in 5 s %d/%d without, %d/%d stalled; result 4 %d/%d without, %d/%d stalled; "
                    "host %.1f us/frame without, %.1f stalled\n",
            seed, without.frames[0], without.frames[1], stalled.frames[0], stalled.frames[1],
            without.thresholdResults[0], without.thresholdResults[1], stalled.thresholdResults[0],
            stalled.thresholdResults[1], without.hostMicrosPerFrame, stalled.hostMicrosPerFrame);
    }
    EXPECT_TRUE(reports.reports().empty());
}

// A side held at its prediction limit adds no frame, so no input goes out
// with it: the cut still reaches the cut player within a second. When even
// those notices are lost, the ended link answers nothing that would keep
// the cut player's timer alive, and its own timeout ends the link. A notice
// lost in the first 300 ms is sent again. A side that ends at once after
// the cut has told it already.
TEST(PeerSession, ACutPlayerLearnsOfItsCutFromASideThatAddsNoFrame)
{
    struct Case {
        int players;
        int timeoutMs;
        uint32_t noticesLostMs; // from the cut on
        // Longest time in ms, counted from the cut, by which player 2 must have its disconnect
        // event.
        uint32_t within;
        bool cutterEnds = false; // the cutter runs nothing after the cut
    };
    // Marks a loss that does not end; the hook tests for it by name instead of relying on the
    // elapsed time staying below it.
    constexpr uint32_t kAll = UINT32_MAX;
    const Case cases[] = {
        { 3, 2500, 0, 1000 },
        { 3, 15000, 0, 1000 },
        { 16, 15000, 0, 1000 },
        { 3, 2500, 300, 1000 },
        { 2, 2500, kAll, 2500 + 1000 }, // no third player to pass anything on
        { 3, 2500, 0, 1000, true },
    };
    for (const Case& item : cases) {
        const std::string name = std::to_string(item.players) + " players, timeout " + std::to_string(item.timeoutMs)
            + (item.noticesLostMs == kAll ? ", notices lost"
                    : item.noticesLostMs ? ", notices lost for " + std::to_string(item.noticesLostMs) + " ms" : "")
            + (item.cutterEnds ? ", cutter ends" : "");
        ReportCapture reports;
        Match match(item.players, 6061);
        match.relay.loss = 0.02;
        match.setTimeouts(15000, 1000);
        match.playUntil(100, std::vector<bool>(size_t(item.players), true));
        match.setTimeouts(item.timeoutMs, 1000);
        ToyGame& cutter = *match.games[0];
        const uint32_t cutAt = match.relay.now;
        if (item.noticesLostMs != 0) {
            // Changes only what player 1 sends to player 2, so other players can still pass the
            // news on. The size check comes first because a shorter datagram has no byte 4. The
            // captured references stay valid, as the hook is used only within this case.
            match.nodes[0]->rewrite = [&](uint32_t to, std::vector<char>& bytes) {
                const bool lost = item.noticesLostMs == kAll || match.relay.now - cutAt < item.noticesLostMs;
                if (lost && to == match.nodes[1]->address && bytes.size() > 4 && bytes[4] == 3)
                    bytes[4] = 0; // no such type: dropped
            };
        }
        ToyGame::current = &cutter;
        ASSERT_EQ(rbkDisconnectPlayer(cutter.session, 2), Ok) << name;
        uint32_t learnt = 0;
        // Runs a second past the limit, so that a late event is still found and reported with its
        // time instead of as missing. Zero means not yet learnt, and the steps of 10 ms set how
        // finely the time is known.
        for (uint32_t t = 0; t < item.within + 1000 && learnt == 0; t += 10) {
            match.relay.advance(10);
            ToyGame::current = &cutter;
            // The cutter is idled but adds no input, which is the held state under test. When it
            // has ended, even that call is left out, so player 2 depends on what the disconnect
            // call itself sent.
            if (!item.cutterEnds) {
                ASSERT_EQ(rbkIdle(cutter.session, 0), Ok) << name;
            }
            for (size_t p = 1; p < size_t(item.players); ++p) {
                const uint16_t input = scriptedInput(int(p), match.games[p]->state.frame);
                match.games[p]->step(PlayerHandle(p + 1), &input);
            }
            for (size_t i = 0; i < match.games[1]->events.size(); ++i) {
                // Player 2 must name player 1 as the one that left; an event about a third player
                // does not count.
                if (match.games[1]->events[i].code == EventDisconnectedFromPeer && match.games[1]->events[i].data[0] == 1)
                    learnt = match.games[1]->eventTimes[i];
            }
        }
        ASSERT_NE(learnt, 0u) << name;
        EXPECT_LE(learnt - cutAt, item.within) << name;
        EXPECT_TRUE(reports.reports().empty()) << name;
    }
}

// Held at their prediction limit, players add no frame to carry their status
// words, and a frame is confirmed only once every other player's word says it
// came in there. Each sends its words once a peer's frame came in, so a far
// mesh waits a delay for them, not the 200 ms resend.
TEST(PeerSession, AFarMeshHeldAtItsPredictionLimitKeepsItsPace)
{
    constexpr uint32_t kFrameMs = 16;
    constexpr uint32_t kPlayMs = 4000;
    for (const int players : { 3, 5 }) {
        ReportCapture reports;
        Match match(players, 4242);
        match.relay.loss = 0;
        match.relay.duplicates = 0;
        match.relay.delay = 100;
        match.relay.jitter = 0;
        match.playUntil(30, std::vector<bool>(size_t(players), true));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // Measured after the first 30 frames, so the handshake does not count against the pace.
        const int before = match.games[0]->state.frame;
        for (uint32_t t = 0; t < kPlayMs; t += kFrameMs) {
            match.relay.advance(kFrameMs);
            for (size_t p = 0; p < size_t(players); ++p) {
                const uint16_t input = scriptedInput(int(p), match.games[p]->state.frame);
                // The result is not checked, because a player at its limit is expected to be
                // refused and simply tries the same frame in the next round.
                match.games[p]->step(PlayerHandle(p + 1), &input);
            }
        }
        // 250 frame times; the resend alone allows about 60 frames.
        EXPECT_GE(match.games[0]->state.frame - before, 100) << players << " players";
        for (auto& game : match.games)
            EXPECT_EQ(game->count(EventDisconnectedFromPeer), 0) << players << " players";
        EXPECT_TRUE(reports.reports().empty());
    }
}

} // namespace
} // namespace rbk::test
