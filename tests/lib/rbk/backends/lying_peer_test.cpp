#include "tests/lib/rbk/backends/agreement_match.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rbk::test {
namespace {

constexpr int kTimeoutMs = 2500;
constexpr uint32_t kPassMs = kAgreementPassMs;
constexpr size_t kNamed = 1;   // player 2: the player the lies are about
constexpr size_t kPlayerOne = 0;
constexpr size_t kInputStatusOffset = 5;
constexpr size_t kInputAckOffset = 137;
// The game's loss and duplicates.
constexpr double kGameLoss = 0.02;

// What a liar writes into the status words of an Input datagram to `to`.
struct LieWords {
    size_t to;
    size_t player;          // whose word this is
    int frozen;             // the named player's frame when the lie began
    int count;              // Input datagrams to `to` since the lie began
    int receiverConfirmed;  // the receiver's confirmed frame
};

enum class Answer {
    // A claim the named player's frames refute: the liars' links end.
    Ends,
    // Below the receiver's confirmed frame where it comes after the receiver
    // confirmed further, else a claim as with Ends.
    EndsOrIgnores,
    // No honest player sends such a word: the players told ignore the liar's
    // words about others from then on, and it keeps its place.
    Ignores,
};

struct Lie {
    const char* name;
    // Also told by two liars (a), to some players only (b), and by a liar
    // deaf to player 1 (c).
    bool byTwo;
    bool toSome;
    bool deaf;
    // The named player really leaves when the lie begins.
    bool namedLeaves;
    // Whether the lie is about the named player, or about each receiver itself.
    bool aboutNamed;
    // How the players told answer the word.
    Answer answer;
    uint32_t (*word)(uint32_t honest, const LieWords& at);
};

uint32_t cut(int frame) { return ConnectStatus::make(true, frame); }
int frameOf(uint32_t word) { return ConnectStatus::lastFrame(word); }

const Lie kLies[] = {
    { "player 2 cut at the liar's own frame for it", true, true, true, false, true, Answer::Ends,
        [](uint32_t honest, const LieWords&) { return cut(frameOf(honest)); } },
    { "player 2 cut at the receiver's confirmed frame + 1", true, true, true, false, true, Answer::EndsOrIgnores,
        [](uint32_t, const LieWords& at) { return cut(at.receiverConfirmed + 1); } },
    { "player 2 cut at frame 0", true, true, true, false, true, Answer::Ignores,
        [](uint32_t, const LieWords&) { return cut(0); } },
    { "player 2 cut 20 frames back", true, true, true, false, true, Answer::Ignores,
        [](uint32_t honest, const LieWords&) { return cut(frameOf(honest) - 20); } },
    { "player 2 flipping between cut 20 back and connected", true, true, true, false, true, Answer::Ignores,
        [](uint32_t honest, const LieWords& at) { return at.count % 2 == 0 ? cut(frameOf(honest) - 20) : honest; } },
    { "player 2 connected, standing still", true, true, true, false, true, Answer::Ignores,
        [](uint32_t, const LieWords& at) { return ConnectStatus::make(false, at.frozen); } },
    { "player 2 gone and kept connected, standing still", false, true, true, true, true, Answer::Ignores,
        [](uint32_t, const LieWords& at) { return ConnectStatus::make(false, at.frozen); } },
    // Honest until the liar cuts player 2 itself, then below a frame the
    // receiver confirmed: a player cut there already would move to it.
    { "player 2 gone and cut below the receiver's confirmed frame", false, true, false, true, true, Answer::Ignores,
        [](uint32_t honest, const LieWords& at) {
            return ConnectStatus::disconnected(honest) ? cut(std::min(frameOf(honest), at.receiverConfirmed - 10))
                                                       : honest;
        } },
    { "the receiver cut at -1", false, false, false, false, false, Answer::Ignores,
        [](uint32_t, const LieWords&) { return cut(-1); } },
    { "the receiver cut at its own frame", false, false, false, false, false, Answer::Ignores,
        [](uint32_t honest, const LieWords&) { return cut(frameOf(honest)); } },
};

enum class Told {
    Everyone,    // the named player too: it answers a word about itself
    AllButNamed, // every player but the named one
    PlayerOneOnly,
};

const char* toldText(Told told)
{
    switch (told) {
    case Told::Everyone: return ", told everyone";
    case Told::AllButNamed: return ", told all but player 2";
    case Told::PlayerOneOnly: return ", told player 1 only";
    }
    return "";
}

struct Row {
    const Lie* lie;
    int liars;       // the last players
    Told told;
    bool deafToOne;  // the liars also stop sending to player 1
    uint32_t staggerMs = 0; // each later liar begins its lie this long after the one before
};

struct Outcome {
    std::string name;
    std::vector<size_t> honest;
    std::vector<size_t> liars;
    bool namedLeaves = false;
};

// The network of the handshakes before the lie: as lossy as the game's, or
// clean where RBK_CLEAN_HANDSHAKES is set (a sweep by hand).
enum class Handshakes { Clean, Lossy };

Handshakes handshakesFromEnvironment()
{
    return countFromEnvironment("RBK_CLEAN_HANDSHAKES", 0) > 0 ? Handshakes::Clean : Handshakes::Lossy;
}

// The network of a match's handshakes.
void useHandshakeNetwork(Match& match, Handshakes handshakes, double loss = kGameLoss)
{
    match.relay.loss = handshakes == Handshakes::Clean ? 0 : loss;
    match.relay.duplicates = match.relay.loss;
}

// Moves a match from its handshakes to the game's lossy network.
void useGameNetwork(Match& match, double loss = kGameLoss) { useHandshakeNetwork(match, Handshakes::Lossy, loss); }

// The game's network: its loss and duplicates, and its delay and jitter in ms.
struct Network {
    double loss = kGameLoss;
    int delay = 40;
    int jitter = 20;
};

class LyingPeerRun {
public:
    LyingPeerRun(const Row& row, int players, uint32_t seed, Handshakes handshakes = handshakesFromEnvironment(),
        Network network = {})
        : m_row(row)
        , m_network(network)
        , m_players(players)
        , m_match(players, seed)
    {
        // Handshakes that lose two retries in a row outlast a short timeout.
        m_match.setTimeouts(15000, 1000);
        m_match.relay.randomPerLink = true;
        useHandshakeNetwork(m_match, handshakes, network.loss);
        m_match.relay.delay = network.delay;
        m_match.relay.jitter = network.jitter;
        m_confirmed.assign(size_t(players), -1);
        m_outcome.namedLeaves = row.lie->namedLeaves;
        for (size_t p = 0; p < size_t(players); ++p) {
            if (int(p) >= players - row.liars)
                m_outcome.liars.push_back(p);
            else if (!(row.lie->namedLeaves && p == kNamed))
                m_outcome.honest.push_back(p);
        }
        m_outcome.name = std::to_string(players) + " players, " + std::to_string(row.liars) + " liar(s), "
            + row.lie->name + toldText(row.told)
            + (row.deafToOne ? ", deaf to player 1" : "")
            + (row.staggerMs ? ", each liar " + std::to_string(row.staggerMs) + " ms after the one before" : "")
            + ", seed " + std::to_string(seed) + ", delay "
            + std::to_string(network.delay) + " +- " + std::to_string(network.jitter) + " ms, loss "
            + std::to_string(int(network.loss * 100 + 0.5)) + " %";
    }

