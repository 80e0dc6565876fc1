/*
 * Exercises the rewind history, which keeps the newest state in full and the older ones as
 * entries, each encoded against the state after it. The tests push numbered states, pictures,
 * input records and timelines, step back, and compare the results with the same numbers generated
 * again. States stored without a picture come back with a replay record, from which the picture
 * can be produced by running one or two frames. A helper class reads the private members to
 * recompute the memory accounting and to damage an entry.
 */
#include "session/rewind_history.h"

#include "core/frame_image.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Reads and corrupts what the history holds.
class RewindHistoryTestAccess {
public:
    // Returns the container by reference, so a test can also overwrite an entry in place.
    static auto& entries(RewindHistory& history) { return history.m_entries; }

    // The accounting recomputed from what is held.
    static quint64 recomputedUse(const RewindHistory& history)
    {
        // The newest state, picture and timeline are held uncompressed. Capacity is counted, not
        // size, because that is the memory really taken.
        quint64 used = quint64(history.m_state.capacity() + history.m_picture.capacity()
                               + history.m_timeline.capacity());
        for (std::size_t i = 0; i < history.m_entries.size(); ++i)
            used += quint64(RewindHistory::entryCost(history.m_entries[i]));
        used += quint64(history.m_inputRuns.size()) * RewindHistory::kInputRunCost;
        // The list of timeline deltas may not exist at all, in which case it costs nothing.
        if (history.m_timelineDeltas) {
            for (const TimelineDelta& delta : *history.m_timelineDeltas)
                used += quint64(RewindHistory::kTimelineDeltaOverhead + delta.blob.data.capacity());
        }
        return used;
    }

    // Each run covers a number of consecutive states with the same input, so the counts must add
    // up to the states held.
    static quint64 inputRunTotal(const RewindHistory& history)
    {
        quint64 total = 0;
        for (const InputRun& run : history.m_inputRuns)
            total += run.count;
        return total;
    }
};

namespace {

constexpr qsizetype kStateSize = 4096;

// State number n: a fixed pattern with a few bytes that depend on n.
QByteArray stateNumber(int n, qsizetype size = kStateSize)
{
    QByteArray state(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        state[i] = char((i * 13 + i / 251) & 0xFF);
    // The four marks move with n, which gives neighbouring states small scattered differences of
    // the kind the delta form is meant for.
    for (int k = 0; k < 4; ++k)
        state[(n * 97 + k * 1031) % size] = char(n + k);
    // Written last so that no mark can overwrite it: two states of the same size with different
    // numbers are never equal.
    qToBigEndian(quint32(n), state.data());
    return state;
}

// Red and blue depend on n modulo 256, so pictures 256 apart are equal.
QImage pictureNumber(int n, int width = 16, int height = 8)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 16 + n) & 0xFF, (y * 32) & 0xFF, n & 0xFF));
    }
    return image;
}

// Stands for the input of the frame that leads from state n - 1 to state n, which is how the
// replay tests read it.
MovieInput recordNumber(int n)
{
    MovieInput record;
    record.buttons[0] = quint16(n);
    record.events = quint8(n & 1);
    return record;
}

// Only the low 8 bits of n are kept, and they go into a byte that counts when snapshots are
// compared.
PortInputSnapshot snapshotNumber(int n)
{
    PortInputSnapshot snapshot {};
    snapshot[2] = quint8(n);
    return snapshot;
}

// Number 0 is the empty timeline. The letter repeats after 26 numbers, so the decimal number at
// the end keeps the others distinct.
QByteArray timelineNumber(int n)
{
    return n == 0 ? QByteArray() : QByteArray(300, char('a' + n % 26)) + QByteArray::number(n);
}

class RewindHistoryTest : public ::testing::Test {
protected:
    // A new history is disabled and would accept pushes without keeping them.
    void SetUp() override { history.setEnabled(true); }

