// Feeds arbitrary trace events through the history ring and the TSV line
// format. The first byte picks the history size bits; the rest is a run of
// 64-byte events. Every row the ring gives back must have fifteen fields
// whose numbers read back to the record they came from.
#include "core/debug_trace_ring.h"
#include "core/trace_tsv_format.h"
#include "fuzz_input.h"

#include <QStringList>

#include <cstring>

namespace {

// Parses the field and formats the number again, so only the canonical spelling passes: in base 16
// "ff" is accepted, while "FF" and "0ff" fail the comparison.
quint64 unsignedField(const QString& field, int base)
{
    bool ok = false;
    const quint64 value = field.toULongLong(&ok, base);
    require(ok && QString::number(value, base) == field);
    return value;
}

// "-5" passes; "+5", "05" and "-0" parse but do not format back to the same text.
qint64 signedField(const QString& field)
{
    bool ok = false;
    const qint64 value = field.toLongLong(&ok, 10);
    require(ok && QString::number(value) == field);
    return value;
}

void checkLine(const DebugTraceRecord& record)
{
    std::string text;
    TraceTsv::appendRecordLine(text, record);
    require(!text.empty() && text.back() == '\n');
    // The newline is cut first, or it would end up in the last field. Empty parts are kept, so an
    // event without instruction bytes still gives fifteen fields.
    const QStringList fields = QString::fromStdString(text).chopped(1).split(QLatin1Char('\t'));
    require(fields.size() == 15);
    const TraceEvent& event = record.event;
    require(unsignedField(fields[0], 10) == record.sequence);
    require(unsignedField(fields[1], 10) == record.frame);
    require(unsignedField(fields[2], 10) == record.epoch);
    require(unsignedField(fields[3], 10) == record.instance);
    require(signedField(fields[4]) == event.mclk);
    require(signedField(fields[5]) == event.localTicks);
    require(unsignedField(fields[6], 10) == event.cpu);
    require(fields[7] == QLatin1String(TraceTsv::kindName(event.kind)));
    require(unsignedField(fields[8], 10) == event.device);
    require(unsignedField(fields[9], 16) == event.address);
    require(unsignedField(fields[10], 16) == event.value);
    require(unsignedField(fields[11], 16) == event.aux);
    require(unsignedField(fields[12], 16) == event.flags);
    require(unsignedField(fields[13], 10) == event.width);
    // The event's length is raw input and may exceed the sixteen bytes a row shows: a length of
    // 200 counts as 16 and needs 32 hex digits.
    const int length = qMin<int>(event.instructionLength, 16);
    const QByteArray bytes = QByteArray::fromHex(fields[14].toLatin1());
    // fromHex skips characters that are not hex digits, so the byte comparison alone would miss
    // stray ones; size and case are checked on the text.
    require(fields[14].size() == 2 * length && fields[14] == fields[14].toUpper());
    require(bytes == QByteArray(reinterpret_cast<const char*>(event.instructionBytes), length));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const quint32 historyMiB = 1 + (input.byte() & 1);
    // The ring outlives one input, so start has to begin an empty history: total is compared below
    // with the events of this input alone.
    static DebugTraceRing ring;
    QString error;
    require(ring.start(historyMiB, {}, {}, error));
    quint64 sequence = 0;
    for (;;) {
        const QByteArray bytes = input.take(sizeof(TraceEvent));
        if (bytes.size() < qsizetype(sizeof(TraceEvent)))
            break;
        DebugTraceRecord record;
        std::memcpy(&record.event, bytes.constData(), sizeof record.event);
        record.sequence = ++sequence;
        record.frame = quint64(record.event.mclk) ^ quint64(record.event.localTicks);
        record.instance = record.event.cpu & 1;
        record.epoch = record.event.flags;
        ring.append(record);
    }
    require(ring.total() == sequence);
    const QList<DebugTraceRecord> rows = ring.newest(DebugTraceRing::kMaxRows);
    require(quint64(rows.size()) == qMin<quint64>(sequence, DebugTraceRing::kMaxRows));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Rows come oldest first and end at the latest event: after 10 events, 4 rows would carry
        // the sequences 7, 8, 9 and 10.
        require(rows[i].sequence == sequence - quint64(rows.size()) + quint64(i) + 1);
        checkLine(rows[i]);
    }
    return 0;
}
