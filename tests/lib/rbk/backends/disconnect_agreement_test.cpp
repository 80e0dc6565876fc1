#include "lib/rbk/backends/peer_to_peer_backend.h"
#include "lib/rbk/connect_status.h"
#include "tests/lib/rbk/backends/lossy_match.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace rbk::test {
namespace {

constexpr int kTimeoutMs = 2500;
constexpr uint32_t kPassMs = 10;

// One pass of a player as the glue makes it: idle, then a frame when one may
// run. Returns Ok, or the first result that is neither Ok nor a wait.
int stepPlayer(Match& match, size_t p)
{
    ToyGame& game = *match.games[p];
    ToyGame::current = &game;
    int result = rbkIdle(game.session, 0);
    if (result != Ok)
        return result;
    const uint16_t input = scriptedInput(int(p), game.state.frame);
    result = rbkAddLocalInput(game.session, PlayerHandle(p + 1), &input, 2);
    if (result == PredictionThreshold || result == NotSynchronized)
        return Ok;
    return result == Ok ? game.emulate() : result;
}

bool hasCut(const ToyGame& game, size_t p)
{
    return std::any_of(game.events.begin(), game.events.end(),
        [&](const SessionEvent& e) { return e.code == EventDisconnectedFromPeer && e.data[0] == int(p + 1); });
}

// Every two of the given players that are still connected to each other hold
// the same game on every frame both confirmed.
void expectConnectedPairsAgree(Match& match, const std::vector<size_t>& players, const std::string& name)
{
    for (size_t a : players) {
        for (size_t b : players) {
            if (b <= a || hasCut(*match.games[a], b) || hasCut(*match.games[b], a))
                continue;
            const int confirmed = std::min(match.confirmed(a), match.confirmed(b));
            for (int frame = 1; frame <= confirmed; ++frame) {
                ASSERT_EQ(match.games[a]->hashAfterFrame[frame], match.games[b]->hashAfterFrame[frame])
                    << name << ": players " << a + 1 << " and " << b + 1 << ", frame " << frame;
            }
        }
    }
}

int seedCount()
{
    const char* text = std::getenv("RBK_AGREEMENT_SEEDS");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 40;
}

struct Block {
    uint32_t start = 0;
    uint32_t end = 0;
    size_t from = 0;
    size_t to = 0;
};

// A mesh of honest players on a rough network, handshakes included; three
// times one direction between two players is lost for longer than the
// disconnect timeout. Returns the players' failures.
void runHonestMesh(int players, uint32_t seed)
{
    ReportCapture reports;
    std::mt19937 random(seed * 7919u + uint32_t(players));
    Match match(players, seed);
    match.setTimeouts(kTimeoutMs, 500);
    match.relay.randomPerLink = true;
    match.relay.loss = double(random() % 80) / 1000;
    match.relay.duplicates = double(random() % 50) / 1000;
    match.relay.delay = 5 + int(random() % 70);
    match.relay.jitter = int(random() % uint32_t(match.relay.delay + 1));
    std::vector<Block> blocks(3);
    uint32_t quietFrom = 0;
    for (Block& block : blocks) {
        block.start = 1000 + random() % 4000;
        block.end = block.start + kTimeoutMs + 100 + random() % kTimeoutMs;
        block.from = random() % size_t(players);
        block.to = (block.from + 1 + random() % size_t(players - 1)) % size_t(players);
        quietFrom = std::max(quietFrom, block.end + kTimeoutMs + 1000);
    }
    std::string name = std::to_string(players) + " players, seed " + std::to_string(seed) + " (loss "
        + std::to_string(match.relay.loss) + ", duplicates " + std::to_string(match.relay.duplicates) + ", delay "
        + std::to_string(match.relay.delay) + " +- " + std::to_string(match.relay.jitter) + " ms; lost";
    for (const Block& block : blocks)
        name += " " + std::to_string(block.from + 1) + "->" + std::to_string(block.to + 1) + " "
            + std::to_string(block.start) + ".." + std::to_string(block.end) + " ms";
    name += ")";

    std::vector<int> framesAtQuiet(size_t(players), 0);
    const uint32_t end = quietFrom + 1500;
    for (uint32_t t = 0; t < end; t += kPassMs) {
        for (const Block& block : blocks) {
            LossyRelay::Node& from = *match.nodes[block.from];
            const uint32_t to = match.nodes[block.to]->address;
            if (t == block.start - block.start % kPassMs)
                from.blockedTo.insert(to);
            if (t == block.end - block.end % kPassMs)
                from.blockedTo.erase(to);
        }
        if (t == quietFrom - quietFrom % kPassMs) {
            for (size_t p = 0; p < size_t(players); ++p)
                framesAtQuiet[p] = match.games[p]->state.frame;
        }
        match.relay.advance(kPassMs);
        for (size_t p = 0; p < size_t(players); ++p)
            ASSERT_EQ(stepPlayer(match, p), Ok) << name << ", player " << p + 1 << " at " << t << " ms";
    }
    std::vector<size_t> everyone;
    for (size_t p = 0; p < size_t(players); ++p) {
        everyone.push_back(p);
        // One whose handshakes all failed waits alone; the others dropped it.
        if (match.games[p]->count(EventRunning) == 0) {
            for (size_t other = 0; other < size_t(players); ++other)
                EXPECT_TRUE(other == p || hasCut(*match.games[other], p)) << name << ": player " << other + 1;
            continue;
        }
        EXPECT_GT(match.games[p]->state.frame - framesAtQuiet[p], Peer2PeerBackend::kPredictionLimit)
            << name << ": player " << p + 1 << " plays on once the network is quiet";
    }
    expectConnectedPairsAgree(match, everyone, name);
    EXPECT_TRUE(reports.reports().empty()) << name << ": " << reports.reports().front();
}

// Plays every player for the given time; none may get a failure.
void playFor(Match& match, uint32_t ms, const std::string& name)
{
    for (uint32_t t = 0; t < ms; t += kPassMs) {
        match.relay.advance(kPassMs);
        for (size_t p = 0; p < match.games.size(); ++p)
            ASSERT_EQ(stepPlayer(match, p), Ok) << name << ", player " << p + 1;
    }
}

// Player 3's datagrams to player 2 are lost: player 2 cuts 3 at its stale
// frame, and 3 cuts 2 in turn. Player 1 hears of that first, from 3, and
// cuts 2; player 4 took 2's word and names 3's stale frame, which reaches
// player 1 late. Player 2's view still counts at player 1 until 4 too has
// cut 2, so player 1 confirmed nothing past that frame and takes 4's word.
TEST(DisconnectAgreement, AViewCutOffHereCountsWhileAnotherPlayerCanStillRelayIt)
{
    const std::string name = "four players";
    ReportCapture reports;
    Match match(4, 1234);
    match.setTimeouts(kTimeoutMs, 500);
    match.relay.loss = 0;
    match.relay.duplicates = 0;
    match.relay.delay = 30;
    match.relay.jitter = 0;
    match.playUntil(200, { true, true, true, true });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    LossyRelay::Node* nodes[4] = { match.nodes[0], match.nodes[1], match.nodes[2], match.nodes[3] };
    nodes[2]->blockedTo.insert(nodes[1]->address);
    playFor(match, kTimeoutMs - 50, name);
    nodes[1]->blockedTo.insert(nodes[0]->address);
    nodes[3]->blockedTo.insert(nodes[0]->address);
    playFor(match, 400, name);
    nodes[1]->blockedTo.clear();
    nodes[3]->blockedTo.clear();
    const int before = match.games[0]->state.frame;
    playFor(match, 3000, name);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(hasCut(*match.games[1], 2)) << "player 2 cut player 3";
    EXPECT_FALSE(hasCut(*match.games[0], 3)) << "player 1 keeps player 4";
    EXPECT_FALSE(hasCut(*match.games[3], 0)) << "player 4 keeps player 1";
    EXPECT_GT(match.games[0]->state.frame - before, 100);
    expectConnectedPairsAgree(match, { 0, 1, 2, 3 }, name);
    EXPECT_TRUE(reports.reports().empty()) << reports.reports().front();
}

// The long sweep: RBK_AGREEMENT_SEEDS=1000 rbk_tests --gtest_filter='DisconnectAgreement.Honest*'
TEST(DisconnectAgreement, HonestMeshesOfThreeToEightAgreeOnEveryFrameTwoConnectedPlayersConfirmed)
{
    const int seeds = seedCount();
    for (int players = 3; players <= 8; ++players) {
        for (int seed = 1; seed <= seeds; ++seed) {
            runHonestMesh(players, uint32_t(seed));
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
    }
}

} // namespace
} // namespace rbk::test

