#pragma once

#include "debug/debug_trace_types.h"

#include <QString>

#include <deque>

class SessionRunLoop;

// The run loop's side of the trace window: executes its commands once per
// pass, publishes the trace view after them and after a 68000 exception
// stop, and keeps tracing off under Hardcore, netplay and video export.
class TraceBridge {
public:
    explicit TraceBridge(SessionRunLoop& loop)
        : m_loop(loop)
    {
    }

    // Publishes after commands, and once after each 68000 exception stop.
    void runTraceCommands();
    void applyRestrictions();

private:
    bool blocked() const;
    void publish(const QString& error);

    SessionRunLoop& m_loop;
    std::deque<DebugTraceCommand> m_batch;
};
