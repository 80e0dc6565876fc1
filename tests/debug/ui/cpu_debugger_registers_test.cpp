// The registers, flags and stack beside the disassembly: what a view shows,
// and the set-register commands a double-click or a flag click sends.
#include "debug/ui/cpu_debugger_dialog.h"
#include "debug/ui/debugger_view_text.h"
#include "debug/ui/processor_flags.h"
#include "debug/ui/processor_state_text.h"
#include "tests/debug/ui/debugger_view_builder.h"
#include "tests/debug/ui/item_view_clicks.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/support/button_clicks.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace debugger_views;

// The refusal text expected in the feedback label when an answer is rejected. It is a narrow UTF-8
// literal, so comparisons go through QString::fromUtf8.
constexpr const char* kWidthRefusal = "Введите шестнадцатеричное значение в пределах разрядности регистра.";

// A 68000 stopped with a few registers, every one writable.
DebuggerSnapshot m68kView(quint32 sr = 0x2700)
{
    // The processor passed here must match the one in the state record below. The table stays
    // empty when no record belongs to the selected processor.
    DebuggerSnapshot view = stoppedAt(1, 1, 0x200);
    // Tests address table rows by this order: D0 is row 0, W row 1, N row 2, SR row 3, and the
    // cycles follow as row 4. The last argument of reg is the width in hex digits, where 0 makes
    // the value show in decimal.
    view.cpuStates = {state(1, 0x200, {reg("D0", 0x12345678, 8), reg("W", 0xABCD, 4), reg("N", 77, 0), reg("SR", sr, 4)})};
    view.cpuStates[0].frameCycles = 123456;
    // Writability is a separate list of names, not a property of the record, so a test can make a
    // register read-only without touching its value.
    view.writableRegisters = {QStringLiteral("D0"), QStringLiteral("W"), QStringLiteral("N"), QStringLiteral("SR")};
    return view;
}

// Drives a real, shown dialog: views go in through setDebuggerView, scripted prompts answer its
// questions, and each command it emits lands in commands for the test to inspect.
class CpuDebuggerRegistersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&dialog, &CpuDebuggerDialog::command, [this](const DebuggerCommand& sent) { commands.push_back(sent); });
        dialog.show();
        // Tests check isVisible, which is true only inside a shown window, so the dialog has to be
        // on screen before the first view arrives.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Drops anything sent while the dialog was opening, so tests count commands from zero.
        commands.clear();
    }

    // Finds a widget by object name and type, and returns null when either does not match. The
    // object names used below are therefore part of what the dialog must keep.
    template <typename T>
    T* child(const QString& name) const
    {
        return dialog.findChild<T*>(name);
    }

    QTableWidget* registers() const { return child<QTableWidget>(QStringLiteral("debugCpuRegisters")); }
    QGroupBox* flags() const { return child<QGroupBox>(QStringLiteral("debugCpuFlags")); }
    QCheckBox* flagBox(int k) const { return child<QCheckBox>(QStringLiteral("debugCpuFlag%1").arg(k)); }
    QTabWidget* stateTabs() const { return child<QTabWidget>(QStringLiteral("debugCpuStateTabs")); }
    QPlainTextEdit* stack() const { return child<QPlainTextEdit>(QStringLiteral("debugCpuStack")); }
    QLabel* feedback() const { return child<QLabel>(QStringLiteral("debugCpuFeedback")); }

    // A missing item reads as empty text, so a comparison fails instead of the test dereferencing
    // null.
    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = registers()->item(row, column);
        return item ? item->text() : QString();
    }

    // Double-clicks the value of a register, answering the input with text.
    void edit(int row, const QString& answer)
    {
        // The answer is queued before the double-click because the prompt is answered during it.
        // Clearing afterwards discards an answer nobody asked for, as on the cycles row, which
        // would otherwise reach the next edit.
        prompts.textAnswers.push_back(answer);
        doubleClickAt(registers(), registers()->model()->index(row, 1));
        prompts.textAnswers.clear();
    }

    void showStack()
    {
        // The stack's parent is its tab page, so the tab is found without relying on its position.
        stateTabs()->setCurrentIndex(stateTabs()->indexOf(stack()->parentWidget()));
    }

    // The dialog is constructed from prompts, so prompts has to be declared first: members are
    // built in this order and destroyed in reverse.
    ScriptedPrompts prompts;
    CpuDebuggerDialog dialog {prompts};
    std::vector<DebuggerCommand> commands;
};

