#pragma once

#include "debug/debug_breakpoint.h"
#include "debug/debug_watch_entry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// A label, comment or bookmark of one processor. With source 0 it belongs to
// the logical address; with a source id 1-63 to byte offset of that memory
// source, wherever the processor maps it.
struct DebugProjectSymbol {
    quint32 cpu = 1; // console * 256 + CPU target bit
    quint32 address = 0;
    QString label;
    QString comment;
    bool bookmarked = false;
    quint32 source = 0;
    quint32 offset = 0;

    bool operator==(const DebugProjectSymbol&) const = default;
};

// One user's debugging set-up for one game, kept in a ".vcdbg" file.
struct DebugProject {
    QString game;
    QList<DebugBreakpoint> breakpoints;
    QList<DebugProjectSymbol> symbols;
    QList<DebugWatchEntry> watches;
};

// No breakpoint, symbol or watch.
bool holdsNothing(const DebugProject& project);

// The compact JSON text of a project: version 2, keys in ascending order.
QByteArray debugProjectToJson(const DebugProject& project);

// Checks the project, then replaces path atomically; the old file stays
// untouched unless the new one was committed whole.
bool writeDebugProject(const QString& path, const DebugProject& project, QString& error);

// Reads and checks a project file; project is replaced only when the whole
// file was accepted.
bool readDebugProject(const QString& path, DebugProject& project, QString& error);
