/*
 * Tests the TAS input editor alone, without a console: edits, undo, markers, variants, limits and
 * memory accounting. Projects are opened from runs of equal input, and the results are read back
 * as a plain list of pad words or through the editor's counters. One test repeats random edits on
 * an ordinary vector and compares the two after each step. Failed edits are checked for their
 * error text and, in places, for having left the project as it was.
 */
#include "recording/tas_input_editor.h"
#include "tas_test_support.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <thread>

using namespace tas_test;

namespace {

// 96 MiB, for the tests in which memory is not meant to be the limit.
constexpr qint64 kBudget = 100663296;

struct EditorFixture : ::testing::Test {
    TasInputEditor editor {kBudget, 256};
    QString error;

    // Each fixture test starts with 100 blank frames in a single run and no undo history.
    void SetUp() override { openProject(editor, {{pad(0), 100}}); }
};

} // namespace

TEST_F(EditorFixture, EditsThatChangeNothingLeaveTheHistoryAndGeneration)
{
    // The generation tells others, such as the frame cache, that the input changed. If an edit
    // without effect raised it, saved states would be dropped for nothing. The calls below succeed
    // but do nothing: clearing a button that is not held, an empty mask, a missing marker, moving
    // a button no frame has.
    const quint64 generation = editor.lastChange().generation;
    EXPECT_TRUE(editor.setFrameInput(5, pad(0), &error));
    EXPECT_TRUE(editor.replaceFrames(0, 100, {{pad(0), 100}}, &error));
    EXPECT_TRUE(editor.setButtons(0, 10, 0, 0x10, false, &error));
    EXPECT_TRUE(editor.setButtons(0, 10, 0, 0, true, &error));
    EXPECT_TRUE(editor.deleteMark(3, &error));
    EXPECT_TRUE(editor.shiftButtons(10, 5, 3, 0, 0x10, &error));
    EXPECT_EQ(editor.lastChange().generation, generation);
    EXPECT_FALSE(editor.canUndo());
}

TEST_F(EditorFixture, TwoEditsInOneGroupUndoAsOne)
{
    editor.beginEditGroup();
    ASSERT_TRUE(editor.setButtons(10, 5, 0, 0x2, true, &error));
    ASSERT_TRUE(editor.setButtons(30, 2, 0, 0x2, true, &error));
    editor.endEditGroup();
    // Grouping joins the undo steps, not the change reports: the last change covers the second
    // edit alone, 2 frames from 30.
    const TasInputChange change = editor.lastChange();
    EXPECT_EQ(change.start, 30u);
    EXPECT_EQ(change.oldLength, 2u);
    ASSERT_TRUE(editor.undo());
    EXPECT_FALSE(editor.canUndo());
    EXPECT_EQ(words(editor), std::vector<quint16>(100, 0));
    ASSERT_TRUE(editor.redo());
    EXPECT_EQ(words(editor)[31], 0x2);
    EXPECT_EQ(words(editor)[12], 0x2);
}

TEST_F(EditorFixture, ATooSmallBudgetRefusesTheEditAndChangesNothing)
{
    // The budget is what an open project of the same size uses plus 100 bytes, so the project fits
    // but an edit with its undo data does not.
    TasInputEditor tight(editor.memoryUsage() + 100, 256);
    openProject(tight, {{pad(0), 100}});
    const quint64 generation = tight.lastChange().generation;
    EXPECT_FALSE(tight.setButtons(10, 1, 0, 0x2, true, &error));
    EXPECT_EQ(error, QStringLiteral("Недостаточно памяти для правки TAS и её отмены."));
    EXPECT_EQ(tight.lastChange().generation, generation);
    EXPECT_EQ(words(tight)[10], 0);
    EXPECT_FALSE(tight.canUndo());

    // With room for no undo entries the edit is refused rather than made without a way back.
    TasInputEditor noUndo(kBudget, 0);
    openProject(noUndo, {{pad(0), 100}});
    EXPECT_FALSE(noUndo.setButtons(10, 1, 0, 0x2, true, &error));
}

