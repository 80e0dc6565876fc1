#include "netplay/rollback/rollback_link_watch.h"

bool RollbackLinkWatch::ended(int handle)
{
    if (!valid(handle) || m_ended[std::size_t(handle)])
        return false;
    m_ended[std::size_t(handle)] = true;
    m_interrupted[std::size_t(handle)] = false;
    ++m_endedCount;
    return true;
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
