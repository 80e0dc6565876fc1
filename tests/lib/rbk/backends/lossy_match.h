/*
 * Runs several complete sessions, and optional spectators, in one process over a seeded relay with
 * a simulated clock. The constructor gives each session its own relay node, introduces all players
 * to each other and then attaches spectators to the first session. playUntil() and playFor()
 * advance the clock by 2 ms per pass and step the live games with scripted input. ToyGame::current
 * is shared, so it is switched before each direct session call.
 */
#pragma once

#include "lib/rbk/rbk_random.h"
#include "tests/lib/rbk/backends/lossy_relay.h"
#include "tests/lib/rbk/backends/toy_game.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace rbk::test {

constexpr uint32_t kHostBase = 0x0a000001; // 10.0.0.1 and on

inline std::string dotted(uint32_t address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 255, (address >> 8) & 255,
        address & 255);
    return text;
}

// The input a player holds on a frame: changes every few frames, so that
// some predictions hold and others fail.
inline uint16_t scriptedInput(int player, int frame)
{
    // The division holds the value for three frames: frames 0 to 2 share one, 3 to 5 the next. It
    // depends only on player and frame, so asking again for a frame that could not run gives the
    // same input.
    uint32_t x = uint32_t(player * 7919 + (frame / 3) * 104729);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    return uint16_t(x ^ (x >> 15));
}

// Players in one process, each its own session over the lossy relay.
struct Match {
    LossyRelay relay;
    std::vector<std::unique_ptr<ToyGame>> games;
    // Owned by the relay, which keeps each node in its own allocation, so these pointers survive
    // further addNode() calls. Players come first, then spectators.
    std::vector<LossyRelay::Node*> nodes;
    SessionCallbacks callbacks = ToyGame::callbacks();

    std::vector<std::unique_ptr<ToyGame>> watchers;

    Match(int players, uint32_t seed, int spectators = 0)
        : relay(seed)
    {
        // Magic numbers and handshake values from the seed: a stale sync
        // reply that matches by chance does so in every run alike.
        seedRandomNumbers(seed);
        for (int p = 0; p < players; ++p) {
            nodes.push_back(&relay.addNode(kHostBase + uint32_t(p), 7000));
            games.push_back(std::make_unique<ToyGame>());
            ToyGame& game = *games.back();
            game.playerCount = players;
            ToyGame::current = &game;
            const TransportHooks hooks = LossyRelay::hooksFor(*nodes.back());
            rbkSetTransportHooks(&hooks);
            EXPECT_EQ(rbkStartPeerSession(&game.session, &callbacks, "toy", players, 2, 0, "v1", 2), Ok);
            rbkSetTransportHooks(nullptr);
        }
        // A second pass, once all sessions exist. Each session lists the players in the same
        // order, so player q + 1 is the same one everywhere and only the local or remote kind
        // differs.
        for (int p = 0; p < players; ++p) {
            ToyGame::current = games[p].get();
            for (int q = 0; q < players; ++q) {
                SessionPlayer player;
                player.kind = p == q ? LocalPlayer : RemotePlayer;
                player.playerNumber = q + 1;
                std::snprintf(player.address, sizeof player.address, "%s", dotted(kHostBase + uint32_t(q)).c_str());
                player.port = 7000;
                PlayerHandle handle = 0;
                EXPECT_EQ(rbkAddPlayer(games[p]->session, &player, &handle), Ok);
            }
        }
        setTimeouts(3000, 1000);
        for (int s = 0; s < spectators; ++s)
            addSpectator(players, kSpectatorBase + uint32_t(s));
    }

    static constexpr uint32_t kSpectatorBase = 0x0a000101;

    void setTimeouts(int disconnectMs, int notifyMs)
    {
        for (auto& game : games) {
            ToyGame::current = game.get();
            rbkSetDisconnectTimeout(game->session, disconnectMs);
            rbkSetDisconnectNotifyStart(game->session, notifyMs);
        }
    }

