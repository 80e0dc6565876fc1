#include "tests/lib/rbk/backends/agreement_match.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace rbk::test {
namespace {

struct Network {
    int players;
    int timeoutMs;
};

class SpectatorsOnALossyNetwork : public ::testing::TestWithParam<Network> {};

// Two spectators of player 1 on a network with 5 % loss, handshakes
// included. At the end each has played every frame its host confirmed up to
// a second before, or raised its disconnected event within the timeout and
// a second of its host's last datagram to it (or that time has not come yet).
TEST_P(SpectatorsOnALossyNetwork, PlayTheHostsConfirmedFramesOrLearnTheyWereDropped)
{
    constexpr int kSpectators = 2;
    constexpr uint32_t kRunMs = 10000;
    const auto [players, timeoutMs] = GetParam();
    const int seeds = countFromEnvironment("RBK_SPECTATOR_SEEDS", 40);
    for (int seed = 1; seed <= seeds; ++seed) {
        const std::string name = std::to_string(players) + " players, timeout " + std::to_string(timeoutMs)
            + " ms, seed " + std::to_string(seed);
        ReportCapture reports;
        Match match(players, uint32_t(seed), kSpectators);
        match.relay.randomPerLink = true;
        match.relay.loss = 0.05;
        match.relay.duplicates = 0.01;
        match.setTimeouts(timeoutMs, 1000);
        for (auto& watcher : match.watchers) {
            ToyGame::current = watcher.get();
            ASSERT_EQ(rbkSetDisconnectTimeout(watcher->session, timeoutMs), Ok) << name;
            ASSERT_EQ(rbkSetDisconnectNotifyStart(watcher->session, 1000), Ok) << name;
        }
        const uint32_t start = match.relay.now;
        std::map<uint32_t, int> hostConfirmed; // by time
        for (uint32_t t = 0; t < kRunMs; t += kAgreementPassMs) {
            match.relay.advance(kAgreementPassMs);
            match.watch(std::vector<bool>(kSpectators, true));
            for (size_t p = 0; p < size_t(players); ++p)
                ASSERT_EQ(stepPlayer(match, p), Ok) << name << ", player " << p + 1;
            hostConfirmed[match.relay.now] = match.confirmed(0);
        }
        const uint32_t end = match.relay.now;
        const int confirmedBefore = hostConfirmed.lower_bound(end - 1000)->second;
        for (size_t w = 0; w < match.watchers.size(); ++w) {
            const ToyGame& watcher = *match.watchers[w];
            const uint32_t address = Match::kSpectatorBase + uint32_t(w);
            const uint32_t lastFromHost = match.relay.lastSent[{ kHostBase, address }];
            const bool playedAll = watcher.state.frame >= confirmedBefore + 1;
            uint32_t dropped = 0;
            for (size_t i = 0; i < watcher.events.size(); ++i) {
                if (watcher.events[i].code == EventDisconnectedFromPeer && dropped == 0)
                    dropped = watcher.eventTimes[i];
            }
            const uint32_t due = lastFromHost + uint32_t(timeoutMs) + 1000;
            const std::string state = name + ", spectator " + std::to_string(w + 1) + ": played "
                + std::to_string(watcher.state.frame) + " of " + std::to_string(confirmedBefore + 1)
                + ", host's last datagram " + std::to_string(lastFromHost - start) + " ms, dropped "
                + (dropped ? std::to_string(dropped - start) + " ms" : "never");
            EXPECT_TRUE(playedAll || (dropped != 0 && int32_t(dropped - due) <= 0) || (dropped == 0 && int32_t(end - due) < 0))
                << state;
            // With a timeout longer than the run no handshake is given up, and
            // the host waits for each spectator to take frames: each plays.
            if (uint32_t(timeoutMs) > kRunMs) {
                EXPECT_TRUE(playedAll) << state;
            }
            // What it played is the host's game (a spectator plays no disconnect mask).
            const bool hostCutAPlayer = std::any_of(match.games[0]->events.begin(), match.games[0]->events.end(),
                [](const SessionEvent& e) { return e.code == EventDisconnectedFromPeer && e.data[0] < kSpectatorHandleBase; });
            for (int frame = 1; !hostCutAPlayer && frame <= watcher.state.frame && frame <= confirmedBefore; ++frame)
                ASSERT_EQ(watcher.hashAfterFrame.at(frame), match.games[0]->hashAfterFrame[frame]) << state << ", frame " << frame;
        }
        EXPECT_TRUE(match.watchFailures.empty()) << name;
        EXPECT_TRUE(reports.reports().empty()) << name << ": " << reports.reports().front();
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, SpectatorsOnALossyNetwork,
    ::testing::Values(Network { 3, 2500 }, Network { 4, 2500 }, Network { 3, 15000 }, Network { 4, 15000 }));

// A spectator its host dropped, or lost, learns it within the timeout and a
// second of the host's last datagram to it: from the host's notice while it
// takes frames, from its own timeout while it plays or is in its handshake.
TEST(DroppedSpectator, RaisesItsDisconnectedEventWithinTheTimeoutAndASecond)
{
    constexpr int kTimeoutMs = 2500;
    enum class Fault { StopsAcknowledging, HostGoes, HostNeverAnswers };
    struct Case {
        const char* name;
        Fault fault;
    };
    const Case cases[] = {
        { "its acknowledgements are lost: the host drops it", Fault::StopsAcknowledging },
        { "the host goes away while it plays", Fault::HostGoes },
        { "the host never answers its handshake", Fault::HostNeverAnswers },
    };
    for (const Case& item : cases) {
        ReportCapture reports;
        Match match(2, 2024, 1);
        match.relay.loss = 0.02;
        match.setTimeouts(kTimeoutMs, 1000);
        ToyGame& watcher = *match.watchers[0];
        ToyGame::current = &watcher;
        ASSERT_EQ(rbkSetDisconnectTimeout(watcher.session, kTimeoutMs), Ok);
        LossyRelay::Node& host = *match.nodes[0];
        LossyRelay::Node& spectator = *match.nodes[2];
        if (item.fault == Fault::HostNeverAnswers) {
            host.blockedTo.insert(spectator.address);
        } else {
            match.playUntil(100, { true, true });
            ASSERT_GE(watcher.state.frame, 1) << item.name;
            if (item.fault == Fault::StopsAcknowledging)
                spectator.blockedTo.insert(host.address);
            else
                host.cutOff = true;
        }
        uint32_t dropped = 0;
        for (uint32_t t = 0; t < 3 * kTimeoutMs + 6000 && dropped == 0; t += 10) {
            match.relay.advance(10);
            match.watch({ true });
            for (size_t p = 0; p < 2; ++p)
                stepPlayer(match, p);
            for (size_t i = 0; i < watcher.events.size() && dropped == 0; ++i) {
                if (watcher.events[i].code == EventDisconnectedFromPeer)
                    dropped = watcher.eventTimes[i];
            }
        }
        ASSERT_NE(dropped, 0u) << item.name;
        const uint32_t lastFromHost = match.relay.lastSent[{ host.address, spectator.address }];
        EXPECT_LE(int32_t(dropped - lastFromHost), kTimeoutMs + 1000) << item.name;
        EXPECT_TRUE(reports.reports().empty()) << item.name;
    }
}

constexpr int kPairTimeoutMs = 2500;

// Two players and one spectator of player 1 on a network without loss.
struct WatchedPair : Match {
    WatchedPair()
        : Match(2, 77, 1)
    {
        relay.loss = 0;
        setTimeouts(kPairTimeoutMs, 1000);
    }

    void play(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 10) {
            relay.advance(10);
            watch({ true });
            for (size_t p = 0; p < 2; ++p)
                ASSERT_EQ(stepPlayer(*this, p), Ok) << "player " << p + 1 << " at " << t << " ms";
        }
    }
};

// The host finished its side of a spectator's handshake but never hears the
// spectator's running side: it drops the spectator as a stalled handshake
// within the timeout and a second, and the players' game starts without it.
TEST(DroppedSpectator, OneTheHostNeverHearsRunningIsDroppedAndTheGameStarts)
{
    ReportCapture reports;
    WatchedPair match;
    LossyRelay::Node& host = *match.nodes[0];
    match.nodes[2]->rewrite = [&](uint32_t to, std::vector<char>& bytes) {
        if (to == host.address && bytes.size() > 4 && bytes[4] != 1 && bytes[4] != 2)
            bytes[4] = 0; // only its handshake gets through: dropped
    };
    const uint32_t start = match.relay.now;
    match.play(kPairTimeoutMs + 3000);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const ToyGame& game = *match.games[0];
    uint32_t dropped = 0;
    for (size_t i = 0; i < game.events.size(); ++i) {
        if (game.events[i].code == EventDisconnectedFromPeer && game.events[i].data[0] == kSpectatorHandleBase)
            dropped = game.eventTimes[i];
    }
    ASSERT_NE(dropped, 0u);
    EXPECT_LE(int32_t(dropped - start), kPairTimeoutMs + 1000);
    EXPECT_EQ(game.count(EventRunning), 1);
    EXPECT_GE(game.state.frame, 60);
    EXPECT_TRUE(reports.reports().empty());
}

// The host's sync replies to a spectator are lost for the first 1.5 s, so the
// host's side of the handshake ends first; the spectator's would drop every
// frame until its own side ends. The host waits to hear the spectator's
// running side before the game starts, and does not drop it.
TEST(DroppedSpectator, NotOneWhoseHandshakeEndsAfterTheHostsSide)
{
    ReportCapture reports;
    WatchedPair match;
    LossyRelay::Node& spectator = *match.nodes[2];
    const uint32_t start = match.relay.now;
    match.nodes[0]->rewrite = [&](uint32_t to, std::vector<char>& bytes) {
        if (to == spectator.address && bytes.size() > 4 && bytes[4] == 2 && match.relay.now - start < 1500)
            bytes[4] = 0; // a lost sync reply: dropped
    };
    match.play(5000);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const ToyGame& game = *match.games[0];
    EXPECT_EQ(game.count(EventDisconnectedFromPeer), 0) << "the host dropped the spectator";
    EXPECT_GE(game.state.frame, 120);
    EXPECT_GE(match.watchers[0]->state.frame, match.confirmed(0) - 60);
    EXPECT_TRUE(reports.reports().empty());
}

} // namespace
} // namespace rbk::test
