#pragma once

#include "lib/rbk/backends/peer_to_peer_backend.h"
#include "tests/lib/rbk/backends/lossy_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

// What the agreement tests share: a player's pass as the glue makes it, who
// cut whom and when, and the check that connected players agree.
namespace rbk::test {

constexpr uint32_t kAgreementPassMs = 10;

// One pass of a player: idle, then a frame when one may run. Returns Ok, or
// the first result that is neither Ok nor a wait.
inline int stepPlayer(Match& match, size_t p)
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

// The library clock when the game raised its cut of player p (0-based); 0 none.
inline uint32_t cutTime(const ToyGame& game, size_t p)
{
    for (size_t i = 0; i < game.events.size(); ++i) {
        if (game.events[i].code == EventDisconnectedFromPeer && game.events[i].data[0] == int(p + 1))
            return game.eventTimes[i];
    }
    return 0;
}

inline bool hasCut(const ToyGame& game, size_t p) { return cutTime(game, p) != 0; }

inline bool pairEnded(Match& match, size_t a, size_t b)
{
    return hasCut(*match.games[a], b) || hasCut(*match.games[b], a);
}

// Every two of the given players that are still connected to each other hold
// the same game on every frame both confirmed.
inline void expectConnectedPairsAgree(Match& match, const std::vector<size_t>& players, const std::string& name)
{
    for (size_t a : players) {
        for (size_t b : players) {
            if (b <= a || pairEnded(match, a, b))
                continue;
            const int confirmed = std::min(match.confirmed(a), match.confirmed(b));
            for (int frame = 1; frame <= confirmed; ++frame) {
                ASSERT_EQ(match.games[a]->hashAfterFrame[frame], match.games[b]->hashAfterFrame[frame])
                    << name << ": players " << a + 1 << " and " << b + 1 << ", frame " << frame;
            }
        }
    }
}

inline const Peer2PeerBackend& sessionOf(const ToyGame& game)
{
    return dynamic_cast<const Peer2PeerBackend&>(*game.session);
}

inline const DisconnectAgreement& agreementOf(const ToyGame& game) { return sessionOf(game).agreement(); }

// The links the rules meant for liars ended at this player, by rule, the
// links whose words about other players they made it ignore, and those ended
// for a datagram no honest peer sends.
inline std::string lieRuleEnds(const ToyGame& game)
{
    std::string text;
    if (const int broken = sessionOf(game).linksThatBrokeTheProtocol(); broken > 0)
        text += " broke the protocol: " + std::to_string(broken);
    if (const int ignored = sessionOf(game).linksWhoseWordsAboutOthersAreIgnored(); ignored > 0)
        text += " words about others ignored: " + std::to_string(ignored);
    for (int rule = 0; rule < DisconnectAgreement::kRules; ++rule) {
        const auto which = DisconnectAgreement::Rule(rule);
        const bool forLiars = DisconnectAgreement::isLieRule(which) || which == DisconnectAgreement::ClaimOnAnIgnored;
        if (forLiars && agreementOf(game).linksEndedBy(which) > 0)
            text += " rule " + std::to_string(rule) + ": " + std::to_string(agreementOf(game).linksEndedBy(which));
        if (const int ignored = agreementOf(game).wordsIgnoredBy(which); ignored > 0)
            text += " rule " + std::to_string(rule) + " ignored: " + std::to_string(ignored);
    }
    return text;
}

// A count from the environment (the long sweeps by hand), else the CI count.
inline int countFromEnvironment(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : fallback;
}

} // namespace rbk::test
