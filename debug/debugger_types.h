#pragma once

#include "debug/debug_breakpoint.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// A request of the CPU debugger window to the debugger on the emulation
// thread. Kinds: 0 window shown, 1 hidden, 2 pause, 3 continue, 4-6 steps,
// 7 sync, 8 breakpoints, 9 refresh, 10 link cable on/off, 11 set register,
// 12 project breakpoints.
struct DebuggerCommand {
    enum Kind : qint32 {
        Shown = 0,
        Hidden = 1,
        Pause = 2,
        Continue = 3,
        StepInto = 4,
        StepOver = 5,
        StepOut = 6,
        Sync = 7,
        Breakpoints = 8,
        Refresh = 9,
        LinkCable = 10,
        SetRegister = 11,
        ProjectBreakpoints = 12,
    };

    qint32 kind = Shown;
    quint32 target = 1;
    quint32 viewAddress = 0;
    bool followPc = true;
    quint32 registerMask = 0xFFFFFFFFu;
    // The wanted link-cable state of kind 10.
    quint8 linkCable = 0;
    // Non-zero on breakpoint updates that expect a reply.
    qint64 sequence = 0;
    // Kinds 0 and 9: the label shown at viewAddress, by its physical place.
    quint32 labelLocation = 0;
    quint32 labelOffset = 0;
    // Kinds 8 and 12: the complete new list; the breakpoint whose enabled
    // state this command sets; whether hit counts start again.
    QList<DebugBreakpoint> breakpoints;
    quint32 editedBreakpoint = 0;
    bool resetHits = false;
    // The game the request was made for (path, line feed, file name).
    QString gameIdentity;
    // Kind 11.
    QString registerName;
    quint32 registerValue = 0;
};

// What the debugger shows the window: for now the state of the two-console
// link cable and the notice of the last command.
struct DebuggerSnapshot {
    bool linkCableSupported = false;
    bool linkCableOn = false;
    QString notice;
};

Q_DECLARE_METATYPE(DebuggerCommand)
Q_DECLARE_METATYPE(DebuggerSnapshot)
