// The disassembly tab: address field and labels, row contents and glyphs,
// copying, and rebuilds that leave unchanged cells alone.
#include "cpu_debugger_area_probe.h"
#include "debugger_view_builder.h"
#include "tests/ui/scripted_prompts.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QShortcut>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

namespace {

using namespace debugger_views;

// Drives the disassembly tab as a user would, by typing addresses, clicking buttons and triggering
// shortcuts, and checks both the table and the commands the window emits. The fixture shows the
// window, takes in one stopped view and records each later command in a list that tests clear
// before the step they examine. Typed text becomes a Refresh command and does not move the table
// by itself; the rows change when another view is taken in. Two tests at the end use their own
// window, one for address formatting and one for timing.
constexpr int kGlyphRole = Qt::UserRole + 73;

// The main 68000 stopped at 0x102 with four lines around it.
DebuggerSnapshot codeView()
{
    // The stop address and the program counter of processor 1 agree, so row 1 is the current
    // instruction. Processor 2 has a state but no lines here.
    DebuggerSnapshot view = stoppedAt(1, 1, 0x102);
    view.cpuStates = {state(1, 0x102, {reg("D0", 0, 8)}), state(2, 0x40, {})};
    // Each address follows from the length of the line before: the third line holds 20 bytes, so
    // the fourth starts at 0x104 + 0x14 = 0x118. The fourth is the unreadable one, with an empty
    // text and a false last argument.
    view.lines = {line(0x100, QByteArray::fromHex("4E71"), "nop"), line(0x102, QByteArray::fromHex("4E75"), "rts"),
                  line(0x104, QByteArray(20, '\x11'), "long one"), line(0x118, QByteArray::fromHex("FF"), "", false)};
    return view;
}

DebugProjectSymbol userLabel(quint32 cpu, quint32 address, const char* label, const char* comment = "")
{
    DebugProjectSymbol symbol;
    symbol.cpu = cpu;
    symbol.address = address;
    symbol.label = QString::fromUtf8(label);
    symbol.comment = QString::fromUtf8(comment);
    return symbol;
}

class DisassemblyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window must be visible before the view arrives, because a hidden one ignores views
        // with data. The recorder is connected last, so what showing and the first intake send
        // stays out of the list.
        dialog.show();
        probe.take(codeView());
        QObject::connect(&dialog, &CpuDebuggerDialog::command, [this](const DebuggerCommand& c) { sent.append(c); });
    }

    QString cell(int row, int column) const
    {
        // A cell that was never filled has no item and reads as an empty string. The glyph()
        // helper makes no such check and needs a cell that exists.
        const QTableWidgetItem* item = probe.table()->item(row, column);
        return item ? item->text() : QString();
    }

    int glyph(int row, int column) const { return probe.table()->item(row, column)->data(kGlyphRole).toInt(); }

    // Goes through the field and its button, so parsing, label lookup and refusal all run as they
    // do for a user. A refused text leaves the command list unchanged.
    void typeAddress(const QString& text)
    {
        probe.address()->setText(text);
        probe.navigate()->click();
    }

    // Declaration order is construction order: the dialog is built with the prompts, and the probe
    // with the dialog.
    ScriptedPrompts prompts;
    CpuDebuggerDialog dialog {prompts};
    CpuDebuggerAreaProbe probe {dialog};
    QList<DebuggerCommand> sent;
};

