/*
 * Derives the cells of a disassembly row from snapshot records and breakpoint lists.
 * executionRanges first reduces the breakpoints to address ranges, which breakpointGlyph then
 * searches for each address. symbolKey packs a row's location into one number that sourceText
 * later unpacks into words, so the two must agree on its layout.
 */
#include "debug/ui/disassembly_rows.h"

#include "app/text_lookup.h"
#include "debug/ui/debugger_view_text.h"

#include <algorithm>
#include <cstring>

namespace DisassemblyRows {

namespace {

constexpr quint32 kShownBytes = 16;
constexpr int kOffsetDigits = 6;

bool sameDefinition(const DebugBreakpoint& a, const DebugBreakpoint& b)
{
    // Both must match: a breakpoint edited to another rule keeps its id but counts as inactive
    // while the debugger holds the old rule.
    return a.id == b.id && a.sameRule(b);
}

bool isActive(const DebugBreakpoint& edited, const QList<DebugBreakpoint>& applied)
{
    return std::any_of(applied.cbegin(), applied.cend(), [&](const DebugBreakpoint& held) {
        return held.enabled && sameDefinition(held, edited);
    });
}

} // namespace

QList<BreakpointRange> executionRanges(const QList<DebugBreakpoint>& edited, const QList<DebugBreakpoint>& applied,
                                       quint32 cpu)
{
    QList<BreakpointRange> ranges;
    for (const DebugBreakpoint& breakpoint : edited) {
        // The limit counts the ranges collected, not the breakpoints looked at; matches beyond it
        // get no glyph.
        if (ranges.size() >= kMaxRanges)
            break;
        if (breakpoint.target == cpu && (breakpoint.events & 1u) != 0)
            ranges.append({breakpoint.first, breakpoint.last, isActive(breakpoint, applied)});
    }
    return ranges;
}

int breakpointGlyph(const QList<BreakpointRange>& ranges, quint32 address)
{
    int glyph = 0;
    for (const BreakpointRange& range : ranges) {
        if (address < range.first || address > range.last)
            continue;
        if (range.active)
            return 2;
        // An inactive hit is only remembered, because a later range may still be active; the
        // result does not depend on the order of the ranges.
        glyph = 3;
    }
    return glyph;
}

QString bytesText(const DebugInstructionRecord& line)
{
    if (line.decoded == 0)
        return QStringLiteral("??");
    // The cap also bounds the reads from the record's byte array when length is larger.
    const quint32 count = std::min(line.length, kShownBytes);
    QString text;
    text.reserve(int(count * 3));
    for (quint32 i = 0; i < count; ++i) {
        if (i != 0)
            text += QLatin1Char(' ');
        text += DebuggerViewText::formatHex(line.bytes[i], 2);
    }
    return text;
}

QString instructionText(const DebugInstructionRecord& line)
{
    if (line.decoded == 0)
        return translateText(QStringLiteral("Команда недоступна"));
    return QString::fromLatin1(line.text, qsizetype(strnlen(line.text, sizeof line.text)));
}

quint64 symbolKey(const DebuggerSnapshot& view, int row)
{
    const DebugInstructionRecord& line = view.lines.at(row);
    // The list of bindings may be shorter than the lines; rows past its end use their address.
    if (row < view.lineBindings.size()) {
        const DebugLocationRecord& binding = view.lineBindings.at(row);
        // Source 0 means unbound, so a bound key has a non-zero upper half, which sourceText
        // tests. Source 3 at offset 0x200 gives 0x0000000300000200.
        if (binding.source != 0)
            return quint64(binding.source) << 32 | binding.offset;
    }
    return line.address;
}

QString sourceText(const DebuggerSnapshot& view, quint64 key)
{
    if (key >> 32 == 0)
        return translateText(QStringLiteral("Логический адрес"));
    const quint32 sourceId = quint32(key >> 32);
    const QString offset = DebuggerViewText::formatHex(quint32(key), kOffsetDigits);
    for (const CoverageSourceDescriptor& source : view.memorySources) {
        if (source.id != sourceId)
            continue;
        const QString name = QString::fromUtf8(source.name, qsizetype(strnlen(source.name, sizeof source.name)));
        return QStringLiteral("%1 + $%2").arg(translateText(name), offset);
    }
    // A source that is not in the list is shown by its number: the key above would read 3:$000200.
    return QStringLiteral("%1:$%2").arg(sourceId).arg(offset);
}

QString copiedRow(const QStringList& cells)
{
    // Dropped cells leave no empty column, so "a", "" and "b" are copied as two fields.
    QStringList shown;
    for (const QString& cell : cells) {
        if (!cell.isEmpty())
            shown.append(cell);
    }
    return shown.join(QLatin1Char('\t'));
}

} // namespace DisassemblyRows
