#pragma once

#include "debug/debug_watch_entry.h"

#include <QList>
#include <QString>
#include <QtGlobal>

struct lua_State;

// One named CPU address a script gives the CPU debugger.
struct ScriptLabel {
    quint32 id = 0;
    quint32 console = 0;
    quint32 cpu = 0;
    // In the CPU's address units.
    quint32 address = 0;
    QString name;
    // The physical place, source id in the high half and offset in the low
    // half; 0 until the session resolved it.
    quint64 location = 0;

    bool operator==(const ScriptLabel&) const = default;
};

// A script's memory watch is a watch window entry whose id lies in the
// scripts' range.
using ScriptWatch = DebugWatchEntry;

// The labels and watches of all scripts, in script order and then in
// creation order.
struct ScriptAnnotations {
    QList<ScriptLabel> labels;
    QList<ScriptWatch> watches;
};

// The host's share of the annotations: how many exist in all scripts and
// the last ids issued. Ids are never reused while the host lives; label ids
// run from 1, watch ids from 0x80000000, so the two ranges never meet.
struct ScriptAnnotationLedger {
    static constexpr qsizetype kMaxLabelsPerScript = 32;
    static constexpr qsizetype kMaxLabels = 128;
    static constexpr qsizetype kMaxWatchesPerScript = 32;
    static constexpr qsizetype kMaxWatches = 64;
    static constexpr quint32 kLastLabelId = 0x7FFFFFFFu;
    static constexpr quint32 kLastWatchId = 0xFFFFFFFFu;

    qsizetype labelCount = 0;
    qsizetype watchCount = 0;
    quint32 lastLabelId = 0;
    quint32 lastWatchId = 0x7FFFFFFFu;
};

// memory.label, unlabel, watch and unwatch.
int memoryLabel(lua_State* state);
int memoryUnlabel(lua_State* state);
int memoryWatch(lua_State* state);
int memoryUnwatch(lua_State* state);