    bool isLiar(size_t p) const { return int(p) >= m_players - m_row.liars; }

    void run()
    {
        std::vector<bool> everyone(size_t(m_players), true);
        m_match.playUntil(150, everyone);
        ASSERT_FALSE(::testing::Test::HasFatalFailure()) << m_outcome.name;
        useGameNetwork(m_match, m_network.loss);
        m_match.setTimeouts(kTimeoutMs, 500);
        // The lie begins in a running game, not at a frame every player waited at.
        for (uint32_t t = 0; t < 500; t += kPassMs) {
            m_match.relay.advance(kPassMs);
            for (size_t p = 0; p < size_t(m_players); ++p)
                ASSERT_EQ(stepPlayer(m_match, p), Ok) << m_outcome.name;
        }
        if (m_row.lie->namedLeaves)
            m_match.nodes[kNamed]->cutOff = true;
        m_lieStart = m_match.relay.now;
        for (size_t p : m_outcome.honest)
            m_framesBefore.push_back(m_match.games[p]->state.frame);
        const uint32_t lastLie = m_row.staggerMs * uint32_t(m_row.liars - 1);
        const uint32_t runMs = lastLie + 4 * kTimeoutMs + 2000;
        for (uint32_t t = 0; t < runMs; t += kPassMs) {
            for (size_t i = 0; i < m_outcome.liars.size(); ++i) {
                if (t == m_row.staggerMs * i)
                    startLying(m_outcome.liars[i]);
            }
            if (t == runMs - kLateMs) {
                for (size_t p : m_outcome.honest)
                    m_framesLate.push_back(m_match.games[p]->state.frame);
            }
            m_match.relay.advance(kPassMs);
            for (size_t p = 0; p < size_t(m_players); ++p) {
                if (std::find(m_outcome.honest.begin(), m_outcome.honest.end(), p) == m_outcome.honest.end()) {
                    stepPlayer(m_match, p);
                    continue;
                }
                const int frame = m_match.games[p]->state.frame;
                ASSERT_EQ(stepPlayer(m_match, p), Ok) << m_outcome.name << ", player " << p + 1 << " at " << t << " ms";
                m_confirmed[p] = m_match.confirmed(p);
                noteStandStill(p, frame);
            }
        }
    }

    // The honest players that lost a link to another honest player.
    Match& match() { return m_match; }
    const Outcome& outcome() const { return m_outcome; }
    // When the first liar's lie began, and when each liar's did.
    uint32_t lieStart() const { return m_lieStart; }
    uint32_t lieStartOf(size_t liar) const { return m_lieStarts.at(liar); }
    const Row& row() const { return m_row; }
    int framesBefore(size_t i) const { return m_framesBefore[i]; }
    // Frames an honest player played in the run's last kLateMs.
    int lateFrames(size_t i) const { return m_match.games[m_outcome.honest[i]]->state.frame - m_framesLate[i]; }
    static constexpr uint32_t kLateMs = 2000;
    // The longest an honest player played no frame after `from`.
    uint32_t longestStandStillAfter(size_t p, uint32_t from) const
    {
        uint32_t longest = 0;
        for (const auto& [start, end] : m_standStills[p])
            longest = std::max(longest, end > from ? end - std::max(start, from) : 0);
        return longest;
    }
    // An honest player's stand-stills after `from` longer than `longerThan`,
    // cut at `from`, in order.
    std::vector<std::pair<uint32_t, uint32_t>> standStillsAfter(size_t p, uint32_t from, uint32_t longerThan) const
    {
        std::vector<std::pair<uint32_t, uint32_t>> found;
        for (const auto& [start, end] : m_standStills[p]) {
            if (end > from && end - std::max(start, from) > longerThan)
                found.emplace_back(std::max(start, from), end);
        }
        return found;
    }

private:
    // Notes the player's stand-stills since the lie began, the last one open.
    void noteStandStill(size_t p, int frameBefore)
    {
        const uint32_t now = m_match.relay.now;
        if (m_standStills.empty())
            m_standStills.assign(size_t(m_players), { { m_lieStart, m_lieStart } });
        auto& spans = m_standStills[p];
        if (m_match.games[p]->state.frame != frameBefore)
            spans.push_back({ now, now });
        else
            spans.back().second = now;
    }

