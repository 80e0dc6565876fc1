/*
 * Presents the newest trace rows as a read-only table and words them for display. setSnapshot cuts
 * the snapshot to its last rows, builds a table of processor labels and resets the model only if
 * its comparison finds a difference; the result tells the caller when to restore selection and
 * scroll position. data then formats a cell on demand through displayText, which picks a text by
 * column and event kind. labels, showConsole and highlightSequence come from the same snapshot as
 * rows and are replaced together with them.
 */
#include "debug/ui/trace_table_model.h"

#include "app/text_lookup.h"
#include "debug/debug_hex_address.h"
#include "debug/ui/debug_widgets.h"

#include <QColor>
#include <QFont>

#include <algorithm>
#include <cstring>

namespace {

// The core's target record: addressBits at byte 4, the name in bytes 24-55.
constexpr int kAddressBitsOffset = 4;
constexpr int kNameOffset = 24;
constexpr int kNameBytes = 32;

constexpr quint32 kExec = 1;
constexpr quint32 kDiscontinuity = 9;
constexpr quint32 kZ80 = 2;
constexpr quint32 kQuantisedTime = 1;

QString dash()
{
    return QStringLiteral("—");
}

quint32 addressBitsOf(const TraceCpuRecord& target)
{
    quint32 bits = 0;
    // Copied with memcpy because the byte field need not be aligned for a quint32; the value is
    // read in the host's byte order.
    std::memcpy(&bits, target.bytes + kAddressBitsOffset, 4);
    return bits;
}

QString nameOf(const TraceCpuRecord& target)
{
    const char* name = reinterpret_cast<const char*>(target.bytes + kNameOffset);
    // A name that fills its 32 bytes has no terminator, so the length is bounded.
    return QString::fromUtf8(name, qsizetype(strnlen(name, kNameBytes)));
}

QString joined(const QString& first, const QString& second)
{
    return QStringLiteral("%1 · %2").arg(first, second);
}

QString eventText(quint32 kind)
{
    switch (kind) {
    case 1: return translateText(QStringLiteral("Исполнение"));
    case 2: return translateText(QStringLiteral("Запись VDP"));
    case 3: return translateText(QStringLiteral("Начало DMA"));
    case 4: return translateText(QStringLiteral("Конец DMA"));
    case 5: return translateText(QStringLiteral("Принятое прерывание"));
    case 6: return translateText(QStringLiteral("Команда диска"));
    case 7: return translateText(QStringLiteral("Сигнал Link Cable"));
    case 8: return translateText(QStringLiteral("Смена банка"));
    case 9: return translateText(QStringLiteral("Разрыв трассы"));
    default: return QString::number(kind);
    }
}

QString discontinuityText(quint32 reason)
{
    switch (reason) {
    case 1: return translateText(QStringLiteral("Сброс"));
    case 2: return translateText(QStringLiteral("Перезапуск"));
    case 3: return translateText(QStringLiteral("Восстановление состояния"));
    case 4: return translateText(QStringLiteral("Изменение регистра"));
    case 5: return translateText(QStringLiteral("Изменение памяти"));
    case 6: return translateText(QStringLiteral("Смена оборудования"));
    case 7: return translateText(QStringLiteral("Закрытие игры"));
    default: return dash();
    }
}

// The instruction bytes of an EXEC record: the disassembler's length, or
// one byte for the Z80 and two for the others, as far as bytes are valid.
QString instructionBytesText(const DebugTraceRow& row)
{
    const TraceEvent& event = row.record.event;
    // Length 6 with instructionLength 4 shows four bytes; an unknown length of 0 shows two on a
    // processor other than the Z80, if that many are valid.
    quint32 count = row.length != 0 ? row.length : (event.cpu == kZ80 ? 1 : 2);
    count = std::min<quint32>({count, event.instructionLength, 16});
    QString text;
    for (quint32 i = 0; i < count; ++i) {
        if (i != 0)
            text += QLatin1Char(' ');
        text += hexText(event.instructionBytes[i], 2);
    }
    return text;
}

QString detailsText(const DebugTraceRow& row)
{
    const TraceEvent& event = row.record.event;
    if (event.kind == kDiscontinuity)
        return discontinuityText(event.value);
    if (event.kind == kExec)
        return row.text;
    return event.aux != 0 ? QStringLiteral("aux 0x%1").arg(hexText(event.aux, 0)) : QString();
}

// The processors the rows refer to: those of the capture, else those listed.
const QList<TraceCpuRecord>& labelledCpus(const TraceSnapshot& snapshot)
{
    return snapshot.capturedCpus.isEmpty() ? snapshot.cpus : snapshot.capturedCpus;
}

bool namesConsoles(const TraceSnapshot& snapshot)
{
    // Either source is enough: a listed id of 256 or more, or a row recorded on another instance
    // than 0. All rows of the snapshot count, including those setSnapshot cuts off.
    const QList<TraceCpuRecord>& cpus = labelledCpus(snapshot);
    if (std::any_of(cpus.begin(), cpus.end(), [](const TraceCpuRecord& cpu) { return cpu.id() >= 256; }))
        return true;
    return std::any_of(snapshot.rows.begin(), snapshot.rows.end(),
                       [](const DebugTraceRow& row) { return row.record.instance != 0; });
}

QHash<quint32, TraceCpuLabel> labelsOf(const QList<TraceCpuRecord>& cpus, bool withConsole)
{
    QHash<quint32, TraceCpuLabel> table;
    for (const TraceCpuRecord& cpu : cpus) {
        // The clamp keeps a width of 0 or an oversized one usable. Rounding up to whole hex digits
        // gives 6 for 24 bits, 4 for 16 and 1 for the minimum.
        const quint32 bits = std::clamp<quint32>(addressBitsOf(cpu), 1, 32);
        // The key must have the form labelOf looks up, instance * 256 + cpu. For a repeated id the
        // last entry wins.
        table.insert(cpu.id(), TraceCpuLabel {traceCpuName(cpu, withConsole), int((bits + 3) / 4)});
    }
    return table;
}

} // namespace