TEST_F(EditorFixture, MarkersFollowInsertionsAndDeletions)
{
    // Spaces around the name are trimmed before it is stored.
    ASSERT_TRUE(editor.setMark(20, QStringLiteral("  boss  "), &error));
    ASSERT_TRUE(editor.setMark(50, QStringLiteral("end"), &error));
    // Inserting 5 frames exactly at a marker pushes it along: 20 becomes 25, and 50 becomes 55.
    ASSERT_TRUE(editor.replaceFrames(20, 0, {{pad(1), 5}}, &error));
    EXPECT_EQ(editor.marks().at(0), (TasMark {25, QStringLiteral("boss")}));
    EXPECT_EQ(editor.marks().at(1).frame, 55u);
    // Frames 22 to 31 go. The marker at 25 lies inside and moves to the start of the gap, 22,
    // instead of being lost; the one at 55 moves back by 10 to 45.
    ASSERT_TRUE(editor.replaceFrames(22, 10, {}, &error));
    EXPECT_EQ(editor.marks().at(0).frame, 22u);
    EXPECT_EQ(editor.marks().at(1).frame, 45u);
    // Overwriting with the same number of frames leaves them.
    ASSERT_TRUE(editor.replaceFrames(40, 10, {{pad(3), 10}}, &error));
    EXPECT_EQ(editor.marks().at(1).frame, 45u);
    // The first undo takes back the overwrite, the second the deletion, which must also return the
    // marker from 22 to 25.
    ASSERT_TRUE(editor.undo());
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.marks().at(0).frame, 25u);
}

TEST_F(EditorFixture, MarkerAndVariantLimits)
{
    TasInputEditor big(kBudget, 4);
    openProject(big, {{pad(0), 3000}});
    for (quint64 f = 0; f < 2048; ++f)
        ASSERT_TRUE(big.setMark(f, QStringLiteral("m"), &error));
    EXPECT_FALSE(big.setMark(2048, QStringLiteral("m"), &error));
    EXPECT_EQ(error, QStringLiteral("Достигнут предел отметок TAS."));
    // Frame 7 already has a marker, so renaming it adds none and works at the limit.
    EXPECT_TRUE(big.setMark(7, QStringLiteral("renamed"), &error));
    // Frame 1 has a marker as well, so the limit plays no part: the name of 129 characters is what
    // gets refused.
    EXPECT_FALSE(big.setMark(1, QString(129, QLatin1Char('x')), &error));
    EXPECT_EQ(error, QStringLiteral("Некорректная отметка TAS."));

    // All 32 variants share one name, so names need not be unique.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(editor.createVariant(QStringLiteral("v"), 0, &error));
    EXPECT_FALSE(editor.createVariant(QStringLiteral("v"), 0, &error));
    EXPECT_EQ(error, QStringLiteral("Достигнут предел вариантов TAS (32)."));
    // The limit is already reached here, yet the error is about the name: the name is checked
    // first.
    EXPECT_FALSE(editor.createVariant(QStringLiteral("   "), 0, &error));
    EXPECT_EQ(error, QStringLiteral("Некорректный вариант TAS."));
}

TEST_F(EditorFixture, SwitchingVariantsIsUndoable)
{
    // The variant stores the 100 frames along with position 40. The project is then cut to 10
    // frames, so a switch back is visible in the frame count.
    ASSERT_TRUE(editor.createVariant(QStringLiteral("plain"), 40, &error));
    ASSERT_TRUE(editor.replaceFrames(0, 100, {{pad(7), 10}}, &error));
    quint64 frame = 0;
    ASSERT_TRUE(editor.switchVariant(1, frame, &error));
    EXPECT_EQ(frame, 40u);
    EXPECT_EQ(editor.frameCount(), 100u);
    // Switching to the variant already loaded still makes an undo step. Without one, the second
    // undo would reach the replacement of frames and give 100 frames, not 10.
    ASSERT_TRUE(editor.switchVariant(1, frame, &error));
    ASSERT_TRUE(editor.undo());
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(editor.frameCount(), 10u);
    EXPECT_FALSE(editor.switchVariant(9, frame, &error));
    EXPECT_EQ(error, QStringLiteral("Вариант TAS не найден."));
    EXPECT_TRUE(editor.deleteVariant(1));
    EXPECT_FALSE(editor.deleteVariant(1));
}

