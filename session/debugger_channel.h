#pragma once

#include "debug/debugger_types.h"

#include <QMutex>

#include <atomic>
#include <deque>

// The CPU debugger's requests and its published view between the GUI thread
// and the emulation thread: a bounded queue of commands and one snapshot
// with its pending flag, each moved under the one lock, never held while
// the debugger works.
class DebuggerChannel {
public:
    static constexpr size_t kQueueLimit = 64;

    // A sync, breakpoint or refresh command replaces one of its kind at
    // the tail, unless it is plain and the tail one sequenced. Beyond the limit a command that expects an answer (a
    // breakpoint list, a project check, a sequenced refresh) takes the place
    // of the oldest one that does not; otherwise it is refused. True when queued.
    bool post(const DebuggerCommand& command);
    // Swaps the queued commands into batch (which the caller keeps, so
    // that a pass allocates nothing); batch must be empty.
    void takeCommands(std::deque<DebuggerCommand>& batch);
    // Stores the snapshot; true when none was pending, so that the caller
    // announces it.
    bool publish(DebuggerSnapshot&& snapshot);
    // Moves a pending snapshot out; false, leaving out untouched, when none is.
    bool take(DebuggerSnapshot& out);

private:
    QMutex m_lock;
    std::deque<DebuggerCommand> m_queue;
    std::atomic<bool> m_commandsQueued {false};
    DebuggerSnapshot m_snapshot;
    bool m_pending = false;
};
