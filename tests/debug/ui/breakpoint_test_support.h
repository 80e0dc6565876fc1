#pragma once

// Helpers of the breakpoint editor's and submission's tests.
#include "debug/debug_project.h"
#include "debug/debugger_types.h"
#include "debug/ui/cpu_debugger_dialog.h"
#include "debugger_view_builder.h"

#include <QSignalSpy>
#include <QTableWidget>

namespace breakpoint_tests {

inline DebugBreakpoint breakpoint(quint32 id, quint32 target, quint32 first, quint32 last = 0, quint32 events = 1)
{
    DebugBreakpoint record;
    record.id = id;
    record.target = target;
    record.events = events;
    record.first = first;
    record.last = last == 0 ? first : last;
    return record;
}

// A view of the machine that answers breakpoint submission sequence, with
// the back-end's applied list.
inline DebuggerSnapshot answer(quint64 sequence, bool accepted, const QList<DebugBreakpoint>& applied = {},
                               const QString& message = {})
{
    DebuggerSnapshot view = debugger_views::machineView(false);
    view.answeredBreakpointSequence = sequence;
    view.breakpointsAccepted = accepted;
    view.breakpointMessage = message;
    view.breakpoints = applied;
    return view;
}

inline DebugProject project(const QList<DebugBreakpoint>& breakpoints)
{
    DebugProject result;
    result.game = QStringLiteral("demo.md");
    result.breakpoints = breakpoints;
    return result;
}

// The commands of one kind the window has emitted so far.
inline QList<DebuggerCommand> sentOfKind(const QSignalSpy& spy, qint32 kind)
{
    QList<DebuggerCommand> found;
    for (const QList<QVariant>& arguments : spy) {
        const auto request = arguments.at(0).value<DebuggerCommand>();
        if (request.kind == kind)
            found.append(request);
    }
    return found;
}

inline QList<quint32> ids(const QList<DebugBreakpoint>& list)
{
    QList<quint32> result;
    for (const DebugBreakpoint& entry : list)
        result.append(entry.id);
    return result;
}

// The breakpoint page is placed in the window by its frame; without it the
// editor has no widgets to drive.
inline QTableWidget* breakpointTable(CpuDebuggerDialog& dialog)
{
    return dialog.findChild<QTableWidget*>(QStringLiteral("debugCpuBreakpoints"));
}

} // namespace breakpoint_tests
