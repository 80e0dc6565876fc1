/*
 * Tests the rollback core without a network: the input queue with its frame delay, the saving,
 * loading and replaying of frames in Sync, the ring buffer's capacity and the frame wait advised
 * by TimeSync. A small game stands in for the host program; it feeds inputs to Sync, and Sync
 * calls back into it to save, load and replay. Its state depends on every input and on their
 * order, so comparing two sums shows whether a replay ended where an undisturbed game would have.
 */
#include "lib/rbk/ring_buffer.h"
#include "lib/rbk/sync.h"
#include "lib/rbk/time_sync.h"
#include "lib/rbk/connect_status.h"
#include "lib/rbk/input_queue.h"
#include "tests/lib/rbk/report_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace rbk {
namespace {

constexpr int kInputSize = 2;

// Leaves the frame unset; callers that address a certain frame assign it afterwards. With size 3
// the third byte is zero, as only two bytes come from the value.
GameInput inputOf(uint16_t value, int size = kInputSize)
{
    uint8_t bytes[GameInput::kMaxTotalBytes] {};
    std::memcpy(bytes, &value, sizeof value);
    GameInput input;
    input.init(GameInput::NullFrame, bytes, size);
    return input;
}

uint16_t valueOf(const GameInput& input)
{
    uint16_t value = 0;
    std::memcpy(&value, input.bits, sizeof value);
    return value;
}

// A two-player game whose state is the frame count and a running sum of
// every frame's inputs; the callbacks drive it through the Sync under test.
class TwoPlayerGame {
public:
    TwoPlayerGame()
        : sync(status)
    {
        // The callbacks carry no user pointer and find their game through this static, so only the
        // game built last can be driven. Building a second one takes the callbacks away from the
        // first.
        current = this;
        for (uint32_t& word : status)
            word = ConnectStatus::make(false, -1);
        Sync::Config config;
        config.callbacks.saveGameState = &save;
        config.callbacks.loadGameState = &load;
        config.callbacks.freeBuffer = &release;
        config.callbacks.advanceFrame = &advance;
        config.playerCount = 2;
        config.inputSize = kInputSize;
        sync.init(config);
    }
    // The members are destroyed after this body, so Sync frees its slots when current is already
    // null. That is why release() touches only the static counters.
    ~TwoPlayerGame() { current = nullptr; }

    // One frame as the glue runs it: local input, the synchronized inputs,
    // emulation, then the next frame.
    bool play(uint16_t local)
    {
        GameInput input = inputOf(local);
        // A refusal at the prediction limit leaves both the game state and the frame count as they
        // were.
        if (!sync.addLocalInput(0, input))
            return false;
        runFrame();
        return true;
    }
    void remote(int frame, uint16_t value)
    {
        GameInput input = inputOf(value);
        input.frame = frame;
        sync.addRemoteInput(1, input);
    }
    // Shared by normal play and by the replay callback, so both compute a frame in the same way.
    // The state must move on before incrementFrame(), so that the state saved under a number
    // belongs to that frame; the loadFrame(4) check relies on it.
    void runFrame()
    {
        uint16_t values[2] {};
        sync.synchronizeInputs(values, sizeof values);
        // Multiplying the old sum makes the order of frames count, and the factor 7 tells the two
        // players apart. A frame skipped, repeated or run with swapped inputs changes the result;
        // overflow just wraps.
        state.sum = state.sum * 31 + values[0] * 7 + values[1];
        ++state.frame;
        sync.incrementFrame();
    }

    struct State {
        int frame = 0;
        uint64_t sum = 0;
    };

    uint32_t status[ConnectStatus::kWords] {};
    Sync sync;
    State state;
    int advances = 0;
    int loads = 0;

private:
    // The buffer belongs to Sync from here until it comes back through release(), which must use
    // the matching delete[].
    static bool save(uint8_t** buffer, int* length, int* checksum, int)
    {
        *buffer = new uint8_t[sizeof(State)];
        std::memcpy(*buffer, &current->state, sizeof(State));
        *length = sizeof(State);
        *checksum = int(current->state.sum);
        return true;
    }
    static bool load(const uint8_t* buffer, int)
    {
        std::memcpy(&current->state, buffer, sizeof(State));
        ++current->loads;
        return true;
    }
    static void release(void* buffer)
    {
        ++releases;
        // Deleting null does nothing, but unused slots are released too and the tests count them
        // separately.
        if (!buffer)
            ++nullReleases;
        delete[] static_cast<uint8_t*>(buffer);
    }
    static bool advance(int)
    {
        ++current->advances;
        current->runFrame();
        return true;
    }