    // The aspect is 1.0 + n, so a returned aspect also tells which state it came with. A failed
    // assertion ends only this helper, and the calling test goes on.
    void pushPictures(int from, int to)
    {
        for (int n = from; n <= to; ++n)
            ASSERT_TRUE(history.pushWithPicture(stateNumber(n), pictureNumber(n), 1.0 + n, nullptr, QByteArray()));
    }

    void pushFrames(int from, int to, bool tall = false)
    {
        for (int n = from; n <= to; ++n)
            ASSERT_TRUE(history.pushWithoutPicture(stateNumber(n), 1.5, recordNumber(n), nullptr, tall, QByteArray()));
    }

    // Compares the running total with the recount, then checks the budget. It can be called after
    // any push or step, because the total has to be right at each of those points.
    void expectConsistent()
    {
        EXPECT_EQ(history.usedBytes(), RewindHistoryTestAccess::recomputedUse(history));
        EXPECT_LE(qint64(history.usedBytes()), history.budget());
    }

    RewindHistory history;
};

TEST(RewindHistoryDisabled, PushesStoreNothing)
{
    RewindHistory history;
    EXPECT_FALSE(history.isEnabled());
    EXPECT_EQ(history.budget(), 134217728);
    // A disabled history reports success, since false stands for a push that was refused.
    EXPECT_TRUE(history.pushWithPicture(stateNumber(1), pictureNumber(1), 1.0, nullptr, QByteArray()));
    EXPECT_TRUE(history.pushWithoutPicture(stateNumber(2), 1.0, MovieInput {}, nullptr, false, QByteArray()));
    EXPECT_EQ(history.count(), 0u);
    EXPECT_EQ(history.usedBytes(), 0u);
}

TEST_F(RewindHistoryTest, StepsBackThroughStatesWithTheirPictures)
{
    pushPictures(0, 9);
    EXPECT_EQ(history.count(), 10u);
    expectConsistent();

    QByteArray state;
    QImage image;
    double aspect = 0;
    // The newest state counts as the current one, so one step from state 9 leads to state 8, which
    // then becomes the newest.
    ASSERT_TRUE(history.stepBack(state, image, aspect, 1));
    EXPECT_EQ(state, stateNumber(8));
    EXPECT_EQ(image, pictureNumber(8));
    EXPECT_EQ(aspect, 9.0);
    ASSERT_TRUE(history.stepBack(state, image, aspect, 3));
    EXPECT_EQ(state, stateNumber(5));
    EXPECT_EQ(image, pictureNumber(5));
    // More steps than are held stop at the oldest state.
    ASSERT_TRUE(history.stepBack(state, image, aspect, 100));
    EXPECT_EQ(state, stateNumber(0));
    EXPECT_EQ(image, pictureNumber(0));
    EXPECT_EQ(history.count(), 1u);
    expectConsistent();
    // With a single state left there is nothing earlier to go to.
    EXPECT_FALSE(history.stepBack(state, image, aspect, 1));
    EXPECT_FALSE(history.stepBack(state, image, aspect, 0));
}

TEST_F(RewindHistoryTest, IdenticalStatesKeepTheNoChangeByteAndDecodeToTheNewerState)
{
    pushPictures(3, 3);
    pushPictures(3, 3);
    // The front entry is the first push, encoded against the second, and the second is still held
    // in full as the newest state.
    const RewindEntry& entry = RewindHistoryTestAccess::entries(history).front();
    EXPECT_EQ(entry.state.data, QByteArray(1, '\0'));
    EXPECT_EQ(entry.picture.data, QByteArray(1, '\0'));
    QByteArray state;
    QImage image;
    double aspect = 0;
    ASSERT_TRUE(history.stepBack(state, image, aspect, 1));
    EXPECT_EQ(state, stateNumber(3));
    EXPECT_EQ(image, pictureNumber(3));
}

