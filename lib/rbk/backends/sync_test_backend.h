#pragma once

#include "lib/rbk/game_input.h"
#include "lib/rbk/ring_buffer.h"
#include "lib/rbk/rbk_session.h"
#include "lib/rbk/sync.h"

namespace rbk {

// Checks a game's determinism on one machine: every N frames it loads the
// last verified state, replays the frames with the same inputs and compares
// the checksums, reporting mismatches and writing both states to synclogs/.
class SyncTestBackend : public RbkSession {
public:
    SyncTestBackend(const SessionCallbacks& callbacks, const char* gameName, int playerCount, int checkDistance);
    ~SyncTestBackend() override;

    int Idle(int timeoutMs) override;
    int AddPlayer(const SessionPlayer* player, PlayerHandle* handle) override;
    int AddLocalInput(PlayerHandle player, const void* values, int size) override;
    int SynchronizeInput(void* values, int size, int* disconnectFlags) override;
    int AdvanceFrame() override;

private:
    struct SavedInfo {
        int frame = 0;
        int checksum = 0;
        uint8_t* buffer = nullptr;
        int length = 0;
        GameInput input {};
    };

    void verifyFrames(int frame);
    void compare(const SavedInfo& info, int frame);
    void report(const char* text);

    SessionCallbacks m_callbacks;
    Sync m_sync;
    int m_playerCount;
    int m_checkDistance;
    int m_lastVerified = 0;
    bool m_rollingBack = false;
    bool m_running = false;
    bool m_savedFirstFrame = false;
    char m_gameName[128] {};
    GameInput m_currentInput {};
    GameInput m_lastInput {};
    RingBuffer<SavedInfo, 32> m_savedFrames;
};

} // namespace rbk
