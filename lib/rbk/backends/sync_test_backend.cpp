/*
 * Runs a game forward while queuing, for each new frame, the input that led to it and a private
 * copy of the saved state. When the check distance is reached, the last verified frame is loaded
 * and the game is driven again through its advanceFrame callback, which must call SynchronizeInput
 * and AdvanceFrame on this same session. Both methods look at m_rollingBack to tell a replay from
 * a normal run. Idle has to run once before input is accepted.
 */
#include "lib/rbk/backends/sync_test_backend.h"

#include "lib/rbk/rbk_exception.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace rbk {

namespace {

constexpr int kReportLength = 1023;

} // namespace

SyncTestBackend::SyncTestBackend(const SessionCallbacks& callbacks, const char* gameName, int playerCount,
    int checkDistance)
    : m_callbacks(callbacks)
    , m_sync(nullptr)
    , m_playerCount(playerCount)
    , m_checkDistance(checkDistance)
{
    m_currentInput.init(GameInput::NullFrame, nullptr, GameInput::kMaxTotalBytes);
    m_lastInput.init(GameInput::NullFrame, nullptr, GameInput::kMaxTotalBytes);
    // A null name is stored as an empty one, and a long name is cut to fit the array.
    std::snprintf(m_gameName, sizeof m_gameName, "%s", gameName ? gameName : "");
    Sync::Config config;
    config.callbacks = callbacks;
    config.predictionLimit = 8;
    m_sync.init(config);
    if (m_callbacks.beginGame)
        m_callbacks.beginGame(gameName);
}

SyncTestBackend::~SyncTestBackend()
{
    // Records not yet verified still own their state copies.
    while (!m_savedFrames.empty()) {
        delete[] m_savedFrames.front().buffer;
        m_savedFrames.pop();
    }
}

int SyncTestBackend::Idle(int)
{
    if (!m_running) {
        SessionEvent event;
        event.code = EventRunning;
        if (m_callbacks.onEvent)
            m_callbacks.onEvent(&event);
        m_running = true;
    }
    return Ok;
}

int SyncTestBackend::AddPlayer(const SessionPlayer* player, PlayerHandle* handle)
{
    if (!player)
        return InvalidRequest;
    if (player->playerNumber < 1 || player->playerNumber > m_playerCount)
        return PlayerOutOfRange;
    // Handles count from 0 here, so player number 1 gets handle 0, and AddLocalInput can use the
    // handle as an index.
    if (handle)
        *handle = player->playerNumber - 1;
    return Ok;
}

int SyncTestBackend::AddLocalInput(PlayerHandle player, const void* values, int size)
{
    if (!m_running)
        return NotSynchronized;
    if (size <= 0)
        return Ok;
    // Each player's bytes sit side by side: handle 1 with 4 bytes fills bytes 4 to 7.
    const int offset = player * size;
    if (player < 0 || offset + size > GameInput::kMaxTotalBytes)
        return InvalidRequest;
    // Bits are ORed in, so several calls in one frame add up until AdvanceFrame erases them.
    const auto* bytes = static_cast<const uint8_t*>(values);
    for (int i = 0; i < size; ++i)
        m_currentInput.bits[offset + i] |= bytes[i];
    return Ok;
}

int SyncTestBackend::SynchronizeInput(void* values, int size, int* disconnectFlags)
{
    // During a replay the input comes from the oldest record, whatever the game has just added.
    if (m_rollingBack) {
        m_lastInput = m_savedFrames.front().input;
    } else {
        // The first verification loads frame 0, so that state must be saved before the game first
        // moves on.
        if (m_sync.frameCount() == 0 && !m_savedFirstFrame) {
            m_sync.saveCurrentFrame();
            m_savedFirstFrame = true;
        }
        m_lastInput = m_currentInput;
    }
    std::memcpy(values, m_lastInput.bits, size_t(std::clamp(size, 0, int(GameInput::kMaxTotalBytes))));
    if (disconnectFlags)
        *disconnectFlags = 0;
    return Ok;
}

int SyncTestBackend::AdvanceFrame()
{
    m_sync.incrementFrame();
    // Erased in a replay too, so that input added then does not leak into the next live frame.
    m_currentInput.erase();
    if (m_rollingBack)
        return Ok;
    const int frame = m_sync.frameCount();
    SavedInfo& info = m_savedFrames.pushSlot();
    info.frame = frame;
    info.input = m_lastInput;
    const uint8_t* saved = m_sync.lastSavedBuffer(&info.length, &info.checksum);
    // At least one byte is allocated, so the buffer is never null, even for an empty state.
    info.buffer = new uint8_t[size_t(std::max(info.length, 1))];
    if (saved && info.length > 0)
        std::memcpy(info.buffer, saved, size_t(info.length));
    // With a distance of 4, frames 1 to 4 are queued, then frame 0 is loaded and replayed; the
    // next check comes at frame 8.
    if (frame - m_lastVerified == m_checkDistance)
        verifyFrames(frame);
    return Ok;
}

void SyncTestBackend::verifyFrames(int frame)
{
    m_sync.loadFrame(m_lastVerified);
    // Without this flag the replayed AdvanceFrame calls would queue new records and the loop below
    // would not run dry.
    m_rollingBack = true;
    while (!m_savedFrames.empty()) {
        m_callbacks.advanceFrame(0);
        // The record is popped only after the callback, which reads its input from the front of
        // the queue.
        const SavedInfo info = m_savedFrames.front();
        m_savedFrames.pop();
        compare(info, frame);
        delete[] info.buffer;
    }
    m_lastVerified = frame;
    m_rollingBack = false;
}

void SyncTestBackend::compare(const SavedInfo& info, int frame)
{
    char text[kReportLength + 1];
    if (info.frame != m_sync.frameCount()) {
        std::snprintf(text, sizeof text, "Frame number %d does not match saved frame number %d", info.frame, frame);
        report(text);
    }
    int length = 0;
    int checksum = 0;
    // The callback has just replayed one frame, so the newest saved state is the counterpart of
    // this record.
    const uint8_t* replayed = m_sync.lastSavedBuffer(&length, &checksum);
    if (info.checksum != checksum) {
        char name[64];
        std::snprintf(name, sizeof name, "synclogs/state-%04d-original.log", m_sync.frameCount());
        if (m_callbacks.logGameState)
            m_callbacks.logGameState(name, info.buffer, info.length);
        std::snprintf(name, sizeof name, "synclogs/state-%04d-replay.log", m_sync.frameCount());
        if (m_callbacks.logGameState)
            m_callbacks.logGameState(name, replayed, length);
        std::snprintf(text, sizeof text, "Checksum for frame %d does not match saved (%d != %d)", m_sync.frameCount(),
            checksum, info.checksum);
        report(text);
    } else {
        std::printf("Checksum %08d for frame %d matches.\n", checksum, info.frame);
        std::fflush(stdout);
    }
}

void SyncTestBackend::report(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text);
}

} // namespace rbk
