// Which remote player a peer's confirmed frame waits for.
#include "lib/rbk/backends/peer_to_peer_backend.h"
#include "lib/rbk/rbk.h"
#include "tests/lib/rbk/backends/lossy_match.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace rbk::test {
namespace {

ConfirmedFrameBound boundOf(Match& match, size_t p)
{
    ToyGame::current = match.games[p].get();
    ConfirmedFrameBound bound {-1, -1, -2};
    EXPECT_EQ(rbkGetConfirmedFrameBound(match.games[p]->session, &bound), Ok);
    return bound;
}

// Directions between players are lost: player 1 names whoever's input or
// view its confirmed frame waits for; a player that sends nobody anything is
// named, not the peers whose views of it stopped as well. With it, whose input
// that player lacks: the one whose datagrams to it are lost, player 1 itself,
// which stands at its prediction limit, or, where player 1 holds only old
// words of player 3, the remote player those hold the oldest frame of.
TEST(ConfirmedFrameBound, NamesThePlayerWhoseInputOrViewHoldsTheConfirmedFrame)
{
    struct Case {
        const char* name;
        int players;
        std::vector<std::pair<size_t, size_t>> lost;
        PlayerHandle bound;
        PlayerHandle lacking;
        // Player 2 goes on saying it holds player 3's input as far as when
        // the datagrams were lost, whatever it receives.
        bool frozenView = false;
    };
    const Case cases[] = {
        {"two players, player 2's input lost", 2, {{1, 0}}, 2, 1},
        {"two players, player 1's input to player 2 lost", 2, {{0, 1}}, 2, 1},
        {"three players, player 3's input lost", 3, {{2, 0}}, 3, 2},
        {"three players, player 3 silent", 3, {{2, 0}, {2, 1}}, 3, 2},
        {"three players, player 2 lacks player 3's input", 3, {{2, 1}}, 2, 3},
        {"three players, player 3 lacks player 2's input", 3, {{1, 2}}, 3, 2},
        {"three players, player 2's view of player 3 stands still", 3, {}, 2, 3, true},
    };
    for (const Case& item : cases) {
        ReportCapture reports;
        Match match(item.players, 99);
        match.setTimeouts(0, 0);
        match.relay.delay = 10;
        match.relay.jitter = 0;
        const std::vector<bool> everyone(size_t(item.players), true);
        match.playUntil(60, everyone);
        if (item.frozenView) {
            auto frozen = std::make_shared<std::optional<uint32_t>>();
            match.nodes[1]->rewrite = [frozen](uint32_t, std::vector<char>& bytes) {
                constexpr size_t kThirdWord = 5 + 2 * 4;
                if (bytes.size() < 144 || bytes[4] != 3)
                    return;
                if (!*frozen) {
                    uint32_t word = 0;
                    for (size_t k = 0; k < 4; ++k)
                        word |= uint32_t(uint8_t(bytes[kThirdWord + k])) << (8 * k);
                    *frozen = word;
                }
                for (size_t k = 0; k < 4; ++k)
                    bytes[kThirdWord + k] = char(**frozen >> (8 * k));
            };
        }
        for (const auto& [from, to] : item.lost)
            match.nodes[from]->blockedTo.insert(match.nodes[to]->address);
        match.playFor(2000, everyone);
        EXPECT_LE(match.games[0]->state.frame, 60 + 2 * Peer2PeerBackend::kPredictionLimit) << item.name;
        const ConfirmedFrameBound bound = boundOf(match, 0);
        EXPECT_EQ(bound.player, item.bound) << item.name;
        EXPECT_EQ(bound.lacking, item.lacking) << item.name;
        // The first frame it lacks: about where the datagrams stopped.
        EXPECT_GE(bound.lackingFrame, 60 - Peer2PeerBackend::kPredictionLimit) << item.name;
        EXPECT_LE(bound.lackingFrame, 61) << item.name;
        EXPECT_TRUE(reports.reports().empty()) << item.name;
    }
}

TEST(ConfirmedFrameBound, NoRemotePlayerBoundsALoneOrCutOffPlayer)
{
    ReportCapture reports;
    Match match(2, 7);
    match.setTimeouts(1000, 500);
    match.playUntil(30, {true, true});
    match.nodes[1]->cutOff = true;
    match.playFor(3000, {true, false});
    ASSERT_EQ(match.games[0]->count(EventDisconnectedFromPeer), 1);
    EXPECT_EQ(boundOf(match, 0).player, 0) << "player 2 is cut off";

    ConfirmedFrameBound bound;
    EXPECT_EQ(rbkGetConfirmedFrameBound(nullptr, &bound), InvalidSession);
    EXPECT_EQ(rbkGetConfirmedFrameBound(match.games[0]->session, nullptr), InvalidRequest);
    ToyGame watcher;
    const SessionCallbacks callbacks = ToyGame::callbacks();
    RbkSession* syncTest = nullptr;
    ToyGame::current = &watcher;
    ASSERT_EQ(rbkStartSyncTest(&syncTest, &callbacks, "toy", 1, 2, 1), Ok);
    EXPECT_EQ(rbkGetConfirmedFrameBound(syncTest, &bound), Unsupported);
    rbkCloseSession(syncTest);
}

} // namespace
} // namespace rbk::test
