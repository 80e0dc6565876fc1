/*
 * Plays two toy games against each other over real loopback sockets, with a SocketRelay between
 * them that loses, delays and reorders datagrams. The sessions start first, because their ports
 * have to be known before the relay can forward, and are then pointed at the relay instead of each
 * other. After the game a settling phase lets late inputs arrive, and the state hashes of the
 * confirmed frames are compared.
 */
#include "lib/rbk/backends/peer_to_peer_backend.h"
#include "platform/monotonic_clock.h"
#include "tests/lib/rbk/backends/socket_relay.h"
#include "tests/lib/rbk/backends/toy_game.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace rbk::test {
namespace {

TEST(UdpPeers, TwoSessionsOnOwnSocketsAgreeThroughALossyRelay)
{
    ReportCapture reports;
    SocketRelay relay(4242);
    const SessionCallbacks callbacks = ToyGame::callbacks();
    ToyGame games[2];
    uint16_t ports[2] {};
    for (int p = 0; p < 2; ++p) {
        ToyGame::current = &games[p];
        ASSERT_EQ(rbkStartPeerSession(&games[p].session, &callbacks, "toy", 2, 2, 0, nullptr, 0), Ok);
        ports[p] = static_cast<Peer2PeerBackend*>(games[p].session)->localPort();
        ASSERT_NE(ports[p], 0);
    }
    // Needed before the first pump(), which sends to these ports.
    relay.portA = ports[0];
    relay.portB = ports[1];
    const uint16_t relayPorts[2] = { relay.facingA.localPort(), relay.facingB.localPort() };
    for (int p = 0; p < 2; ++p) {
        ToyGame::current = &games[p];
        for (int q = 0; q < 2; ++q) {
            SessionPlayer player;
            player.kind = p == q ? LocalPlayer : RemotePlayer;
            player.playerNumber = q + 1;
            std::snprintf(player.address, sizeof player.address, "127.0.0.1");
            // Player p talks to the relay socket facing it, so no datagram bypasses the relay.
            player.port = relayPorts[p];
            PlayerHandle handle = 0;
            ASSERT_EQ(rbkAddPlayer(games[p].session, &player, &handle), Ok);
        }
    }

    constexpr int kFrames = 300;
    const int64_t deadline = vc::platform::monotonicMilliseconds() + 60000;
    while ((games[0].state.frame < kFrames || games[1].state.frame < kFrames)
        && vc::platform::monotonicMilliseconds() < deadline) {
        relay.pump();
        for (int p = 0; p < 2; ++p) {
            // Changes every five frames and differs by player: at frame 10 the inputs are 6 and 8.
            const uint16_t input = uint16_t((games[p].state.frame / 5) * (p + 3));
            ToyGame::current = &games[p];
            // A player that is done keeps idling, so its session still serves the one behind.
            if (games[p].state.frame < kFrames)
                games[p].step(p + 1, &input);
            else
                rbkIdle(games[p].session, 0);
        }
        ::usleep(300);
    }
    // The relay holds a datagram for at most 15 ms, so these passes of at least 1 ms each leave
    // time for resends too.
    for (int i = 0; i < 300; ++i) {
        relay.pump();
        for (ToyGame& game : games) {
            ToyGame::current = &game;
            rbkIdle(game.session, 0);
        }
        ::usleep(1000);
    }
    int confirmed[2] {};
    for (int p = 0; p < 2; ++p) {
        ToyGame::current = &games[p];
        rbkGetConfirmedFrame(games[p].session, &confirmed[p]);
    }
    // The last few frames may remain unconfirmed, hence the margin of 10.
    ASSERT_GE(std::min(confirmed[0], confirmed[1]), kFrames - 10);
    for (int frame = 1; frame <= std::min(confirmed[0], confirmed[1]); ++frame)
        ASSERT_EQ(games[0].hashAfterFrame[frame], games[1].hashAfterFrame[frame]) << "frame " << frame;
    // Either side's rollback is enough; without one, the agreement would say nothing about
    // replays.
    EXPECT_GT(games[0].advances + games[1].advances, 0);
    EXPECT_TRUE(reports.reports().empty()) << (reports.reports().empty() ? "" : reports.reports()[0]);
    for (ToyGame& game : games) {
        ToyGame::current = &game;
        rbkCloseSession(game.session);
    }
}

} // namespace
} // namespace rbk::test
