#pragma once

#include "lib/rbk/game_input.h"

#include <array>

namespace rbk {

// One player's inputs by frame: applies the frame delay, predicts inputs that
// have not arrived and notes the first frame whose prediction was wrong.
class InputQueue {
public:
    static constexpr int kLength = 128;

    void init(int id, int inputSize);

    int length() const { return m_length; }
    int lastAddedFrame() const { return m_lastAddedFrame; }
    int firstIncorrectFrame() const { return m_firstIncorrectFrame; }
    int frameDelay() const { return m_frameDelay; }
    void setFrameDelay(int frames) { m_frameDelay = frames; }

    // Stores the input of the caller's current frame under the delayed frame;
    // the input's frame becomes that frame, or NullFrame when it was dropped
    // because the delay shrank.
    void addInput(GameInput& input);
    // The stored input for the frame (true: confirmed) or the prediction.
    bool getInput(int requestedFrame, GameInput* input);
    bool getConfirmedInput(int requestedFrame, GameInput* input) const;
    void discardConfirmedFrames(int frame);
    void resetPrediction(int frame);

private:
    static int previous(int index) { return index == 0 ? kLength - 1 : index - 1; }
    int advanceHead(int frame);
    void storeDelayed(const GameInput& input, int frame);

    int m_id = -1;
    int m_inputSize = 4;
    int m_head = 0;
    int m_tail = 0;
    int m_length = 0;
    bool m_firstFrame = true;
    int m_lastUserAddedFrame = GameInput::NullFrame;
    int m_firstIncorrectFrame = GameInput::NullFrame;
    int m_lastFrameRequested = GameInput::NullFrame;
    int m_lastAddedFrame = GameInput::NullFrame;
    int m_frameDelay = 0;
    std::array<GameInput, kLength> m_inputs {};
    GameInput m_prediction {};
};

} // namespace rbk