    static inline TwoPlayerGame* current = nullptr;

public:
    static inline int releases = 0;
    static inline int nullReleases = 0;
};

TEST(InputQueue, FrameDelayFillsAndDropsFrames)
{
    InputQueue queue;
    queue.init(0, kInputSize);
    queue.setFrameDelay(2);

    GameInput first = inputOf(0x11);
    first.frame = 0;
    // Input for frame 0 with a delay of 2 is stored as frame 2, and the new number is written back
    // into the caller's input. Frames 0 and 1 are filled in.
    queue.addInput(first);
    EXPECT_EQ(first.frame, 2) << "the first input lands on the delayed frame";
    GameInput stored;
    for (int frame : { 0, 1 }) {
        ASSERT_TRUE(queue.getConfirmedInput(frame, &stored)) << frame;
        EXPECT_EQ(valueOf(stored), 0) << "frames below the delay are zero input";
    }
    ASSERT_TRUE(queue.getConfirmedInput(2, &stored));
    EXPECT_EQ(valueOf(stored), 0x11);

    // Frame 1 plus a delay of 1 is frame 2, which is already taken by the first input, so the new
    // one cannot be stored.
    queue.setFrameDelay(1);
    GameInput dropped = inputOf(0x22);
    dropped.frame = 1;
    queue.addInput(dropped);
    EXPECT_EQ(dropped.frame, GameInput::NullFrame) << "a shrinking delay drops the input";

    // Frame 2 plus a delay of 3 is frame 5, while the queue goes on at frame 3. Frames 3 and 4
    // repeat 0x11, since the dropped 0x22 never became the last input.
    queue.setFrameDelay(3);
    GameInput grown = inputOf(0x33);
    grown.frame = 2;
    queue.addInput(grown);
    EXPECT_EQ(grown.frame, 5);
    for (int frame : { 3, 4 }) {
        ASSERT_TRUE(queue.getConfirmedInput(frame, &stored)) << frame;
        EXPECT_EQ(valueOf(stored), 0x11) << "a growing delay repeats the last input";
    }
    ASSERT_TRUE(queue.getConfirmedInput(5, &stored));
    EXPECT_EQ(valueOf(stored), 0x33);
}

TEST(InputQueue, InputOfAnotherSizeIsRefusedWithItsOwnCode)
{
    InputQueue queue;
    queue.init(0, kInputSize);
    GameInput wide = inputOf(1, 3);
    wide.frame = 0;
    ReportCapture reports;
    try {
        queue.addInput(wide);
        FAIL() << "no exception";
    } catch (const RbkException& failure) {
        EXPECT_EQ(failure.code(), InputSizeMismatch);
        EXPECT_STREQ(failure.what(), "Input size differs from peer");
    }
    EXPECT_TRUE(reports.reports().empty()) << "no report for a peer's fault";
}

TEST(Sync, WrongPredictionRollsBackAndReplaysEachFrameOnce)
{
    TwoPlayerGame game;
    game.remote(0, 5);
    for (int frame = 0; frame < 6; ++frame)
        ASSERT_TRUE(game.play(uint16_t(frame)));
    const uint64_t predictedSum = game.state.sum;

    // Frames 1..5 were predicted as 5; frame 3 differs.
    game.remote(1, 5);
    game.remote(2, 5);
    game.remote(3, 9);
    // Frames 1 and 2 match their prediction, so the game goes back to frame 3 only and replays 3,
    // 4 and 5: one load and three advances.
    game.sync.checkSimulation();
    EXPECT_EQ(game.advances, 6 - 3);
    EXPECT_EQ(game.loads, 1);
    EXPECT_EQ(game.sync.frameCount(), 6);
    EXPECT_NE(game.state.sum, predictedSum);

    // The same game with the true inputs known in advance ends in the same state.
    TwoPlayerGame reference;
    // After the rollback frames 4 and 5 are predicted from the 9 of frame 3, so the reference gets
    // 9 for them as well.
    const uint16_t remote[] = { 5, 5, 5, 9, 9, 9 };
    for (int frame = 0; frame < 6; ++frame) {
        reference.remote(frame, remote[frame]);
        ASSERT_TRUE(reference.play(uint16_t(frame)));
    }
    EXPECT_EQ(game.state.sum, reference.state.sum);
}

TEST(Sync, MatchingInputAtTheLastRequestedFrameEndsPredictionWithoutRollback)
{
    TwoPlayerGame game;
    game.remote(0, 4);
    ASSERT_TRUE(game.play(1));
    ASSERT_TRUE(game.play(1));
    ASSERT_TRUE(game.play(1)); // frames 1 and 2 predicted as 4
    game.remote(1, 4);
    game.remote(2, 4);
    game.sync.checkSimulation();
    EXPECT_EQ(game.advances, 0);
    EXPECT_EQ(game.loads, 0);

    // Prediction ended: frame 3 is predicted afresh from frame 2 and the
    // next input is taken as confirmed.
    game.remote(3, 8);
    ASSERT_TRUE(game.play(1));
    game.sync.checkSimulation();
    EXPECT_EQ(game.advances, 0);
}

TEST(Sync, PredictionLimitRefusesTheEighthUnconfirmedFrame)
{
    TwoPlayerGame game;
    game.sync.setLastConfirmedFrame(0);
    // Frames 0 to 7 may run, as frame 7 is seven ahead of confirmed frame 0. At frame 8 the
    // distance reaches eight and the local input is refused.
    for (int frame = 0; frame < 8; ++frame)
        ASSERT_TRUE(game.play(0)) << "frame " << frame;
    EXPECT_EQ(game.sync.frameCount(), 8);
    EXPECT_FALSE(game.play(0)) << "frame 8 with frame 0 confirmed";
}

TEST(Sync, LoadingAFrameOlderThanTheSavedOnesIsABrokenInvariant)
{
    TwoPlayerGame game;
    // Twelve frames make thirteen saves, 0 to 12, in ten slots, so 3 to 12 remain and frame 1 is
    // overwritten. Giving the remote input and confirming every frame keeps prediction and its
    // limit out of the test.
    for (int frame = 0; frame < 12; ++frame) {
        game.remote(frame, 0);
        ASSERT_TRUE(game.play(0));
        game.sync.setLastConfirmedFrame(frame);
    }
    ReportCapture reports;
    try {
        game.sync.loadFrame(1);
        FAIL() << "no exception";
    } catch (const RbkException& failure) {
        EXPECT_EQ(failure.code(), GeneralFailure);
    }
    ASSERT_EQ(reports.reports().size(), 1u);
    EXPECT_EQ(reports.reports()[0].rfind("Assertion: false @ ", 0), 0u) << reports.reports()[0];
    EXPECT_NE(reports.reports()[0].find("sync.cpp:"), std::string::npos);

    game.sync.loadFrame(4);
    EXPECT_EQ(game.state.frame, 4) << "the ten newest frames stay loadable";
}

TEST(Sync, ClosingFreesEverySlotOnceAndNullForUnusedOnes)
{
    // The counters are static and still hold the releases of games from earlier tests.
    TwoPlayerGame::releases = TwoPlayerGame::nullReleases = 0;
    {
        // The inner scope ends the game's life before the counts are checked, since the slots are
        // freed on destruction.
        TwoPlayerGame game;
        game.remote(0, 0);
        ASSERT_TRUE(game.play(0));
        ASSERT_TRUE(game.play(0));
        EXPECT_EQ(TwoPlayerGame::releases, 0) << "three saves fill three slots";
    }
    EXPECT_EQ(TwoPlayerGame::releases, Sync::kSavedStates);
    EXPECT_EQ(TwoPlayerGame::nullReleases, Sync::kSavedStates - 3);
}

TEST(RingBuffer, HoldsOneFewerThanItsSlots)
{
    RingBuffer<int, 64> ring;
    // 63 values fill a ring of 64 slots. The 64th push must throw before it stores, so the oldest
    // value is still in front afterwards.
    for (int i = 0; i < 63; ++i)
        ring.push(i);
    EXPECT_TRUE(ring.full());
    ReportCapture reports;
    EXPECT_THROW(ring.push(63), RbkException);
    ASSERT_EQ(reports.reports().size(), 1u);
    EXPECT_EQ(reports.reports()[0].rfind("Assertion: m_size != (N - 1) @ ", 0), 0u) << reports.reports()[0];
    EXPECT_EQ(ring.front(), 0);
}

TEST(TimeSync, WaitsHalfTheAdvantageGapBetweenThreeAndNineFrames)
{
    struct Case {
        int gap;
        int wait;
    };
    // Half the gap, rounded up at .5, decides: 4 gives 2, which is below three and means no wait,
    // 5 gives 2.5 and so 3, and 20 gives 10, which is cut to 9. A negative gap means no wait.
    for (const Case& c : { Case { 0, 0 }, Case { 4, 0 }, Case { 5, 3 }, Case { 6, 3 }, Case { 20, 9 },
             Case { -10, 0 } }) {
        TimeSync sync;
        GameInput input = inputOf(0);
        // Fills the whole window with the same pair of advantages, so their averages are exactly 1
        // and 1 + gap.
        for (int frame = 0; frame < TimeSync::kFrameWindow; ++frame) {
            input.frame = frame;
            sync.advanceFrame(input, 1, 1 + c.gap);
        }
        EXPECT_EQ(sync.recommendFrameWait(false), c.wait) << "gap " << c.gap;
    }
}

} // namespace
} // namespace rbk
