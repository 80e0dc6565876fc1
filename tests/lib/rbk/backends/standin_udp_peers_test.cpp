#include "lib/rbk/backends/peer_to_peer_backend.h"
#include "platform/monotonic_clock.h"
#include "tests/lib/rbk/backends/socket_relay.h"
#include "tests/lib/rbk/backends/standin_player.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace rbk::test {
namespace {

int confirmedFrame(Player& player)
{
    Player::current = &player;
    int frame = -1;
    rbkGetConfirmedFrame(player.session, &frame);
    return frame;
}

// Compares the two players' picture and serialized bytes of every frame both
// have confirmed, in order, and then forgets those frames.
class ConfirmedFrameCheck {
public:
    explicit ConfirmedFrameCheck(Player (&players)[2])
        : m_players(players)
    {
    }

    int comparedUpTo() const { return m_compared; }

    void run()
    {
        const int agreed = std::min(confirmedFrame(m_players[0]), confirmedFrame(m_players[1]));
        for (int frame = m_compared + 1; frame <= agreed; ++frame) {
            for (Player& player : m_players)
                ASSERT_TRUE(player.states.count(frame)) << "frame " << frame << " was run";
            ASSERT_EQ(m_players[0].pictureAfter[frame], m_players[1].pictureAfter[frame]) << "picture of frame " << frame;
            ASSERT_TRUE(m_players[0].states[frame] == m_players[1].states[frame]) << "state of frame " << frame;
            for (Player& player : m_players)
                player.states.erase(frame);
            m_compared = frame;
        }
    }

private:
    Player (&m_players)[2];
    int m_compared = 0;
};

// Two consoles, each its own copy of the stand-in module and its own peer
// session on its own loopback socket, play through a relay with 5 % loss,
// 40 ± 20 ms delay (so reordering) and 1 % duplicates, on the process clock.
// The outcome does not hang on timing: no disconnect timeout is set, and the
// deadline lies far beyond the 40 s the run takes alone.
TEST(StandInUdpPeers, TwoConsolesOnOwnSocketsAgreeOnEveryConfirmedFrame)
{
    ReportCapture reports;
    // This seed loses a sync datagram after the first round trip: the
    // handshake waits for the 2 s retry, and the game still starts.
    SocketRelay relay(2);
    relay.loss = 0.05;
    relay.duplicates = 0.01;
    relay.delay = 40;
    relay.jitter = 20;
    const SessionCallbacks callbacks = Player::callbacks();
    Player players[2];
    uint16_t ports[2] {};
    for (int p = 0; p < 2; ++p) {
        players[p].console = std::make_unique<StandInConsole>(p);
        ASSERT_TRUE(players[p].console->ready());
        players[p].keepStates = true;
        Player::current = &players[p];
        ASSERT_EQ(rbkStartPeerSession(&players[p].session, &callbacks, "toy", 2, 2, 0, "toy.md", 6), Ok);
        ports[p] = static_cast<Peer2PeerBackend*>(players[p].session)->localPort();
        ASSERT_NE(ports[p], 0);
    }
    relay.portA = ports[0];
    relay.portB = ports[1];
    const uint16_t relayPorts[2] = { relay.facingA.localPort(), relay.facingB.localPort() };
    for (int p = 0; p < 2; ++p) {
        Player::current = &players[p];
        for (int q = 0; q < 2; ++q) {
            SessionPlayer entry;
            entry.kind = p == q ? LocalPlayer : RemotePlayer;
            entry.playerNumber = q + 1;
            std::snprintf(entry.address, sizeof entry.address, "127.0.0.1");
            entry.port = relayPorts[p];
            PlayerHandle handle = 0;
            ASSERT_EQ(rbkAddPlayer(players[p].session, &entry, &handle), Ok);
        }
    }

    constexpr int kFrames = 3000;
    ConfirmedFrameCheck check(players);
    const int64_t start = vc::platform::monotonicMilliseconds();
    const int64_t deadline = start + 150000;
    int64_t firstFrames = 0;
    while (check.comparedUpTo() < kFrames && vc::platform::monotonicMilliseconds() < deadline) {
        relay.pump();
        for (int p = 0; p < 2; ++p) {
            Player& player = players[p];
            Player::current = &player;
            if (rbkIdle(player.session, 0) != Ok)
                continue;
            const uint16_t pad = scriptedPad(p, player.frame);
            if (rbkAddLocalInput(player.session, p + 1, &pad, sizeof pad) == Ok) {
                ASSERT_EQ(player.emulate(), Ok);
            }
        }
        if (!firstFrames && players[0].frame > 0 && players[1].frame > 0)
            firstFrames = vc::platform::monotonicMilliseconds() - start;
        check.run();
        if (::testing::Test::HasFatalFailure())
            return;
        ::usleep(200);
    }
    const int64_t elapsed = vc::platform::monotonicMilliseconds() - start;
    EXPECT_GE(check.comparedUpTo(), kFrames) << "frames confirmed on both sides within " << elapsed << " ms";
    EXPECT_GT(players[0].replays, 0) << "no rollback happened";
    EXPECT_GT(players[1].replays, 0) << "no rollback happened";
    EXPECT_GT(relay.lost, 0);
    EXPECT_GT(relay.duplicated, 0);
    EXPECT_GT(relay.overtaken, 0) << "datagrams came out of order";
    EXPECT_TRUE(reports.reports().empty()) << (reports.reports().empty() ? "" : reports.reports()[0]);
    std::printf("%d frames compared in %lld ms (both playing after %lld ms); replays %d/%d; relay took %d, duplicated "
                "%d, overtaken %d, sent %d, lost %d\n",
        check.comparedUpTo(), static_cast<long long>(elapsed), static_cast<long long>(firstFrames), players[0].replays,
        players[1].replays, relay.taken, relay.duplicated, relay.overtaken, relay.sent, relay.lost);
    for (Player& player : players) {
        Player::current = &player;
        rbkCloseSession(player.session);
    }
}

} // namespace
} // namespace rbk::test
