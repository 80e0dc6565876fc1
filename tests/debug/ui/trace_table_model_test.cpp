// The trace window's event table: which rows it keeps, when a snapshot
// resets it, and what each cell says.
#include "debug/ui/trace_table_model.h"
#include "debug/debug_hex_address.h"
#include "tests/debug/ui/trace_snapshot_builder.h"

#include <QColor>
#include <QFont>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace trace_fixture;

namespace {

// Checks the table model without a window: snapshots go in through setSnapshot, and cells, headers
// and reset signals are read back. The first tests cover which rows are kept and when a snapshot
// counts as a change, which setSnapshot reports by its return value. The later ones wrap a single
// record in a small table and compare the text of its cells. The last test calls the formatting
// functions directly, without a model. Cell texts are read at a fixed column number, so reordering
// columns breaks most of these expectations.
QString cell(const TraceTableModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

// The model showing exactly the given rows of console A's CPUs.
struct OneRowTable {
    // Puts the same CPUs into both lists, so the result does not depend on which of them the model
    // asks first. An empty list stands for a record whose CPU is unknown.
    explicit OneRowTable(const DebugTraceRow& row, QList<TraceCpuRecord> cpus = {mainCpu(), z80Cpu()})
    {
        TraceSnapshot snapshot = traceSnapshot();
        snapshot.cpus = cpus;
        snapshot.capturedCpus = cpus;
        snapshot.rows = {row};
        model.setSnapshot(snapshot);
    }
    QString at(int column, int role = Qt::DisplayRole) const { return cell(model, 0, column, role); }
    TraceTableModel model;
};

TEST(TraceTableModel, KeepsTheNewest256RowsOldestFirst)
{
    TraceTableModel model;
    // Sequences 0 to 999 go in and the last 256 stay, so the first kept is 1000 - 256 = 744.
    // Sequence 800 is then row 800 - 744 = 56, and 743 is just outside.
    EXPECT_TRUE(model.setSnapshot(traceSnapshot(1000, 0)));
    ASSERT_EQ(model.rowCount(), 256);
    EXPECT_EQ(model.rowAt(0).record.sequence, 744u);
    EXPECT_EQ(model.rowAt(255).record.sequence, 999u);
    EXPECT_EQ(model.columnCount(), 7);
    // The table is flat: a valid parent has no rows or columns below it, as QAbstractItemModel
    // expects of a table.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.columnCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.rowOfSequence(800), 56);
    EXPECT_EQ(model.rowOfSequence(743), -1);
}

TEST(TraceTableModel, EqualEndsLabelsAndIdentitiesResetNothing)
{
    TraceTableModel model;
    const TraceSnapshot base = traceSnapshot(300, 1);
    ASSERT_TRUE(model.setSnapshot(base));
    // Attached after the first snapshot, so the reset that one caused is not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    TraceSnapshot middleChanged = base;
    // Of 300 rows the last 256 are kept, so index 150 is model row 150 - 44 = 106. A change there,
    // or in the record count, is not noticed: recorded rows are told apart by capture, epoch,
    // count and end sequences, and the old address stays.
    middleChanged.rows[150].record.event.address = 0xABCD;
    middleChanged.recordCount = 5000;
    EXPECT_FALSE(model.setSnapshot(middleChanged));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.rowAt(106).record.event.address, base.rows[150].record.event.address);

    // One change per entry, each enough to force a reset. Index 44 is the first kept row. Index 3
    // lies before the kept rows, yet a console B record there still counts, so the search for a
    // second console covers the whole snapshot.
    const struct {
        const char* name;
        std::function<void(TraceSnapshot&)> change;
    } cases[] = {
        {"capture", [](TraceSnapshot& s) { s.captureNumber = 2; }},
        {"epoch", [](TraceSnapshot& s) { s.epoch = 1; }},
        {"row count", [](TraceSnapshot& s) { s.rows.remove(0, 250); }},
        {"first sequence", [](TraceSnapshot& s) { s.rows[44].record.sequence = 7; }},
        {"last sequence", [](TraceSnapshot& s) { s.rows.last().record.sequence = 9999; }},
        {"cpu name", [](TraceSnapshot& s) { s.capturedCpus[1] = cpuTarget(kZ80, 16, "Z80 (sound)"); }},
        {"address digits", [](TraceSnapshot& s) { s.capturedCpus[0] = cpuTarget(kMain68000, 32, "Main 68000"); }},
        {"cpu list", [](TraceSnapshot& s) { s.capturedCpus.removeLast(); }},
        {"console B record", [](TraceSnapshot& s) { s.rows[3].record.instance = 1; }},
        {"exception", [](TraceSnapshot& s) { s.exceptionSequence = 200; }},
    };
    for (const auto& c : cases) {
        // A new model per case keeps the changes apart; with a shared one, going back to the base
        // values would itself be a change.
        TraceTableModel fresh;
        fresh.setSnapshot(base);
        TraceSnapshot changed = base;
        c.change(changed);
        QSignalSpy freshResets(&fresh, &QAbstractItemModel::modelReset);
        EXPECT_TRUE(fresh.setSnapshot(changed)) << c.name;
        EXPECT_EQ(freshResets.count(), 1) << c.name;
    }
}

TEST(TraceTableModel, AnEmptySnapshotEmptiesTheTableOnce)
{
    TraceTableModel model;
    // A new model already matches an empty snapshot, so nothing is reset. After rows have been
    // shown, the first empty snapshot resets the table and the second does not.
    EXPECT_FALSE(model.setSnapshot(TraceSnapshot {}));
    model.setSnapshot(traceSnapshot(3));
    EXPECT_TRUE(model.setSnapshot(TraceSnapshot {}));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.setSnapshot(TraceSnapshot {}));
}

