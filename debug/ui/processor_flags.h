#pragma once

#include "core/debug_records.h"

#include <QString>

// The status flags the CPU debugger shows as eight check boxes: which
// register holds them for each processor kind, and which bit each box shows.
namespace ProcessorFlags {

constexpr int kBoxCount = 8;

struct Flag {
    const char* name;
    quint32 bit;
};

// The flag of box 0-7 for a processor kind, nullptr when the box is unused.
const Flag* flagOf(quint32 cpuKind, int box);

// Index of the flag register among the state's registers (exact name; the
// Z80 uses "AF", or "F" without it), -1 when there is none.
int flagRegisterIndex(const DebugStateRecord& state, quint32 cpuKind);

// What follows the group's title: the 68000's interrupt level, the SH-2's
// interrupt mask, else nothing.
QString titleSuffix(quint32 cpuKind, quint32 value);

} // namespace ProcessorFlags
