/*
 * Turns debugger records into display text and gives the limits for edited register values. The
 * functions keep no state; editLimit builds on editDigits, so the digit count and the largest
 * value stay in step.
 */
#include "debug/ui/processor_state_text.h"

#include "debug/ui/debugger_view_text.h"

#include <algorithm>
#include <cstring>

namespace ProcessorStateText {

namespace {

constexpr int kMaxDigits = 8;
constexpr int kBytesPerLine = 8;
constexpr quint32 kMaxShift = 31;

} // namespace

const DebugStateRecord* findState(const DebuggerSnapshot& view, quint32 cpu)
{
    for (const DebugStateRecord& state : view.cpuStates) {
        if (state.cpu == cpu)
            return &state;
    }
    return nullptr;
}

QString registerName(const DebugRegisterEntry& entry)
{
    return QString::fromLatin1(entry.name, qsizetype(strnlen(entry.name, sizeof entry.name)));
}

QString registerValueText(const DebugRegisterEntry& entry)
{
    if (entry.hexDigits == 0)
        return QString::number(entry.value);
    const int digits = int(std::min<quint32>(entry.hexDigits, kMaxDigits));
    return QStringLiteral("0x%1").arg(DebuggerViewText::formatHex(entry.value, digits));
}

int editDigits(const DebugRegisterEntry& entry)
{
    return entry.hexDigits == 0 || entry.hexDigits > kMaxDigits ? kMaxDigits : int(entry.hexDigits);
}

quint32 editLimit(const DebugRegisterEntry& entry)
{
    // The shift runs in 64 bits because eight digits need 1 << 32; minus one, that narrows to
    // 0xFFFFFFFF. Two digits give 0xFF.
    return quint32((quint64(1) << (4 * editDigits(entry))) - 1);
}

QString stackText(const QByteArray& bytes, const QByteArray& validity, quint32 base, quint32 shift, quint32 mask,
                  int digits)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the cap.
    const quint32 unitShift = std::min(shift, kMaxShift);
    QString text;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i % kBytesPerLine == 0) {
            if (i != 0)
                text += QLatin1Char('\n');
            // With shift 1 and base 0x100, the line starting at byte 8 is led by 0x104.
            text += DebuggerViewText::formatHex(((quint32(i) >> unitShift) + base) & mask, digits);
        }
        text += QLatin1Char(' ');
        // Bytes past the end of validity count as invalid.
        const bool valid = i < validity.size() && validity.at(i) != 0;
        text += valid ? DebuggerViewText::formatHex(quint8(bytes.at(i)), 2) : QStringLiteral("??");
    }
    return text;
}

} // namespace ProcessorStateText