TEST(TraceTableModel, AddressesAndValuesHaveTheirWidths)
{
    DebugTraceRow exec = execRow(1, kMain68000, 0x1A2B);
    DebugTraceRow vdp = traceRow(2, kVdpWrite, kMain68000, 0x1A2B);
    vdp.record.event.device = 1;
    vdp.record.event.value = 0x1F;
    // The width counts bytes, with two hex digits for each: 2 gives 0x001F. Width 0 adds no
    // padding, and 8 stops at eight digits. The VDP address has four digits, independent of the
    // CPU's 24 bits.
    vdp.record.event.width = 2;
    EXPECT_EQ(OneRowTable(exec).at(4), QStringLiteral("001A2B"));
    EXPECT_EQ(OneRowTable(vdp).at(4), QStringLiteral("1A2B"));
    EXPECT_EQ(OneRowTable(vdp).at(5), QStringLiteral("0x001F"));
    vdp.record.event.width = 0;
    EXPECT_EQ(OneRowTable(vdp).at(5), QStringLiteral("0x1F"));
    vdp.record.event.width = 8;
    EXPECT_EQ(OneRowTable(vdp).at(5), QStringLiteral("0x0000001F"));

    // Digits come from the address bits, four bits to a digit: 16 gives 4 and 32 gives 8, and 40
    // is held at 8. The value 1A2B needs four digits anyway, so 0 and 1 bits do not shorten it.
    const struct {
        quint32 bits;
        const char* text;
    } widths[] = {{16, "1A2B"}, {0, "1A2B"}, {1, "1A2B"}, {40, "00001A2B"}, {32, "00001A2B"}};
    for (const auto& w : widths) {
        EXPECT_EQ(OneRowTable(exec, {cpuTarget(kMain68000, w.bits, "cpu")}).at(4), QLatin1String(w.text)) << w.bits;
    }
    // A one-digit address shows what 1A2B cannot: with 0 bits, or with no CPU listed, nothing is
    // padded.
    exec.record.event.address = 0x5;
    EXPECT_EQ(OneRowTable(exec, {cpuTarget(kMain68000, 0, "cpu")}).at(4), QStringLiteral("5"));
    EXPECT_EQ(OneRowTable(exec, {}).at(4), QStringLiteral("5"));
}

