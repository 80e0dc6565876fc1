/*
 * Records by player handle which links ended or were dropped, and keeps one piece of wait advice
 * until it is taken. The count of ended links moves with the flags, so a caller can test for an
 * ended link without a scan.
 */
#include "netplay/rollback/rollback_link_watch.h"

#include <algorithm>

bool RollbackLinkWatch::ended(int handle)
{
    if (!valid(handle) || m_ended[std::size_t(handle)] || m_dropped[std::size_t(handle)])
        return false;
    m_ended[std::size_t(handle)] = true;
    m_interrupted[std::size_t(handle)] = false;
    ++m_endedCount;
    return true;
}

void RollbackLinkWatch::dropped(int handle)
{
    if (!valid(handle))
        return;
    const std::size_t index = std::size_t(handle);
    m_dropped[index] = true;
    m_interrupted[index] = false;
    if (m_ended[index]) {
        m_ended[index] = false;
        --m_endedCount;
        // With one end reported and that player dropped, both counts fall to 0; a reported count
        // left at 1 would hide the next end from endUnreported.
        m_reportedEnds = std::min(m_reportedEnds, m_endedCount);
    }
}

void RollbackLinkWatch::advise(int frames, int handle)
{
    if (frames <= 0)
        return;
    m_adviceFrames = frames;
    m_adviceHandle = handle;
}

bool RollbackLinkWatch::takeAdvice(int& frames, int& handle)
{
    if (m_adviceFrames <= 0)
        return false;
    frames = m_adviceFrames;
    handle = m_adviceHandle;
    m_adviceFrames = 0;
    m_adviceHandle = 0;
    return true;
}