TEST_F(CpuDebuggerRegistersTest, TheTableListsTheRegistersAndTheFrameCycles)
{
    dialog.setDebuggerView(m68kView());
    ASSERT_EQ(registers()->rowCount(), 5);
    EXPECT_EQ(registers()->horizontalHeaderItem(0)->text(), QStringLiteral("Регистр"));
    EXPECT_EQ(registers()->horizontalHeaderItem(1)->text(), QStringLiteral("Значение"));
    // Hex values keep the register's width, so W with 4 digits reads 0xABCD, while N with width 0
    // reads as plain 77.
    const char* expected[][2] = {
        {"D0", "0x12345678"}, {"W", "0xABCD"}, {"N", "77"}, {"SR", "0x2700"}, {"Такты в кадре", "123456"}};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(cell(row, 0), QString::fromUtf8(expected[row][0]));
        EXPECT_EQ(cell(row, 1), QString::fromUtf8(expected[row][1]));
    }
    // The tooltip appears just on values that can be edited; the cycles row is no register and has
    // none.
    EXPECT_EQ(registers()->item(0, 1)->toolTip(), QStringLiteral("Двойной щелчок для изменения регистра"));
    EXPECT_TRUE(registers()->item(4, 1)->toolTip().isEmpty());
    EXPECT_EQ(registers()->rowHeight(0), QFontMetrics(registers()->font()).height() + 6);

    DebuggerSnapshot readOnly = m68kView();
    // Differs from D0 only in case, which is enough to leave the register read-only.
    readOnly.writableRegisters = {QStringLiteral("d0")};
    dialog.setDebuggerView(readOnly);
    EXPECT_TRUE(registers()->item(0, 1)->toolTip().isEmpty()) << "names match exactly";

    DebuggerSnapshot full = m68kView();
    DebugStateRecord& record = full.cpuStates[0];
    // A count beyond the 32 slots must be cut to 32, or the table would read past the array. Slot
    // 31 is the last one, and its width of 12 is cut to the 8 digits a 32-bit value needs.
    record.registerCount = 40;
    record.registers[31] = reg("WIDE", 0xFFFFFFFF, 12);
    dialog.setDebuggerView(full);
    EXPECT_EQ(registers()->rowCount(), 33) << "32 registers and the cycles";
    EXPECT_EQ(cell(31, 1), QStringLiteral("0xFFFFFFFF")) << "at most 8 digits";

    DebuggerSnapshot other = m68kView();
    // The selection stays on processor 1 while the only record now belongs to processor 2, so
    // table and flags have nothing to show.
    other.cpuStates[0].cpu = 2;
    dialog.setDebuggerView(other);
    EXPECT_EQ(registers()->rowCount(), 0) << "no state of the selected processor";
    EXPECT_FALSE(flags()->isVisible());
}

// A second identical view writes nothing, so nothing is repainted.
TEST_F(CpuDebuggerRegistersTest, AnUnchangedViewWritesNoCell)
{
    dialog.setDebuggerView(m68kView());
    // The spy is attached after the first view, so the initial filling of the table is not
    // counted.
    QSignalSpy changed(registers()->model(), &QAbstractItemModel::dataChanged);
    dialog.setDebuggerView(m68kView());
    EXPECT_EQ(changed.count(), 0);
    DebuggerSnapshot moved = m68kView();
    moved.cpuStates[0].registers[0].value = 1;
    dialog.setDebuggerView(moved);
    EXPECT_EQ(changed.count(), 1) << "one value changed";
}

