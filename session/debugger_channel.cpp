#include "session/debugger_channel.h"

namespace {

bool coalesces(qint32 kind)
{
    return kind == DebuggerCommand::Sync || kind == DebuggerCommand::Breakpoints || kind == DebuggerCommand::Refresh;
}

} // namespace

bool DebuggerChannel::post(const DebuggerCommand& command)
{
    const QMutexLocker locker(&m_lock);
    if (!m_queue.empty() && m_queue.back().kind == command.kind && coalesces(command.kind)) {
        m_queue.back() = command;
        return true;
    }
    if (m_queue.size() >= kQueueLimit)
        return false;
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
