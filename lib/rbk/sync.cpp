/*
 * Keeps the frame counter, one input queue per player and a ring of saved game states, and replays
 * frames after a wrong prediction. init must come first, since it creates the queues. In a normal
 * frame inputs are added, synchronizeInputs collects them, and incrementFrame moves the counter
 * and saves the state. A rollback loads an older state and calls the game's advanceFrame until the
 * counter is back where it was, so those calls must lead to incrementFrame again.
 */
#include "lib/rbk/sync.h"

#include "lib/rbk/connect_status.h"
#include "lib/rbk/rbk_exception.h"

#include <algorithm>
#include <cstring>

namespace rbk {

Sync::Sync(const uint32_t* localConnectStatus)
    : m_localConnectStatus(localConnectStatus)
{
}

Sync::~Sync()
{
    for (SavedFrame& slot : m_saved) {
        // The hook is null if init was never called. A slot that was never filled passes a null
        // buffer.
        if (m_config.callbacks.freeBuffer)
            m_config.callbacks.freeBuffer(slot.buffer);
        slot.buffer = nullptr;
    }
}

void Sync::init(const Config& config)
{
    m_config = config;
    m_frameCount = 0;
    m_rollingBack = false;
    m_queues.reset(config.playerCount > 0 ? new InputQueue[size_t(config.playerCount)] : nullptr);
    for (int i = 0; i < config.playerCount; ++i)
        m_queues[i].init(i, config.inputSize);
}

void Sync::checkQueue(int queue) const
{
    RBK_ASSERT(queue >= 0 && queue < m_config.playerCount);
}

InputQueue& Sync::queue(int index)
{
    checkQueue(index);
    return m_queues[index];
}

bool Sync::addLocalInput(int queue, GameInput& input)
{
    checkQueue(queue);
    const int framesBehind = m_frameCount - m_lastConfirmedFrame;
    // With the default limit of 8, frame 20 with 12 confirmed is 8 behind and refused; with 13
    // confirmed it is 7 behind and accepted. While the confirmed frame is below zero, the frame
    // number itself is the smaller value and decides.
    if (std::min(m_frameCount, framesBehind) >= m_config.predictionLimit)
        return false;
    // incrementFrame saves only after counting up, so frame 0 gets its state here; without it no
    // rollback could load frame 0.
    if (m_frameCount == 0)
        saveCurrentFrame();
    input.frame = m_frameCount;
    m_queues[queue].addInput(input);
    return true;
}

void Sync::addRemoteInput(int queue, GameInput& input)
{
    checkQueue(queue);
    m_queues[queue].addInput(input);
}

bool Sync::getConfirmedInput(int queue, int frame, GameInput* input) const
{
    checkQueue(queue);
    return m_queues[queue].getConfirmedInput(frame, input);
}

uint32_t Sync::synchronizeInputs(void* values, int size)
{
    RBK_ASSERT(size >= m_config.playerCount * m_config.inputSize);
    auto* bytes = static_cast<uint8_t*>(values);
    std::memset(bytes, 0, size_t(size));
    uint32_t mask = 0;
    for (int i = 0; i < m_config.playerCount; ++i) {
        const uint32_t status = m_localConnectStatus[i];
        // A disconnected player's input still counts up to its last frame: with last frame 30,
        // frame 30 reads the queue, while frame 31 sets the bit and leaves the zeroed bytes.
        if (ConnectStatus::disconnected(status) && m_frameCount > ConnectStatus::lastFrame(status)) {
            mask |= 1u << i;
            continue;
        }
        GameInput input;
        m_queues[i].getInput(m_frameCount, &input);
        std::memcpy(bytes + i * m_config.inputSize, input.bits, size_t(m_config.inputSize));
    }
    return mask;
}

// Works like synchronizeInputs for a chosen frame, but takes confirmed inputs only. A connected
// player without one keeps zero bytes and gets no bit in the mask.
uint32_t Sync::confirmedInputs(void* values, int size, int frame)
{
    RBK_ASSERT(size >= m_config.playerCount * m_config.inputSize);
    auto* bytes = static_cast<uint8_t*>(values);
    std::memset(bytes, 0, size_t(size));
    uint32_t mask = 0;
    for (int i = 0; i < m_config.playerCount; ++i) {
        const uint32_t status = m_localConnectStatus[i];
        GameInput input;
        if (ConnectStatus::disconnected(status) && frame > ConnectStatus::lastFrame(status))
            mask |= 1u << i;
        else if (m_queues[i].getConfirmedInput(frame, &input))
            std::memcpy(bytes + i * m_config.inputSize, input.bits, size_t(m_config.inputSize));
    }
    return mask;
}

void Sync::incrementFrame()
{
    // Counting first files the state under the frame about to run, so loading frame n restores the
    // game as it was before n ran.
    ++m_frameCount;
    saveCurrentFrame();
}

void Sync::setLastConfirmedFrame(int frame)
{
    m_lastConfirmedFrame = frame;
    if (frame > 0) {
        for (int i = 0; i < m_config.playerCount; ++i)
            m_queues[i].discardConfirmedFrames(frame - 1);
    }
}

int Sync::firstIncorrectFrame() const
{
    int first = GameInput::NullFrame;
    for (int i = 0; i < m_config.playerCount; ++i) {
        const int incorrect = m_queues[i].firstIncorrectFrame();
        // The earliest frame wins, because a replay from there also covers the later mistakes of
        // other queues.
        if (incorrect != GameInput::NullFrame && (first == GameInput::NullFrame || incorrect < first))
            first = incorrect;
    }
    return first;
}

void Sync::checkSimulation()
{
    const int seekTo = firstIncorrectFrame();
    if (seekTo != GameInput::NullFrame)
        adjustSimulation(seekTo);
}

void Sync::adjustSimulation(int seekTo)
{
    // A wrong prediction found in the same pump is replayed as well.
    const int incorrect = firstIncorrectFrame();
    if (incorrect != GameInput::NullFrame)
        seekTo = std::min(seekTo, incorrect);
    // Both values are taken before loadFrame moves the counter back. At frame 25 with seekTo 21,
    // count is 4: frames 21 to 24 run again and the counter ends at 25.
    const int framecount = m_frameCount;
    const int count = m_frameCount - seekTo;
    m_rollingBack = true;
    loadFrame(seekTo);
    RBK_ASSERT(m_frameCount == seekTo);
    for (int i = 0; i < m_config.playerCount; ++i)
        m_queues[i].resetPrediction(m_frameCount);
    // Each call must raise the counter by exactly one, or the assertion below fails.
    for (int i = 0; i < count; ++i)
        m_config.callbacks.advanceFrame(0);
    RBK_ASSERT(m_frameCount == framecount);
    m_rollingBack = false;
}

void Sync::loadFrame(int frame)
{
    if (frame == m_frameCount)
        return;
    int index = -1;
    for (int i = 0; i < kSavedStates && index < 0; ++i) {
        if (m_saved[i].frame == frame)
            index = i;
    }
    // The frame was never saved or its slot has been reused. With one save per frame, at frame 25
    // the ten slots reach back to 16.
    if (index < 0)
        failAssertion("false", __FILE__, __LINE__);
    SavedFrame& state = m_saved[index];
    RBK_ASSERT(state.buffer && state.length);
    m_config.callbacks.loadGameState(state.buffer, state.length);
    m_frameCount = state.frame;
    // The replay's saves start after the loaded slot, so they overwrite the states of the wrong
    // run and keep the loaded one.
    m_savedHead = (index + 1) % kSavedStates;
}

void Sync::saveCurrentFrame()
{
    SavedFrame& state = m_saved[m_savedHead];
    if (state.buffer) {
        m_config.callbacks.freeBuffer(state.buffer);
        state.buffer = nullptr;
    }
    // Cleared before the callback: if it fills in nothing, the null buffer and zero length make
    // loadFrame refuse this slot.
    state.frame = m_frameCount;
    state.length = 0;
    state.checksum = 0;
    m_config.callbacks.saveGameState(&state.buffer, &state.length, &state.checksum, state.frame);
    m_savedHead = (m_savedHead + 1) % kSavedStates;
}

const uint8_t* Sync::lastSavedBuffer(int* length, int* checksum) const
{
    // The head is the next slot to write, so the newest state lies one before it; adding the ring
    // size keeps the index from going negative, and head 0 gives slot 9. The ring still owns the
    // returned buffer.
    const SavedFrame& state = m_saved[(m_savedHead + kSavedStates - 1) % kSavedStates];
    *length = state.length;
    *checksum = state.checksum;
    return state.buffer;
}

void Sync::setFrameDelay(int queue, int frames)
{
    this->queue(queue).setFrameDelay(frames);
}

} // namespace rbk
