#include "tests/lib/rbk/backends/agreement_match.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace rbk::test {
namespace {

constexpr int kTimeoutMs = 2500;
constexpr uint32_t kPassMs = kAgreementPassMs;

struct Block {
    uint32_t start = 0;
    uint32_t end = 0;
    size_t from = 0;
    size_t to = 0;
};

// A mesh of honest players on a rough network, handshakes included; three
// times one direction between two players is lost for longer than the
// disconnect timeout. Returns the players' failures.
void runHonestMesh(int players, uint32_t seed, int timeoutMs = kTimeoutMs)
{
    ReportCapture reports;
    std::mt19937 random(seed * 7919u + uint32_t(players));
    Match match(players, seed);
    match.setTimeouts(timeoutMs, 500);
    match.relay.randomPerLink = true;
    match.relay.loss = double(random() % 80) / 1000;
    match.relay.duplicates = double(random() % 50) / 1000;
    match.relay.delay = 5 + int(random() % 70);
    match.relay.jitter = int(random() % uint32_t(match.relay.delay + 1));
    std::vector<Block> blocks(3);
    uint32_t quietFrom = 0;
    for (Block& block : blocks) {
        block.start = 1000 + random() % 4000;
        block.end = block.start + timeoutMs + 100 + random() % timeoutMs;
        block.from = random() % size_t(players);
        block.to = (block.from + 1 + random() % size_t(players - 1)) % size_t(players);
        quietFrom = std::max(quietFrom, block.end + timeoutMs + 1000);
    }
    std::string name = std::to_string(players) + " players, seed " + std::to_string(seed) + " (loss "
        + std::to_string(match.relay.loss) + ", duplicates " + std::to_string(match.relay.duplicates) + ", delay "
        + std::to_string(match.relay.delay) + " +- " + std::to_string(match.relay.jitter) + " ms; lost";
    for (const Block& block : blocks)
        name += " " + std::to_string(block.from + 1) + "->" + std::to_string(block.to + 1) + " "
            + std::to_string(block.start) + ".." + std::to_string(block.end) + " ms";
    name += ")";

    std::vector<int> framesAtQuiet(size_t(players), 0);
    std::vector<int> lastFrame(size_t(players), 0);
    std::vector<uint32_t> lastAdvance(size_t(players), 0);
    std::vector<uint32_t> longestSinceLoss(size_t(players), 0);
    // When a loss began last, anywhere in the mesh.
    uint32_t lastLoss = 0;
    const uint32_t end = quietFrom + 1500;
    for (uint32_t t = 0; t < end; t += kPassMs) {
        for (const Block& block : blocks) {
            LossyRelay::Node& from = *match.nodes[block.from];
            const uint32_t to = match.nodes[block.to]->address;
            if (t == block.start - block.start % kPassMs) {
                from.blockedTo.insert(to);
                lastLoss = match.relay.now;
            }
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
        for (size_t p = 0; p < size_t(players); ++p) {
            const int frame = match.games[p]->state.frame;
            if (frame != lastFrame[p]) {
                lastFrame[p] = frame;
                lastAdvance[p] = match.relay.now;
            }
            // Once past its handshakes (one that creeps holds it up to twice
            // the timeout), and from the newest loss.
            if (frame > Peer2PeerBackend::kPredictionLimit) {
                longestSinceLoss[p]
                    = std::max(longestSinceLoss[p], match.relay.now - std::max(lastAdvance[p], lastLoss));
            }
        }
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
        // No honest word holds it longer than a timeout and a second from
        // the newest loss, also where earlier losses hold everyone at the
        // prediction limit and the cuts wait out disputes no frame settles.
        EXPECT_LE(longestSinceLoss[p], uint32_t(timeoutMs + 1000))
            << name << ": player " << p + 1 << " stood still after the newest loss";
    }
    expectConnectedPairsAgree(match, everyone, name);
    // The rules meant for liars never end an honest player's link.
    for (size_t p = 0; p < size_t(players); ++p)
        EXPECT_EQ(lieRuleEnds(*match.games[p]), "") << name << ": player " << p + 1;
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

// Under a second, twice the timeout is shorter than the timeout and the
// second of network delays an honest word may hold this side: the stale limit
// outlasts both. At 4 players, seed 97, a word holding this side after the
// newest loss stood still for longer than twice the timeout.
TEST(HonestMeshStaleWords, AShortTimeoutIgnoresNoHonestWord)
{
    constexpr int kShortTimeoutMs = 300;
    runHonestMesh(4, 97, kShortTimeoutMs);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    for (const int players : { 3, 4, 5 }) {
        for (uint32_t seed = 1; seed <= 10; ++seed) {
            runHonestMesh(players, seed, kShortTimeoutMs);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
    }
}

class HonestMeshes : public ::testing::TestWithParam<int> {};

// The long sweep: RBK_AGREEMENT_SEEDS=1000 rbk_mesh_tests --gtest_filter='Players/HonestMeshes.*'
TEST_P(HonestMeshes, AgreeOnEveryFrameTwoConnectedPlayersConfirmedAndEndNoLinkByALieRule)
{
    const int seeds = countFromEnvironment("RBK_AGREEMENT_SEEDS", 40);
    for (int seed = 1; seed <= seeds; ++seed) {
        runHonestMesh(GetParam(), uint32_t(seed));
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
}

struct MeshCase {
    int players;
    uint32_t seed;
};

// Runs each mesh in turn, up to the first fatal failure.
void runHonestMeshes(std::initializer_list<MeshCase> cases)
{
    for (const MeshCase& c : cases) {
        runHonestMesh(c.players, c.seed);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
}

// Meshes where claims wait on each other's until they are judged as they stand.
TEST(HonestMeshKnots, AreUntiedWithoutALieRule)
{
    runHonestMeshes({ { 7, 478 }, { 7, 870 } });
}

// Three one-way losses at once: players that judged one of them cut the
// player that lost reception, and it answers them. Those claims came in after
// the dispute they judge, so they count against that player here, and no
// player stands still longer than a timeout and a second. A claim of a
// dispute the player still has with its claimer counts too where it came in
// after the dispute judged: with eight players, player 5's datagrams to
// players 3 and 7 are lost; with six, player 4's to player 1 and player 1's
// to player 6.
TEST(HonestMeshJudgements, ClaimsJudgingADisputeCountAgainstThePlayerTheyCut)
{
    runHonestMeshes({ { 8, 196 }, { 8, 11685 }, { 6, 2123 } });
}

// Player 2 cuts player 8 at a frame player 8's words refute, and player 8
// does not answer it. That claim comes in at player 7 while player 8 disputes
// players 3 and 5: player 7 judges those disputes and cuts players 3, 6 and 8
// at once, and the others then end player 7 for claims their frames refute.
TEST(HonestMeshJudgements, ARefutedClaimTheNamedPlayerDidNotAnswerHoldsNoOneTooLong)
{
    runHonestMesh(8, 27163);
}

// Two players judge a dispute no frame settles apart, and each cuts one of
// the pair. Each follows the other's cut, made while the other still kept the
// player this side cut, once it had its watch, rather than waiting out that
// dispute too and standing still past a timeout and a second. A cut of the
// winner made after the loser's is no such judgement: with eight players,
// players 1, 2, 5 and 6 keep player 4, the winner of its dispute with 7. The
// player followed wins as in a dispute: with seven players, players 5 and 7
// follow player 1's cut of player 3, and then player 2's of player 1.
TEST(HonestMeshJudgements, PlayersThatJudgedADisputeApartFollowEachOther)
{
    runHonestMeshes({ { 5, 4586 }, { 6, 1309 }, { 8, 20644 }, { 7, 29054 } });
}

// A player's datagrams to another are lost from about a timeout after the
// other stopped hearing it: the other cuts it just after, and that cut never
// comes through. With three players, seed 3,376: player 2 hears nothing of
// player 3 from 1,651 ms and cuts it at 4,210 ms, while player 2's datagrams
// to player 3 are lost from 4,159 ms; player 2's last word for player 3 then
// stands still at player 3 for twice the timeout, and player 3's own timeout
// of player 2 comes tens of milliseconds later. Player 3 leaves player 2 to
// that timeout, as no lie rule may end an honest link; so in the other two.
TEST(HonestMeshStaleWords, APeerWhoseNewerWordsAreLostIsLeftToThisSidesTimeout)
{
    runHonestMeshes({ { 3, 3376 }, { 4, 3266 }, { 4, 5799 } });
}

// Meshes where a claimer's datagrams to a player judging its dispute were
// lost for a moment after its claim came (found with 4 players, seed 7,919).
// The claim counts again once the claimer is heard, and its watch, begun
// again, holds no one past a timeout and a second from the newest loss.
TEST(HonestMeshClaims, AClaimerUnheardForAMomentHoldsNoOneTooLong)
{
    runHonestMeshes({ { 4, 7919 }, { 4, 29372 }, { 5, 4487 } });
}

INSTANTIATE_TEST_SUITE_P(Players, HonestMeshes, ::testing::Range(3, 9));

} // namespace
} // namespace rbk::test
