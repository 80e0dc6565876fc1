#pragma once

#include "lib/rbk/rbk.h"
#include "platform/monotonic_clock.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace rbk::test {

// A deterministic game for the library's callbacks: its state is the frame
// and a hash of every frame's inputs. Callbacks carry no user pointer, so the
// test names the game it drives through `current` before each library call.
struct ToyGame {
    struct State {
        int frame = 0;
        uint64_t hash = 1469598103934665603ull;
    };

    RbkSession* session = nullptr;
    int playerCount = 2;
    int inputSize = 2;
    State state;
    std::map<int, uint64_t> hashAfterFrame;
    std::vector<SessionEvent> events;
    std::vector<uint32_t> eventTimes; // the library clock when each event came
    int advances = 0;
    int frees = 0;
    int nullFrees = 0;
    int lastDisconnectMask = 0;
    int userMessages = 0;
    std::vector<std::string> logNames;
    // A game that keeps a counter outside its saved state is not deterministic.
    bool leaky = false;
    uint64_t outsideCounter = 0;

    static inline ToyGame* current = nullptr;

    static SessionCallbacks callbacks()
    {
        SessionCallbacks c;
        c.beginGame = [](const char*) { return true; };
        c.saveGameState = [](uint8_t** buffer, int* length, int* checksum, int) {
            *buffer = new uint8_t[sizeof(State)];
            std::memcpy(*buffer, &current->state, sizeof(State));
            *length = sizeof(State);
            *checksum = int(current->state.hash);
            return true;
        };
        c.loadGameState = [](const uint8_t* buffer, int) {
            std::memcpy(&current->state, buffer, sizeof(State));
            return true;
        };
        c.logGameState = [](const char* name, const uint8_t*, int) {
            current->logNames.push_back(name);
            return true;
        };
        c.freeBuffer = [](void* buffer) {
            ++current->frees;
            if (!buffer)
                ++current->nullFrees;
            delete[] static_cast<uint8_t*>(buffer);
        };
        c.advanceFrame = [](int) {
            ++current->advances;
            current->emulate();
            return true;
        };
        c.onEvent = [](SessionEvent* event) {
            current->events.push_back(*event);
            current->eventTimes.push_back(vc::platform::monotonicMilliseconds32());
            return true;
        };
        c.onUserMessage = [](const void*, int) { ++current->userMessages; };
        return c;
    }

    // One frame's emulation as the glue runs it.
    int emulate()
    {
        uint8_t values[kMaxInputBytes] {};
        int mask = 0;
        const int result = rbkSynchronizeInput(session, values, playerCount * inputSize, &mask);
        if (result != Ok)
            return result;
        lastDisconnectMask = mask;
        for (int i = 0; i < playerCount * inputSize; ++i)
            state.hash = (state.hash ^ values[i]) * 1099511628211ull;
        state.hash = (state.hash ^ uint64_t(mask)) * 1099511628211ull;
        if (leaky)
            state.hash ^= ++outsideCounter;
        ++state.frame;
        hashAfterFrame[state.frame] = state.hash;
        return rbkAdvanceFrame(session);
    }

    // Idle, local input, emulation; false when the frame could not run yet.
    bool step(PlayerHandle local, const void* input)
    {
        current = this;
        if (rbkIdle(session, 0) != Ok)
            return false;
        const int added = rbkAddLocalInput(session, local, input, inputSize);
        if (added != Ok)
            return false;
        return emulate() == Ok;
    }

    int count(int code) const
    {
        int n = 0;
        for (const SessionEvent& event : events)
            n += event.code == code;
        return n;
    }
};

} // namespace rbk::test
