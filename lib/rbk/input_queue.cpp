/*
 * Keeps one player's inputs in a ring of 128 slots: the head is the next slot to write, the tail
 * the oldest input kept. addInput shifts a frame by the delay and stores it. getInput returns a
 * stored input or repeats the newest one as a prediction, which storeDelayed checks as real inputs
 * arrive. After a wrong prediction, resetPrediction must run before the next getInput.
 */
#include "lib/rbk/input_queue.h"

#include "lib/rbk/rbk_exception.h"

#include <algorithm>

namespace rbk {

void InputQueue::init(int id, int inputSize)
{
    *this = InputQueue {};
    m_id = id;
    m_inputSize = inputSize;
    // Slots need their size before use: with a delay, the first addInput copies an unused slot
    // into the leading frames, and storeDelayed rejects a wrong size.
    for (GameInput& input : m_inputs)
        input.init(GameInput::NullFrame, nullptr, inputSize);
    m_prediction.init(GameInput::NullFrame, nullptr, inputSize);
}

void InputQueue::addInput(GameInput& input)
{
    RBK_ASSERT(m_lastUserAddedFrame == GameInput::NullFrame || input.frame == m_lastUserAddedFrame + 1);
    // Counts the caller's frames, dropped ones included, so the order check above holds across
    // delay changes.
    m_lastUserAddedFrame = input.frame;
    const int frame = advanceHead(input.frame);
    if (frame != GameInput::NullFrame)
        storeDelayed(input, frame);
    input.frame = frame;
}

int InputQueue::advanceHead(int frame)
{
    int expected = m_firstFrame ? 0 : m_inputs[previous(m_head)].frame + 1;
    frame += m_frameDelay;
    // The delay shrank: going from 3 to 1 at frame 10, frame 12 is already stored, so the input
    // for 11 is dropped.
    if (expected > frame)
        return GameInput::NullFrame;
    // The delay grew: going from 0 to 2 at frame 10, copies of input 9 fill frames 10 and 11
    // before 12 is stored.
    while (expected < frame) {
        const GameInput last = m_inputs[previous(m_head)];
        storeDelayed(last, expected);
        ++expected;
    }
    RBK_ASSERT(frame == 0 || frame == m_inputs[previous(m_head)].frame + 1);
    return frame;
}

void InputQueue::storeDelayed(const GameInput& input, int frame)
{
    if (input.size != m_inputSize)
        throw RbkException("Input size differs from peer", InputSizeMismatch);
    RBK_ASSERT(m_lastAddedFrame == GameInput::NullFrame || frame == m_lastAddedFrame + 1);
    RBK_ASSERT(frame == 0 || m_inputs[previous(m_head)].frame == frame - 1);

    m_inputs[m_head] = input;
    m_inputs[m_head].frame = frame;
    m_head = (m_head + 1) % kLength;
    ++m_length;
    m_firstFrame = false;
    m_lastAddedFrame = frame;

    // The prediction's frame is the next one to check. With 10 to 12 handed out, matching arrivals
    // move it to 11, then 12, where predicting ends; a mismatch at 11 is noted and kept until
    // resetPrediction.
    if (m_prediction.frame != GameInput::NullFrame) {
        RBK_ASSERT(frame == m_prediction.frame);
        if (m_firstIncorrectFrame == GameInput::NullFrame && !m_prediction.equal(input, true))
            m_firstIncorrectFrame = frame;
        if (m_firstIncorrectFrame == GameInput::NullFrame && m_prediction.frame == m_lastFrameRequested)
            m_prediction.frame = GameInput::NullFrame;
        else
            ++m_prediction.frame;
    }
    RBK_ASSERT(m_length <= kLength);
}

bool InputQueue::getInput(int requestedFrame, GameInput* input)
{
    RBK_ASSERT(m_firstIncorrectFrame == GameInput::NullFrame);
    m_lastFrameRequested = requestedFrame;
    RBK_ASSERT(requestedFrame >= m_inputs[m_tail].frame);

    // Once a prediction has begun, requests get its bits until the arrivals catch up or it is
    // reset.
    if (m_prediction.frame == GameInput::NullFrame) {
        int offset = requestedFrame - m_inputs[m_tail].frame;
        if (offset < m_length) {
            offset = (offset + m_tail) % kLength;
            RBK_ASSERT(m_inputs[offset].frame == requestedFrame);
            *input = m_inputs[offset];
            return true;
        }
        if (requestedFrame == 0 || m_lastAddedFrame == GameInput::NullFrame) {
            m_prediction.erase();
            m_prediction.frame = 0;
        } else {
            m_prediction = m_inputs[previous(m_head)];
            ++m_prediction.frame;
        }
    }
    RBK_ASSERT(m_prediction.frame >= 0);
    *input = m_prediction;
    input->frame = requestedFrame;
    return false;
}

bool InputQueue::getConfirmedInput(int requestedFrame, GameInput* input) const
{
    RBK_ASSERT(m_firstIncorrectFrame == GameInput::NullFrame || requestedFrame < m_firstIncorrectFrame);
    if (requestedFrame < 0)
        return false;
    const GameInput& stored = m_inputs[requestedFrame % kLength];
    // Frames are stored without gaps from 0, so frame 130 belongs in slot 2; this rejects the slot
    // while it still holds frame 2.
    if (stored.frame != requestedFrame)
        return false;
    *input = stored;
    return true;
}

void InputQueue::discardConfirmedFrames(int frame)
{
    RBK_ASSERT(frame >= 0);
    // Inputs after the last requested frame must stay, since getInput has yet to read them.
    if (m_lastFrameRequested != GameInput::NullFrame)
        frame = std::min(frame, m_lastFrameRequested);
    if (frame >= m_lastAddedFrame) {
        // Everything stored is confirmed: the queue is empty.
        m_tail = m_head;
        // The slots keep their contents: the newest input is still needed to predict from and to
        // fill gaps.
        m_length = 0;
    } else {
        // The given frame goes too: with the tail at frame 5, discarding 8 drops 4 inputs and
        // leaves 9 as the oldest.
        const int offset = frame - m_inputs[m_tail].frame + 1;
        RBK_ASSERT(offset >= 0);
        m_tail = (m_tail + offset) % kLength;
        m_length -= offset;
    }
    RBK_ASSERT(m_length >= 0);
}

void InputQueue::resetPrediction(int frame)
{
    // The frame is only checked: the caller must go back at least as far as the first wrong
    // prediction.
    RBK_ASSERT(m_firstIncorrectFrame == GameInput::NullFrame || frame <= m_firstIncorrectFrame);
    m_prediction.frame = GameInput::NullFrame;
    m_firstIncorrectFrame = GameInput::NullFrame;
    m_lastFrameRequested = GameInput::NullFrame;
}

} // namespace rbk