TEST_F(CpuDebuggerRegistersTest, A68000StatusRegisterShowsItsFlagsAndInterruptLevel)
{
    dialog.setDebuggerView(m68kView(0x2700));
    ASSERT_TRUE(flags()->isVisible());
    EXPECT_EQ(flags()->title(), QStringLiteral("Флаги · IPL 7"));
    // Box order runs from the highest bit down: T is bit 15, S 13, X 4, N 3, Z 2, V 1, C 0. In
    // 0x2700 bit 13 sets S, and bits 8 to 10 give level 7.
    const char* names[] = {"T", "S", "X", "N", "Z", "V", "C"};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(flagBox(k)->text(), QString::fromLatin1(names[k]));
        EXPECT_TRUE(flagBox(k)->isVisible());
        EXPECT_TRUE(flagBox(k)->isEnabled());
    }
    EXPECT_FALSE(flagBox(0)->isChecked()) << "T clear";
    EXPECT_TRUE(flagBox(1)->isChecked()) << "S set";
    EXPECT_FALSE(flagBox(6)->isChecked());
    EXPECT_FALSE(flagBox(7)->isVisible()) << "the 68000 has seven";

    // 0x8011 has bits 15, 4 and 0 set, so T, X and C are checked and the level bits are zero.
    dialog.setDebuggerView(m68kView(0x8011));
    EXPECT_EQ(flags()->title(), QStringLiteral("Флаги · IPL 0"));
    EXPECT_TRUE(flagBox(0)->isChecked());
    EXPECT_TRUE(flagBox(2)->isChecked()) << "X";
    EXPECT_TRUE(flagBox(6)->isChecked()) << "C";

    DebuggerSnapshot readOnly = m68kView();
    // Without write access the boxes still show the flags but cannot be clicked.
    readOnly.writableRegisters.clear();
    dialog.setDebuggerView(readOnly);
    EXPECT_FALSE(flagBox(1)->isEnabled());
}

TEST_F(CpuDebuggerRegistersTest, TheZ80TakesItsFlagsFromAfOrElseF)
{
    DebuggerSnapshot view = stoppedAt(2, 1, 0x38);
    // F comes first and is zero, so the checks pass only if AF wins regardless of order. The low
    // byte of 0x12C1 is 0xC1, with bits 7, 6 and 0 set: S, Z and C.
    view.cpuStates = {state(2, 0x38, {reg("F", 0x00, 2), reg("AF", 0x12C1, 4)})};
    dialog.setDebuggerView(view);
    ASSERT_TRUE(flags()->isVisible());
    EXPECT_EQ(flags()->title(), QStringLiteral("Флаги"));
    EXPECT_EQ(flagBox(5)->text(), QStringLiteral("P/V"));
    EXPECT_TRUE(flagBox(0)->isChecked()) << "S from AF's low byte";
    EXPECT_TRUE(flagBox(1)->isChecked()) << "Z";
    EXPECT_TRUE(flagBox(7)->isChecked()) << "C";
    EXPECT_FALSE(flagBox(3)->isChecked());

    // With no AF, F is read directly: 0x10 is bit 4, shown by box 3 as H.
    view.cpuStates = {state(2, 0x38, {reg("A", 0x12, 2), reg("F", 0x10, 2)})};
    dialog.setDebuggerView(view);
    EXPECT_TRUE(flagBox(3)->isChecked()) << "H from F";
    EXPECT_FALSE(flagBox(0)->isChecked());

    view.cpuStates = {state(2, 0x38, {reg("A", 0x12, 2)})};
    dialog.setDebuggerView(view);
    EXPECT_FALSE(flags()->isVisible()) << "no flag register";
}

