/*
 * Builds the text of a trace file in memory; nothing here touches a file. Each function that takes
 * a string appends to it, so a caller can collect many records in one reused buffer.
 * appendRecordLine() puts the columns in the order named by header(), and the two must change
 * together. The number functions end their column with a tab, while the last column ends the line.
 */
#include "core/trace_tsv_format.h"

#include <QtGlobal>

namespace TraceTsv {

namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char kUpperHex[] = "0123456789ABCDEF";

void appendDigits(std::string& text, quint64 value, unsigned base)
{
    // Base 2 is the longest case and needs 64 digits for a 64-bit value.
    char digits[64];
    int count = 0;
    // Digits come out lowest first and are pushed in reverse below; the body runs once even for 0,
    // which gives "0".
    do {
        digits[count++] = kDigits[value % base];
        value /= base;
    } while (value != 0);
    while (count > 0)
        text.push_back(digits[--count]);
}

} // namespace

const char* kindName(quint32 kind)
{
    static const char* const kNames[] = {"EXEC",         "VDP_WRITE", "DMA_START",   "DMA_END",      "IRQ_ACCEPT",
                                         "DISC_COMMAND", "LINK_EDGE", "BANK_CHANGE", "DISCONTINUITY"};
    // Kinds start at 1, so kind 1 reads kNames[0]; 0 and anything above 9 never index the table.
    return kind >= 1 && kind <= 9 ? kNames[kind - 1] : "UNKNOWN";
}

std::string header(const QString& gameName)
{
    QString name = gameName;
    // A tab or line break in the name would otherwise add a column or a line to the header.
    name.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::string text = "# Vimo Corvisio trace v1\n# game\t";
    text += name.toStdString();
    text += "\nsequence\tframe\tepoch\tinstance\tmclk\tlocal_ticks\tcpu\tkind\tdevice\taddress_hex\tvalue_hex\t"
            "aux_hex\tflags_hex\twidth\tinstruction_bytes_hex\n";
    return text;
}

void appendNumber(std::string& text, quint64 value, unsigned base)
{
    // The base is clamped, since base 0 would divide by zero and a base above 36 would run past
    // the digit table.
    appendDigits(text, value, qBound(2u, base, 36u));
    text.push_back('\t');
}

void appendSignedNumber(std::string& text, qint64 value)
{
    if (value < 0) {
        text.push_back('-');
        // Negated in unsigned arithmetic so that the smallest value stays whole.
        appendDigits(text, 0 - quint64(value), 10);
    } else {
        appendDigits(text, quint64(value), 10);
    }
    text.push_back('\t');
}

void appendRecordLine(std::string& text, const DebugTraceRecord& record)
{
    const TraceEvent& event = record.event;
    appendNumber(text, record.sequence, 10);
    appendNumber(text, record.frame, 10);
    appendNumber(text, record.epoch, 10);
    appendNumber(text, record.instance, 10);
    appendSignedNumber(text, event.mclk);
    appendSignedNumber(text, event.localTicks);
    appendNumber(text, event.cpu, 10);
    text += kindName(event.kind);
    text.push_back('\t');
    appendNumber(text, event.device, 10);
    appendNumber(text, event.address, 16);
    appendNumber(text, event.value, 16);
    appendNumber(text, event.aux, 16);
    appendNumber(text, event.flags, 16);
    appendNumber(text, event.width, 10);
    // The stored length is capped at 16 bytes, which bounds the loop whatever the record says. A
    // length of 0 leaves the column empty.
    const unsigned length = qMin<unsigned>(event.instructionLength, 16);
    for (unsigned i = 0; i < length; ++i) {
        // High half first, always two digits: the byte 0x0A becomes "0A".
        text.push_back(kUpperHex[event.instructionBytes[i] >> 4]);
        text.push_back(kUpperHex[event.instructionBytes[i] & 15]);
    }
    text.push_back('\n');
}

} // namespace TraceTsv
