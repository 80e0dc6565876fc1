/*
 * Holds the list and draft logic of the breakpoint editor apart from its widgets: functions take
 * lists and typed text and keep no state between calls. A save runs in two steps: workingRecord
 * picks the record and its id, then applyDraft checks the typed fields and fills it in. Both
 * report a refusal as translated text, and an empty string means success.
 */
#include "debug/ui/breakpoint_rules.h"

#include "app/text_lookup.h"
#include "debug/ui/debugger_view_text.h"

#include <QSet>

namespace BreakpointRules {

namespace {

constexpr quint32 kSvp = 32;
constexpr int kSvpByteDigits = 6;
constexpr quint32 kSvpWordLimit = 0xFFFFu;
constexpr quint32 kSvpByteLimit = 0xFFFFFFu;

bool isSvp(quint32 target)
{
    // Only the low byte decides, so 0x120 matches as well as 0x20.
    return (target & 0xFFu) == kSvp;
}

QString rangeRefusal()
{
    return translateText(QStringLiteral("Проверьте границы диапазона для выбранного процессора."));
}

// The highest address the draft's events may name, or 0 when the
// processor and events allow no address at all.
quint32 addressLimit(quint32 target, quint32 events, quint32 addressMask)
{
    // Other processors have one limit for every event, their address mask.
    if (!isSvp(target))
        return addressMask;
    const bool execute = (events & kExecute) != 0;
    const bool data = (events & (kRead | kWrite)) != 0;
    // Execution counts in words and data access in bytes, so one range cannot serve both; 0 makes
    // applyDraft refuse the draft.
    if (execute && data)
        return 0;
    return execute ? kSvpWordLimit : kSvpByteLimit;
}

} // namespace

quint32 nextId(const QList<DebugBreakpoint>& list)
{
    QSet<quint32> used;
    quint32 largest = 0;
    for (const DebugBreakpoint& entry : list) {
        used.insert(entry.id);
        largest = std::max(largest, entry.id);
    }
    quint32 id = largest + 1;
    // Ids 1 and 5 give 6, as gaps are not refilled. With 0xFFFFFFFF and 1 in use the sum wraps to
    // 0, which is skipped, then 1 is taken, so the result is 2.
    while (id == 0 || used.contains(id))
        ++id;
    return id;
}

bool sameDefinition(const DebugBreakpoint& a, const DebugBreakpoint& b)
{
    return a.id == b.id && a.sameRule(b);
}

bool equalByRecords(const QList<DebugBreakpoint>& a, const QList<DebugBreakpoint>& b)
{
    // Order counts too: the same entries in another order are not equal.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameDefinition(a.at(i), b.at(i)) || a.at(i).enabled != b.at(i).enabled)
            return false;
    }
    return true;
}

QString eventsText(quint32 events)
{
    QStringList names;
    if ((events & kExecute) != 0)
        names.append(translateText(QStringLiteral("Исполнение")));
    if ((events & kRead) != 0)
        names.append(translateText(QStringLiteral("Чтение")));
    if ((events & kWrite) != 0)
        names.append(translateText(QStringLiteral("Запись данных")));
    return names.join(QStringLiteral(" / "));
}

int rangeDigits(quint32 target, quint32 events, int processorDigits)
{
    // A mixed SVP draft with execution set gets the processor's width; only pure data events get
    // six digits.
    return isSvp(target) && (events & kExecute) == 0 ? kSvpByteDigits : processorDigits;
}

QString rangeText(const DebugBreakpoint& breakpoint, int digits)
{
    QString text = DebuggerViewText::formatHex(breakpoint.first, digits);
    if (breakpoint.last != breakpoint.first)
        text += QStringLiteral("–%1").arg(DebuggerViewText::formatHex(breakpoint.last, digits));
    return text;
}

qsizetype plainExecutionIndex(const QList<DebugBreakpoint>& list, quint32 cpu, quint32 address)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const DebugBreakpoint& entry = list.at(i);
        // The events must be execution alone, so a breakpoint that also stops on reads does not
        // match. The enabled state is left out, which lets a caller find a disabled entry and turn
        // it on again.
        if (entry.target == cpu && entry.events == kExecute && entry.first == address && entry.last == address
            && entry.condition.isEmpty() && entry.ignoreHits == 0 && !entry.oneShot)
            return i;
    }
    return -1;
}

DebugBreakpoint plainExecution(const QList<DebugBreakpoint>& list, quint32 cpu, quint32 address)
{
    DebugBreakpoint record;
    record.id = nextId(list);
    record.target = cpu;
    record.events = kExecute;
    record.first = address;
    record.last = address;
    return record;
}

QString workingRecord(const QList<DebugBreakpoint>& list, quint32 selectedId, DebugBreakpoint& record)
{
    if (selectedId != 0) {
        for (const DebugBreakpoint& entry : list) {
            if (entry.id == selectedId) {
                record = entry;
                return QString();
            }
        }
    }
    // Checked after the search, so an entry of a full list can still be edited. A selectedId that
    // is no longer in the list also arrives here and becomes a new record.
    if (list.size() >= kMaxBreakpoints)
        return translateText(QStringLiteral("Можно задать не более %1 точек останова.")).arg(kMaxBreakpoints);
    record = DebugBreakpoint {};
    record.id = nextId(list);
    return QString();
}

QString applyDraft(const Draft& draft, quint32 addressMask, const HexParser& parseHex, DebugBreakpoint& record)
{
    if (draft.events == 0)
        return translateText(QStringLiteral("Выберите событие для точки останова."));
    const quint32 limit = addressLimit(draft.target, draft.events, addressMask);
    if (limit == 0)
        return rangeRefusal();
    quint32 first = 0;
    if (!parseHex(draft.first, limit, first))
        return rangeRefusal();
    // An empty end field means a single address. Otherwise the end may equal the start but not lie
    // below it: 200 to 100 is refused.
    quint32 last = first;
    if (!draft.last.isEmpty() && (!parseHex(draft.last, limit, last) || last < first))
        return rangeRefusal();
    quint64 ignoreHits = 0;
    if (!draft.ignoreHits.isEmpty()) {
        bool converted = false;
        // Also fails for a number beyond 64 bits, such as twenty nines.
        ignoreHits = draft.ignoreHits.toULongLong(&converted);
        if (!converted)
            return translateText(QStringLiteral("Укажите число пропускаемых срабатываний."));
    }
    // All checks are done by now, so a refusal never leaves a half-changed record. The id and hits
    // are not touched. The condition is only trimmed here, not parsed.
    record.target = draft.target;
    record.events = draft.events;
    record.enabled = draft.enabled;
    record.oneShot = draft.oneShot;
    record.first = first;
    record.last = last;
    record.ignoreHits = ignoreHits;
    record.condition = draft.condition.trimmed();
    return QString();
}

} // namespace BreakpointRules
