/*
 * Spaces hand-offs out: a refused mayStart keeps one request, which takeDue releases once the
 * pause set by finished is over.
 */
#include "netplay/handoff_pacing.h"

#include <algorithm>

bool HandOffPacing::mayStart(qint64 now)
{
    if (ready(now))
        return true;
    m_kept = true;
    return false;
}

void HandOffPacing::started(qint64 now)
{
    m_running = true;
    m_kept = false;
    m_startedAt = now;
}

void HandOffPacing::finished(qint64 now)
{
    if (!m_running)
        return;
    m_running = false;
    // Started at 1000 and finished at 6000, the next may start at 11000.
    m_nextAt = now + std::max(minGapMs, now - m_startedAt);
}

bool HandOffPacing::takeDue(qint64 now)
{
    if (!m_kept || !ready(now))
        return false;
    m_kept = false;
    return true;
}

void HandOffPacing::clear()
{
    *this = HandOffPacing();
}