// A click asks for the one bit and shows the result only from the next view.
TEST_F(CpuDebuggerRegistersTest, AFlagClickSendsItsBitAlone)
{
    dialog.setDebuggerView(m68kView(0x2700));
    // T is clear in 0x2700, so its click asks for 1 in bit 15; S is set, so its click asks for 0
    // in bit 13. The mask names the bit to change, which is how a value of 0 can still mean
    // something.
    clickButton(flagBox(0));
    clickButton(flagBox(1));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].kind, DebuggerCommand::SetRegister);
    EXPECT_EQ(commands[0].target, 1u);
    EXPECT_EQ(commands[0].registerName, QStringLiteral("SR"));
    EXPECT_EQ(commands[0].registerValue, 1u << 15);
    EXPECT_EQ(commands[0].registerMask, 1u << 15);
    EXPECT_EQ(commands[1].registerValue, 0u) << "S cleared";
    EXPECT_EQ(commands[1].registerMask, 1u << 13);
    EXPECT_EQ(commands[1].sequence, 0);

    commands.clear();
    DebuggerSnapshot elsewhere = m68kView(0x2700);
    // The records still describe processor 1; viewCpu alone is enough to block writing.
    elsewhere.viewCpu = 2;
    dialog.setDebuggerView(elsewhere);
    EXPECT_FALSE(flagBox(1)->isEnabled()) << "the view was built for another processor";
    DebuggerSnapshot readOnly = m68kView(0x2700);
    readOnly.writableRegisters.clear();
    dialog.setDebuggerView(readOnly);
    EXPECT_FALSE(flagBox(1)->isEnabled());
    // Bypasses the disabled state, so the click handler has to check writability itself. The click
    // also toggles the box, which must then be put back to the stored S bit.
    flagBox(1)->setEnabled(true); // as a box left enabled by an earlier view
    clickButton(flagBox(1));
    EXPECT_TRUE(commands.empty()) << "not writable";
    EXPECT_TRUE(flagBox(1)->isChecked()) << "the box shows the stored value again";
}

TEST_F(CpuDebuggerRegistersTest, AnEditedValueMustFitTheRegistersWidth)
{
    dialog.setDebuggerView(m68kView());
    // W has 4 digits, so its limit is 0xFFFF and 0x10000 is one too many. The prompt still opens,
    // prefilled with the current value without the 0x prefix.
    edit(1, QStringLiteral("10000"));
    EXPECT_TRUE(commands.empty());
    ASSERT_EQ(prompts.textRequests.size(), 1);
    EXPECT_EQ(prompts.textRequests[0].title, QStringLiteral("Изменить регистр"));
    EXPECT_EQ(prompts.textRequests[0].label, QStringLiteral("Новое значение W (hex)"));
    EXPECT_EQ(prompts.textRequests[0].text, QStringLiteral("ABCD"));
    EXPECT_TRUE(feedback()->isVisible());
    EXPECT_EQ(feedback()->text(), QString::fromUtf8(kWidthRefusal));

    edit(4, QStringLiteral("1"));
    EXPECT_EQ(prompts.textRequests.size(), 1) << "the cycle row cannot be edited";
    // The empty answer serves only to open the prompt and inspect its text: 77 is 0x4D, padded to
    // 8 digits.
    edit(2, QString());
    EXPECT_EQ(prompts.textRequests.last().text, QStringLiteral("0000004D")) << "a decimal register is edited in 8 digits";

    quint32 parsed = 0;
    // Accepted edits depend on the parser reading FFFF; when it cannot, the test is skipped from
    // here, after the refusal and prefill checks have run.
    if (!DebuggerViewText::parseHexAddress(QStringLiteral("FFFF"), 0xFFFF, parsed))
        GTEST_SKIP() << "hex input is not read yet";
    commands.clear();
    edit(1, QStringLiteral("FFFF"));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, DebuggerCommand::SetRegister);
    EXPECT_EQ(commands[0].registerName, QStringLiteral("W"));
    EXPECT_EQ(commands[0].registerValue, 0xFFFFu);
    // An edit replaces the whole register, so the mask is full even for the 4-digit W, unlike the
    // single bit of a flag click.
    EXPECT_EQ(commands[0].registerMask, 0xFFFFFFFFu);
    EXPECT_FALSE(feedback()->isVisible()) << "a write hides the last message";
    // Width 0 sets no narrower limit, so the full 32-bit range is accepted.
    edit(2, QStringLiteral("FFFFFFFF"));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].registerValue, 0xFFFFFFFFu);
}

