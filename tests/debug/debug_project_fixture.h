/*
 * Supplies a valid project shared by several tests, with quotes, non-ASCII text and values at the
 * edge of their ranges.
 */
#pragma once

#include "debug/debug_project.h"

#include <QString>

// A project that uses every field, with texts that need escaping.
inline DebugProject sampleDebugProject()
{
    DebugProject project;
    project.game = QStringLiteral("Toy \"Game\" — ёж");
    DebugBreakpoint exec;
    exec.id = 1;
    exec.target = 1;
    exec.events = 1;
    exec.first = 0x200;
    exec.last = 0x2FF;
    exec.condition = QStringLiteral("d0 == 3");
    // The largest 64-bit value. A double can't hold it exactly, so passing it through one would
    // change it.
    exec.ignoreHits = 18446744073709551615ull;
    exec.hits = 42;
    DebugBreakpoint peer;
    peer.id = 7;
    peer.target = 257;
    peer.events = 6;
    peer.first = 0xFF0000;
    peer.last = 0xFFFFFF;
    peer.enabled = false;
    peer.oneShot = true;
    project.breakpoints = {exec, peer};
    project.symbols = {
        {1, 0x200, QStringLiteral("main"), QStringLiteral("entry 1.0e2"), true, 0, 0},
        {2, 0x38, QString(), QStringLiteral("vblank"), false, 3, 0x38},
    };
    // The second watch ends exactly at the top of the address range: 0xFFFFFFFC + 4 = 2^32.
    project.watches = {
        {1, 0, 2, 0x10, 2, 1, 1, QStringLiteral("lives")},
        {9, 1, 18, 0xFFFFFFFC, 4, 3, 2, QString()},
    };
    return project;
}
