#pragma once

#include "debug/debug_trace_types.h"

#include <QMutex>

#include <atomic>
#include <deque>

// The trace window's commands and its published view between the GUI
// thread and the emulation thread: a bounded queue and one snapshot with its
// pending flag, each moved under the one lock.
class TraceChannel {
public:
    static constexpr size_t kQueueLimit = 32;

    // False when the queue is full and the command is dropped; a stop is
    // never dropped: it takes the place of the oldest command that is not one.
    bool post(const DebugTraceCommand& command);
    // Swaps the queued commands into batch, which must be empty.
    void takeCommands(std::deque<DebugTraceCommand>& batch);
    // Stores the snapshot; true when none was pending (announce it).
    bool publish(TraceSnapshot&& snapshot);
    bool take(TraceSnapshot& out);

private:
    QMutex m_lock;
    std::deque<DebugTraceCommand> m_queue;
    std::atomic<bool> m_commandsQueued {false};
    TraceSnapshot m_snapshot;
    bool m_pending = false;
};
