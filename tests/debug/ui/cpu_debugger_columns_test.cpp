// The disassembly's columns in the table's font: the widest 68000 lines
// whole at the window's first size, and a wider line shown widens its column.
#include "cpu_debugger_area_probe.h"
#include "debugger_view_builder.h"
#include "tests/ui/laid_out.h"
#include "tests/ui/scripted_prompts.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace debugger_views;

// Feeds built views to a shown debugger window through the probe and then measures the table that
// results. The helper viewOf() turns instruction texts into a stopped view, and cutCells() reports
// the texts that did not fit. Each test waits for the window to be exposed before it measures,
// because widths and viewport sizes count only once the layout has run. Two tests measure after a
// view is taken in, and one measures the empty table.
constexpr int kInstructionColumn = 4;

// Addresses start at 0x100 and step by two whatever the text says, since each line carries the
// same two bytes; only the text differs in width.
DebuggerSnapshot viewOf(std::initializer_list<const char*> texts)
{
    DebuggerSnapshot view = stoppedAt(1, 1, 0x100);
    view.cpuStates = {state(1, 0x100, {})};
    quint32 address = 0x100;
    for (const char* text : texts) {
        view.lines.append(line(address, QByteArray::fromHex("4E71"), text));
        address += 2;
    }
    return view;
}

// An empty result means that everything fits. Callers join the list and compare it with "", so a
// failure prints the very texts that were cut.
QStringList cutCells(const QTableWidget& table)
{
    QStringList cut;
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.columnCount(); ++column) {
            const QModelIndex index = table.model()->index(row, column);
            if (!laid_out::cellWhole(table, index))
                cut.append(index.data().toString());
        }
    }
    return cut;
}

TEST(DisassemblyColumns, TheWidestLinesShowWholeAtTheFirstSize)
{
    ScriptedPrompts prompts;
    CpuDebuggerDialog dialog {prompts};
    CpuDebuggerAreaProbe probe {dialog};
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    probe.take(viewOf({"move.l #$12345678,$00FF0000", "movem.l d0-d7/a0-a6,-(sp)", "nop"}));
    QTableWidget& table = *probe.table();
    EXPECT_EQ(cutCells(table).join(u'\n').toStdString(), "");
    EXPECT_LE(table.horizontalHeader()->length(), table.viewport()->width()) << "no scrolling to the labels";
}

// Before any line arrives the column is ready for the widest ones, and the
// window's first size counts it.
TEST(DisassemblyColumns, TheInstructionColumnOpensWideEnoughForTheWidestLines)
{
    ScriptedPrompts prompts;
    CpuDebuggerDialog dialog {prompts};
    CpuDebuggerAreaProbe probe {dialog};
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QTableWidget& table = *probe.table();
    const QHeaderView& header = *table.horizontalHeader();
    // With no rows there is no cell index to ask about, so the cell is built by hand: x and width
    // from the instruction column's header section, height from the default row height.
    const QRect column(header.sectionViewportPosition(kInstructionColumn), 0, header.sectionSize(kInstructionColumn),
                       table.verticalHeader()->defaultSectionSize());
    for (const char* widest : {"move.l #$12345678,$00FF0000", "movem.l d0-d7/a0-a6,-(sp)"})
        EXPECT_TRUE(laid_out::textWholeInCell(table, column, QString::fromLatin1(widest)))
            << widest << ": " << column.width() << " px";
}

TEST(DisassemblyColumns, AWiderLineShownWidensItsColumnAndANarrowerOneKeepsIt)
{
    ScriptedPrompts prompts;
    CpuDebuggerDialog dialog {prompts};
    CpuDebuggerAreaProbe probe {dialog};
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const char* wide = "movem.l d0-d7/a0-a6,$00FF0000(a0,d0.l)";
    probe.take(viewOf({wide, "nop"}));
    QTableWidget& table = *probe.table();
    EXPECT_EQ(cutCells(table).join(u'\n').toStdString(), "");
    // The width after the wide view is the baseline. The next view has short texts only, and the
    // exact comparison shows that the column neither shrinks nor grows.
    const int widened = table.horizontalHeader()->sectionSize(kInstructionColumn);

    probe.take(viewOf({"nop", "rts"}));
    EXPECT_EQ(table.horizontalHeader()->sectionSize(kInstructionColumn), widened);
}

} // namespace
