#pragma once

#include "debug/debug_project.h"

#include <QList>
#include <QString>

// The content rules every project file meets: counts, ranges, well-formed
// texts and unique ids and symbol keys. On failure the first broken rule's
// message is set; on success error is left alone.
bool validateDebugProject(const DebugProject& project, QString& error);
bool validateBreakpoints(const QList<DebugBreakpoint>& breakpoints, QString& error);
bool validateSymbols(const QList<DebugProjectSymbol>& symbols, QString& error);

bool isValidBreakpoint(const DebugBreakpoint& breakpoint);
bool isValidProjectSymbol(const DebugProjectSymbol& symbol);
bool isValidWatchEntry(const DebugWatchEntry& watch);

// "cpu:source:offset" for a bound symbol, "cpu:0:address" otherwise.
QString debugProjectSymbolKey(const DebugProjectSymbol& symbol);

// Limits of a project.
constexpr int kMaxProjectBreakpoints = 128;
constexpr int kMaxProjectSymbols = 4096;
constexpr int kMaxProjectWatches = 128;
