#pragma once

#include "debug/debugger_types.h"

#include <QList>
#include <QString>
#include <QStringList>

// What one row of the CPU debugger's disassembly shows, from view data.
namespace DisassemblyRows {

// An execution breakpoint's inclusive range; active when the debugger
// holds the same breakpoint enabled.
struct BreakpointRange {
    quint32 first = 0;
    quint32 last = 0;
    bool active = false;
};

constexpr qsizetype kMaxRanges = 128;

// The edited execution breakpoints of cpu, at most kMaxRanges.
QList<BreakpointRange> executionRanges(const QList<DebugBreakpoint>& edited, const QList<DebugBreakpoint>& applied,
                                       quint32 cpu);
// Glyph 2 inside an active range, 3 inside inactive ones only, else 0.
int breakpointGlyph(const QList<BreakpointRange>& ranges, quint32 address);

// The first 16 bytes at most as spaced hex pairs; "??" for an undecodable
// line.
QString bytesText(const DebugInstructionRecord& line);
// The core's Latin-1 text, or "Команда недоступна".
QString instructionText(const DebugInstructionRecord& line);
// (source << 32) | offset for a row bound to a memory source, else its
// address.
quint64 symbolKey(const DebuggerSnapshot& view, int row);
// Where a symbol key lies: the logical address, or a source and offset.
QString sourceText(const DebuggerSnapshot& view, quint64 key);
// The non-empty cells joined with tabs.
QString copiedRow(const QStringList& cells);

} // namespace DisassemblyRows
