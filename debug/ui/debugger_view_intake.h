#pragma once

#include "debug/debugger_types.h"

#include <QString>

// Decisions the CPU debugger window takes when view data arrives: whether
// the game or machine state changed under it, whether the view shows a new
// stop, whether the processors are the same, and which one to select.
namespace DebuggerViewIntake {

// Both texts known and different.
bool identityChanged(const QString& held, const QString& incoming);
// Both generations known (non-zero) and different.
bool generationChanged(quint64 held, quint64 incoming);

// view stands at a stop that previous did not show (another processor,
// kind or address, or previous was running).
bool showsNewStop(const DebuggerSnapshot& previous, const DebuggerSnapshot& view);

// previous had data and lists the same processors as view, in order, with
// equal address widths and capabilities.
bool sameTargets(const DebuggerSnapshot& previous, const DebuggerSnapshot& view);

struct ProcessorChoice {
    quint32 cpu = 0;
    // A new selection or a new stop: the disassembly follows the PC again.
    bool followPc = false;
};

// A new stop selects its processor; otherwise the selection stays while it
// is listed, else the view's processor, else the first. view lists at least
// one target.
ProcessorChoice chooseProcessor(const DebuggerSnapshot& view, quint32 selected, bool newStop);

} // namespace DebuggerViewIntake