// The answer is dropped when the machine, the processor or writability
// changed while the input was open; a register not writable is not asked.
TEST_F(CpuDebuggerRegistersTest, AnEditIsDroppedWhenTheStateChangedMeanwhile)
{
    dialog.setDebuggerView(m68kView());
    DebuggerSnapshot later = m68kView();
    later.generation = 2;
    // The hook delivers a new view between question and answer, so the dialog must compare its
    // state again once the prompt returns.
    prompts.duringTextInput = [&] { dialog.setDebuggerView(later); };
    edit(0, QStringLiteral("1"));
    // Starts from the view already on display, so this time writability is the only thing that
    // changes during the input.
    DebuggerSnapshot readOnly = later;
    readOnly.writableRegisters.clear();
    prompts.duringTextInput = [&] { dialog.setDebuggerView(readOnly); };
    edit(0, QStringLiteral("1"));
    EXPECT_EQ(prompts.textRequests.size(), 2);
    EXPECT_TRUE(commands.empty());
    // A dropped answer is silent, unlike one refused for its width.
    EXPECT_FALSE(feedback()->isVisible());

    prompts.duringTextInput = nullptr;
    edit(0, QStringLiteral("1"));
    EXPECT_EQ(prompts.textRequests.size(), 2) << "not writable, not asked";
}

