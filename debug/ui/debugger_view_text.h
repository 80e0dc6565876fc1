#pragma once

#include "debug/debugger_types.h"

#include <QString>

// Texts the CPU debugger window derives from view data: hex addresses,
// processor names and the status line.
namespace DebuggerViewText {

// Upper-case hex right-justified to width with '0'; longer values stay whole.
QString formatHex(quint32 value, int width);

// Reads a hex address ("$" or "0x" prefix allowed, blanks trimmed) no
// greater than limit.
bool parseHexAddress(const QString& text, quint32 limit, quint32& out);

// The view's target record of cpu, or nullptr when it is not listed.
const DebugTargetRecord* findTarget(const DebuggerSnapshot& view, quint32 cpu);

// Hex digits of cpu's addresses: from a listed target's width, else the
// processor's default.
int addressDigits(const DebuggerSnapshot& view, quint32 cpu);

// The target's own name, else the processor's default; with the link cable
// on, or for the second console, the console is named too.
QString cpuDisplayName(const DebuggerSnapshot& view, quint32 cpu);

// The line under the top row: where the selected processor stands, or the
// view's own status text, or that there is no data.
QString statusLine(const DebuggerSnapshot& view, quint32 selectedCpu);

} // namespace DebuggerViewText