TEST_F(RewindHistoryTest, StatesOfChangingLengthRoundTrip)
{
    // Both pictures take 64 bytes of pixels (4 x 4 x 4 and 8 x 2 x 4), so the byte length cannot
    // tell them apart and the entry has to bring back its own width and height.
    ASSERT_TRUE(history.pushWithPicture(stateNumber(1, 100), pictureNumber(1, 4, 4), 1.0, nullptr, {}));
    ASSERT_TRUE(history.pushWithPicture(stateNumber(2, 200), pictureNumber(2, 8, 2), 1.0, nullptr, {}));
    EXPECT_FALSE(RewindHistoryTestAccess::entries(history).front().state.delta);
    QByteArray state;
    QImage image;
    double aspect = 0;
    ASSERT_TRUE(history.stepBack(state, image, aspect, 1));
    EXPECT_EQ(state, stateNumber(1, 100));
    EXPECT_EQ(image, pictureNumber(1, 4, 4));
    expectConsistent();
}

TEST_F(RewindHistoryTest, NativeSizeTravelsWithThePicture)
{
    QImage marked = pictureNumber(1, 32, 8);
    setImageNativeSize(marked, QSize(16, 8));
    ASSERT_TRUE(history.pushWithPicture(stateNumber(1), marked, 1.0, nullptr, {}));
    // A further push turns state 1 into a stored entry. Without it there would be no earlier state
    // to step to.
    pushPictures(2, 2);
    QByteArray state;
    QImage image;
    double aspect = 0;
    ASSERT_TRUE(history.stepBack(state, image, aspect, 1));
    EXPECT_EQ(readImageNativeSize(image), QSize(16, 8));
    EXPECT_EQ(image.size(), QSize(32, 8));

    // Any image format is kept as RGB32 pixels.
    history.clear();
    QImage rgb888 = pictureNumber(4).convertToFormat(QImage::Format_RGB888);
    ASSERT_TRUE(history.pushWithPicture(stateNumber(4), rgb888, 1.0, nullptr, {}));
    pushPictures(5, 5);
    ASSERT_TRUE(history.stepBack(state, image, aspect, 1));
    EXPECT_EQ(image, pictureNumber(4));
    // The variable last held a marked picture, so this also shows that the mark does not carry
    // over to an unmarked one.
    EXPECT_TRUE(image.text(nativeWidthTextKey()).isEmpty());
}

TEST_F(RewindHistoryTest, StatesWithoutPictureComeWithTheirReplay)
{
    pushPictures(0, 0);
    pushFrames(1, 4);
    QByteArray state;
    QImage image;
    double aspect = 0;
    RewindReplayRecord replay;
    ASSERT_TRUE(history.stepBack(state, image, aspect, 2, nullptr, &replay));
    EXPECT_EQ(state, stateNumber(2));
    EXPECT_TRUE(image.isNull());
    // The replay starts from the state before the target and runs the target's own record: state 1
    // plus record 2 gives the picture of state 2.
    EXPECT_EQ(replay.state, stateNumber(1));
    EXPECT_EQ(replay.frame, recordNumber(2));
    EXPECT_EQ(replay.hasEarlier, 0u);
    EXPECT_FALSE(replay.singleFrame);

    // Into the anchor: its stored picture, no replay.
    ASSERT_TRUE(history.stepBack(state, image, aspect, 5, nullptr, &replay));
    EXPECT_EQ(state, stateNumber(0));
    EXPECT_EQ(image, pictureNumber(0));
    // The record was filled by the step before and must be emptied here, or a caller would replay
    // a frame for a picture it already has.
    EXPECT_TRUE(replay.state.isEmpty());
}

