/*
 * Hands commands and the latest snapshot across threads under one mutex, with flags that tell each
 * side whether anything waits.
 */
#include "session/trace_channel.h"

#include <algorithm>

bool TraceChannel::post(const DebugTraceCommand& command)
{
    const QMutexLocker locker(&m_lock);
    if (m_queue.size() >= kQueueLimit) {
        if (command.action != 2)
            return false;
        // With 32 commands queued, the oldest one whose action is not 2 is erased to make room;
        // the others keep their order.
        const auto room = std::find_if(m_queue.begin(), m_queue.end(),
                                       [](const DebugTraceCommand& queued) { return queued.action != 2; });
        if (room != m_queue.end())
            m_queue.erase(room);
        else
            return false;
    }
    m_queue.push_back(command);
    m_commandsQueued.store(true);
    return true;
}

void TraceChannel::takeCommands(std::deque<DebugTraceCommand>& batch)
{
    // Skips the mutex on passes with nothing queued.
    if (!m_commandsQueued.load())
        return;
    const QMutexLocker locker(&m_lock);
    m_queue.swap(batch);
    m_commandsQueued.store(false);
}

bool TraceChannel::publish(TraceSnapshot&& snapshot)
{
    const QMutexLocker locker(&m_lock);
    m_snapshot = std::move(snapshot);
    // An unread snapshot is replaced without a second announcement.
    const bool announce = !m_pending;
    m_pending = true;
    return announce;
}

bool TraceChannel::take(TraceSnapshot& out)
{
    const QMutexLocker locker(&m_lock);
    if (!m_pending)
        return false;
    out = std::move(m_snapshot);
    m_snapshot = TraceSnapshot {};
    m_pending = false;
    return true;
}