TEST_F(EditorFixture, RangeAndPlayerChecks)
{
    // Both the start frame and the player are wrong. setButtons() reports the player, while
    // shiftButtons() below reports the range.
    EXPECT_FALSE(editor.setButtons(200, 5, 8, 1, true, &error));
    EXPECT_EQ(error, QStringLiteral("Некорректный игрок TAS."));
    EXPECT_FALSE(editor.shiftButtons(200, 5, 1, 8, 1, &error));
    EXPECT_EQ(error, QStringLiteral("Некорректный диапазон кадров TAS."));
    EXPECT_FALSE(editor.replaceFrames(0, 0, {{pad(0), 0}}, &error));
    EXPECT_EQ(error, QStringLiteral("Некорректный ввод или длина участка TAS."));
    MovieInput bad;
    // Bit 33 lies above the bits a device word may use, so the whole input is refused.
    bad.devices[0] = quint64(1) << 33;
    EXPECT_FALSE(editor.setFrameInput(0, bad, &error));
    // A project may hold 1000000000 frames in total. With 100 present, inserting the full number
    // is too much, and 100 fewer fits exactly.
    EXPECT_FALSE(editor.replaceFrames(0, 0, {{pad(0), 1000000000}}, &error));
    EXPECT_TRUE(editor.replaceFrames(0, 0, {{pad(0), 1000000000 - 100}}, &error));
    EXPECT_TRUE(editor.setButtons(100, 0, 0, 1, true, &error));
}

TEST_F(EditorFixture, ShiftsStopAtTheProjectEdges)
{
    ASSERT_TRUE(editor.setButtons(10, 3, 0, 0x1, true, &error));
    // Frames 10 to 12 move to 0 to 2, which just touches the start; one more to the left is
    // refused as a whole, not cut. The same is tried at the end, where 97 to 99 are the last
    // frames.
    EXPECT_TRUE(editor.shiftButtons(10, 3, -10, 0, 0x1, &error));
    EXPECT_FALSE(editor.shiftButtons(0, 3, -1, 0, 0x1, &error));
    EXPECT_EQ(error, QStringLiteral("Сдвиг выходит за пределы записи TAS."));
    EXPECT_TRUE(editor.shiftButtons(0, 3, 97, 0, 0x1, &error));
    EXPECT_FALSE(editor.shiftButtons(97, 3, 1, 0, 0x1, &error));
    const std::vector<quint16> w = words(editor);
    EXPECT_EQ(w[97] + w[98] + w[99], 3);
}

