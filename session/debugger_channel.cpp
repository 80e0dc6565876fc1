/*
 * Queues debugger commands for the run loop and holds the newest snapshot for the window, both
 * under one mutex. The atomic flag spares a pass the lock when no command waits; m_pending limits
 * announcements to one per snapshot taken.
 */
#include "session/debugger_channel.h"

#include <algorithm>

namespace {

bool coalesces(qint32 kind)
{
    return kind == DebuggerCommand::Sync || kind == DebuggerCommand::Breakpoints || kind == DebuggerCommand::Refresh;
}

// The window waits for the answer of these.
bool expectsAnswer(const DebuggerCommand& command)
{
    return command.kind == DebuggerCommand::Breakpoints || command.kind == DebuggerCommand::ProjectBreakpoints
        || (command.kind == DebuggerCommand::Refresh && command.sequence != 0);
}

} // namespace

bool DebuggerChannel::post(const DebuggerCommand& command)
{
    const QMutexLocker locker(&m_lock);
    // A plain command never takes the place of one the window waits on.
    if (!m_queue.empty() && m_queue.back().kind == command.kind && coalesces(command.kind)
        && (command.sequence != 0 || m_queue.back().sequence == 0)) {
        // A Refresh with sequence 7 replaces a plain Refresh at the tail; a plain one arriving
        // after it is queued behind instead. The queued flag is already set for the replaced
        // command.
        m_queue.back() = command;
        return true;
    }
    if (m_queue.size() >= kQueueLimit) {
        if (!expectsAnswer(command))
            return false;
        // With 64 waiting, the oldest command without an awaited answer is erased and the new one
        // goes to the tail, so the size stays 64 and the order of the rest holds.
        const auto room = std::find_if(m_queue.begin(), m_queue.end(),
                                       [](const DebuggerCommand& queued) { return !expectsAnswer(queued); });
        if (room == m_queue.end())
            return false;
        m_queue.erase(room);
    }
    m_queue.push_back(command);
    m_commandsQueued.store(true);
    return true;
}

void DebuggerChannel::takeCommands(std::deque<DebuggerCommand>& batch)
{
    if (!m_commandsQueued.load())
        return;
    const QMutexLocker locker(&m_lock);
    m_queue.swap(batch);
    m_commandsQueued.store(false);
}

bool DebuggerChannel::publish(DebuggerSnapshot&& snapshot)
{
    const QMutexLocker locker(&m_lock);
    m_snapshot = std::move(snapshot);
    const bool announce = !m_pending;
    m_pending = true;
    return announce;
}

bool DebuggerChannel::take(DebuggerSnapshot& out)
{
    const QMutexLocker locker(&m_lock);
    if (!m_pending)
        return false;
    out = std::move(m_snapshot);
    m_snapshot = DebuggerSnapshot {};
    m_pending = false;
    return true;
}
