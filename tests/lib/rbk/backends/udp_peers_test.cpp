#include "lib/rbk/backends/peer_to_peer_backend.h"
#include "platform/datagram_socket.h"
#include "platform/monotonic_clock.h"
#include "tests/lib/rbk/backends/toy_game.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <unistd.h>

namespace rbk::test {
namespace {

constexpr uint32_t kLoopback = 0x7f000001;

// Forwards between two peers on real sockets: what peer A sends to `facingA`
// leaves through `facingB` towards B and back the other way, with seeded
// loss, delay and jitter.
class SocketRelay {
public:
    vc::platform::DatagramSocket facingA;
    vc::platform::DatagramSocket facingB;
    uint16_t portA = 0;
    uint16_t portB = 0;

    explicit SocketRelay(uint32_t seed)
        : m_random(seed)
    {
        EXPECT_TRUE(facingA.open(0));
        EXPECT_TRUE(facingB.open(0));
    }

    void pump()
    {
        forward(facingA, facingB, portB, m_towardsB);
        forward(facingB, facingA, portA, m_towardsA);
        release(facingB, portB, m_towardsB);
        release(facingA, portA, m_towardsA);
    }

private:
    using InFlight = std::multimap<int64_t, std::vector<uint8_t>>;

    void forward(vc::platform::DatagramSocket& from, vc::platform::DatagramSocket&, uint16_t, InFlight& flights)
    {
        uint8_t buffer[5000];
        uint32_t address = 0;
        uint16_t port = 0;
        int size = 0;
        while ((size = from.receiveFrom(&address, &port, buffer, sizeof buffer)) >= 0) {
            if (m_random() % 100 < 5)
                continue;
            const int64_t due = vc::platform::monotonicMilliseconds() + 10 + int(m_random() % 11) - 5;
            flights.emplace(due, std::vector<uint8_t>(buffer, buffer + size));
        }
    }
    void release(vc::platform::DatagramSocket& through, uint16_t port, InFlight& flights)
    {
        const int64_t now = vc::platform::monotonicMilliseconds();
        while (!flights.empty() && flights.begin()->first <= now) {
            through.sendTo(kLoopback, port, flights.begin()->second.data(), int(flights.begin()->second.size()));
            flights.erase(flights.begin());
        }
    }

    std::mt19937 m_random;
    InFlight m_towardsA;
    InFlight m_towardsB;
};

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
            const uint16_t input = uint16_t((games[p].state.frame / 5) * (p + 3));
            ToyGame::current = &games[p];
            if (games[p].state.frame < kFrames)
                games[p].step(p + 1, &input);
            else
                rbkIdle(games[p].session, 0);
        }
        ::usleep(300);
    }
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
    ASSERT_GE(std::min(confirmed[0], confirmed[1]), kFrames - 10);
    for (int frame = 1; frame <= std::min(confirmed[0], confirmed[1]); ++frame)
        ASSERT_EQ(games[0].hashAfterFrame[frame], games[1].hashAfterFrame[frame]) << "frame " << frame;
    EXPECT_GT(games[0].advances + games[1].advances, 0);
    EXPECT_TRUE(reports.reports().empty()) << (reports.reports().empty() ? "" : reports.reports()[0]);
    for (ToyGame& game : games) {
        ToyGame::current = &game;
        rbkCloseSession(game.session);
    }
}

} // namespace
} // namespace rbk::test
