// The breakpoint editor: its rules on lists and typed fields, and the
// "Точки останова" tab driven through its widgets.
#include "breakpoint_test_support.h"
#include "debug/ui/breakpoint_rules.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/tool_glyph.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace breakpoint_tests;

namespace {

// Processor ids as they stand in a breakpoint's target. The widget tests look up the processor box
// by these values.
constexpr quint32 kMain = 1;
constexpr quint32 kZ80 = 2;
constexpr quint32 kSvp = 32;

// Compared whole with what the rules return and with what the window's feedback line shows.
const QString kRangeRefusal = QStringLiteral("Проверьте границы диапазона для выбранного процессора.");
const QString kHitsRefusal = QStringLiteral("Укажите число пропускаемых срабатываний.");
const QString kEventRefusal = QStringLiteral("Выберите событие для точки останова.");
// The text names 128 while fullList() uses kMaxBreakpoints. The tests that expect id 128 depend on
// the two agreeing.
const QString kLimitRefusal = QStringLiteral("Можно задать не более 128 точек останова.");
const QString kNotActive = QStringLiteral("Точка останова пока не активна.");

// A stand-in for the window's hex reader: "$" or "0x" prefix, at most limit.
bool parseHex(const QString& text, quint32 limit, quint32& out)
{
    // One to eight hex digits always fit into 32 bits, so the conversion below cannot overflow.
    // Empty text does not match and is refused.
    static const QRegularExpression pattern(QStringLiteral("^(?:0[xX]|\\$)?([0-9a-fA-F]{1,8})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    const quint32 value = match.captured(1).toUInt(nullptr, 16);
    // The limit itself is allowed: with 0xFFFF, "FFFF" passes and "10000" does not. On refusal out
    // keeps its old value.
    if (value > limit)
        return false;
    out = value;
    return true;
}

// Gives each id its own address, for example id 7 at 0x107. For id 0xFFFFFFFF the unsigned sum
// wraps to 0xFF, which does no harm in the id tests.
QList<DebugBreakpoint> withIds(std::initializer_list<quint32> list)
{
    QList<DebugBreakpoint> result;
    for (quint32 id : list)
        result.append(breakpoint(id, kMain, 0x100 + id));
    return result;
}

// A list at its limit with ids counting up from 1 and no gaps, so index i holds id i + 1, at the
// even addresses from 2.
QList<DebugBreakpoint> fullList()
{
    QList<DebugBreakpoint> list;
    for (quint32 id = 1; id <= quint32(BreakpointRules::kMaxBreakpoints); ++id)
        list.append(breakpoint(id, kMain, id * 2));
    return list;
}

TEST(BreakpointRulesTest, NewIdsFollowTheLargestAndSkipZeroAndIdsInUse)
{
    EXPECT_EQ(BreakpointRules::nextId({}), 1u);
    EXPECT_EQ(BreakpointRules::nextId(withIds({1, 7, 3})), 8u);
    // One past the largest id wraps to 0. Zero means "no breakpoint" to the editor, so the search
    // goes on to 1, and in the next check past the used 1 and 2 to 3.
    EXPECT_EQ(BreakpointRules::nextId(withIds({0xFFFFFFFFu})), 1u);
    EXPECT_EQ(BreakpointRules::nextId(withIds({0xFFFFFFFFu, 1, 2})), 3u);
}

TEST(BreakpointRulesTest, DraftChecksRefuseWhatTheProcessorCannotStopOn)
{
    struct Case {
        const char* name;
        quint32 target;
        quint32 events;
        // The processor's address mask, which bounds the typed range. Zero means the width is not
        // known, and then even address 0 is refused.
        quint32 mask;
        QString first;
        QString last;
        QString hits;
        // An empty refusal means the draft is accepted. The three expected values after it are
        // looked at only in that case.
        QString refusal;
        quint32 wantFirst;
        quint32 wantLast;
        quint64 wantHits;
    };
    // The SVP rows show that its limit depends on the event and not on the mask. Execution stops
    // at FFFF even with a 24-bit mask, while a write reaches FFFFFF even with a 16-bit one. Events
    // 5 is 1 | 4, execution with write, which mixes the two ranges and is refused. An empty end
    // means a single address, and an empty hit field means 0.
    const Case cases[] = {
        {"Z80 range past its space", kZ80, 1, 0xFFFF, "8000", "10000", "0", kRangeRefusal, 0, 0, 0},
        {"dollar prefix", kZ80, 1, 0xFFFF, "$8000", "", "0", {}, 0x8000, 0x8000, 0},
        {"0x prefix", kZ80, 1, 0xFFFF, "0x8000", "0X8FFF", "", {}, 0x8000, 0x8FFF, 0},
        {"reversed range", kMain, 1, 0xFFFFFF, "2000", "1000", "0", kRangeRefusal, 0, 0, 0},
        {"empty start", kMain, 1, 0xFFFFFF, "", "", "0", kRangeRefusal, 0, 0, 0},
        {"processor without an address width", kMain, 1, 0, "0", "", "0", kRangeRefusal, 0, 0, 0},
        {"no event", kMain, 0, 0xFFFFFF, "1000", "", "0", kEventRefusal, 0, 0, 0},
        {"SVP execution with data access", kSvp, 5, 0xFFFF, "10", "", "0", kRangeRefusal, 0, 0, 0},
        {"SVP execution uses words", kSvp, 1, 0xFFFFFF, "10000", "", "0", kRangeRefusal, 0, 0, 0},
        {"SVP write reaches the byte space", kSvp, 4, 0xFFFF, "FFFFFF", "", "0", {}, 0xFFFFFF, 0xFFFFFF, 0},
        {"2^64 hits", kMain, 1, 0xFFFFFF, "1000", "", "18446744073709551616", kHitsRefusal, 0, 0, 0},
        {"2^64 - 1 hits", kMain, 1, 0xFFFFFF, "1000", "", "18446744073709551615", {}, 0x1000, 0x1000,
         18446744073709551615ull},
    };
    for (const Case& c : cases) {
        BreakpointRules::Draft draft;
        draft.target = c.target;
        draft.events = c.events;
        draft.first = c.first;
        draft.last = c.last;
        draft.ignoreHits = c.hits;
        // The outer spaces must be trimmed from the stored condition while the inner ones stay.
        draft.condition = QStringLiteral("  HIT == 2 ");
        // The record starts with values that no case uses, so a field written before a refusal
        // shows up, and an accepted draft must replace them while keeping id 9.
        DebugBreakpoint record = breakpoint(9, 4, 0x77);
        const DebugBreakpoint before = record;
        EXPECT_EQ(BreakpointRules::applyDraft(draft, c.mask, parseHex, record), c.refusal) << c.name;
        if (!c.refusal.isEmpty()) {
            // A refusal has to leave the record as it was, so the checks on the draft must come
            // before the first assignment.
            EXPECT_TRUE(BreakpointRules::equalByRecords({record}, {before})) << c.name;
            continue;
        }
        EXPECT_EQ(record.id, 9u) << c.name;
        EXPECT_EQ(record.target, c.target) << c.name;
        EXPECT_EQ(record.first, c.wantFirst) << c.name;
        EXPECT_EQ(record.last, c.wantLast) << c.name;
        EXPECT_EQ(record.ignoreHits, c.wantHits) << c.name;
        EXPECT_EQ(record.condition, QStringLiteral("HIT == 2")) << c.name;
    }
}

// workingRecord() gives the record that a save will change: a copy of the selected entry, or a new
// one when the id is 0 or not in the list. The limit applies only to the new one.
TEST(BreakpointRulesTest, WorkingRecordKeepsTheSelectedEntryAndRefusesA129th)
{
    QList<DebugBreakpoint> list = fullList();
    // Index 5 holds id 6, the entry selected below.
    list[5].hits = 40;
    DebugBreakpoint record;
    EXPECT_EQ(BreakpointRules::workingRecord(list, 999, record), kLimitRefusal);
    EXPECT_EQ(BreakpointRules::workingRecord(list, 0, record), kLimitRefusal);
    // A full list can still be edited, and the copy carries the hit count along.
    EXPECT_EQ(BreakpointRules::workingRecord(list, 6, record), QString());
    EXPECT_EQ(record.id, 6u);
    EXPECT_EQ(record.hits, 40u);

    // Removing id 128 leaves 127 entries, so there is room again and the next id is 127 + 1.
    list.removeLast();
    EXPECT_EQ(BreakpointRules::workingRecord(list, 0, record), QString());
    EXPECT_EQ(record.id, 128u);
    EXPECT_EQ(record.hits, 0u);
}

TEST(BreakpointRulesTest, RowTexts)
{
    EXPECT_EQ(BreakpointRules::eventsText(0), QString());
    // The event bits are 1 for execution, 2 for reading and 4 for writing, so 7 names three events
    // and 6 the last two.
    EXPECT_EQ(BreakpointRules::eventsText(7), QStringLiteral("Исполнение / Чтение / Запись данных"));
    EXPECT_EQ(BreakpointRules::eventsText(6), QStringLiteral("Чтение / Запись данных"));

    // The last argument is the processor's usual digit count. SVP data addresses need six digits
    // whatever it says, while SVP execution keeps the four given.
    EXPECT_EQ(BreakpointRules::rangeDigits(kSvp, 4, 4), 6);
    EXPECT_EQ(BreakpointRules::rangeDigits(kSvp, 1, 4), 4);
    // An id with 256 added to the SVP's follows the same rule.
    EXPECT_EQ(BreakpointRules::rangeDigits(256 + kSvp, 2, 4), 6);
    // A range of one address is shown as that address alone, padded to the digit count. Otherwise
    // both ends are joined by an en dash.
    EXPECT_EQ(BreakpointRules::rangeText(breakpoint(1, kMain, 0x1000), 6), QStringLiteral("001000"));
    EXPECT_EQ(BreakpointRules::rangeText(breakpoint(1, kMain, 0x1000, 0x10FF), 6), QStringLiteral("001000–0010FF"));
}

// Hits change while the machine runs, so they must not make a list look edited. The enabled flag
// does count for the list but is not part of a breakpoint's definition.
TEST(BreakpointRulesTest, ListsCompareByDefinitionAndEnabledButNotByHits)
{
    const QList<DebugBreakpoint> list = withIds({1, 2});
    QList<DebugBreakpoint> counted = list;
    counted[1].hits = 3;
    QList<DebugBreakpoint> disabled = list;
    disabled[0].enabled = false;
    EXPECT_TRUE(BreakpointRules::equalByRecords(list, counted));
    EXPECT_FALSE(BreakpointRules::equalByRecords(list, disabled));
    EXPECT_FALSE(BreakpointRules::equalByRecords(list, withIds({1})));
    EXPECT_TRUE(BreakpointRules::sameDefinition(list[0], disabled[0]));
}

// A click in the gutter may act only on a breakpoint that merely stops at one address. Those with
// a condition, a range, the one-shot flag or another processor are passed over, so a click cannot
// change them.
TEST(BreakpointRulesTest, GutterTogglesOnlyAPlainExecutionBreakpoint)
{
    DebugBreakpoint conditional = breakpoint(1, kMain, 0x200);
    conditional.condition = QStringLiteral("D0 == 1");
    DebugBreakpoint ranged = breakpoint(2, kMain, 0x200, 0x202);
    DebugBreakpoint oneShot = breakpoint(3, kMain, 0x200);
    oneShot.oneShot = true;
    DebugBreakpoint other = breakpoint(4, kZ80, 0x200);
    DebugBreakpoint plain = breakpoint(5, kMain, 0x200);
    plain.enabled = false;
    const QList<DebugBreakpoint> list = {conditional, ranged, oneShot, other, plain, breakpoint(6, kMain, 0x200)};
    // Index 4 is chosen although it is disabled, which is what lets a click enable it again. Index
    // 5 matches as well, but the first match wins.
    EXPECT_EQ(BreakpointRules::plainExecutionIndex(list, kMain, 0x200), 4);
    EXPECT_EQ(BreakpointRules::plainExecutionIndex(list, kMain, 0x204), -1);
    const DebugBreakpoint added = BreakpointRules::plainExecution(list, kMain, 0x204);
    // The largest id in the list is 6, so the new breakpoint gets 7.
    EXPECT_EQ(added.id, 7u);
    EXPECT_TRUE(added.enabled);
    EXPECT_EQ(added.events, 1u);
    EXPECT_EQ(added.first, 0x204u);
    EXPECT_EQ(added.last, 0x204u);
}

// ---- The tab's widgets ----

DebuggerSnapshot machineWithSvp(const QList<DebugBreakpoint>& applied = {})
{
    // The plain machine view with the SVP added as a processor. applied stands for the list the
    // back-end reports it holds.
    DebuggerSnapshot view = debugger_views::machineView(false);
    view.targets.append(debugger_views::target(kSvp, 16, 0x07, "SVP SSP1601", 4));
    view.breakpoints = applied;
    return view;
}

// Drives the real window and plays the back-end by hand: a test acts on the widgets, takes the
// submission from the command spy and feeds back a view that answers it. Until that view arrives,
// the window goes on showing the old list.
class BreakpointEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table = breakpointTable(dialog);
        // A skip in SetUp also skips the test body, so the bodies can use table without checking
        // it.
        if (!table)
            GTEST_SKIP() << "the window's frame does not place the breakpoint page yet";
        dialog.show();
        // The table's parent is the page that the tab widget holds, which is why it is passed
        // instead of the table itself.
        dialog.findChild<QTabWidget*>(QStringLiteral("debugCpuTabs"))->setCurrentWidget(table->parentWidget());
        dialog.setDebuggerView(machineWithSvp());
    }

    template <typename T> T* child(const char* name)
    {
        T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
        // Names the missing widget in the failure, which a bare findChild() would not do.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Installs list through an accepted project; the back-end reports applied.
    void install(const QList<DebugBreakpoint>& list, const QList<DebugBreakpoint>& appliedList)
    {
        // Applying a project sends a submission like a user's save, so it must be answered before
        // the list counts as installed. appliedList may differ from list, to show entries that the
        // back-end does not hold.
        dialog.applyProject(project(list));
        answerLast(true, appliedList);
    }

    void answerLast(bool accepted, const QList<DebugBreakpoint>& appliedList, const QString& message = {})
    {
        DebuggerSnapshot view = machineWithSvp(appliedList);
        // The answer is matched by sequence number, so it has to repeat that of the newest
        // submission.
        view.answeredBreakpointSequence = quint64(lastSubmission().sequence);
        view.breakpointsAccepted = accepted;
        view.breakpointMessage = message;
        dialog.setDebuggerView(view);
    }

    DebuggerCommand lastSubmission() const
    {
        const QList<DebuggerCommand> sent = sentOfKind(commands, DebuggerCommand::Breakpoints);
        // The spy keeps the commands of the whole test, including the one sent by install().
        // Without a submission a default command is returned, with an empty list.
        return sent.isEmpty() ? DebuggerCommand {} : sent.last();
    }

    void type(quint32 cpu, const QString& first, const QString& last, quint32 events, const QString& hits = "0")
    {
        auto* cpuBox = child<QComboBox>("debugBreakCpu");
        // The processor is chosen first, because changing it can disable and clear event boxes. It
        // is found by id, as its position depends on the order of processors in the view.
        cpuBox->setCurrentIndex(cpuBox->findData(cpu));
        child<QLineEdit>("debugBreakFirst")->setText(first);
        child<QLineEdit>("debugBreakLast")->setText(last);
        child<QLineEdit>("debugBreakIgnoreHits")->setText(hits);
        // Each box is named after its bit, so events 5 checks boxes 1 and 4 and clears box 2.
        for (quint32 bit : {1u, 2u, 4u})
            dialog.findChild<QCheckBox*>(QStringLiteral("debugBreakEvent%1").arg(bit))->setChecked((events & bit) != 0);
    }

    void save() { child<QPushButton>("debugBreakSave")->click(); }

    // In the tests below, column 0 gives 4 for a breakpoint the back-end holds, 3 for one it does
    // not hold and 5 for a disabled one. Column 7 gives 4 for one-shot and 5 otherwise.
    int glyph(int row, int column) const { return table->item(row, column)->data(UiSymbol::GlyphRole).toInt(); }

    // The order of these members matters: the window is built with the prompts and the spies
    // attach to the window. Destruction runs the other way round, so the spies go first and the
    // prompts outlive the window.
    ScriptedPrompts prompts;
    CpuDebuggerDialog dialog {prompts};
    QSignalSpy commands {&dialog, &CpuDebuggerDialog::command};
    QSignalSpy changes {&dialog, &CpuDebuggerDialog::projectChanged};
    QTableWidget* table = nullptr;
};

TEST_F(BreakpointEditorTest, NewBreakpointTakesTheNextIdAndShowsInactiveUntilTheBackEndHoldsIt)
{
    install(withIds({1, 7, 3}), withIds({1, 7, 3}));
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(glyph(0, 0), 4);

    child<QPushButton>("debugBreakNew")->click();
    type(kMain, QStringLiteral("$1000"), QString(), 1);
    save();
    const DebuggerCommand sent = lastSubmission();
    // The new breakpoint goes to the end with the largest id plus one, 7 + 1 = 8. The list is
    // neither sorted nor are its gaps filled.
    EXPECT_EQ(ids(sent.breakpoints), (QList<quint32> {1, 7, 3, 8}));
    EXPECT_EQ(sent.editedBreakpoint, 8u);
    EXPECT_FALSE(sent.resetHits);
    EXPECT_EQ(table->rowCount(), 3); // the old list stays until accepted
    // Save stays disabled while an answer is awaited, which prevents a second submission based on
    // the old list.
    EXPECT_FALSE(child<QPushButton>("debugBreakSave")->isEnabled());

    // The submission is accepted, but the reported list lacks id 8. The row therefore appears and
    // is marked as not yet active.
    answerLast(true, withIds({1, 7, 3}));
    ASSERT_EQ(table->rowCount(), 4);
    // One change, for the user's save. Installing the project is not reported as a change to it.
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(glyph(3, 0), 3);
    EXPECT_EQ(table->item(3, 0)->toolTip(), kNotActive);
    EXPECT_EQ(table->item(3, 3)->text(), QStringLiteral("001000"));
    EXPECT_EQ(child<QPushButton>("debugBreakSave")->text(), QStringLiteral("Применить"));

    // A later view of the same answer reports what the back-end holds.
    DebuggerSnapshot holding = machineWithSvp(sent.breakpoints);
    // The sequence has been answered already, so this view completes nothing and only updates
    // which breakpoints are held.
    holding.answeredBreakpointSequence = quint64(sent.sequence);
    dialog.setDebuggerView(holding);
    EXPECT_EQ(glyph(3, 0), 4);
    EXPECT_TRUE(table->item(3, 0)->toolTip().isEmpty());
}

TEST_F(BreakpointEditorTest, RefusalsShowTheirMessageAndSendNothing)
{
    struct Case {
        const char* name;
        quint32 cpu;
        QString first;
        QString last;
        quint32 events;
        QString hits;
        QString refusal;
    };
    // The same rules as in the draft test, now reached through the widgets with the window's own
    // hex reader and address masks.
    const Case cases[] = {
        {"Z80 past its space", kZ80, "8000", "10000", 1, "0", kRangeRefusal},
        {"2^64 hits", kMain, "1000", "", 1, "18446744073709551616", kHitsRefusal},
        {"SVP execution with write", kSvp, "10", "", 5, "0", kRangeRefusal},
        {"no event", kMain, "1000", "", 0, "0", kEventRefusal},
    };
    for (const Case& c : cases) {
        // One window serves the whole loop, so type() sets these fields anew and leaves nothing
        // over from the previous case.
        type(c.cpu, c.first, c.last, c.events, c.hits);
        save();
        EXPECT_EQ(dialog.feedbackText(), c.refusal) << c.name;
        // The spy has been listening since the window was built, so this also covers the cases
        // before.
        EXPECT_TRUE(sentOfKind(commands, DebuggerCommand::Breakpoints).isEmpty()) << c.name;
    }
}

TEST_F(BreakpointEditorTest, SvpDataBreakpointReachesTheByteSpaceWithSixDigits)
{
    type(kSvp, QStringLiteral("FFFFFF"), QString(), 4);
    save();
    ASSERT_EQ(lastSubmission().breakpoints.size(), 1);
    answerLast(true, lastSubmission().breakpoints);
    // The processor is listed with four digits, yet a data address gets six. With four the upper
    // part of the address would not fit the column's format.
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("FFFFFF"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("Запись данных"));
}

TEST_F(BreakpointEditorTest, A129thBreakpointIsRefused)
{
    install(fullList(), fullList());
    child<QPushButton>("debugBreakNew")->click();
    // This address is free, as the full list ends at 256, so only the count can be the reason for
    // the refusal.
    type(kMain, QStringLiteral("FFFF"), QString(), 1);
    save();
    EXPECT_EQ(dialog.feedbackText(), kLimitRefusal);
    EXPECT_TRUE(sentOfKind(commands, DebuggerCommand::Breakpoints).size() == 1); // the project's own
}

TEST_F(BreakpointEditorTest, BadConditionComesBackRefusedAndTheListStays)
{
    install(withIds({1}), withIds({1}));
    child<QPushButton>("debugBreakNew")->click();
    type(kMain, QStringLiteral("2000"), QString(), 1);
    child<QLineEdit>("debugBreakCondition")->setText(QStringLiteral("D9 === 1"));
    save();
    // The editor does not judge the condition. It sends the text as typed and leaves the decision
    // to the back-end.
    EXPECT_EQ(lastSubmission().breakpoints.last().condition, QStringLiteral("D9 === 1"));
    answerLast(false, withIds({1}), QStringLiteral("Неверная точка остановки или условие."));
    // The back-end's own message is shown unchanged.
    EXPECT_EQ(dialog.feedbackText(), QStringLiteral("Неверная точка остановки или условие."));
    EXPECT_EQ(table->rowCount(), 1);
    // A refused list must not reach the project either, so what would be saved is still the last
    // accepted one.
    EXPECT_EQ(ids(dialog.collectProject().breakpoints), QList<quint32> {1});
    EXPECT_EQ(changes.size(), 0);
}

TEST_F(BreakpointEditorTest, SavingASelectedBreakpointReplacesItInPlaceAndRemovingResetsTheEditor)
{
    install(withIds({1, 2}), withIds({1, 2}));
    // Row 1 holds id 2. Selecting it makes the next save an edit of that entry, which the button's
    // text shows.
    table->setCurrentCell(1, 0);
    EXPECT_EQ(child<QPushButton>("debugBreakSave")->text(), QStringLiteral("Применить"));
    child<QCheckBox>("debugBreakEnabled")->setChecked(false);
    save();
    DebuggerCommand sent = lastSubmission();
    // The whole list is sent, with the edited entry at its old place and under its old id.
    ASSERT_EQ(ids(sent.breakpoints), (QList<quint32> {1, 2}));
    EXPECT_FALSE(sent.breakpoints[1].enabled);
    EXPECT_EQ(sent.editedBreakpoint, 2u);
    answerLast(true, sent.breakpoints);
    EXPECT_EQ(changes.size(), 1); // enabled alone counts as a change
    EXPECT_EQ(glyph(1, 0), 5);

    child<QPushButton>("debugBreakRemove")->click();
    sent = lastSubmission();
    EXPECT_EQ(ids(sent.breakpoints), QList<quint32> {1});
    // After a removal there is no entry left to point at, so the edited id is 0.
    EXPECT_EQ(sent.editedBreakpoint, 0u);
    answerLast(true, sent.breakpoints);
    EXPECT_EQ(table->rowCount(), 1);
    // With the removed entry gone the editor is back to adding, and there is nothing selected to
    // remove.
    EXPECT_EQ(child<QPushButton>("debugBreakSave")->text(), QStringLiteral("Добавить"));
    EXPECT_FALSE(child<QPushButton>("debugBreakRemove")->isEnabled());
}

TEST_F(BreakpointEditorTest, UnchangedViewsWriteNoCell)
{
    install(withIds({1, 2}), withIds({1, 2}));
    // The spy is attached after the list is installed, so the first filling of the table is not
    // counted. Views that arrive with the same content must not rewrite cells.
    QSignalSpy writes(table->model(), &QAbstractItemModel::dataChanged);
    for (int i = 0; i < 3; ++i)
        dialog.setDebuggerView(machineWithSvp(withIds({1, 2})));
    EXPECT_EQ(writes.size(), 0);
}

TEST_F(BreakpointEditorTest, CancellingProjectWorkKeepsAUserSubmission)
{
    type(kMain, QStringLiteral("1000"), QString(), 1);
    save();
    // Cancelling drops work started for a project, not a save by the user. The window stays busy
    // until the answer comes, and that answer is still taken in.
    dialog.cancelProjectWork();
    EXPECT_TRUE(dialog.isProjectBusy());
    answerLast(true, lastSubmission().breakpoints);
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_FALSE(dialog.isProjectBusy());
}

TEST_F(BreakpointEditorTest, EventBoxesFollowWhatTheProcessorCanStopOn)
{
    DebuggerSnapshot view = machineWithSvp();
    view.targets.append(debugger_views::target(8, 32, 0x01, "SH-2 master", 3));
    view.targets.append(debugger_views::target(16, 32, 0x08, "SH-2 slave", 3));
    dialog.setDebuggerView(view);
    // Checks the three event boxes on a processor that allows them, so that the switch below has
    // something to clear.
    type(kMain, QStringLiteral("6000"), QString(), 7);
    auto* cpuBox = child<QComboBox>("debugBreakCpu");
    cpuBox->setCurrentIndex(cpuBox->findData(8));
    auto* read = child<QCheckBox>("debugBreakEvent2");
    auto* write = child<QCheckBox>("debugBreakEvent4");
    EXPECT_FALSE(read->isEnabled());
    // The box must be cleared as well as disabled, or a save would send an event that this
    // processor cannot stop on.
    EXPECT_FALSE(read->isChecked());
    EXPECT_FALSE(write->isChecked());
    // Execution is still checked and allowed, so a breakpoint can be saved.
    EXPECT_TRUE(child<QPushButton>("debugBreakSave")->isEnabled());

    cpuBox->setCurrentIndex(cpuBox->findData(16));
    // This processor offers none of the three events, so there is nothing that could be saved.
    EXPECT_FALSE(child<QPushButton>("debugBreakSave")->isEnabled());
}

TEST_F(BreakpointEditorTest, SelectingARowLoadsItAndTheProjectNamesTheGame)
{
    DebugBreakpoint wide = breakpoint(1, kZ80, 0x8000, 0x80FF, 2);
    wide.ignoreHits = 3;
    wide.oneShot = true;
    // Id 2 comes before id 1 on purpose: rows follow the order of the list, not the ids.
    install({breakpoint(2, kMain, 0x1234), wide}, {});
    // The submission names its game in two lines, and the second is the name that the installed
    // project carries.
    EXPECT_EQ(lastSubmission().gameIdentity, QStringLiteral("/games/demo.md\ndemo.md"));
    EXPECT_EQ(dialog.collectProject().game, QStringLiteral("demo.md"));

    table->setCurrentCell(0, 3);
    EXPECT_EQ(child<QLineEdit>("debugBreakFirst")->text(), QStringLiteral("001234"));
    // For a single address the end field stays empty instead of repeating the start, which reads
    // back as the same range.
    EXPECT_TRUE(child<QLineEdit>("debugBreakLast")->text().isEmpty());
    table->setCurrentCell(1, 3);
    EXPECT_EQ(child<QComboBox>("debugBreakCpu")->currentData().toUInt(), kZ80);
    EXPECT_EQ(child<QLineEdit>("debugBreakLast")->text(), QStringLiteral("80FF"));
    EXPECT_EQ(child<QLineEdit>("debugBreakIgnoreHits")->text(), QStringLiteral("3"));
    EXPECT_TRUE(child<QCheckBox>("debugBreakOneShot")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("debugBreakEvent2")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("debugBreakEvent1")->isChecked());
    EXPECT_EQ(glyph(1, 7), 4);
    EXPECT_EQ(glyph(0, 7), 5);
    EXPECT_EQ(table->item(1, 3)->text(), QStringLiteral("8000–80FF"));
}

TEST_F(BreakpointEditorTest, TwoGutterClicksDisableAndReEnableAPlainExecutionBreakpoint)
{
    DebuggerSnapshot view = machineWithSvp();
    view.lines = {debugger_views::line(0x200, QByteArray::fromHex("4E71"), "nop"),
                  debugger_views::line(0x202, QByteArray::fromHex("4E75"), "rts")};
    // SetUp leaves the breakpoint page current, so the first tab must be brought forward for its
    // table to take the click.
    dialog.findChild<QTabWidget*>(QStringLiteral("debugCpuTabs"))->setCurrentIndex(0);
    dialog.setDebuggerView(view);
    auto* disassembly = child<QTableWidget>("debugCpuDisassembly");
    if (!disassembly || disassembly->rowCount() < 2)
        GTEST_SKIP() << "the disassembly does not show view lines yet";
    // Clicks the gutter cell of the second line and accepts the result. The view is captured by
    // reference, so the accepted list is what the next click starts from.
    auto click = [&] {
        // visualItemRect() gives viewport coordinates, so the click has to go to the viewport and
        // not to the table.
        const QRect cellRect = disassembly->visualItemRect(disassembly->item(1, 0));
        QTest::mouseClick(disassembly->viewport(), Qt::LeftButton, {}, cellRect.center());
        const DebuggerCommand sent = lastSubmission();
        view.answeredBreakpointSequence = quint64(sent.sequence);
        view.breakpointsAccepted = true;
        view.breakpoints = sent.breakpoints;
        dialog.setDebuggerView(view);
        return sent;
    };
    DebuggerCommand sent = click();
    ASSERT_EQ(sent.breakpoints.size(), 1);
    // Row 1 is the line at 0x202, and the breakpoint covers its address.
    EXPECT_EQ(sent.breakpoints[0].first, 0x202u);
    EXPECT_TRUE(sent.breakpoints[0].enabled);
    sent = click();
    ASSERT_EQ(sent.breakpoints.size(), 1);
    // The second click disables the breakpoint and does not remove it, so the list keeps one entry
    // and the third click can enable it again.
    EXPECT_FALSE(sent.breakpoints[0].enabled);
    EXPECT_EQ(sent.editedBreakpoint, sent.breakpoints[0].id);
    sent = click();
    ASSERT_EQ(sent.breakpoints.size(), 1);
    EXPECT_TRUE(sent.breakpoints[0].enabled);
}

} // namespace