TEST_F(RewindHistoryTest, TallStatesReplayTwoFramesWhenTheyCan)
{
    pushPictures(0, 0);
    pushFrames(1, 5, true);
    QByteArray state;
    QImage image;
    double aspect = 0;
    RewindReplayRecord replay;
    ASSERT_TRUE(history.stepBack(state, image, aspect, 1, nullptr, &replay));
    EXPECT_EQ(state, stateNumber(4));
    // A tall state starts two states back and runs two records, the earlier one first: state 2,
    // then records 3 and 4.
    EXPECT_EQ(replay.state, stateNumber(2));
    EXPECT_EQ(replay.hasEarlier, 1u);
    EXPECT_EQ(replay.earlierFrame, recordNumber(3));
    EXPECT_EQ(replay.frame, recordNumber(4));
    EXPECT_FALSE(replay.singleFrame);

    // State 2: the state before it (1) has no picture but 0 before that
    // has, so two frames still replay.
    ASSERT_TRUE(history.stepBack(state, image, aspect, 2, nullptr, &replay));
    EXPECT_EQ(state, stateNumber(2));
    EXPECT_EQ(replay.state, stateNumber(0));
    EXPECT_EQ(replay.hasEarlier, 1u);

    // State 1: only the anchor is before it.
    ASSERT_TRUE(history.stepBack(state, image, aspect, 1, nullptr, &replay));
    EXPECT_EQ(state, stateNumber(1));
    EXPECT_EQ(replay.state, stateNumber(0));
    EXPECT_EQ(replay.hasEarlier, 0u);
    // Set because a tall state wanted two frames and only one could be given. For states that are
    // not tall it stays false, even though they replay one frame as well.
    EXPECT_TRUE(replay.singleFrame);
}

TEST_F(RewindHistoryTest, WithoutReplayRecordAStateWithoutPictureIsRefusedUntouched)
{
    pushPictures(0, 0);
    pushFrames(1, 3);
    // Taken before the refused step, to show that neither the states nor the accounting changed.
    const quint64 used = history.usedBytes();
    QByteArray state;
    QImage image;
    double aspect = 0;
    EXPECT_FALSE(history.stepBack(state, image, aspect, 1));
    EXPECT_EQ(history.count(), 4u);
    EXPECT_EQ(history.usedBytes(), used);
    // The anchor itself has a picture.
    ASSERT_TRUE(history.stepBack(state, image, aspect, 3));
    EXPECT_EQ(state, stateNumber(0));
}

TEST_F(RewindHistoryTest, AnOldestEntryWithoutPictureCannotBeReached)
{
    pushFrames(0, 4);
    // Five states were pushed, but state 0 has no picture and no state before it to replay from,
    // so it is not counted. It stays stored as the starting point for the replay of state 1.
    EXPECT_EQ(history.count(), 4u);
    EXPECT_EQ(history.reachableCount(), 4u);
    QByteArray state;
    QImage image;
    double aspect = 0;
    RewindReplayRecord replay;
    ASSERT_TRUE(history.stepBack(state, image, aspect, 100, nullptr, &replay));
    EXPECT_EQ(state, stateNumber(1));
    EXPECT_EQ(replay.state, stateNumber(0));
    EXPECT_FALSE(history.stepBack(state, image, aspect, 1, nullptr, &replay));
}

TEST_F(RewindHistoryTest, InvalidPushesFailAndClear)
{
    struct Case {
        const char* name;
        QByteArray state;
        QImage image;
        double aspect;
        QByteArray timeline;
    };
    const Case cases[] = {
        {"empty state", QByteArray(), pictureNumber(1), 1.0, {}},
        {"null image", stateNumber(1), QImage(), 1.0, {}},
        {"aspect 0", stateNumber(1), pictureNumber(1), 0.0, {}},
        {"aspect NaN", stateNumber(1), pictureNumber(1), std::nan(""), {}},
        {"aspect infinite", stateNumber(1), pictureNumber(1), std::numeric_limits<double>::infinity(), {}},
        {"timeline over 256 KiB", stateNumber(1), pictureNumber(1), 1.0, QByteArray(262145, 'x')},
    };
    for (const Case& c : cases) {
        // Refilled for each case, because the refused push before it emptied the history and the
        // count of 0 would otherwise prove nothing.
        pushPictures(0, 2);
        EXPECT_FALSE(history.pushWithPicture(c.state, c.image, c.aspect, nullptr, c.timeline)) << c.name;
        EXPECT_EQ(history.count(), 0u) << c.name;
        EXPECT_EQ(history.usedBytes(), 0u) << c.name;
    }
    // The same rule for the push without a picture, again starting from a filled history.
    pushPictures(0, 2);
    EXPECT_FALSE(history.pushWithoutPicture(stateNumber(3), -1.0, MovieInput {}, nullptr, false, {}));
    EXPECT_EQ(history.count(), 0u);
    // Exactly 256 KiB of timeline is allowed.
    EXPECT_TRUE(history.pushWithoutPicture(stateNumber(3), 1.0, MovieInput {}, nullptr, false, QByteArray(262144, 'x')));
}