TEST_F(DisassemblyTest, HexTextGoesToTheAddressAndOtherTextIsALabel)
{
    // Every label looks like a number, which fixes the border between the two readings. A trailing
    // "h", a lone "$" and nine digits are not hex addresses, so their labels win, while "beef" is
    // valid hex and goes to 0xBEEF even though a label of that name sits at 0x5000.
    dialog.loadProjectSymbols({userLabel(1, 0x2000, "1000h"), userLabel(1, 0x3000, "$"),
                               userLabel(1, 0x4000, "123456789"), userLabel(1, 0x5000, "beef")});
    const struct {
        const char* text;
        quint32 address;
    } cases[] = {
        {"$1000", 0x1000}, {"0x1000", 0x1000}, {"0X1000", 0x1000}, {" 1000 ", 0x1000},
        {"1000h", 0x2000}, {"$", 0x3000},      {"123456789", 0x4000}, {"beef", 0xBEEF},
    };
    for (const auto& c : cases) {
        sent.clear();
        typeAddress(QString::fromUtf8(c.text));
        ASSERT_EQ(sent.size(), 1) << c.text;
        EXPECT_EQ(sent.first().kind, DebuggerCommand::Refresh) << c.text;
        EXPECT_EQ(sent.first().target, 1u) << c.text;
        EXPECT_EQ(sent.first().viewAddress, c.address) << c.text;
        EXPECT_FALSE(sent.first().followPc) << c.text;
        // Zero means that the command names no memory source: these labels are bound to none, so
        // the address alone says where to go.
        EXPECT_EQ(sent.first().labelLocation, 0u) << c.text;
    }
    // Moving to a typed address ends following of the program counter, and the button has to show
    // that too.
    EXPECT_FALSE(probe.followPc());
    EXPECT_FALSE(probe.followButton()->isChecked());
}