TEST(TraceTableModel, InstructionBytesFollowTheLengthAndTheValidBytes)
{
    // The number of bytes shown is the smallest of the instruction length, the valid bytes and the
    // 16 that a record can hold. Length 0 falls back to the shortest instruction, one byte for the
    // Z80 and two for the 68000. So length 4 with 1 valid byte shows "4E", and length 20 with 200
    // valid stops at 16.
    const struct {
        quint32 cpu;
        quint32 length;
        quint8 valid;
        const char* text;
    } cases[] = {
        {kZ80, 0, 4, "4E"},
        {kMain68000, 0, 4, "4E 71"},
        {kMain68000, 3, 4, "4E 71 12"},
        {kMain68000, 4, 1, "4E"},
        {kMain68000, 2, 0, ""},
        {kMain68000, 20, 16, "4E 71 12 34 00 00 00 00 00 00 00 00 00 00 00 00"},
        {kMain68000, 20, 200, "4E 71 12 34 00 00 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const auto& c : cases) {
        DebugTraceRow row = execRow(1, c.cpu);
        row.length = c.length;
        // Overrides the four valid bytes set by execRow. The bytes after those four are zero,
        // which is why the long cases end in 00.
        row.record.event.instructionLength = c.valid;
        const OneRowTable table(row);
        EXPECT_EQ(table.at(5), QLatin1String(c.text)) << c.cpu << " " << c.length << " " << int(c.valid);
        EXPECT_EQ(table.at(6), QStringLiteral("nop"));
        EXPECT_EQ(table.at(3), QStringLiteral("Исполнение"));
    }
}

TEST(TraceTableModel, ADiscontinuityShowsItsReason)
{
    const struct {
        quint32 reason;
        const char* text;
    } reasons[] = {{1, "Сброс"},
                   {2, "Перезапуск"},
                   {3, "Восстановление состояния"},
                   {4, "Изменение регистра"},
                   {5, "Изменение памяти"},
                   {6, "Смена оборудования"},
                   {7, "Закрытие игры"},
                   {9, "—"},
                   {0, "—"}};
    for (const auto& r : reasons) {
        DebugTraceRow row = traceRow(5, kDiscontinuity, kMain68000, 0x1234);
        row.record.frame = 77;
        // The reason travels in the value field. Address, device and clock are filled in as well,
        // and the dashes expected below show that they are not displayed for this kind. Reasons 0
        // and 9 have no text and become a dash.
        row.record.event.value = r.reason;
        row.record.event.device = 1;
        const OneRowTable table(row);
        EXPECT_EQ(table.at(0), QStringLiteral("77"));
        for (const int column : {1, 2, 4, 5})
            EXPECT_EQ(table.at(column), QStringLiteral("—")) << column;
        EXPECT_EQ(table.at(3), QStringLiteral("Разрыв трассы"));
        EXPECT_EQ(table.at(6), QString::fromUtf8(r.text)) << r.reason;
    }
}

TEST(TraceTableModel, EventKindsAndDetails)
{
    const struct {
        quint32 kind;
        const char* text;
    } kinds[] = {{2, "Запись VDP"},     {3, "Начало DMA"},          {4, "Конец DMA"},   {5, "Принятое прерывание"},
                 {6, "Команда диска"}, {7, "Сигнал Link Cable"}, {8, "Смена банка"}, {12, "12"}};
    for (const auto& k : kinds) {
        DebugTraceRow row = traceRow(1, k.kind);
        // Kind 5 is the one whose aux value appears in the details. Kind 12 has no name, so its
        // number is shown instead.
        row.record.event.aux = k.kind == 5 ? 0x1Cu : 0u;
        const OneRowTable table(row);
        EXPECT_EQ(table.at(3), QString::fromUtf8(k.text));
        EXPECT_EQ(table.at(6), k.kind == 5 ? QStringLiteral("aux 0x1C") : QString());
    }
}

TEST(TraceTableModel, SourceColumnNamesProcessorDeviceAndConsole)
{
    // An EXEC row shows its processor alone even with a device set, while other kinds add the
    // device. If the CPU is unlisted the device stands alone, and if neither has a name a dash is
    // left. The console is named once a CPU of console B is listed or the record itself comes from
    // there.
    const struct {
        const char* name;
        quint32 instance;
        quint32 cpu;
        quint32 kind;
        quint32 device;
        QList<TraceCpuRecord> cpus;
        const char* text;
    } cases[] = {
        {"exec", 0, kMain68000, kExec, 1, {mainCpu()}, "Main 68000"},
        {"write with device", 0, kMain68000, kVdpWrite, 1, {mainCpu()}, "Main 68000 · VDP"},
        {"write without device", 0, kZ80, kVdpWrite, 0, {z80Cpu()}, "Z80"},
        {"unlisted cpu", 0, 8, kVdpWrite, 3, {mainCpu()}, "32X"},
        {"unlisted, no device", 0, 8, kVdpWrite, 0, {mainCpu()}, "—"},
        {"cartridge", 0, 8, 8, 6, {}, "Картридж"},
        {"device 9", 0, 8, 8, 9, {}, "—"},
        {"console B listed", 0, kMain68000, kExec, 0, {mainCpu(), mainCpu(1)}, "Консоль A · Main 68000"},
        {"console B unlisted", 0, 8, 6, 2, {mainCpu(), mainCpu(1)}, "Консоль A · Sega CD"},
        {"console B record", 1, kMain68000, 7, 5, {mainCpu()}, "Консоль B · Link Cable"},
        {"MegaLD", 0, 8, 6, 4, {}, "MegaLD"},
    };
    for (const auto& c : cases) {
        DebugTraceRow row = traceRow(1, c.kind, c.cpu);
        row.record.instance = c.instance;
        row.record.event.device = c.device;
        EXPECT_EQ(OneRowTable(row, c.cpus).at(2), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST(TraceTableModel, TheCaptureCpusNameTheRowsBeforeTheListedOnes)
{
    TraceSnapshot snapshot = traceSnapshot(1);
    // The two lists differ in both name and address bits, so the test sees which one is used: 16
    // bits turn address 0x200 into "0200", where 24 would give "000200".
    snapshot.cpus = {cpuTarget(kMain68000, 24, "now listed")};
    snapshot.capturedCpus = {cpuTarget(kMain68000, 16, "captured")};
    TraceTableModel model;
    model.setSnapshot(snapshot);
    EXPECT_EQ(cell(model, 0, 2), QStringLiteral("captured"));
    EXPECT_EQ(cell(model, 0, 4), QStringLiteral("0200"));
    // Without captured CPUs the listed ones serve as the fallback. The rows are the same, but the
    // changed names are enough for the model to take the snapshot.
    snapshot.capturedCpus.clear();
    model.setSnapshot(snapshot);
    EXPECT_EQ(cell(model, 0, 2), QStringLiteral("now listed"));
}

TEST(TraceTableModel, QuantisedTimeAndTheTooltipLines)
{
    DebugTraceRow row = execRow(42);
    row.record.epoch = 3;
    row.record.event.localTicks = -12;
    row.record.event.mclk = 1500;
    // The flags combine as bits: 5 is 1 | 4, which adds the quantised mark and line as well as the
    // line about absent bytes. Flag 2 adds its own line and leaves the clock text unmarked.
    const struct {
        quint32 flags;
        const char* mclk;
        const char* tooltip;
    } cases[] = {
        {0, "1500", "Порядок 42 · эпоха 3 · локальные такты -12"},
        {5, "~1500",
         "Порядок 42 · эпоха 3 · локальные такты -12\nПоказано квантованное время.\n"
         "Часть байтов инструкции отсутствует."},
        {2, "1500", "Порядок 42 · эпоха 3 · локальные такты -12\nДополнительные байты взяты из снимка памяти."},
    };
    for (const auto& c : cases) {
        row.record.event.flags = c.flags;
        const OneRowTable table(row);
        EXPECT_EQ(table.at(1), QLatin1String(c.mclk));
        EXPECT_EQ(table.at(5, Qt::ToolTipRole), QString::fromUtf8(c.tooltip)) << c.flags;
        // The tooltip belongs to the row, so the first and the last column must give the same
        // text.
        EXPECT_EQ(table.at(0, Qt::ToolTipRole), table.at(6, Qt::ToolTipRole));
    }
}

TEST(TraceTableModel, OnlyTheExceptionRowIsHighlighted)
{
    // Numbering starts at 0, so row 0 would match an exception sequence left at zero. It must not
    // be highlighted when there is no exception.
    TraceSnapshot snapshot = traceSnapshot(4, 0);
    TraceTableModel model;
    model.setSnapshot(snapshot);
    for (int column = 0; column < 7; ++column) {
        EXPECT_FALSE(model.data(model.index(0, column), Qt::BackgroundRole).isValid()) << "sequence 0";
        EXPECT_FALSE(model.data(model.index(0, column), Qt::FontRole).isValid());
    }
    // With numbering from 0, sequence 2 is row 2. The changed exception alone must make
    // setSnapshot take the data again, or the old highlighting would stay.
    snapshot.exceptionSequence = 2;
    ASSERT_TRUE(model.setSnapshot(snapshot));
    for (int row = 0; row < 4; ++row) {
        const QVariant background = model.data(model.index(row, 3), Qt::BackgroundRole);
        const QVariant font = model.data(model.index(row, 3), Qt::FontRole);
        EXPECT_EQ(background.isValid(), row == 2) << row;
        EXPECT_EQ(font.isValid(), row == 2) << row;
        if (row == 2) {
            EXPECT_EQ(background.value<QColor>(), QColor(220, 70, 40, 80));
            EXPECT_EQ(font.value<QFont>().weight(), 700);
        }
    }
    // Roles the model does not serve and an invalid index both give an empty QVariant, even on the
    // highlighted row.
    EXPECT_FALSE(model.data(model.index(2, 3), Qt::EditRole).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());
}

TEST(TraceTableModel, Headers)
{
    TraceTableModel model;
    const char* headers[] = {"Кадр",  "MCLK", "Процессор / устройство", "Событие", "Адрес", "Байты / значение",
                             "Инструкция / детали"};
    for (int section = 0; section < 7; ++section)
        EXPECT_EQ(model.headerData(section, Qt::Horizontal).toString(), QString::fromUtf8(headers[section]));
    // Section 7 is one past the last column. Vertical headers and other roles have no text either.
    EXPECT_FALSE(model.headerData(7, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST(TraceFormatting, HexCpuAndDeviceNames)
{
    EXPECT_EQ(hexText(0xabc, 0), QStringLiteral("ABC"));
    EXPECT_EQ(hexText(0xabc, 6), QStringLiteral("000ABC"));
    // The digit count is a minimum: a longer value is written out in full and not cut to four
    // digits. Zero with no minimum still gives one digit.
    EXPECT_EQ(hexText(0x12345678, 4), QStringLiteral("12345678"));
    EXPECT_EQ(hexText(0, 0), QStringLiteral("0"));
    EXPECT_EQ(traceCpuName(mainCpu(), false), QStringLiteral("Main 68000"));
    EXPECT_EQ(traceCpuName(mainCpu(), true), QStringLiteral("Консоль A · Main 68000"));
    EXPECT_EQ(traceCpuName(mainCpu(1), true), QStringLiteral("Консоль B · Main 68000"));
    TraceCpuRecord full = cpuTarget(1, 24, "");
    // Fills the whole 32-byte name field, leaving no terminating zero. The name must therefore be
    // read with the field's length as its limit, or reading would run past the 56-byte record.
    std::memset(full.bytes + 24, 'x', 32);
    EXPECT_EQ(traceCpuName(full, false), QString(32, QLatin1Char('x')));
    const char* devices[] = {"—", "VDP", "Sega CD", "32X", "MegaLD", "Link Cable", "Картридж", "—"};
    // The array index is the device number. Devices 0 and 7 lie on either side of the named range
    // and give a dash.
    for (quint32 device = 0; device < 8; ++device)
        EXPECT_EQ(traceDeviceName(device), QString::fromUtf8(devices[device]));
}

} // namespace