QString traceCpuName(const TraceCpuRecord& target, bool withConsole)
{
    const QString name = translateText(nameOf(target));
    return withConsole ? joined(consoleName(target.id() < 256 ? 0 : 1), name) : name;
}

QString traceDeviceName(quint32 device)
{
    switch (device) {
    case 1: return QStringLiteral("VDP");
    case 2: return QStringLiteral("Sega CD");
    case 3: return QStringLiteral("32X");
    case 4: return QStringLiteral("MegaLD");
    case 5: return QStringLiteral("Link Cable");
    case 6: return translateText(QStringLiteral("Картридж"));
    default: return dash();
    }
}

TraceTableModel::TraceTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

TraceTableModel::~TraceTableModel() = default;

bool TraceTableModel::setSnapshot(const TraceSnapshot& snapshot)
{
    const qsizetype count = snapshot.rows.size();
    // Index of the first row kept: at a kMaxRows of 256, 300 rows give 44 and 100 rows give 0.
    const qsizetype first = count - std::min<qsizetype>(count, kMaxRows);
    const bool newShowConsole = namesConsoles(snapshot);
    // Labels are built before the comparison because a changed name or address width must also
    // refresh the rows.
    QHash<quint32, TraceCpuLabel> newLabels = labelsOf(labelledCpus(snapshot), newShowConsole);
    // Skipping the reset spares the view a new layout and keeps its selection, which Qt views drop
    // on a model reset.
    if (unchanged(snapshot, first, newLabels, newShowConsole))
        return false;
    // The members that rowCount and data read change between beginResetModel and endResetModel, so
    // that no view sees new rows with old labels.
    beginResetModel();
    highlightSequence = snapshot.exceptionSequence;
    rows = snapshot.rows.mid(first);
    labels = std::move(newLabels);
    showConsole = newShowConsole;
    captureId = snapshot.captureNumber;
    epoch = snapshot.epoch;
    endResetModel();
    return true;
}

// Only the ends of the rows are compared: the rows between them follow.
bool TraceTableModel::unchanged(const TraceSnapshot& snapshot, qsizetype first,
                                const QHash<quint32, TraceCpuLabel>& newLabels, bool newShowConsole) const
{
    const QList<DebugTraceRow>& records = snapshot.rows;
    // Counts are compared first: once they are equal and rows is not empty, records has a row at
    // first, which makes at(first) and last() below valid.
    if (snapshot.captureNumber != captureId || snapshot.epoch != epoch || records.size() - first != rows.size())
        return false;
    if (!rows.isEmpty()
        && (records.at(first).record.sequence != rows.first().record.sequence
            || records.last().record.sequence != rows.last().record.sequence))
        return false;
    // A new exception on an unchanged set of rows still forces a reset, so its highlight appears.
    return newLabels == labels && newShowConsole == showConsole && snapshot.exceptionSequence == highlightSequence;
}

const DebugTraceRow& TraceTableModel::rowAt(int row) const
{
    // The caller must pass a row within rowCount(); the reference is valid only until the next
    // reset.
    return rows.at(row);
}

int TraceTableModel::rowOfSequence(quint64 sequence) const
{
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).record.sequence == sequence)
            return row;
    }
    return -1;
}

int TraceTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

int TraceTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant TraceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0: return translateText(QStringLiteral("Кадр"));
    case 1: return QStringLiteral("MCLK");
    case 2: return translateText(QStringLiteral("Процессор / устройство"));
    case 3: return translateText(QStringLiteral("Событие"));
    case 4: return translateText(QStringLiteral("Адрес"));
    case 5: return translateText(QStringLiteral("Байты / значение"));
    case 6: return translateText(QStringLiteral("Инструкция / детали"));
    default: return {};
    }
}

QVariant TraceTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= rows.size()
        || index.column() < 0)
        return {};
    const DebugTraceRow& row = rows.at(index.row());
    switch (role) {
    case Qt::BackgroundRole:
        return highlighted(row) ? QVariant::fromValue(QColor(220, 70, 40, 80)) : QVariant();
    case Qt::FontRole: {
        if (!highlighted(row))
            return {};
        // Only the weight is set: Qt's default delegate resolves the rest of the font from the
        // view, so the bold row keeps the table's fixed pitch.
        QFont font;
        font.setWeight(QFont::Bold);
        return QVariant::fromValue(font);
    }
    case Qt::ToolTipRole:
        return toolTipText(row);
    case Qt::DisplayRole:
        return index.column() < kColumns ? QVariant(displayText(row, index.column())) : QVariant();
    default:
        return {};
    }
}

bool TraceTableModel::highlighted(const DebugTraceRow& row) const
{
    // Sequence 0 means no exception, so a row numbered 0 never lights up.
    return highlightSequence != 0 && row.record.sequence == highlightSequence;
}

const TraceCpuLabel* TraceTableModel::labelOf(const DebugTraceRow& row) const
{
    // Null when the row's processor is not labelled; the pointer leads into labels and lives no
    // longer than its next change.
    const auto found = labels.constFind(row.record.instance * 256 + row.record.event.cpu);
    return found == labels.constEnd() ? nullptr : &found.value();
}

QString TraceTableModel::displayText(const DebugTraceRow& row, int column) const
{
    const TraceEvent& event = row.record.event;
    // A gap row shows only its frame, event name and reason; the other columns have a dash.
    const bool gap = event.kind == kDiscontinuity;
    switch (column) {
    case 0: return QString::number(row.record.frame);
    case 1:
        if (gap)
            return dash();
        return (event.flags & kQuantisedTime ? QStringLiteral("~") : QString()) + QString::number(event.mclk);
    case 2: return gap ? dash() : sourceText(row);
    case 3: return eventText(event.kind);
    case 4: return gap ? dash() : addressText(row);
    case 5:
        if (gap)
            return dash();
        if (event.kind == kExec)
            return instructionBytesText(row);
        // Two digits a byte, at most four bytes: width 2 asks for 4 digits, width 8 for 8.
        return QStringLiteral("0x%1").arg(hexText(event.value, 2 * std::min<int>(event.width, 4)));
    default: return detailsText(row);
    }
}

QString TraceTableModel::sourceText(const DebugTraceRow& row) const
{
    const TraceEvent& event = row.record.event;
    if (const TraceCpuLabel* label = labelOf(row)) {
        if (event.kind != kExec && event.device != 0)
            return joined(label->text, traceDeviceName(event.device));
        return label->text;
    }
    // Without a label the device stands alone, or a dash for device 0, led by the console when
    // consoles are named.
    const QString device = traceDeviceName(event.device);
    return showConsole ? joined(consoleName(row.record.instance), device) : device;
}

QString TraceTableModel::addressText(const DebugTraceRow& row) const
{
    const TraceCpuLabel* label = labelOf(row);
    const bool exec = row.record.event.kind == kExec;
    // Only instruction addresses are given the processor's width, such as 6 digits for 24 bits;
    // others pass 0 digits.
    return hexText(row.record.event.address, exec && label ? label->addressDigits : 0);
}

QString TraceTableModel::toolTipText(const DebugTraceRow& row) const
{
    const quint32 flags = row.record.event.flags;
    QString text = translateText(QStringLiteral("Порядок %1 · эпоха %2 · локальные такты %3"))
                       .arg(row.record.sequence)
                       .arg(row.record.epoch)
                       .arg(row.record.event.localTicks);
    // The flag bits combine: a value of 5 appends the first and third lines.
    if (flags & 1)
        text += QLatin1Char('\n') + translateText(QStringLiteral("Показано квантованное время."));
    if (flags & 2)
        text += QLatin1Char('\n') + translateText(QStringLiteral("Дополнительные байты взяты из снимка памяти."));
    if (flags & 4)
        text += QLatin1Char('\n') + translateText(QStringLiteral("Часть байтов инструкции отсутствует."));
    return text;
}
