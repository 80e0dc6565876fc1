#pragma once

#include "core/debug_records.h"
#include "debug/debug_breakpoint.h"

#include <QByteArray>
#include <QStringList>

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

// What the debugger shows the window: run state and last stop, the replies
// to the last sequenced refresh and breakpoint submission, processors and
// their registers, disassembly of the selected processor, its console's
// memory sources, the stack, breakpoints, writable registers and the link
// cable. Built on the emulation thread; the lists share their storage.
struct DebuggerSnapshot {
    quint64 generation = 0;
    quint64 frameNumber = 0;
    quint64 answeredBreakpointSequence = 0;
    bool breakpointsAccepted = false;
    QString breakpointMessage;
    bool available = false;
    bool paused = false;
    bool frameIncomplete = false;
    bool hasPosition = false;
    bool followPc = true;
    quint64 answeredCommandSequence = 0;
    bool commandSucceeded = false;
    QString commandMessage;
    quint32 viewAddress = 0;
    quint32 viewCpu = 1;
    quint32 stopCpu = 0;
    quint32 stopKind = 0; // 1 exec, 2 read, 4 write, 8 exception
    quint32 stopAddress = 0;
    quint32 stopValue = 0;
    quint32 stopWidth = 0;
    QString statusText;
    QList<DebugStateRecord> cpuStates;
    QList<DebugTargetRecord> targets;
    QList<DebugInstructionRecord> lines;
    QList<DebugLocationRecord> lineBindings;
    QList<CoverageSourceDescriptor> memorySources;
    QByteArray stackBytes;
    QByteArray stackValidity;
    quint32 stackBase = 0;
    QList<DebugBreakpoint> breakpoints;
    QString identityText;
    bool registersWritable = false;
    QStringList writableRegisters;
    bool linkCableSupported = false;
    bool linkCableOn = false;
    // The message of a refused command, for the window's feedback line.
    QString notice;

    // A view without data whose status line is the reason.
    static DebuggerSnapshot unavailable(const QString& reason)
    {
        DebuggerSnapshot snapshot;
        snapshot.statusText = reason;
        return snapshot;
    }
    // A view without data that carries a notice for the feedback line.
    static DebuggerSnapshot noticeOnly(const QString& notice)
    {
        DebuggerSnapshot snapshot;
        snapshot.notice = notice;
        return snapshot;
    }
};

Q_DECLARE_METATYPE(DebuggerCommand)
Q_DECLARE_METATYPE(DebuggerSnapshot)
