#pragma once

#include <QString>
#include <QtGlobal>

// One breakpoint as the debugger, its commands and its view keep it.
struct DebugBreakpoint {
    quint32 id = 0; // non-zero, unique within a list
    quint32 target = 0; // console * 256 + CPU target bit
    quint32 events = 0; // 1 exec, 2 read, 4 write; any combination of them
    quint32 first = 0; // inclusive address range in the CPU's units
    quint32 last = 0;
    QString condition; // at most 256 characters, empty for none
    quint64 ignoreHits = 0; // stops only once hits exceeds this
    quint64 hits = 0; // saturates
    bool enabled = true;
    bool oneShot = false; // disables itself when it stops

    // Same place, kinds, condition and counting: the hit count carries over.
    bool sameRule(const DebugBreakpoint& other) const
    {
        return target == other.target && events == other.events && first == other.first && last == other.last
            && condition == other.condition && ignoreHits == other.ignoreHits && oneShot == other.oneShot;
    }
};