    // A spectator of player 1's session, added there before the game runs.
    void addSpectator(int players, uint32_t address)
    {
        nodes.push_back(&relay.addNode(address, 7000));
        watchers.push_back(std::make_unique<ToyGame>());
        ToyGame& watcher = *watchers.back();
        watcher.playerCount = players;
        ToyGame::current = &watcher;
        const TransportHooks hooks = LossyRelay::hooksFor(*nodes.back());
        rbkSetTransportHooks(&hooks);
        EXPECT_EQ(rbkStartSpectating(&watcher.session, &callbacks, "toy", players, 2, 0,
                      dotted(kHostBase).c_str(), 7000, "v1", 2),
            Ok);
        rbkSetTransportHooks(nullptr);
        ToyGame::current = games[0].get();
        SessionPlayer spectator;
        spectator.kind = SpectatorPlayer;
        std::snprintf(spectator.address, sizeof spectator.address, "%s", dotted(address).c_str());
        spectator.port = 7000;
        EXPECT_EQ(rbkAddPlayer(games[0]->session, &spectator, nullptr), Ok);
    }

    // Lets each watcher play every frame that has arrived.
    void watch(const std::vector<bool>& reading)
    {
        for (size_t w = 0; w < watchers.size(); ++w) {
            if (!reading[w])
                continue;
            ToyGame& watcher = *watchers[w];
            ToyGame::current = &watcher;
            rbkIdle(watcher.session, 0);
            // With slowWatch 3 and one watcher, frames are played on calls 3, 6 and 9. At 0 the
            // counter stays put and the loop runs until emulate() stops returning Ok.
            const bool plays = slowWatch == 0 || ++watchCalls % slowWatch == 0;
            for (int n = 0; plays && (slowWatch == 0 || n < 1); ++n) {
                const int result = watcher.emulate();
                if (result == Ok)
                    continue;
                // These two results only mean that no frame can be played yet. Others are
                // collected instead of failing on the spot.
                if (result != PredictionThreshold && result != NotSynchronized)
                    watchFailures.push_back(result);
                break;
            }
        }
    }
    // When above 0, a watcher plays one frame on every slowWatch-th pass.
    int slowWatch = 0;
    int watchCalls = 0;
    std::vector<int> watchFailures;
    // This body runs before the members are destroyed, so the relay still exists while the
    // sessions close.
    ~Match()
    {
        for (auto& watcher : watchers) {
            ToyGame::current = watcher.get();
            rbkCloseSession(watcher->session);
        }
        for (auto& game : games) {
            ToyGame::current = game.get();
            rbkCloseSession(game->session);
        }
    }

    // Runs every live player until each reached the frame; 2 ms of clock per pass.
    std::vector<bool> watching;

    // `live` needs one entry per game. A game that cannot advance is stepped again on the next
    // pass with the same input.
    void playUntil(int frame, const std::vector<bool>& live, int passes = 2000000)
    {
        for (int pass = 0; pass < passes; ++pass) {
            watch(watching.empty() ? std::vector<bool>(watchers.size(), true) : watching);
            bool done = true;
            relay.advance(2);
            for (size_t p = 0; p < games.size(); ++p) {
                if (!live[p])
                    continue;
                ToyGame& game = *games[p];
                if (game.state.frame < frame) {
                    done = false;
                    const uint16_t input = scriptedInput(int(p), game.state.frame);
                    game.step(PlayerHandle(p + 1), &input);
                } else {
                    // A game that has arrived stops playing but is still pumped, so it goes on
                    // serving the slower ones.
                    ToyGame::current = &game;
                    rbkIdle(game.session, 0);
                }
            }
            if (done)
                return;
        }
        // Reached after 2,000,000 passes by default, 4,000 seconds of simulated time. FAIL()
        // leaves only this function; the calling test continues.
        FAIL() << "the match stalled";
    }

    // Runs every live player for the given time, whether or not frames can run.
    void playFor(uint32_t ms, const std::vector<bool>& live)
    {
        // Rounds up to whole passes: 5 ms takes three passes, 6 ms of clock. Watchers are not run
        // here.
        for (uint32_t passed = 0; passed < ms; passed += 2) {
            relay.advance(2);
            for (size_t p = 0; p < games.size(); ++p) {
                if (!live[p])
                    continue;
                const uint16_t input = scriptedInput(int(p), games[p]->state.frame);
                games[p]->step(PlayerHandle(p + 1), &input);
            }
        }
    }

    int confirmed(size_t p)
    {
        ToyGame::current = games[p].get();
        // Comes back as -2 if the call leaves it unset, since the result code is not checked.
        int frame = -2;
        rbkGetConfirmedFrame(games[p]->session, &frame);
        return frame;
    }
};

} // namespace rbk::test
