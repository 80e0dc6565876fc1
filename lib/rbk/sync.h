#pragma once

#include "lib/rbk/game_input.h"
#include "lib/rbk/input_queue.h"
#include "lib/rbk/rbk_types.h"

#include <array>
#include <cstdint>
#include <memory>

namespace rbk {

// The rollback core: the players' input queues, the ring of the last ten
// saved states, the prediction limit and the rollback that replays frames
// after a wrong prediction.
class Sync {
public:
    struct Config {
        SessionCallbacks callbacks {};
        int predictionLimit = 8;
        int playerCount = 0;
        int inputSize = 0;
    };

    static constexpr int kSavedStates = 10;

    // localConnectStatus: the owner's 32 connect status words (may be null
    // when there are no players).
    explicit Sync(const uint32_t* localConnectStatus);
    ~Sync();
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    void init(const Config& config);

    // False when the prediction limit refuses the input.
    bool addLocalInput(int queue, GameInput& input);
    void addRemoteInput(int queue, GameInput& input);
    bool getConfirmedInput(int queue, int frame, GameInput* input) const;
    // Each player's input for the current frame at offset i * input size; the
    // result has bit i set for a disconnected player past its last frame.
    uint32_t synchronizeInputs(void* values, int size);
    uint32_t confirmedInputs(void* values, int size, int frame);

    void incrementFrame();
    void setLastConfirmedFrame(int frame);
    // Rolls back to the first wrongly predicted frame, if any, and replays.
    void checkSimulation();
    // Replays from seekTo, or from an earlier wrongly predicted frame.
    void adjustSimulation(int seekTo);
    void loadFrame(int frame);
    void saveCurrentFrame();
    // The most recently saved state.
    const uint8_t* lastSavedBuffer(int* length, int* checksum) const;

    void setFrameDelay(int queue, int frames);
    int frameCount() const { return m_frameCount; }
    int lastConfirmedFrame() const { return m_lastConfirmedFrame; }
    bool inRollback() const { return m_rollingBack; }
    InputQueue& queue(int index);
    int playerCount() const { return m_config.playerCount; }

private:
    struct SavedFrame {
        uint8_t* buffer = nullptr;
        int length = 0;
        int frame = GameInput::NullFrame;
        int checksum = 0;
    };

    int firstIncorrectFrame() const;
    void checkQueue(int queue) const;

    const uint32_t* m_localConnectStatus;
    Config m_config {};
    std::array<SavedFrame, kSavedStates> m_saved {};
    int m_savedHead = 0;
    bool m_rollingBack = false;
    int m_lastConfirmedFrame = GameInput::NullFrame;
    int m_frameCount = 0;
    std::unique_ptr<InputQueue[]> m_queues;
};

} // namespace rbk