// Random edits against a plain frame vector.
TEST(TasInputEditorModel, RandomEditsMatchAPlainFrameList)
{
    TasInputEditor editor(kBudget, 64);
    std::vector<quint16> model(700);
    std::vector<TasInputRun> runs;
    for (size_t f = 0; f < model.size(); ++f) {
        // Groups of three equal frames, handed over below as runs of length 1.
        model[f] = quint16(f / 3 % 4);
        runs.push_back({pad(model[f]), 1});
    }
    openProject(editor, runs);
    QRandomGenerator random(7);
    QString error;
    for (int step = 0; step < 400; ++step) {
        const quint64 frames = model.size();
        // The start may equal the frame count and the count may be 0, so empty ranges and edits at
        // the very end are covered too.
        const quint64 start = random.bounded(quint32(frames + 1));
        const quint64 count = random.bounded(quint32(frames - start + 1));
        switch (random.bounded(4)) {
        case 0: {
            const quint16 mask = quint16(1 << random.bounded(3));
            const bool set = random.bounded(2);
            ASSERT_TRUE(editor.setButtons(start, count, 0, mask, set, &error));
            for (quint64 f = start; f < start + count; ++f)
                model[f] = set ? quint16(model[f] | mask) : quint16(model[f] & ~mask);
            break;
        }
        case 1: {
            const quint16 value = quint16(random.bounded(4));
            const quint64 length = 1 + random.bounded(300);
            // The two runs differ by construction, but either may equal its neighbour in the
            // project, which tests joining at the seams.
            std::vector<TasInputRun> inserted {{pad(value), length}, {pad(quint16(value + 1)), 1}};
            ASSERT_TRUE(editor.replaceFrames(start, count, inserted, &error));
            model.erase(model.begin() + qsizetype(start), model.begin() + qsizetype(start + count));
            std::vector<quint16> add(length, value);
            add.push_back(quint16(value + 1));
            model.insert(model.begin() + qsizetype(start), add.begin(), add.end());
            break;
        }
        case 2: {
            const qint64 delta = qint64(random.bounded(41)) - 20;
            const quint16 mask = 0x3;
            // Moving left needs that many frames before the range, moving right that many after
            // it. For 100 frames, start 90 and count 5, a shift of 5 fits and 6 does not.
            const bool fits = delta < 0 ? quint64(-delta) <= start : quint64(delta) <= frames - start - count;
            // An empty range is accepted even when the shift would not fit, since nothing moves.
            ASSERT_EQ(editor.shiftButtons(start, count, delta, 0, mask, &error), fits || delta == 0 || count == 0);
            if (!fits || count == 0)
                break;
            // The source range is cleared first and the targets are then written from the
            // untouched model. Source and target may overlap: with a shift of 1, frame 11 receives
            // the buttons of 10 and also gives its own to 12. Reading from `next` would lose them.
            std::vector<quint16> next = model;
            for (quint64 f = start; f < start + count; ++f)
                next[f] = quint16(next[f] & ~mask);
            for (quint64 f = start; f < start + count; ++f) {
                const quint64 t = quint64(qint64(f) + delta);
                next[t] = quint16((next[t] & ~mask) | (model[f] & mask));
            }
            model = next;
            break;
        }
        default: {
            std::vector<TasInputRun> copied;
            ASSERT_TRUE(editor.copyFrames(start, count, copied, &error));
            quint64 total = 0;
            for (size_t i = 0; i < copied.size(); ++i) {
                total += copied[i].length;
                // Neighbouring runs in a copy must differ, otherwise equal input was left split.
                if (i > 0) {
                    EXPECT_FALSE(copied[i].input == copied[i - 1].input);
                }
            }
            EXPECT_EQ(total, count);
            // An undo followed by a redo has to end where it began, so the model needs no change
            // for it.
            if (random.bounded(3) == 0 && editor.canUndo()) {
                ASSERT_TRUE(editor.undo());
                ASSERT_TRUE(editor.redo());
            }
        }
        }
        ASSERT_EQ(words(editor), model) << "step " << step;
    }
}

TEST(TasInputEditorHistory, OnlyTheNewestUndoEntriesStay)
{
    TasInputEditor editor(kBudget, 256);
    openProject(editor, {{pad(0), 400}});
    QString error;
    for (quint64 f = 0; f < 300; ++f)
        ASSERT_TRUE(editor.setButtons(f, 1, 0, 1, true, &error));
    int undone = 0;
    while (editor.undo())
        ++undone;
    // The first 300 - 256 = 44 edits can no longer be undone, so frames 0 to 43 keep their button
    // and 44 is the first one cleared.
    EXPECT_EQ(undone, 256);
    EXPECT_EQ(words(editor)[43], 1);
    EXPECT_EQ(words(editor)[44], 0);
}