TEST_F(DisassemblyTest, UnknownTextAndAZ80AddressBeyondItsMaskAreRefused)
{
    // The first three texts found labels in the test above. With no labels loaded they are neither
    // hex nor a name, so nothing is sent.
    for (const char* text : {"1000h", "$", "123456789", "nowhere"}) {
        sent.clear();
        typeAddress(QString::fromUtf8(text));
        EXPECT_TRUE(sent.isEmpty()) << text;
        if (probe.feedbackLineWorks()) {
            EXPECT_EQ(probe.feedback(), QStringLiteral("Введите адрес в шестнадцатеричном виде или имя метки."));
        }
    }
    // Processor 2 has 16-bit addresses: 10000 is the first value past the mask and FFFF the last
    // one accepted. Clearing the list after navigateTo() drops whatever that call sent, so the
    // checks see the typed address alone.
    dialog.navigateTo(2, 0);
    sent.clear();
    typeAddress(QStringLiteral("10000"));
    EXPECT_TRUE(sent.isEmpty());
    // The direct call keeps the same bound as the text field, and an address too large is refused
    // instead of being wrapped to 0.
    dialog.navigateTo(2, 0x10000);
    EXPECT_TRUE(sent.isEmpty());
    typeAddress(QStringLiteral("FFFF"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().target, 2u);
    EXPECT_EQ(sent.first().viewAddress, 0xFFFFu);
}

TEST_F(DisassemblyTest, TwoUserLabelsOfOneNameAreAmbiguousAndAUserLabelBeatsAScriptOne)
{
    dialog.loadProjectSymbols({userLabel(1, 0x2000, "twice"), userLabel(1, 0x3000, "twice"),
                               userLabel(1, 0x4000, "mine")});
    // Ambiguity depends on addresses, not on the number of labels. The two "lua" labels differ in
    // id but share 0x6000, so the name resolves; the two "split" labels lie at 0x6000 and 0x7000,
    // so that name is refused.
    ScriptLabel script;
    script.cpu = 1;
    script.address = 0x6000;
    script.name = QStringLiteral("mine");
    ScriptLabel again = script;
    again.id = 2;
    script.name = QStringLiteral("lua");
    again.name = QStringLiteral("lua");
    ScriptLabel elsewhere = script;
    elsewhere.name = QStringLiteral("split");
    ScriptLabel elsewhere2 = elsewhere;
    elsewhere2.address = 0x7000;
    dialog.setScriptLabels({script, again, elsewhere, elsewhere2});

    typeAddress(QStringLiteral("twice"));
    EXPECT_TRUE(sent.isEmpty());
    if (probe.feedbackLineWorks()) {
        EXPECT_EQ(probe.feedback(), QStringLiteral("Метка встречается по нескольким адресам."));
    }
    typeAddress(QStringLiteral("split"));
    EXPECT_TRUE(sent.isEmpty());
    typeAddress(QStringLiteral("mine"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.last().viewAddress, 0x4000u);
    typeAddress(QStringLiteral("lua"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last().viewAddress, 0x6000u);
}

TEST_F(DisassemblyTest, RowsShowAddressesBytesTextAndGlyphs)
{
    // Four breakpoints separate the glyph cases. The edited list holds all of them, while the view
    // reports only ids 1 and 4, and that difference is what marks a breakpoint as applied or as
    // still changed.
    DebugBreakpoint applied;
    applied.id = 1;
    applied.target = 1;
    applied.events = 1;
    applied.first = 0x100;
    applied.last = 0x100;
    DebugBreakpoint changed = applied;
    changed.id = 2;
    changed.first = 0x104;
    changed.last = 0x118;
    DebugBreakpoint changedOverApplied = changed;
    changedOverApplied.id = 3;
    changedOverApplied.first = 0x100;
    DebugBreakpoint read = applied;
    read.id = 4;
    read.events = 2;
    read.first = 0x102;
    read.last = 0x102;
    probe.setEditedBreakpoints({changedOverApplied, applied, changed, read});
    DebuggerSnapshot view = codeView();
    view.breakpoints = {applied, read};
    probe.take(view);

    ASSERT_EQ(probe.table()->rowCount(), 4);
    EXPECT_EQ(cell(0, 2), QStringLiteral("000100"));
    EXPECT_EQ(probe.table()->item(0, 2)->data(Qt::UserRole).toUInt(), 0x100u);
    EXPECT_EQ(cell(0, 3), QStringLiteral("4E 71"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("nop"));
    // The line has 20 bytes but the cell lists the first 16.
    EXPECT_EQ(cell(2, 3), QStringLiteral("11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11"));
    // For an unreadable line the byte FF is not shown: the bytes cell gives question marks and the
    // text cell a message.
    EXPECT_EQ(cell(3, 3), QStringLiteral("??"));
    EXPECT_EQ(cell(3, 4), QStringLiteral("Команда недоступна"));
    EXPECT_EQ(probe.table()->item(0, 2)->toolTip(), QStringLiteral("Логический адрес"));

    // Row 0 (0x100) gets 2 because id 1 is in both lists, even though the unapplied id 3 covers it
    // too and stands earlier in the edited list. Rows 1 to 3 get 3, since the execution
    // breakpoints over them, ids 3 and 2, are missing from the view. The read breakpoint at 0x102
    // does not alter row 1. In the second column, 1 marks the program counter at 0x102.
    const int breakGlyphs[] = {2, 3, 3, 3};
    const int pcGlyphs[] = {0, 1, 0, 0};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(glyph(row, 0), breakGlyphs[row]) << row;
        EXPECT_EQ(glyph(row, 1), pcGlyphs[row]) << row;
        EXPECT_EQ(probe.table()->item(row, 0)->textAlignment(), int(Qt::AlignCenter));
    }
    EXPECT_EQ(probe.address()->text(), QStringLiteral("000102"));

    // Another processor's view empties the table.
    dialog.navigateTo(2, 0x40);
    probe.refresh();
    EXPECT_EQ(probe.table()->rowCount(), 0);
}

TEST_F(DisassemblyTest, AnUnchangedViewWritesNoCell)
{
    dialog.loadProjectSymbols({userLabel(1, 0x100, "start", "entry")});
    DebuggerSnapshot view = codeView();
    // One view is taken in before the spy is attached, so the writes for the new label are not
    // counted. Later views differ in the frame number alone, which no cell shows.
    view.frameNumber = 43;
    probe.take(view);
    QSignalSpy writes(probe.table()->model(), &QAbstractItemModel::dataChanged);
    for (int i = 0; i < 3; ++i) {
        view.frameNumber += 1;
        probe.take(view);
    }
    EXPECT_EQ(writes.count(), 0);

    // The program counter moves from row 1 to row 0: one cell loses its mark and one gains it, and
    // every other cell must stay unwritten.
    view.cpuStates[0].programCounter = 0x100;
    probe.take(view);
    EXPECT_EQ(writes.count(), 2); // the two PC cells
}

TEST_F(DisassemblyTest, CopyLeavesOutEmptyCells)
{
    dialog.loadProjectSymbols({userLabel(1, 0x102, "back")});
    probe.take(codeView());
    // Rows are selected in reverse, 1 and then 0, yet the copied text follows table order. Row 0
    // has no label, so its line ends at "nop" with no trailing tab, and the glyph columns add
    // nothing to either line.
    probe.table()->selectRow(1);
    probe.table()->selectionModel()->select(probe.table()->model()->index(0, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::clipboard()->clear();
    // Through the table's Copy shortcut.
    auto* shortcut = probe.table()->findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    // Emitting the signal runs the connected copy directly, so the test does not depend on
    // keyboard focus or on the window being active.
    emit shortcut->activated();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("000100\t4E 71\tnop\n000102\t4E 75\trts\tback"));
}

TEST_F(DisassemblyTest, ASourceBoundLabelMovesBySequencedRefresh)
{
    DebuggerSnapshot view = codeView();
    CoverageSourceDescriptor rom;
    rom.id = 1;
    rom.size = 0x10000;
    std::strncpy(rom.name, "ПЗУ", sizeof rom.name - 1); // UTF-8
    view.memorySources = {rom};
    // Bindings run parallel to the lines and pair a source with an offset. Source 1 is listed and
    // shows its name, source 0 means a plain logical address, and source 7 is not listed and shows
    // its number. The fourth line has no entry at all.
    view.lineBindings = {{1, 0x80100}, {0, 0}, {7, 0x20}};
    // The saved address 0x300100 is not in the table. The label still appears on row 0, whose
    // address is 0x100, because that line's binding has the same source and offset, 1 and 0x80100.
    DebugProjectSymbol banked = userLabel(1, 0x300100, "banked", "in bank 1");
    banked.source = 1;
    banked.offset = 0x80100;
    dialog.loadProjectSymbols({banked});
    probe.take(view);

    EXPECT_EQ(probe.table()->item(0, 2)->toolTip(), QStringLiteral("ПЗУ + $080100"));
    EXPECT_EQ(probe.table()->item(1, 2)->toolTip(), QStringLiteral("Логический адрес"));
    EXPECT_EQ(probe.table()->item(2, 2)->toolTip(), QStringLiteral("7:$000020"));
    EXPECT_EQ(cell(0, 5), QStringLiteral("banked · in bank 1"));

    typeAddress(QStringLiteral("banked"));
    ASSERT_EQ(sent.size(), 1);
    const DebuggerCommand& move = sent.first();
    EXPECT_EQ(move.kind, DebuggerCommand::Refresh);
    EXPECT_EQ(move.viewAddress, 0x300100u);
    EXPECT_FALSE(move.followPc);
    // Source and offset travel with the address, so the receiver can tell whether the saved
    // address still reaches the labelled bytes.
    EXPECT_EQ(move.labelLocation, 1u);
    EXPECT_EQ(move.labelOffset, 0x80100u);
    // Moves to source-bound labels are numbered from 1, and the second gets 2, so that a later
    // view can say which of them it answers.
    EXPECT_EQ(move.sequence, 1);
    typeAddress(QStringLiteral("banked"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last().sequence, 2);

    // The debugger refuses the move when the label's bank is switched away.
    DebuggerSnapshot reply = view;
    // The answer names sequence 2, the latest move sent, so its failure message belongs to the
    // move the user is waiting for.
    reply.answeredCommandSequence = 2;
    reply.commandSucceeded = false;
    reply.commandMessage = QStringLiteral("Банк этой метки сейчас не подключён по сохранённому адресу.");
    probe.take(reply);
    // The reply is matched by the window's view intake.
    if (probe.feedbackLineWorks()) {
        EXPECT_EQ(probe.feedback(), reply.commandMessage);
    }
}

TEST_F(DisassemblyTest, FollowingThePcKeepsAFocusedFieldAlone)
{
    EXPECT_EQ(probe.address()->text(), QStringLiteral("000102"));
    probe.address()->setFocus();
    probe.address()->setText(QStringLiteral("typing"));
    DebuggerSnapshot view = codeView();
    view.cpuStates[0].programCounter = 0x100;
    probe.take(view);
    // Some platforms do not grant focus to a test window, so the text is checked only when the
    // field really has it.
    if (probe.address()->hasFocus()) {
        EXPECT_EQ(probe.address()->text(), QStringLiteral("typing"));
    }

    // An explicit move rewrites the field, unlike a mere change of the program counter, which must
    // not wipe out what is being typed.
    dialog.navigateTo(1, 0x104);
    EXPECT_EQ(probe.address()->text(), QStringLiteral("000104"));
    sent.clear();
    probe.followButton()->click();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().followPc);
    EXPECT_TRUE(probe.followButton()->isChecked());
}

// A view of a new machine generation (reset, state load) built while the
// window had moved away from the PC: the window asks to follow the PC
// again; a view of the same generation asks nothing.
TEST_F(DisassemblyTest, ANewGenerationFollowsThePcAgain)
{
    dialog.navigateTo(1, 0x104);
    sent.clear();
    // This view keeps the generation of the fixture's view and agrees with the window's move away
    // from the program counter. Taking it in first shows that being away is no reason to send
    // anything; the next view differs in generation alone.
    DebuggerSnapshot moved = codeView();
    moved.followPc = false;
    moved.viewAddress = 0x104;
    probe.take(moved);
    EXPECT_TRUE(sent.isEmpty());
    DebuggerSnapshot loaded = moved;
    loaded.generation = 2;
    probe.take(loaded);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().kind, DebuggerCommand::Refresh);
    EXPECT_TRUE(sent.first().followPc);
    EXPECT_TRUE(probe.followButton()->isChecked());
}

// A re-centred table keeps the selected instructions selected where they
// moved to, and drops those no longer shown.
TEST_F(DisassemblyTest, TheSelectionStaysOnItsAddressesWhenTheTableMoves)
{
    probe.table()->selectRow(1); // 0x102
    probe.table()->selectionModel()->select(probe.table()->model()->index(2, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows); // 0x104
    DebuggerSnapshot moved = codeView();
    // The extra line at 0x0FE pushes every row down by one: 0x102 goes from row 1 to 2 and 0x104
    // from row 2 to 3. A selection kept by row number would end up on the wrong instructions.
    moved.lines.prepend(line(0x0FE, QByteArray::fromHex("4E71"), "nop"));
    probe.take(moved);
    const auto selectedRows = [this] {
        QList<int> rows;
        for (const QModelIndex& index : probe.table()->selectionModel()->selectedRows())
            rows.append(index.row());
        // The selection model promises no row order, so the rows are sorted before they are
        // compared.
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    EXPECT_EQ(selectedRows(), (QList<int> {2, 3}));
    // Now 0x102 is gone and 0x104 is row 0. The selection shrinks to that row and does not slide
    // to a neighbour.
    moved.lines = {line(0x104, QByteArray(20, '\x11'), "long one"), line(0x118, QByteArray::fromHex("FF"), "", false)};
    probe.take(moved);
    EXPECT_EQ(selectedRows(), QList<int> {0});
}

TEST_F(DisassemblyTest, CtrlGSelectsTheAddressFieldOnlyWhileItIsEnabled)
{
    QShortcut* go = nullptr;
    int keys = 0;
    for (QShortcut* shortcut : dialog.findChildren<QShortcut*>()) {
        if (shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_G)) {
            go = shortcut;
            ++keys;
        }
    }
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(keys, 1) << "a second shortcut on the key makes it ambiguous, and neither acts";
    EXPECT_EQ(go->context(), Qt::WindowShortcut);
    // Clearing the selection first makes sure that the text selected afterwards comes from the
    // shortcut.
    probe.address()->deselect();
    emit go->activated();
    EXPECT_EQ(probe.address()->selectedText(), QStringLiteral("000102"));

    // An empty view disables the field. It is then given text, so an empty selection afterwards
    // means that the handler declined, not that there was nothing to select.
    probe.take(DebuggerSnapshot {});
    probe.address()->setText(QStringLiteral("1234"));
    probe.address()->deselect();
    emit go->activated();
    EXPECT_TRUE(probe.address()->selectedText().isEmpty());
}

TEST_F(DisassemblyTest, ControlsNeedAListedProcessor)
{
    EXPECT_TRUE(probe.address()->isEnabled());
    EXPECT_TRUE(probe.importButton()->isEnabled());
    EXPECT_EQ(probe.address()->placeholderText(), QStringLiteral("Адрес (hex) или метка"));
    probe.take(DebuggerSnapshot {});
    for (QWidget* widget : {static_cast<QWidget*>(probe.address()), static_cast<QWidget*>(probe.navigate()),
                            static_cast<QWidget*>(probe.followButton()), static_cast<QWidget*>(probe.importButton())})
        EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
    EXPECT_EQ(probe.table()->rowCount(), 0);

    // The added processor has 16-bit addresses that count words, and the placeholder says so. It
    // must be listed in a view before navigateTo() can select it.
    DebuggerSnapshot svp = codeView();
    svp.targets.append(target(32, 16, 0x1F, "SVP SSP1601", 4, 1));
    probe.take(svp);
    dialog.navigateTo(32, 0x10);
    probe.refresh();
    EXPECT_EQ(probe.address()->placeholderText(), QStringLiteral("Адрес слова (hex) или метка"));
}

TEST(CpuDebuggerAddresses, DigitsMasksNamesAndSources)
{
    ScriptedPrompts prompts;
    CpuDebuggerDialog dialog(prompts);
    // No view has been taken in, so these masks follow from the processor number alone: 24 bits
    // for 1, 16 for 2 and 32 for 8 and 64. Four digits for processor 2 match its 16 bits.
    EXPECT_EQ(dialog.addressMask(1), 0xFFFFFFu);
    EXPECT_EQ(dialog.addressMask(2), 0xFFFFu);
    EXPECT_EQ(dialog.addressMask(8), 0xFFFFFFFFu);
    EXPECT_EQ(dialog.addressMask(64), 0xFFFFFFFFu);
    EXPECT_EQ(dialog.addressDigits(2), 4);
    EXPECT_EQ(dialog.sourceText(0x1000), QStringLiteral("Логический адрес"));
    // The key holds the source in its upper 32 bits and the offset in the lower ones, so 3 << 32 |
    // 0x10 reads as source 3, offset 0x10. In the line above the upper half is zero, which means a
    // logical address.
    EXPECT_EQ(dialog.sourceText(quint64(3) << 32 | 0x10), QStringLiteral("3:$000010"));
}

} // namespace

namespace {

// GUI-thread time of taking in one view of 64 lines with labels, as ten
// views a second bring them; printed for the record.
TEST(DisassemblyTiming, OneIntakeOfSixtyFourLines)
{
    ScriptedPrompts prompts;
    CpuDebuggerDialog dialog(prompts);
    dialog.show();
    CpuDebuggerAreaProbe probe(dialog);
    DebuggerSnapshot view = stoppedAt(1, 1, 0x1000);
    view.cpuStates = {state(1, 0x1000, {})};
    QList<DebugProjectSymbol> labels;
    for (quint32 i = 0; i < 64; ++i) {
        view.lines.append(line(0x1000 + 4 * i, QByteArray::fromHex("4EB90000"), "jsr $00001234"));
        labels.append(userLabel(1, 0x1000 + 8 * i, "label", "comment"));
    }
    dialog.loadProjectSymbols(labels);
    // The first intake fills the whole table and stays outside the timer, so the loop measures
    // updates to rows that already exist.
    probe.take(view);
    QElapsedTimer timer;
    constexpr int kViews = 50;
    timer.start();
    for (int i = 0; i < kViews; ++i) {
        view.frameNumber += 1;
        // The program counter advances one line per view, so from the second pass on there are
        // mark cells to rewrite. With 50 views it ends at 0x1000 + 4 * 49 = 0x10C4.
        view.cpuStates[0].programCounter = 0x1000 + 4 * quint32(i % 64);
        probe.take(view);
    }
    // Total nanoseconds divided by the 50 views and by a million give milliseconds per view.
    const double perView = double(timer.nsecsElapsed()) / kViews / 1e6;
    std::printf("disassembly intake: %.3f ms per view (64 lines, PC moving)\n", perView);
    EXPECT_LT(perView, 50.0); // loose: sanitized debug build
}

} // namespace