TEST_F(RewindHistoryTest, BudgetBelowOneStateClearsEverything)
{
    pushPictures(0, 5);
    // The newest state is held uncompressed at 4096 bytes, so a budget of 4095 cannot hold even
    // one.
    history.setBudget(kStateSize - 1);
    EXPECT_EQ(history.count(), 0u);
    EXPECT_EQ(history.usedBytes(), 0u);
    EXPECT_FALSE(history.pushWithoutPicture(stateNumber(1), 1.0, MovieInput {}, nullptr, false, {}));
    EXPECT_EQ(history.count(), 0u);
    // A negative budget is raised to 0.
    history.setBudget(-5);
    EXPECT_EQ(history.budget(), 0);
}

TEST_F(RewindHistoryTest, EvictionKeepsTheBudgetAndTimelinesRestorable)
{
    // Every third state changes the timeline.
    history.setBudget(40000);
    const int last = 300;
    for (int n = 0; n <= last; ++n) {
        // The input changes after 7 states and the timeline after 3, so the places where old
        // states are dropped fall inside runs of both as well as between them.
        const PortInputSnapshot input = snapshotNumber(n / 7);
        ASSERT_TRUE(history.pushWithoutPicture(stateNumber(n), 1.0, recordNumber(n), &input, false,
                                               timelineNumber(n / 3)));
        expectConsistent();
        // The newest state is not an entry but has an input too, hence the + 1. Dropping an old
        // entry must shorten the oldest run by one.
        ASSERT_EQ(RewindHistoryTestAccess::inputRunTotal(history), quint64(history.entryCount()) + 1);
    }
    ASSERT_LT(history.count(), quint64(last));
    ASSERT_GT(history.count(), 3u);

    // The oldest stored state has no picture and is left out of count(). With a count of 50,
    // states 250 to 300 are stored and 251 is the oldest that can be reached.
    const int oldest = last - int(history.count()) + 1;
    QByteArray state;
    QImage image;
    double aspect = 0;
    RewindReplayRecord replay;
    QByteArray timeline;
    PortInputSnapshot input {};
    // Single steps visit each state, so one timeline delta lost or applied twice during eviction
    // would spoil the comparisons that follow.
    for (int n = last - 1; n >= oldest; --n) {
        ASSERT_TRUE(history.stepBack(state, image, aspect, 1, &input, &replay, &timeline)) << n;
        EXPECT_EQ(state, stateNumber(n));
        EXPECT_EQ(timeline, timelineNumber(n / 3)) << n;
        EXPECT_EQ(input, snapshotNumber(n / 7)) << n;
        expectConsistent();
    }
    // Only the unreachable oldest entry is left, with at most its own delta.
    EXPECT_EQ(history.entryCount(), 1);
    EXPECT_LE(history.timelineDeltaCount(), 1);
}

TEST_F(RewindHistoryTest, TenThousandPushesStayWithinTheBudget)
{
    history.setBudget(200000);
    for (int n = 0; n < 10000; ++n) {
        const bool withPicture = n % 50 == 0;
        const bool ok = withPicture
            ? history.pushWithPicture(stateNumber(n), pictureNumber(n), 1.0, nullptr, timelineNumber(n / 100))
            : history.pushWithoutPicture(stateNumber(n), 1.0, recordNumber(n), nullptr, false, timelineNumber(n / 100));
        ASSERT_TRUE(ok) << n;
        // Only the running total is checked on each push. The recount, which walks the entries,
        // follows once at the end.
        ASSERT_LE(qint64(history.usedBytes()), history.budget()) << n;
    }
    expectConsistent();
    EXPECT_GT(history.count(), 10u);
}

