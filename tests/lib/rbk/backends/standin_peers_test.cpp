/*
 * Plays two emulated consoles against each other in one process over a simulated lossy network,
 * and demands that they agree on the frames both have confirmed. Each pass moves the relay on,
 * then lets each player idle its session, offer a scripted pad and, if that is taken, emulate a
 * frame. Callbacks find their player through Player::current, so it is switched before the session
 * calls.
 */
#include "tests/lib/rbk/backends/lossy_relay.h"
#include "tests/lib/rbk/backends/standin_player.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace rbk::test {
namespace {

TEST(StandInPeers, TwoConsolesKeepOneGameInStepOverALossyRelay)
{
    ReportCapture reports;
    LossyRelay relay(31337);
    const SessionCallbacks callbacks = Player::callbacks();
    Player players[2];
    for (int p = 0; p < 2; ++p) {
        players[p].console = std::make_unique<StandInConsole>(p);
        ASSERT_TRUE(players[p].console->ready());
        Player::current = &players[p];
        const TransportHooks hooks = LossyRelay::hooksFor(relay.addNode(0x0a000001 + uint32_t(p), 7000));
        // The hooks are local to this pass of the loop, so they are withdrawn again before they go
        // out of scope.
        rbkSetTransportHooks(&hooks);
        ASSERT_EQ(rbkStartPeerSession(&players[p].session, &callbacks, "toy", 2, 2, 0, "toy.md", 6), Ok);
        rbkSetTransportHooks(nullptr);
    }
    for (int p = 0; p < 2; ++p) {
        Player::current = &players[p];
        for (int q = 0; q < 2; ++q) {
            SessionPlayer entry;
            entry.kind = p == q ? LocalPlayer : RemotePlayer;
            entry.playerNumber = q + 1;
            std::snprintf(entry.address, sizeof entry.address, "10.0.0.%d", q + 1);
            entry.port = 7000;
            PlayerHandle handle = 0;
            ASSERT_EQ(rbkAddPlayer(players[p].session, &entry, &handle), Ok);
        }
    }

    constexpr int kFrames = 3000;
    // Runs 30 frames past the goal because confirmation trails emulation; the pass limit ends a
    // game that stalls.
    for (int pass = 0; pass < 400000 && (players[0].frame < kFrames + 30 || players[1].frame < kFrames + 30); ++pass) {
        relay.advance(2);
        for (int p = 0; p < 2; ++p) {
            Player& player = players[p];
            Player::current = &player;
            if (rbkIdle(player.session, 0) != Ok)
                continue;
            // A refused pad leaves player.frame alone, so the next pass offers the same pad again.
            const uint16_t pad = scriptedPad(p, player.frame);
            if (rbkAddLocalInput(player.session, p + 1, &pad, sizeof pad) == Ok)
                player.emulate();
        }
    }
    int confirmed[2] {};
    for (int p = 0; p < 2; ++p) {
        Player::current = &players[p];
        rbkGetConfirmedFrame(players[p].session, &confirmed[p]);
    }
    const int agreed = std::min(confirmed[0], confirmed[1]);
    ASSERT_GE(agreed, kFrames);
    // Frames beyond this may still hold results of predicted input on one side.
    for (int frame = 1; frame <= agreed; ++frame) {
        ASSERT_EQ(players[0].pictureAfter[frame], players[1].pictureAfter[frame]) << "picture of frame " << frame;
        ASSERT_EQ(players[0].stateAfter[frame], players[1].stateAfter[frame]) << "state of frame " << frame;
    }
    EXPECT_GT(players[0].replays, 0);
    EXPECT_GT(players[1].replays, 0);
    EXPECT_NE(players[0].stateAfter[100], players[0].stateAfter[200]) << "the game moves";
    EXPECT_TRUE(reports.reports().empty());
    for (Player& player : players) {
        Player::current = &player;
        rbkCloseSession(player.session);
    }
}

} // namespace
} // namespace rbk::test