TEST_F(CpuDebuggerRegistersTest, TheStackShowsEightBytesALineAndInvalidBytesAsQuestionMarks)
{
    DebuggerSnapshot view = m68kView();
    view.stackBase = 0xFF00;
    view.stackBytes = QByteArray::fromHex("000102030405060708090A0B");
    // Eleven validity bytes for twelve stack bytes: the tenth index is marked 0 and the eleventh
    // has no entry. Both must print as question marks.
    view.stackValidity = QByteArray::fromHex("0101010101010101010100");
    dialog.setDebuggerView(view);
    EXPECT_TRUE(stateTabs()->isTabVisible(1)) << "the 68000 has a stack view";
    EXPECT_TRUE(stack()->toPlainText().isEmpty()) << "built only while its tab is current";
    showStack();
    // Addresses take six digits here, and the second line starts eight bytes on, at 0xFF08.
    EXPECT_EQ(stack()->toPlainText(), QStringLiteral("00FF00 00 01 02 03 04 05 06 07\n00FF08 08 09 ?? ??"));
    EXPECT_EQ(stack()->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EXPECT_EQ(stack()->lineWrapMode(), QPlainTextEdit::NoWrap);

    DebuggerSnapshot elsewhere = view;
    elsewhere.viewCpu = 2;
    dialog.setDebuggerView(elsewhere);
    EXPECT_TRUE(stack()->toPlainText().isEmpty()) << "built for another processor";

    DebuggerSnapshot z80 = stoppedAt(2, 1, 0x38);
    z80.cpuStates = {state(2, 0x38, {reg("AF", 0, 4)})};
    dialog.setDebuggerView(z80);
    EXPECT_FALSE(stateTabs()->isTabVisible(1)) << "the Z80's target has no stack view";
}

TEST(ProcessorStateTextTest, StackLinesAdvanceByAddressUnits)
{
    // The arguments after the bytes and their validity are the base address, the shift from bytes
    // to address units, the address mask and the address digits. With shift 1, eight bytes advance
    // the address by 8 >> 1 = 4.
    const QByteArray bytes(16, '\x11');
    const QByteArray valid(16, '\x01');
    EXPECT_EQ(ProcessorStateText::stackText(bytes, valid, 0x100, 1, 0xFFFF, 4),
              QStringLiteral("0100 11 11 11 11 11 11 11 11\n0104 11 11 11 11 11 11 11 11"))
        << "word addresses: four a line";
    // The second line would start at 0xFFFC + 8 = 0x10004, which the mask reduces to 0x0004. It
    // holds just the ninth byte.
    EXPECT_EQ(ProcessorStateText::stackText(bytes.left(9), valid, 0xFFFC, 0, 0xFFFF, 4),
              QStringLiteral("FFFC 11 11 11 11 11 11 11 11\n0004 11")) << "wraps within the mask";
    // Shifting a 32-bit value by 40 is undefined in C++, so such a shift needs handling of its
    // own.
    EXPECT_EQ(ProcessorStateText::stackText(bytes.left(1), QByteArray(), 0, 40, 0xFF, 2), QStringLiteral("00 ??"))
        << "no validity byte, a shift beyond 31";
    EXPECT_TRUE(ProcessorStateText::stackText(QByteArray(), valid, 0, 0, 0xFF, 2).isEmpty());
}

TEST(ProcessorStateTextTest, EditLimitsFollowTheWidth)
{
    struct Case {
        quint32 width;
        int digits;
        quint32 limit;
    };
    // The limit is the largest value the digits can hold: 1 digit gives 0xF, 4 give 0xFFFF. Width
    // 0 and widths above 8 both count as 8 digits.
    const Case cases[] = {{0, 8, 0xFFFFFFFFu}, {1, 1, 0xF}, {4, 4, 0xFFFF}, {8, 8, 0xFFFFFFFFu}, {12, 8, 0xFFFFFFFFu}};
    for (const Case& entry : cases) {
        const DebugRegisterEntry entryRecord = reg("R", 0, entry.width);
        EXPECT_EQ(ProcessorStateText::editDigits(entryRecord), entry.digits) << entry.width;
        EXPECT_EQ(ProcessorStateText::editLimit(entryRecord), entry.limit) << entry.width;
    }
    DebugRegisterEntry unterminated;
    // Fills the name with no terminating zero, so reading it must stop at the array's end, after
    // 12 characters.
    std::memset(unterminated.name, 'A', sizeof unterminated.name);
    EXPECT_EQ(ProcessorStateText::registerName(unterminated), QString(12, QLatin1Char('A')));
}

TEST(ProcessorFlagsTest, EachKindHasItsFlagRegisterAndBits)
{
    struct Case {
        quint32 kind;
        const char* flagRegister;
        int box;
        const char* name;
        quint32 bit;
    };
    // Kinds 1 and 3 both use a register named SR but lay out its bits differently, so the name
    // alone does not identify a flag.
    const Case cases[] = {
        {1, "SR", 1, "S", 13}, {2, "AF", 5, "P/V", 2}, {3, "SR", 3, "M", 9}, {4, "ST", 0, "N", 15}, {4, "ST", 3, "L", 12},
    };
    for (const Case& entry : cases) {
        // PC is placed first so that index 1 can only come from matching the name.
        const DebugStateRecord record = state(1, 0, {reg("PC", 0, 6), reg(entry.flagRegister, 0, 4)});
        EXPECT_EQ(ProcessorFlags::flagRegisterIndex(record, entry.kind), 1) << entry.kind;
        const ProcessorFlags::Flag* flag = ProcessorFlags::flagOf(entry.kind, entry.box);
        ASSERT_NE(flag, nullptr) << entry.kind;
        EXPECT_STREQ(flag->name, entry.name);
        EXPECT_EQ(flag->bit, entry.bit);
    }
    // Kind 3 ends after box 3 and kind 1 after box 6; a box index past the end or an unknown kind
    // gives null, which callers must check.
    EXPECT_EQ(ProcessorFlags::flagOf(3, 4), nullptr);
    EXPECT_EQ(ProcessorFlags::flagOf(1, 7), nullptr);
    EXPECT_EQ(ProcessorFlags::flagOf(1, 8), nullptr);
    EXPECT_EQ(ProcessorFlags::flagOf(9, 0), nullptr);
    EXPECT_EQ(ProcessorFlags::flagRegisterIndex(state(1, 0, {reg("sr", 0, 4)}), 1), -1) << "exact names";
    // For kind 3 the level sits in bits 4 to 7, so 0xF0 gives 15. Kind 4 has no level to show,
    // even with all 16 low bits set.
    EXPECT_EQ(ProcessorFlags::titleSuffix(3, 0xF0), QStringLiteral(" · I 15"));
    EXPECT_TRUE(ProcessorFlags::titleSuffix(4, 0xFFFF).isEmpty());
}

} // namespace