TEST_F(RewindHistoryTest, RepeatedInputCostsOneRun)
{
    const PortInputSnapshot held = snapshotNumber(5);
    for (int n = 0; n < 1000; ++n)
        ASSERT_TRUE(history.pushWithoutPicture(stateNumber(n % 3), 1.0, recordNumber(n), &held, false, {}));
    // The states differ, but runs are formed by input alone, so 1000 pushes share one.
    EXPECT_EQ(history.inputRunCount(), 1);
    // The bytes between a record's fields do not count.
    PortInputSnapshot padded = held;
    // Bytes 1 and 79 belong to no field, so changing them must not start a new run.
    padded[1] = 0xFF;
    padded[79] = 0x7F;
    ASSERT_TRUE(history.pushWithoutPicture(stateNumber(1), 1.0, recordNumber(1), &padded, false, {}));
    EXPECT_EQ(history.inputRunCount(), 1);
    expectConsistent();

    // States pushed before any input get an all-zero run.
    history.clear();
    pushPictures(0, 2);
    ASSERT_TRUE(history.pushWithPicture(stateNumber(3), pictureNumber(3), 1.0, &held, {}));
    // The three states pushed with a null input share the zero run, and state 3 opens the second:
    // 3 + 1 gives the total of 4 below.
    EXPECT_EQ(history.inputRunCount(), 2);
    EXPECT_EQ(RewindHistoryTestAccess::inputRunTotal(history), 4u);
    pushPictures(4, 4);
    QByteArray state;
    QImage image;
    double aspect = 0;
    // Starts with non-zero input, so the final comparison with zeros passes only if the step
    // really wrote them.
    PortInputSnapshot input = held;
    ASSERT_TRUE(history.stepBack(state, image, aspect, 1, &input));
    EXPECT_EQ(input, held);
    ASSERT_TRUE(history.stepBack(state, image, aspect, 1, &input));
    EXPECT_EQ(input, PortInputSnapshot {});
}

TEST_F(RewindHistoryTest, AnUndecodableEntryClearsTheHistory)
{
    struct Case {
        const char* name;
        QByteArray stream;
    };
    QByteArray zeroLength(8, '\0');
    QByteArray pastEnd(8, '\0');
    // The record skips 4094 bytes and claims 4, which would end at 4098 in a state of 4096.
    qToLittleEndian(quint32(kStateSize - 2), pastEnd.data());
    qToLittleEndian(quint32(4), pastEnd.data() + 4);
    pastEnd += QByteArray(4, 'x');
    for (const Case& c : {Case {"length 0", zeroLength}, Case {"past the reference", pastEnd}}) {
        pushPictures(0, 4);
        // The last entry is state 3, encoded against the newest state 4. Two steps have to decode
        // it on the way to state 2, so the damage is met before the target.
        RewindEntry& newest = RewindHistoryTestAccess::entries(history).back();
        newest.state.data = QByteArray(1, '\x01') + qCompress(c.stream, 1);
        newest.state.delta = true;
        QByteArray state;
        QImage image;
        double aspect = 0;
        // The older entries depend on the damaged one, so none of them can be decoded any more and
        // the whole history is dropped.
        EXPECT_FALSE(history.stepBack(state, image, aspect, 2)) << c.name;
        EXPECT_EQ(history.count(), 0u) << c.name;
        EXPECT_EQ(history.usedBytes(), 0u) << c.name;
    }
}

TEST_F(RewindHistoryTest, EnablingAgainClearsAndClearKeepsTheSettings)
{
    pushPictures(0, 3);
    history.setBudget(1 << 20);
    // Enabling a history that is already enabled keeps its states. Disabling it is what drops
    // them.
    history.setEnabled(true);
    EXPECT_EQ(history.count(), 4u);
    history.setEnabled(false);
    EXPECT_EQ(history.count(), 0u);
    history.setEnabled(true);
    pushPictures(0, 3);
    history.clear();
    EXPECT_EQ(history.count(), 0u);
    EXPECT_TRUE(history.isEnabled());
    EXPECT_EQ(history.budget(), 1 << 20);
}

} // namespace