namespace rbk::test {
namespace {

// What a lying player writes into its status words on the way to `to`.
struct Lie {
    const char* name;
    // Cuts the named player off for real when the lie starts.
    bool cutNamed;
    // The word for `player` in a datagram to the player `to`; `named` is the
    // player the lie is about, `frozen` the named player's frame when the lie began.
    uint32_t (*word)(uint32_t honest, size_t player, size_t to, size_t named, int frozen, int count);
};

constexpr size_t kInputStatusOffset = 5;
constexpr size_t kInputAckOffset = 137;

const Lie kLies[] = {
    { "a cut word naming frame 0", false,
        [](uint32_t honest, size_t player, size_t to, size_t named, int, int) {
            return player == named && to != named ? ConnectStatus::make(true, 0) : honest;
        } },
    { "a cut word naming a frame 20 back", false,
        [](uint32_t honest, size_t player, size_t to, size_t named, int, int) {
            return player == named && to != named ? ConnectStatus::make(true, ConnectStatus::lastFrame(honest) - 20)
                                                  : honest;
        } },
    { "a cut word about the receiver at -1", false,
        [](uint32_t honest, size_t player, size_t to, size_t, int, int) {
            return player == to ? ConnectStatus::make(true, -1) : honest;
        } },
    { "a cut word about the receiver at its frame", false,
        [](uint32_t honest, size_t player, size_t to, size_t, int, int) {
            return player == to ? ConnectStatus::make(true, ConnectStatus::lastFrame(honest)) : honest;
        } },
    { "a word flipping between cut 20 back and connected", false,
        [](uint32_t honest, size_t player, size_t to, size_t named, int, int count) {
            return player == named && to != named && count % 2 == 0
                ? ConnectStatus::make(true, ConnectStatus::lastFrame(honest) - 20)
                : honest;
        } },
    { "a connected word standing still", false,
        [](uint32_t honest, size_t player, size_t to, size_t named, int frozen, int) {
            return player == named && to != named ? ConnectStatus::make(false, frozen) : honest;
        } },
    { "a word keeping a cut player connected", true,
        [](uint32_t honest, size_t player, size_t to, size_t named, int frozen, int) {
            return player == named && to != named ? ConnectStatus::make(false, frozen) : honest;
        } },
};

TEST(DisconnectAgreement, AHostileStatusWordEndsOnlyTheLiarsLink)
{
    for (const int players : { 3, 4 }) {
        for (const Lie& lie : kLies) {
            const std::string name = std::to_string(players) + " players, " + lie.name;
            ReportCapture reports;
            Match match(players, 4242);
            match.setTimeouts(kTimeoutMs, 500);
            match.relay.randomPerLink = true;
            match.relay.loss = 0.02;
            match.relay.duplicates = 0.02;
            const size_t liar = size_t(players - 1);
            const size_t named = 1;
            std::vector<bool> everyone(size_t(players), true);
            match.playUntil(300, everyone);
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << name;

            int frozen = match.games[named]->state.frame;
            std::vector<int> counts(size_t(players), 0); // datagrams to each player
            LossyRelay::Node& liarNode = *match.nodes[liar];
            liarNode.rewrite = [&](uint32_t to, std::vector<char>& bytes) {
                if (bytes.size() < 144 || bytes[4] != 3 || (bytes[kInputAckOffset] & 1))
                    return;
                const size_t receiver = to - kHostBase;
                const int count = ++counts[receiver];
                for (size_t player = 0; player < size_t(players); ++player) {
                    char* at = bytes.data() + kInputStatusOffset + 4 * player;
                    uint32_t word = 0;
                    std::memcpy(&word, at, 4);
                    word = lie.word(word, player, receiver, named, frozen, count);
                    std::memcpy(at, &word, 4);
                }
            };
            std::vector<size_t> honest;
            for (size_t p = 0; p < liar; ++p) {
                if (!(lie.cutNamed && p == named))
                    honest.push_back(p);
            }
            if (lie.cutNamed) {
                match.nodes[named]->cutOff = true;
                frozen = match.games[named]->state.frame;
            }
            std::vector<int> framesBefore;
            for (size_t p : honest)
                framesBefore.push_back(match.games[p]->state.frame);
            for (uint32_t t = 0; t < 4 * kTimeoutMs + 2000; t += kPassMs) {
                match.relay.advance(kPassMs);
                for (size_t p = 0; p < size_t(players); ++p) {
                    if (p == liar || (lie.cutNamed && p == named)) {
                        stepPlayer(match, p);
                        continue;
                    }
                    ASSERT_EQ(stepPlayer(match, p), Ok) << name << ", player " << p + 1 << " at " << t << " ms";
                }
            }
            for (size_t i = 0; i < honest.size(); ++i) {
                const ToyGame& game = *match.games[honest[i]];
                EXPECT_GE(game.state.frame - framesBefore[i], 300) << name << ": player " << honest[i] + 1 << " plays on";
                EXPECT_TRUE(hasCut(game, liar)) << name << ": player " << honest[i] + 1;
                for (size_t other = 0; other < liar; ++other) {
                    if (other == honest[i])
                        continue;
                    EXPECT_EQ(hasCut(game, other), lie.cutNamed && other == named)
                        << name << ": player " << honest[i] + 1 << " and player " << other + 1;
                }
            }
            expectConnectedPairsAgree(match, honest, name);
            for (size_t p : honest)
                EXPECT_GE(match.confirmed(p), framesBefore.front() + 200) << name << ", player " << p + 1;
            EXPECT_TRUE(reports.reports().empty()) << name << ": " << reports.reports().front();
        }
    }
}

} // namespace
} // namespace rbk::test