TEST(TasInputEditorHistory, TheNewestEntryStaysAboveTheBudget)
{
    TasInputEditor probe(kBudget, 256);
    openProject(probe, alternating(2000));
    // Room for the project, one edit and little more.
    TasInputEditor editor(probe.memoryUsage() * 2 + 200000, 256);
    openProject(editor, alternating(2000));
    QString error;
    // Each of the first eight edits sets another bit across all 2000 frames, and the next eight
    // clear them again, so the undo data grows quickly.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(editor.setButtons(0, 2000, 0, quint16(1 << (i % 8 + 4)), i < 8, &error)) << i << error;
    int undone = 0;
    while (editor.undo())
        ++undone;
    // The newest edit must remain undoable even when its data fills the budget; older ones make
    // room.
    EXPECT_GE(undone, 1);
    EXPECT_LT(undone, 20);
}

TEST(TasInputEditorBlocks, OneLongRunIsOneBlockAndCopiesMergeAcrossBlocks)
{
    TasInputEditor editor(kBudget, 4);
    openProject(editor, {{pad(1), 1000000000}});
    const qint64 single = editor.memoryUsage();
    // Memory follows the number of runs, not frames: a billion equal frames cost less than two
    // blocks.
    EXPECT_LT(single, 2 * TasInputEditor::blockCharge);

    TasInputEditor split(kBudget, 4);
    std::vector<TasInputRun> runs = alternating(127);
    runs.push_back({pad(5), 3});
    openProject(split, runs);
    QString error;
    // Frames 127..129 hold 5; the run crosses into the second block once
    // the builder puts 128 runs into the first.
    ASSERT_TRUE(split.replaceFrames(130, 0, {{pad(5), 4}}, &error));
    std::vector<TasInputRun> copied;
    // The copy covers frames 126 to 133: one alternating frame, then 3 + 4 = 7 frames of 5, which
    // must come back as one run although they may be stored in two blocks.
    ASSERT_TRUE(split.copyFrames(126, 8, copied, &error));
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[1].length, 7u);
}

TEST(TasInputEditorImport, AnEmptyRecordingOpensAProjectWithoutFrames)
{
    TasInputEditor editor(kBudget, 4);
    QString error;
    ASSERT_TRUE(editor.importTape(tapeOf({}), &error));
    EXPECT_TRUE(editor.isOpen());
    EXPECT_EQ(editor.frameCount(), 0u);
    EXPECT_TRUE(editor.replaceFrames(0, 0, {{pad(1), 2}}, &error));
    // A default-made tape is not the same as a recording with no frames: it is refused, and the
    // open project keeps its 2 frames.
    EXPECT_FALSE(editor.importTape(MovieTape(), &error));
    EXPECT_EQ(error, QStringLiteral("Нет записи ввода для редактирования."));
    EXPECT_EQ(editor.frameCount(), 2u);
}

// A copy released on another thread gives back exactly what it held.
TEST(TasInputEditorFrozen, ReleasingOnAnotherThreadKeepsTheCountRight)
{
    TasInputEditor frozenOne(kBudget, 256);
    // This editor gets the same edits but is never frozen, so its memory use is the expected
    // value.
    TasInputEditor plain(kBudget, 256);
    openProject(frozenOne, alternating(5000));
    openProject(plain, alternating(5000));
    std::shared_ptr<const TasInputEditor::Frozen> copy = frozenOne.freeze(10);
    // The pointer is moved into the thread, so the reset there releases the last reference the
    // test holds. The short sleep lets edits in the loop overlap with it.
    std::thread releaser([copy = std::move(copy)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        copy.reset();
    });
    QString error;
    for (int i = 0; i < 1000; ++i) {
        const quint64 frame = quint64(i * 37 % 5000);
        ASSERT_TRUE(frozenOne.setButtons(frame, 3, 1, 0x4, i % 2 == 0, &error));
        ASSERT_TRUE(plain.setButtons(frame, 3, 1, 0x4, i % 2 == 0, &error));
    }
    // The figures can be compared only after the release is certain to have happened.
    releaser.join();
    EXPECT_EQ(frozenOne.memoryUsage(), plain.memoryUsage());
    frozenOne.clear();
    // Zero after clearing shows that nothing was counted twice or left behind.
    EXPECT_EQ(frozenOne.memoryUsage(), 0);
}
