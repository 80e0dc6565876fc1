/*
 * Checks how a tape stores input as runs, where each run holds one input and the frame just past
 * its last one. The tests start from freshTape, grow it through append, appendFrame or appendRun,
 * and then look at the runs and frameCount, which must stay in step. Later tests read, cut and
 * compare such tapes, so they depend on the merging of equal inputs that the first ones establish.
 * Refused calls are expected to name their reason and leave the tape unchanged.
 */
#include "movie_tape_fixture.h"

#include <gtest/gtest.h>

namespace {

// Returns void because ASSERT_TRUE needs that. A failure ends only this helper and is reported,
// while the calling test goes on.
void append(MovieTape& tape, const MovieInput& input, quint64 count = 1)
{
    QString error;
    ASSERT_TRUE(tape.appendRun(input, count, error)) << error.toStdString();
}

TEST(MovieTape, EqualInputsExtendARunAndAlternatingOnesMakeOneRunEach)
{
    MovieTape tape = freshTape();
    QString error;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(tape.appendFrame(padInput(4), error));
    EXPECT_EQ(tape.runs.size(), 1u);
    // The end of a run is exclusive, so the end of the last run equals frameCount.
    EXPECT_EQ(tape.runs.back().end, 1000u);
    EXPECT_EQ(tape.frameCount, 1000u);

    MovieTape alternating = freshTape();
    for (int i = 0; i < 10; ++i)
        append(alternating, padInput(quint16(i & 1)));
    EXPECT_EQ(alternating.runs.size(), 10u);
}

TEST(MovieTape, EventsOrAnExtensionByteStartANewRun)
{
    MovieTape tape = freshTape();
    // Has the same buttons as the frame before it, so only the event can start the new run.
    MovieInput reset = padInput(1);
    reset.events = 1;
    append(tape, padInput(1));
    append(tape, reset);
    append(tape, picoInput(3));
    append(tape, picoInput(4));
    EXPECT_EQ(tape.runs.size(), 4u);
    EXPECT_TRUE(tape.extendedInput);
    // Plain input after extended input does not clear the flag, since the earlier runs still need
    // it.
    append(tape, padInput(1));
    EXPECT_TRUE(tape.extendedInput);
}

TEST(MovieTape, InvalidInputsAreRefused)
{
    // Each input breaks one rule: a device value beyond 32 bits, a page of 8, a set byte while
    // extension[0] is 0, and an event value other than 0 or 1.
    MovieInput wideDevice;
    wideDevice.devices[1] = quint64(1) << 33;
    MovieInput badPage = picoInput(0);
    badPage.extension[1] = 8;
    MovieInput absentWithBytes;
    absentWithBytes.extension[9] = 1;
    MovieInput twoEvents;
    twoEvents.events = 2;
    MovieInput pageless = picoInput(0);
    // 255 is accepted as a page although 8 is not.
    pageless.extension[1] = 255;
    EXPECT_TRUE(pageless.isValid());
    for (const MovieInput& input : {wideDevice, badPage, absentWithBytes, twoEvents}) {
        MovieTape tape = freshTape();
        QString error;
        EXPECT_FALSE(tape.appendFrame(input, error));
        EXPECT_EQ(error, QStringLiteral("Некорректный ввод кадра записи."));
        EXPECT_EQ(tape.frameCount, 0u);
    }
    // A tape on which create was never called refuses even valid input, with the same message.
    MovieTape empty;
    QString error;
    EXPECT_FALSE(empty.appendFrame(padInput(0), error));
    EXPECT_EQ(error, QStringLiteral("Некорректный ввод кадра записи."));
}

TEST(MovieTape, RunLimitRefusesOnlyANewRun)
{
    MovieTape tape = freshTape();
    // Fills the runs directly, one frame each with alternating inputs, so frameCount has to be set
    // by hand to the end of the last run.
    for (qsizetype i = 0; i < MovieTape::maxRuns(); ++i)
        tape.runs.push_back({padInput(quint16(i & 1)), quint64(i + 1)});
    tape.frameCount = quint64(MovieTape::maxRuns());
    const MovieInput last = tape.runs.back().input;
    QString error;
    // Equal input only lengthens the last run, so it still fits at the limit. Buttons of 7 occur
    // nowhere on the tape and would need a new run.
    EXPECT_TRUE(tape.appendFrame(last, error));
    EXPECT_FALSE(tape.appendFrame(padInput(7), error));
    EXPECT_EQ(error, QStringLiteral("Достигнут предел памяти записи ввода."));
    EXPECT_EQ(tape.runCount(), MovieTape::maxRuns());
    EXPECT_EQ(tape.frameCount, quint64(MovieTape::maxRuns()) + 1);
}

TEST(MovieTape, FrameLimit)
{
    MovieTape tape = freshTape();
    // One call reaches the last frame but one, as a run costs the same at any length. Two more
    // frames would then pass the limit by one.
    append(tape, padInput(0), MovieTape::frameLimit - 1);
    QString error;
    EXPECT_FALSE(tape.appendRun(padInput(0), 2, error));
    EXPECT_EQ(error, QStringLiteral("Некорректная длина участка записи."));
    EXPECT_FALSE(tape.appendRun(padInput(0), 0, error));
    EXPECT_EQ(error, QStringLiteral("Некорректная длина участка записи."));
    append(tape, padInput(1));
    // The input equals that of the last run, so no new run is needed and it is the frame count
    // that refuses it.
    EXPECT_FALSE(tape.appendFrame(padInput(1), error));
    EXPECT_EQ(error, QStringLiteral("Достигнут предел числа кадров записи."));
    EXPECT_EQ(tape.frameCount, MovieTape::frameLimit);
}

TEST(MovieTape, LookupAndRunWalk)
{
    MovieTape tape = freshTape();
    // The runs end at 5, 8 and 10. Frame 4 is thus the last of the first run, frame 5 the first of
    // the second, and frame 10 lies past the end.
    append(tape, padInput(1), 5);
    append(tape, padInput(2), 3);
    append(tape, padInput(3), 2);
    MovieInput input;
    EXPECT_TRUE(tape.inputAt(4, input));
    EXPECT_EQ(input.buttons[0], 1);
    EXPECT_TRUE(tape.inputAt(5, input));
    EXPECT_EQ(input.buttons[0], 2);
    EXPECT_TRUE(tape.inputAt(9, input));
    EXPECT_EQ(input.buttons[0], 3);
    EXPECT_FALSE(tape.inputAt(10, input));

    std::vector<std::pair<int, quint64>> seen;
    // Six frames from frame 3 cover 3 to 8: two of the first run, three of the second and one of
    // the third. Partial runs are reported with only the frames inside the range.
    EXPECT_TRUE(tape.forEachRun(3, 6, [&](const MovieInput& in, quint64 frames) {
        seen.emplace_back(in.buttons[0], frames);
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<std::pair<int, quint64>> {{1, 2}, {2, 3}, {3, 1}}));
    // An empty range at the very end is valid. A range past the end, a callback that returns false
    // and an empty callback each make the walk fail.
    EXPECT_TRUE(tape.forEachRun(10, 0, [](const MovieInput&, quint64) { return true; }));
    EXPECT_FALSE(tape.forEachRun(8, 3, [](const MovieInput&, quint64) { return true; }));
    EXPECT_FALSE(tape.forEachRun(0, 10, [](const MovieInput&, quint64) { return false; }));
    EXPECT_FALSE(tape.forEachRun(0, 1, {}));
}

TEST(MovieTape, TruncateBranchAndContinuation)
{
    MovieTape tape = freshTape();
    append(tape, padInput(1), 5);
    append(tape, padInput(2), 5);
    QString error;
    ASSERT_TRUE(tape.setContinuation("state", 10, error));
    // Cutting at the present length removes nothing, so the continuation point stays.
    EXPECT_TRUE(tape.truncate(10));
    EXPECT_EQ(tape.continuationFrame, 10u);

    const QByteArray uuid = tape.uuid;
    const QByteArray digest = tape.startDigest;
    // A branch gets a new identifier but keeps the digest of the start state, and it loses the
    // continuation point.
    EXPECT_TRUE(tape.branchAt(10, error));
    EXPECT_NE(tape.uuid, uuid);
    EXPECT_EQ(tape.startDigest, digest);
    EXPECT_TRUE(tape.continuationState.isEmpty());

    // Frame 7 lies inside the second run, which is shortened to end there. Cutting at 3 then drops
    // that run and shortens the first.
    EXPECT_TRUE(tape.truncate(7));
    EXPECT_EQ(tape.runs.size(), 2u);
    EXPECT_EQ(tape.runs.back().end, 7u);
    EXPECT_TRUE(tape.truncate(3));
    EXPECT_EQ(tape.runs.size(), 1u);
    // A cut cannot lengthen the tape: only three frames are left.
    EXPECT_FALSE(tape.truncate(4));
    EXPECT_FALSE(tape.branchAt(4, error));
    EXPECT_EQ(error, QStringLiteral("Недопустимая позиция ответвления записи."));
    EXPECT_TRUE(tape.truncate(0));
    EXPECT_TRUE(tape.runs.empty());
    EXPECT_EQ(tape.frameCount, 0u);

    // A continuation point must sit exactly at the end of the tape and have a state, so frame 1 on
    // an empty tape and an empty state are both refused.
    EXPECT_FALSE(tape.setContinuation("state", 1, error));
    EXPECT_EQ(error, QStringLiteral("Недопустимое состояние для продолжения записи."));
    EXPECT_FALSE(tape.setContinuation({}, 0, error));
    ASSERT_TRUE(tape.setContinuation("state", 0, error));
    append(tape, padInput(1));
    // The new frame moves the end past the continuation point, so the point is dropped.
    EXPECT_TRUE(tape.continuationState.isEmpty());
}

TEST(MovieTape, FramesSinceReset)
{
    MovieTape tape = freshTape();
    MovieInput reset = padInput(0);
    reset.events = 1;
    append(tape, padInput(0), 10);
    EXPECT_EQ(tape.framesSinceReset(8), 8u);
    // Frames 10, 11 and 12 each carry the reset, and the count runs from the latest one before the
    // position: 11 - 10 = 1, 13 - 12 = 1, 20 - 12 = 8. Before the first reset it runs from frame
    // 0.
    append(tape, reset, 3);
    append(tape, padInput(5), 10);
    EXPECT_EQ(tape.framesSinceReset(11), 1u);
    EXPECT_EQ(tape.framesSinceReset(13), 1u);
    EXPECT_EQ(tape.framesSinceReset(20), 8u);
    EXPECT_EQ(tape.framesSinceReset(0), 0u);
    // The tape has 23 frames, so 24 is out of range and gives 0.
    EXPECT_EQ(tape.framesSinceReset(24), 0u);
}

TEST(MovieTape, PrefixTest)
{
    MovieTape tape = freshTape();
    append(tape, padInput(1), 5);
    append(tape, padInput(2), 5);
    // The second run ends at 7 here and at 10 on the tape. It still counts as a prefix, because
    // only the first seven frames are compared.
    std::deque<MovieInputRun> cut {{padInput(1), 5}, {padInput(2), 7}};
    EXPECT_TRUE(tape.hasPrefix(cut, 7));
    cut.back().input = padInput(3);
    EXPECT_FALSE(tape.hasPrefix(cut, 7));
    // Eleven frames are more than the tape holds, so there can be no such prefix.
    EXPECT_FALSE(tape.hasPrefix({{padInput(1), 5}}, 11));
}

} // namespace
