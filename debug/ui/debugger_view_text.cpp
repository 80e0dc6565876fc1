/*
 * Turns a debugger snapshot into the short texts around the disassembly. statusLine joins the
 * others: it picks the processor to name, cpuDisplayName names it, and stopStateText describes the
 * stop with addresses padded by addressDigits. Names and address widths come from the listed
 * target first and from the built-in table only when the processor is not listed.
 */
#include "debug/ui/debugger_view_text.h"

#include "app/text_lookup.h"
#include "debug/debug_hex_address.h"
#include "debug/ui/debug_widgets.h"

#include <algorithm>
#include <cstring>

namespace DebuggerViewText {

namespace {

// Ids from 256 up belong to the second console and the low byte picks the processor: 258 is the
// Z80 (2) of console B.
constexpr quint32 kSecondConsole = 256;
constexpr quint32 kSvp = 32;
constexpr int kSvpDataDigits = 6;
constexpr quint32 kMaxValueBytes = 4;

struct ProcessorDefault {
    quint32 bit;
    const char* name;
    int digits;
};

constexpr ProcessorDefault kDefaults[] = {
    {1, "Main 68000", 6},
    {2, "Z80", 4},
    {4, "Sub 68000", 6},
    {8, "SH-2 master", 8},
    {16, "SH-2 slave", 8},
    {32, "SVP SSP1601", 4},
};

const ProcessorDefault* processorDefault(quint32 cpu)
{
    const quint32 bit = cpu & 0xFFu;
    for (const ProcessorDefault& entry : kDefaults) {
        if (entry.bit == bit)
            return &entry;
    }
    return nullptr;
}

QString targetName(const DebugTargetRecord& target)
{
    // The name may fill its array without a terminating zero, so the search stops at the array's
    // size.
    const size_t length = strnlen(target.name, sizeof target.name);
    return QString::fromUtf8(target.name, qsizetype(length));
}

QString hexValue(quint32 value, int digits)
{
    return QStringLiteral("0x%1").arg(formatHex(value, digits));
}

QString stopStateText(const DebuggerSnapshot& view, quint32 stopCpu)
{
    if (!view.paused)
        return translateText(QStringLiteral("Выполняется"));
    // For this processor read and write stops show six-digit addresses, while an execution stop
    // (kind 1) keeps the width from addressDigits.
    const bool svpData = (stopCpu & 0xFFu) == kSvp && view.stopKind != 1;
    const QString address = hexValue(view.stopAddress, svpData ? kSvpDataDigits : addressDigits(view, stopCpu));
    // Two digits per byte, so 0x12 with a width of 2 reads 0x0012; the cap keeps the text within
    // the eight digits of a 32-bit value.
    const QString value = hexValue(view.stopValue, int(2 * std::min(view.stopWidth, kMaxValueBytes)));
    if (view.stopKind == 1)
        return translateText(QStringLiteral("Остановлено перед исполнением по %1")).arg(address);
    if (view.stopKind == 2)
        return translateText(QStringLiteral("Остановлено после чтения по %1 (%2)")).arg(address, value);
    // A kind of exactly 2 has returned above, so 6, with both bits set, is reported as a write.
    if ((view.stopKind & 6u) != 0)
        return translateText(QStringLiteral("Остановлено после записи по %1 (%2)")).arg(address, value);
    return translateText(QStringLiteral("Остановлено"));
}

} // namespace

QString formatHex(quint32 value, int width)
{
    return hexText(value, width);
}

const DebugTargetRecord* findTarget(const DebuggerSnapshot& view, quint32 cpu)
{
    for (const DebugTargetRecord& target : view.targets) {
        if (target.id == cpu)
            return &target;
    }
    return nullptr;
}

int addressDigits(const DebuggerSnapshot& view, quint32 cpu)
{
    // Rounds up to whole digits: 24 bits give 6, 15 bits give 4. More than 32 bits count as 32,
    // and 0 bits still give one digit.
    if (const DebugTargetRecord* target = findTarget(view, cpu))
        return target->addressBits == 0 ? 1 : int((std::min(target->addressBits, 32u) + 3) / 4);
    const ProcessorDefault* entry = processorDefault(cpu);
    return entry ? entry->digits : 8;
}

QString cpuDisplayName(const DebuggerSnapshot& view, quint32 cpu)
{
    QString name;
    if (const DebugTargetRecord* target = findTarget(view, cpu))
        name = translateText(targetName(*target));
    else if (const ProcessorDefault* entry = processorDefault(cpu))
        name = translateText(QString::fromLatin1(entry->name));
    else
        name = QStringLiteral("—");
    if (cpu >= kSecondConsole || view.linkCableOn)
        return QStringLiteral("%1 · %2").arg(name, consoleName(cpu >= kSecondConsole ? 1 : 0));
    return name;
}

QString statusLine(const DebuggerSnapshot& view, quint32 selectedCpu)
{
    // The view's own text replaces the whole line, even when no data is available.
    if (!view.statusText.isEmpty())
        return view.statusText;
    if (!view.available || !findTarget(view, selectedCpu))
        return translateText(QStringLiteral("Нет данных отладчика"));
    const quint32 stopCpu = view.stopCpu != 0 ? view.stopCpu : view.viewCpu;
    // At a stop the line names the processor that stopped, even while another one is selected; a
    // running view or a pause of kind 0 names the selected one.
    const quint32 namedCpu = view.paused && view.stopKind != 0 ? stopCpu : selectedCpu;
    QString line = QStringLiteral("%1 · %2 · %3")
                       .arg(cpuDisplayName(view, namedCpu), stopStateText(view, stopCpu),
                            translateText(QStringLiteral("Кадр %1")).arg(view.frameNumber));
    if (view.frameIncomplete)
        line += QStringLiteral(" · ") + translateText(QStringLiteral("Незавершённый кадр"));
    return line;
}

} // namespace DebuggerViewText