    void startLying(size_t liar)
    {
        m_lieStarts[liar] = m_match.relay.now;
        // The named player's frame when this liar's lie began.
        const int frozen = m_match.games[kNamed]->state.frame;
        LossyRelay::Node& node = *m_match.nodes[liar];
        if (m_row.deafToOne)
            node.blockedTo.insert(m_match.nodes[kPlayerOne]->address);
        auto counts = std::make_shared<std::vector<int>>(size_t(m_players), 0);
        node.rewrite = [this, counts, frozen](uint32_t to, std::vector<char>& bytes) {
            if (bytes.size() < 144 || bytes[4] != 3 || (bytes[kInputAckOffset] & 1))
                return;
            const size_t receiver = to - kHostBase;
            if (receiver >= size_t(m_players) || isLiar(receiver))
                return;
            if (m_row.lie->aboutNamed && m_row.told == Told::AllButNamed && receiver == kNamed)
                return;
            if (m_row.told == Told::PlayerOneOnly && receiver != kPlayerOne)
                return;
            LieWords at { receiver, 0, frozen, ++(*counts)[receiver], m_confirmed[receiver] };
            const size_t about = m_row.lie->aboutNamed ? kNamed : receiver;
            char* place = bytes.data() + kInputStatusOffset + 4 * about;
            uint32_t word = 0;
            std::memcpy(&word, place, 4);
            at.player = about;
            word = m_row.lie->word(word, at);
            std::memcpy(place, &word, 4);
        };
    }

