/*
 * Passes coverage commands one way and the newest page the other under a single mutex. The atomic
 * m_pending lets the run loop skip the lock while nothing waits, and m_changed marks a page not
 * yet taken.
 */
#include "session/coverage_channel.h"

#include <algorithm>

void CoverageChannel::post(const DebugCoverageCommand& command)
{
    const QMutexLocker locker(&m_lock);
    if (command.kind == DebugCoverageCommand::SelectPage && !m_queue.empty()
        && m_queue.back().kind == DebugCoverageCommand::SelectPage) {
        m_queue.back() = command;
    } else if (command.kind == DebugCoverageCommand::Stop) {
        // Start, SelectPage, Stop shrinks to the one Stop; it is then added without the limit
        // check, so a full queue cannot refuse it.
        std::erase_if(m_queue, [](const DebugCoverageCommand& waiting) {
            return waiting.kind == DebugCoverageCommand::SelectPage || waiting.kind == DebugCoverageCommand::Start
                || waiting.kind == DebugCoverageCommand::Stop;
        });
        m_queue.push_back(command);
    } else if (m_queue.size() < kQueueLimit) {
        m_queue.push_back(command);
    }
    m_pending.store(true, std::memory_order_release);
}

void CoverageChannel::takeCommands(std::deque<DebugCoverageCommand>& batch)
{
    const QMutexLocker locker(&m_lock);
    m_queue.swap(batch);
    m_pending.store(false, std::memory_order_release);
}

bool CoverageChannel::publish(CoverageSnapshot&& page)
{
    const QMutexLocker locker(&m_lock);
    m_page = std::move(page);
    // A second page before take replaces the first and returns false, since the earlier
    // announcement still stands.
    const bool announce = !m_changed;
    m_changed = true;
    return announce;
}

bool CoverageChannel::take(CoverageSnapshot& out)
{
    const QMutexLocker locker(&m_lock);
    if (!m_changed)
        return false;
    out = std::move(m_page);
    m_page = CoverageSnapshot {};
    m_changed = false;
    return true;
}
