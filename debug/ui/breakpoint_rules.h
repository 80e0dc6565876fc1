#pragma once

#include "debug/debug_breakpoint.h"

#include <QList>
#include <QString>

#include <functional>

// Rules of the breakpoint editor's lists: ids, definitions, the texts of a
// row and the checks a typed breakpoint passes before it is submitted.
namespace BreakpointRules {

inline constexpr qsizetype kMaxBreakpoints = 128;
inline constexpr quint32 kExecute = 1;
inline constexpr quint32 kRead = 2;
inline constexpr quint32 kWrite = 4;

// The largest id plus 1, skipping 0 on wrap-around and every id in use; 1
// for an empty list.
quint32 nextId(const QList<DebugBreakpoint>& list);

// Same id and rule; enabled and hits do not count.
bool sameDefinition(const DebugBreakpoint& a, const DebugBreakpoint& b);

// Position by position the same definition and enabled state.
bool equalByRecords(const QList<DebugBreakpoint>& a, const QList<DebugBreakpoint>& b);

// "Исполнение / Чтение / Запись данных" for the bits set, in that order.
QString eventsText(quint32 events);

// Hex digits of a breakpoint's addresses: an SVP data breakpoint uses byte
// addresses (6 digits), everything else the processor's own width.
int rangeDigits(quint32 target, quint32 events, int processorDigits);

// The first address, followed by "–last" when the range is wider than one.
QString rangeText(const DebugBreakpoint& breakpoint, int digits);

// Index of the first plain execution breakpoint of cpu at address (enabled
// or not, no condition, no ignored hits, not one-shot), or -1.
qsizetype plainExecutionIndex(const QList<DebugBreakpoint>& list, quint32 cpu, quint32 address);

// A new record with the next id for a plain execution stop of cpu at address.
DebugBreakpoint plainExecution(const QList<DebugBreakpoint>& list, quint32 cpu, quint32 address);

// The editor's fields as typed; events holds only boxes enabled and ticked.
struct Draft {
    quint32 target = 0;
    quint32 events = 0;
    bool enabled = true;
    bool oneShot = false;
    QString first;
    QString last;
    QString ignoreHits;
    QString condition;
};

// Reads hex text no greater than limit.
using HexParser = std::function<bool(const QString& text, quint32 limit, quint32& out)>;

// The record a save works on: the selected entry (keeping its id and hits)
// or a new one with the next id. Returns the refusal text, empty when
// accepted; record is written only then.
QString workingRecord(const QList<DebugBreakpoint>& list, quint32 selectedId, DebugBreakpoint& record);

// Writes the draft into record after checking events, range (against
// addressMask, or the SVP's word and byte limits) and the hit count.
// Returns the refusal text, empty when accepted; record is written only then.
QString applyDraft(const Draft& draft, quint32 addressMask, const HexParser& parseHex, DebugBreakpoint& record);

} // namespace BreakpointRules