    Row m_row;
    Network m_network;
    int m_players;
    Match m_match;
    Outcome m_outcome;
    std::vector<int> m_confirmed;
    std::vector<int> m_framesBefore;
    std::vector<int> m_framesLate;
    uint32_t m_lieStart = 0;
    std::map<size_t, uint32_t> m_lieStarts;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> m_standStills;
};

// The checks every row makes: honest players that stay play on together,
// agree on the frames both confirmed, and cut every liar soon enough; no
// report, no fatal result (run() asserts the results).
struct Expect {
    size_t mayLeave = 0;          // honest players that may leave the group
    bool playerOneMayLeave = false;
    bool liarsCutEverywhere = true;
    bool liarsCutInTime = true; // within twice the timeout and a second of the first lie
    // Player 2 ignores a lie naming it cut and may keep the liars where only
    // player 1, which lost the liars' datagrams, claims them cut.
    bool namedMayKeepLiars = false;
    // The longest an honest player may stand still from the first lie; 0 unbounded.
    uint32_t standsStillAtMostMs = 0;
};

// What a row allows. A word no honest player sends costs no honest player its
// place: it is ignored, with the liar's later words about others, and holds
// the players it reached for twice the timeout and a second at most. Other
// lies end the liars' links.
Expect expectByAnswer(const Row& row)
{
    Expect expect;
    if (row.lie->answer == Answer::Ignores) {
        expect.liarsCutEverywhere = false;
        expect.standsStillAtMostMs = 2 * kTimeoutMs + 1000;
        // Player 1 may leave where the liars really stop sending to it.
        expect.playerOneMayLeave = row.deafToOne;
        return expect;
    }
    if (row.deafToOne) {
        expect.playerOneMayLeave = true;
        expect.mayLeave = row.told == Told::Everyone ? 0 : 1;
        expect.liarsCutEverywhere = row.told == Told::Everyone;
        expect.namedMayKeepLiars = row.told == Told::Everyone && row.lie->aboutNamed;
        return expect;
    }
    if (row.told == Told::Everyone)
        return expect;
    expect.mayLeave = row.lie->namedLeaves ? 0 : 1;
    // Two liars telling all but player 2: words cannot tell them, and the
    // player they name, told nothing, learns it from the others' claims.
    expect.liarsCutInTime = row.liars == 1;
    if (row.told == Told::PlayerOneOnly) {
        // Player 1's cut of a liar and the liar's answer read to the others
        // as player 1 losing the liar's datagrams.
        expect.mayLeave = 0;
        expect.playerOneMayLeave = true;
        expect.liarsCutEverywhere = false;
    }
    return expect;
}

Expect expectFor(const Row& row)
{
    Expect expect = expectByAnswer(row);
    if (row.lie->answer != Answer::EndsOrIgnores)
        return expect;
    // Players that had confirmed further when the word came ignore the liar,
    // the others end it: one that ended it keeps the liar's claimed player,
    // and the players that ignore it go by the claims on the liar they hear,
    // as where the liar stops sending to that player. One honest player (the
    // one told or the one named) may leave.
    expect.mayLeave = std::max<size_t>(expect.mayLeave, row.told == Told::PlayerOneOnly ? 0 : 1);
    expect.liarsCutEverywhere = false;
    expect.standsStillAtMostMs = 2 * kTimeoutMs + 1000;
    return expect;
}

// A stand-still longer than this is a hold: the networks of these runs stand
// no honest player still that long once the liars let go.
constexpr uint32_t kHoldMs = 1000;

// Where the liars begin one after another, each holds an honest player at
// most once, for `bound` at most from its own lie. The player's holds, from
// the last, fall to the latest liar left whose lie began before the hold
// ended; where one hold runs from one liar's into the next one's, it falls to
// the later.
void expectEachLiarHoldsOnce(const LyingPeerRun& run, size_t p, uint32_t bound)
{
    const Outcome& outcome = run.outcome();
    const auto holds = run.standStillsAfter(p, run.lieStart(), kHoldMs);
    size_t free = outcome.liars.size();
    for (size_t j = holds.size(); j-- > 0;) {
        if (free == 0) {
            ADD_FAILURE() << outcome.name << ": player " << p + 1 << " is held again from "
                          << holds[j].first - run.lieStart() << " ms after the first lie";
            return;
        }
        size_t liar = free - 1;
        while (liar > 0 && run.lieStartOf(outcome.liars[liar]) >= holds[j].second)
            --liar;
        EXPECT_LE(holds[j].second - run.lieStartOf(outcome.liars[liar]), bound)
            << outcome.name << ": player " << p + 1 << " stands still from " << holds[j].first - run.lieStart()
            << " to " << holds[j].second - run.lieStart() << " ms after the first lie, held by liar "
            << outcome.liars[liar] + 1;
        free = liar;
    }
}

void check(LyingPeerRun& run, const Expect& expect, const ReportCapture& reports)
{
    const Outcome& outcome = run.outcome();
    Match& match = run.match();
    // The links that ended between honest players, but those of player 1 where
    // it may leave; at most `mayLeave` players (one) touch all of them.
    std::vector<std::pair<size_t, size_t>> ended;
    for (size_t a : outcome.honest) {
        for (size_t b : outcome.honest) {
            if (a < b && pairEnded(match, a, b) && !(expect.playerOneMayLeave && (a == kPlayerOne || b == kPlayerOne)))
                ended.emplace_back(a, b);
        }
    }
    std::set<size_t> leavers;
    for (const auto& [a, b] : ended) {
        leavers.insert(a);
        leavers.insert(b);
    }
    const auto touchesAll = [&](size_t p) {
        return std::all_of(ended.begin(), ended.end(), [&](const auto& pair) { return pair.first == p || pair.second == p; });
    };
    const bool covered = ended.empty() || (expect.mayLeave >= 1 && std::any_of(leavers.begin(), leavers.end(), touchesAll));
    std::string list;
    for (const auto& [a, b] : ended)
        list += " " + std::to_string(a + 1) + "-" + std::to_string(b + 1);
    EXPECT_TRUE(covered) << outcome.name << ": links between honest players that ended:" << list;
    // The one that left: it may keep a liar no other player can show it lied to.
    std::set<size_t> left;
    for (size_t p : leavers) {
        if (touchesAll(p))
            left.insert(p);
    }
    if (expect.playerOneMayLeave)
        left.insert(kPlayerOne);
    for (size_t i = 0; i < outcome.honest.size(); ++i) {
        const size_t p = outcome.honest[i];
        if (left.count(p))
            continue;
        const ToyGame& game = *match.games[p];
        EXPECT_GE(run.lateFrames(i), 60) << outcome.name << ": player " << p + 1 << " plays on to the end";
        EXPECT_GE(match.confirmed(p), run.framesBefore(i) + 100) << outcome.name << ": player " << p + 1;
        // From the first lie, or where the named player really left, from
        // this side's own cut of it: until then the liar's word is honest.
        const uint32_t heldFrom
            = outcome.namedLeaves ? std::max(run.lieStart(), cutTime(game, kNamed)) : run.lieStart();
        if (expect.standsStillAtMostMs != 0 && !(expect.playerOneMayLeave && p == kPlayerOne)) {
            if (run.row().staggerMs != 0) {
                expectEachLiarHoldsOnce(run, p, expect.standsStillAtMostMs);
            } else {
                EXPECT_LE(run.longestStandStillAfter(p, heldFrom), expect.standsStillAtMostMs)
                    << outcome.name << ": player " << p + 1 << " stands still";
            }
        }
        if (!expect.liarsCutEverywhere || (expect.namedMayKeepLiars && p == kNamed))
            continue;
        for (size_t liar : outcome.liars) {
            const uint32_t at = cutTime(game, liar);
            EXPECT_NE(at, 0u) << outcome.name << ": player " << p + 1 << " cuts liar " << liar + 1;
            if (expect.liarsCutInTime) {
                const uint32_t lieFrom = std::max(heldFrom, run.lieStartOf(liar));
                EXPECT_LE(int(at - lieFrom), 2 * kTimeoutMs + 1000)
                    << outcome.name << ": player " << p + 1 << " cuts liar " << liar + 1;
            }
        }
    }
    expectConnectedPairsAgree(match, outcome.honest, outcome.name);
    EXPECT_TRUE(reports.reports().empty()) << outcome.name << ": " << reports.reports().front();
}

int tableSeeds() { return countFromEnvironment("RBK_TABLE_SEEDS", 5); }

// The tables' game network: the default, or "loss,delay,jitter" from
// RBK_TABLE_NETWORK (a sweep by hand, e.g. "0.10,60,40").
Network tableNetwork()
{
    const char* text = std::getenv("RBK_TABLE_NETWORK");
    if (text == nullptr || *text == '\0')
        return {};
    Network network;
    char rest = 0;
    if (std::sscanf(text, "%lf,%d,%d%c", &network.loss, &network.delay, &network.jitter, &rest) != 3
        || !(network.loss >= 0 && network.loss < 1) || network.delay < 0 || network.jitter < 0
        || network.jitter > network.delay) {
        ADD_FAILURE() << "RBK_TABLE_NETWORK is \"" << text
                      << "\": expected loss,delay,jitter with 0 <= loss < 1 and 0 <= jitter <= delay";
        return {};
    }
    return network;
}

void runToldToSome(int players, Told told)
{
    for (const Lie& lie : kLies) {
        if (!lie.toSome)
            continue;
        for (const int liars : { 1, 2 }) {
            if (players - liars < 2)
                continue;
            for (int seed = 1; seed <= tableSeeds(); ++seed) {
                ReportCapture reports;
                const Row row { &lie, liars, told, false };
                LyingPeerRun run(row, players, uint32_t(seed), handshakesFromEnvironment(), tableNetwork());
                run.run();
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                check(run, expectFor(row), reports);
            }
        }
    }
}

// The tables below run RBK_TABLE_SEEDS seeds a row (5 in CI), over the network
// RBK_TABLE_NETWORK names (loss,delay,jitter; 2 %, 40 +- 20 ms in CI), after
// clean handshakes where RBK_CLEAN_HANDSHAKES is set.
class LyingPeers : public ::testing::TestWithParam<int> {};

// (a) Every player hears the lie, the named one too.
TEST_P(LyingPeers, WordsToldToEveryPlayerEndOnlyTheLiarsLinks)
{
    const int players = GetParam();
    for (const Lie& lie : kLies) {
        for (const int liars : { 1, 2 }) {
            if (players - liars < 2 || (liars == 2 && !lie.byTwo))
                continue; // player 2 must be honest
            for (int seed = 1; seed <= tableSeeds(); ++seed) {
                ReportCapture reports;
                const Row row { &lie, liars, Told::Everyone, false };
                LyingPeerRun run(row, players, uint32_t(seed), handshakesFromEnvironment(), tableNetwork());
                run.run();
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                check(run, expectFor(row), reports);
            }
        }
    }
}

// (b) The lie about player 2 reaches every player but player 2. With one liar
// among three players, and with two liars among four, words cannot tell it
// from an honest report of a loss: the one told may leave as a player that
// lost reception, and the liar may keep its link to player 2.
TEST_P(LyingPeers, WordsToldToSomePlayersEndTheLiarsLinksAndTakeOutAtMostOneHonestPlayer)
{
    runToldToSome(GetParam(), Told::AllButNamed);
}

// The lie reaches player 1 alone. Only player 1 holds the evidence: its cut
// of the liar and the liar's answer are the words of a one-way loss in which
// player 1 lost reception, and the same words a liar writes about player 1.
// Player 1 may leave as in that loss; no other link between honest players
// ends.
TEST_P(LyingPeers, WordsToldToPlayerOneOnlyTakeOutAtMostPlayerOne)
{
    runToldToSome(GetParam(), Told::PlayerOneOnly);
}

const Lie& lieNamed(const char* name)
{
    return *std::find_if(std::begin(kLies), std::end(kLies),
        [&](const Lie& lie) { return std::strcmp(lie.name, name) == 0; });
}

// One run of a lie told to every player, which must end only the liars' links.
void checkToldToEveryone(const char* lie, int liars, int players, uint32_t seed, Handshakes handshakes,
    Network network = {})
{
    ReportCapture reports;
    const Row row { &lieNamed(lie), liars, Told::Everyone, false };
    LyingPeerRun run(row, players, seed, handshakes, network);
    run.run();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    check(run, expectFor(row), reports);
}

// Player 1 cuts the liar for a lie told to it alone and the liar answers,
// all standing at their prediction limits: no frame refutes either claim,
// and the two reach the other players in different orders, so they judge
// the pair apart. Those players keep each other, also with two liars, where
// a player that ended one of them then disputes it. Where player 2 leaves as
// the lie begins, the two players left to judge each cut one of the pair:
// each follows the other's cut, which the other made while it kept the
// player this side cut.
TEST(LyingPeers, PlayersThatJudgedAPairApartKeepEachOther)
{
    struct Case {
        int players;
        int liars;
        const char* lie;
        uint32_t seed;
    };
    const Case cases[] = {
        { 5, 1, "player 2 connected, standing still", 35 },
        { 5, 1, "player 2 cut at the receiver's confirmed frame + 1", 40 },
        { 5, 1, "player 2 cut at the liar's own frame for it", 20 },
        { 4, 1, "player 2 cut at the receiver's confirmed frame + 1", 12 },
        { 5, 2, "player 2 connected, standing still", 55 },
        { 5, 1, "player 2 gone and cut below the receiver's confirmed frame", 26 },
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        const Row row { &lieNamed(c.lie), c.liars, Told::PlayerOneOnly, false };
        LyingPeerRun run(row, c.players, c.seed, Handshakes::Lossy);
        run.run();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        check(run, expectFor(row), reports);
    }
}

// Player 2 leaves, and the liars, honest until they cut it, tell player 1 it
// was cut below the frame player 1 confirmed. Player 3 had cut player 2 a
// frame above where one liar did and moves to that liar's frame; player 1,
// which ignores the liars' words, had cut it where player 3 first did. The
// ignored cut holds player 1's confirmed frame while the other cuts come in,
// and player 1 moves to player 3's frame rather than confirming player 2's
// input that player 3 no longer takes.
TEST(LyingPeers, AnIgnoredCutOfAPlayerThisSideCutHoldsTheConfirmedFrameUntilTheOtherCutsCameIn)
{
    for (const uint32_t seed : { 12u, 13u }) {
        ReportCapture reports;
        const Row row { &lieNamed("player 2 gone and cut below the receiver's confirmed frame"), 2, Told::PlayerOneOnly,
            false };
        LyingPeerRun run(row, 5, seed, Handshakes::Lossy);
        run.run();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        check(run, expectFor(row), reports);
    }
}

// Player 2 is gone and the liar keeps it connected at the frame where player
// 1 stands: that word is not behind player 1's newest frame, yet through it
// player 2's view keeps counting and holds player 1 there. Player 1 ends the
// liar by its own stale limit as player 3 does, rather than judging player
// 3's claim and the liar's answer by the order they came in. On a slow
// network every player stands at its prediction limit when player 2 leaves,
// player 2 at the newest frame of the honest players: they cut it by their
// timeouts, and the liar's word holds each of them until its stale limit
// ends the liar.
TEST(LyingPeers, AWordKeepingAGonePlayerConnectedAtTheFrameThisSideStandsAtHoldsIt)
{
    struct Case {
        int players;
        uint32_t seed;
        Handshakes handshakes;
        Network network;
    };
    const Case cases[] = {
        { 4, 99, Handshakes::Clean, {} },
        { 3, 12, Handshakes::Lossy, { kGameLoss, 90, 30 } },
        { 4, 1, Handshakes::Lossy, { kGameLoss, 90, 30 } },
    };
    for (const Case& c : cases) {
        checkToldToEveryone("player 2 gone and kept connected, standing still", 1, c.players, c.seed, c.handshakes,
            c.network);
    }
}

// The liar alternates its lie with honest words. These runs were found where
// the players it told cut it and player 2 kept the players that cut it, also
// where the liar's answers to their claims reached it before its lie; now the
// players told ignore the liar's words about others, a lie that a newer
// honest datagram overtook too, and the runs keep their place. In the
// 3-player case with clean handshakes the liar's first lies to player 2 come
// behind newer datagrams: dropped unread, they once left player 2 with only
// player 1's claim on the liar, and player 2 ended player 1.
TEST(LyingPeers, PlayersThatCutAFlippingLiarKeepThePlayerItNames)
{
    struct Case {
        int players;
        uint32_t seed;
        Handshakes handshakes;
    };
    const Case cases[] = {
        { 5, 19, Handshakes::Clean },
        { 5, 12, Handshakes::Lossy },
        { 3, 33, Handshakes::Lossy },
        { 3, 13, Handshakes::Clean },
    };
    for (const Case& c : cases)
        checkToldToEveryone("player 2 flipping between cut 20 back and connected", 1, c.players, c.seed, c.handshakes);
}

// Every player stands at its prediction limit when the flipping liar begins.
// The jitter brings each of its lies to player 4 after a newer datagram, some
// 350 ms after the others had its lie: player 4 ignores the liar's words
// about others from the first of them, as the others do.
TEST(LyingPeers, ALieThatComesBehindANewerDatagramIsIgnoredLikeTheOthers)
{
    checkToldToEveryone(
        "player 2 flipping between cut 20 back and connected", 1, 5, 18, Handshakes::Clean, { 0.05, 80, 30 });
}

// The next four runs were found where player 2 answered a word naming it cut
// with a claim of its own; now it ignores such a word and its later frames
// refute the lie at the others, and the runs keep their place.
// Two liars tell everyone player 2 is cut, and player 2 answers both. Player
// 1 still hears player 2 and claims nothing, so player 3 judges the liars'
// refuted claims after its watch. With a wide jitter no frame settles player
// 2's disputes with the liars at player 1, which goes by player 3's cuts of
// them: they reach it in time.
TEST(LyingPeers, RefutedClaimsOfTwoLiarsThatPlayerTwoAnswersAreJudgedInTime)
{
    struct Case {
        uint32_t seed;
        Handshakes handshakes;
        Network network;
    };
    const Case cases[] = {
        { 48, Handshakes::Clean, {} },
        { 3, Handshakes::Lossy, { kGameLoss, 60, 50 } },
    };
    for (const Case& c : cases)
        checkToldToEveryone("player 2 cut at the liar's own frame for it", 2, 5, c.seed, c.handshakes, c.network);
}

// The liar's word that reaches player 4 first names player 2's newest frame
// there, and nothing refutes it; the other players saw an older frame
// refuted and cut the liar. Player 4 goes by them, not by the order in which
// the claim and player 2's answer came in.
TEST(LyingPeers, APlayerThatMissedTheFrameRefutingALiarGoesByThePlayersThatSawIt)
{
    checkToldToEveryone("player 2 cut at the liar's own frame for it", 1, 5, 81, Handshakes::Lossy);
}

// Two liars tell everyone player 2 is cut, and player 2 answers both. At
// player 1 the claim of one liar is refuted, but player 2's dispute with the
// other, which no frame settles, came in after that claim: player 1 ends the
// first liar without waiting on the dispute, then judges the dispute.
TEST(LyingPeers, AClaimIsNotHeldBackByADisputeOfTheNamedPlayerThatCameInAfterIt)
{
    checkToldToEveryone("player 2 cut at the liar's own frame for it", 2, 4, 10, Handshakes::Lossy);
}

// Two liars tell everyone player 2 is cut: player 2 answers both, so it has
// two claims to each liar's one, the shape of a liar answering the players
// that cut it. Where no frame refutes the liars, player 3 still keeps player
// 2, so the players go by the order the claims came in.
TEST(LyingPeers, APlayerThatAnswersTwoLiarsKeepsItsPlace)
{
    checkToldToEveryone("player 2 cut at the liar's own frame for it", 2, 5, 17, Handshakes::Clean);
}

// One run of the liars of (a) and (b) that also stop sending to player 1.
void checkDeafToPlayerOne(const Lie& lie, int liars, Told told, int players, uint32_t seed, Handshakes handshakes,
    Network network = {})
{
    ReportCapture reports;
    const Row row { &lie, liars, told, true };
    LyingPeerRun run(row, players, seed, handshakes, network);
    run.run();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    check(run, expectFor(row), reports);
}

// (c) The liars of (a) and (b) also stop sending to player 1: a real one-way
// loss, which may take player 1 out as an honest loss would.
TEST_P(LyingPeers, ALiarThatAlsoStopsSendingToPlayerOneMayTakeOutPlayerOneBesides)
{
    const int players = GetParam();
    for (const Lie& lie : kLies) {
        if (!lie.deaf)
            continue;
        for (const Told told : { Told::Everyone, Told::AllButNamed }) {
            for (const int liars : { 1, 2 }) {
                if (players - liars < 2 || (liars == 2 && !lie.byTwo))
                    continue;
                for (int seed = 1; seed <= tableSeeds(); ++seed)
                    checkDeafToPlayerOne(
                        lie, liars, told, players, uint32_t(seed), handshakesFromEnvironment(), tableNetwork());
            }
        }
    }
}

// A player that won a dispute here has the win count against claims on it
// that came in after the dispute, as a player judging it the other way makes
// them; a claim that came in before is no such judgement. Two liars tell
// everyone; and with one liar told all but player 2, player 2, the player
// named, leaves whole rather than keeping one of the players that cut the
// liar. On a slower network after lossy handshakes, player 3 judges liar 4's
// dispute with player 2 while player 2 also disputes liar 5, whose claim came
// in before it: neither that claim nor player 2's second claim counts, and
// player 3 cuts liar 4, whose claim came in first.
TEST(LyingPeers, AWinOverALiarDoesNotCountAgainstAClaimThatCameBeforeIt)
{
    struct Case {
        int liars;
        Told told;
        uint32_t seed;
        Handshakes handshakes;
        Network network;
    };
    const Case cases[] = {
        { 2, Told::Everyone, 17, Handshakes::Clean, {} },
        { 1, Told::AllButNamed, 12, Handshakes::Clean, {} },
        { 2, Told::Everyone, 53, Handshakes::Lossy, { kGameLoss, 60, 40 } },
    };
    for (const Case& c : cases) {
        checkDeafToPlayerOne(lieNamed("player 2 cut at the liar's own frame for it"), c.liars, c.told, 5, c.seed,
            c.handshakes, c.network);
    }
}

// The liar stops sending to player 1 and tells the players after player 2
// that player 2 is cut: they see its word refuted and cut it, and it answers
// each of them. Player 2, told nothing, sees disputes no frame
// settles: it goes by every player that claims the liar, though that claim
// came here before the liar's answer to the player of the dispute it judges,
// and cuts the liar rather than one of them. Found on a lossy network, at
// five and at six players.
TEST(LyingPeers, APlayerToldNothingGoesByEveryPlayerThatCutTheLiar)
{
    struct Case {
        int players;
        uint32_t seed;
    };
    const Case cases[] = {
        { 5, 14 },
        { 6, 13 },
    };
    for (const Case& c : cases) {
        checkDeafToPlayerOne(lieNamed("player 2 cut at the liar's own frame for it"), 1, Told::AllButNamed, c.players,
            c.seed, Handshakes::Lossy, { 0.10, 60, 40 });
    }
}

// Two liars tell the players after player 2 that player 2 is cut just above
// their confirmed frame; those players cut both liars, and each liar answers
// each of them. Player 2, told nothing, cuts one liar in its dispute with
// player 3; the other liar's claim on player 3 came in after player 3's claim
// on that liar: it is the liar's answer, not a judgement of the dispute the
// other way, and player 2 keeps player 3. Found at six players.
TEST(LyingPeers, AnAnswerToTheWinnersClaimIsNoJudgementToFollow)
{
    ReportCapture reports;
    const Row row { &lieNamed("player 2 cut at the receiver's confirmed frame + 1"), 2, Told::AllButNamed, false };
    LyingPeerRun run(row, 6, 5, Handshakes::Lossy);
    run.run();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    check(run, expectFor(row), reports);
}

INSTANTIATE_TEST_SUITE_P(Players, LyingPeers, ::testing::Values(3, 4, 5, 6));

// Two liars tell every player, player 2 too, that player 2 was cut at the
// frame it stood at when the lie began. Player 2 makes no claim of its own
// for a word naming it cut, as the order of a claim and its answer is not in
// the words; its later frames refute the lie at the others, which cut the
// liars, and player 2 follows them. No honest player leaves.
class ColludingLiars : public ::testing::TestWithParam<int> {};

const Lie kFrozenCut { "player 2 cut at the frame it stood at when the lie began", true, false, false, false, true,
    Answer::Ends, [](uint32_t, const LieWords& at) { return cut(at.frozen); } };

// Two liars tell everyone the lie, the second staggerMs after the first, on
// the tables' network and on a slower, lossier one; each honest player stands
// still at most twice the timeout and a second at a time.
void checkTwoLiarsToldEveryone(const Lie& lie, int players, uint32_t staggerMs)
{
    for (const Network network : { Network {}, Network { 0.05, 60, 40 } }) {
        for (int seed = 1; seed <= tableSeeds(); ++seed) {
            ReportCapture reports;
            const Row row { &lie, 2, Told::Everyone, false, staggerMs };
            LyingPeerRun run(row, players, uint32_t(seed), handshakesFromEnvironment(), network);
            run.run();
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            Expect expect = expectFor(row);
            expect.standsStillAtMostMs = 2 * kTimeoutMs + 1000;
            check(run, expect, reports);
        }
    }
}

TEST_P(ColludingLiars, TellingEveryoneTheSameCutTakeOutNoHonestPlayer)
{
    checkTwoLiarsToldEveryone(kFrozenCut, GetParam(), 0);
}

INSTANTIATE_TEST_SUITE_P(Players, ColludingLiars, ::testing::Values(4, 5, 6));

// Two liars tell everyone their lie 700 ms apart, each about player 2 where
// it stood when that liar began. Each liar's word holds the honest players
// once at most, for twice the timeout and a second from its own lie, and
// they play on between and after; no honest player leaves. Where the first
// liar holds player 2 when the second begins, the second liar's word standing
// still reads as an honest one until player 2 plays on; the frames the liar
// plays meanwhile, further past that word than a player may play past one it
// keeps, give it away.
class StaggeredLiars : public ::testing::TestWithParam<int> {};

TEST_P(StaggeredLiars, EachLiarHoldsTheHonestPlayersOnceAtMost)
{
    const Lie* const lies[] = { &lieNamed("player 2 connected, standing still"), &kFrozenCut,
        &lieNamed("player 2 flipping between cut 20 back and connected") };
    for (const Lie* lie : lies) {
        checkTwoLiarsToldEveryone(*lie, GetParam(), 700);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
    }
}

INSTANTIATE_TEST_SUITE_P(Players, StaggeredLiars, ::testing::Values(4, 5, 6));

class OneWayLoss : public ::testing::TestWithParam<int> {};

// One direction between two honest players is lost for twice the timeout.
// Exactly one of the two leaves the others' group, the others keep each
// other, and no other player's game stands still for longer than the
// timeout and a second.
TEST_P(OneWayLoss, TakesOutExactlyOneOfItsTwoPlayers)
{
    const int players = GetParam();
    for (int seed = 1; seed <= tableSeeds(); ++seed) {
        ReportCapture reports;
        const size_t from = size_t(seed) % size_t(players);
        const size_t to = (from + 1 + size_t(seed / players) % size_t(players - 1)) % size_t(players);
        const std::string name = std::to_string(players) + " players, player " + std::to_string(from + 1)
            + " to player " + std::to_string(to + 1) + " lost, seed " + std::to_string(seed);
        Match match(players, uint32_t(seed));
        match.relay.randomPerLink = true;
        useHandshakeNetwork(match, handshakesFromEnvironment());
        match.setTimeouts(15000, 1000);
        match.playUntil(150, std::vector<bool>(size_t(players), true));
        ASSERT_FALSE(::testing::Test::HasFatalFailure()) << name;
        useGameNetwork(match);
        match.setTimeouts(kTimeoutMs, 500);
        std::vector<size_t> others;
        for (size_t p = 0; p < size_t(players); ++p) {
            if (p != from && p != to)
                others.push_back(p);
        }
        std::vector<int> lastFrame(size_t(players), 0);
        std::vector<uint32_t> lastAdvance(size_t(players), match.relay.now);
        std::vector<uint32_t> longestStill(size_t(players), 0);
        for (uint32_t t = 0; t < 4 * kTimeoutMs + 2000; t += kPassMs) {
            if (t == 500)
                match.nodes[from]->blockedTo.insert(match.nodes[to]->address);
            if (t == 500 + 2 * kTimeoutMs)
                match.nodes[from]->blockedTo.clear();
            match.relay.advance(kPassMs);
            for (size_t p = 0; p < size_t(players); ++p) {
                ASSERT_EQ(stepPlayer(match, p), Ok) << name << ", player " << p + 1 << " at " << t << " ms";
                if (match.games[p]->state.frame != lastFrame[p]) {
                    lastFrame[p] = match.games[p]->state.frame;
                    lastAdvance[p] = match.relay.now;
                }
                longestStill[p] = std::max(longestStill[p], match.relay.now - lastAdvance[p]);
            }
        }
        int cutFrom = 0;
        int cutTo = 0;
        for (size_t o : others) {
            const bool a = hasCut(*match.games[o], from);
            const bool b = hasCut(*match.games[o], to);
            EXPECT_NE(a, b) << name << ": player " << o + 1 << " cuts exactly one of the two";
            cutFrom += a;
            cutTo += b;
            EXPECT_LE(longestStill[o], uint32_t(kTimeoutMs + 1000)) << name << ": player " << o + 1 << " stood still";
            for (size_t other : others)
                EXPECT_TRUE(other == o || !pairEnded(match, o, other)) << name << ": players " << o + 1 << ", " << other + 1;
        }
        EXPECT_TRUE(cutFrom == 0 || cutTo == 0) << name << ": the others agree on the one that leaves";
        EXPECT_TRUE(pairEnded(match, from, to)) << name;
        std::vector<size_t> everyone(static_cast<size_t>(players));
        for (size_t p = 0; p < everyone.size(); ++p)
            everyone[p] = p;
        expectConnectedPairsAgree(match, everyone, name);
        EXPECT_TRUE(reports.reports().empty()) << name << ": " << reports.reports().front();
    }
}

INSTANTIATE_TEST_SUITE_P(Players, OneWayLoss, ::testing::Values(3, 4, 5));

} // namespace
} // namespace rbk::test
