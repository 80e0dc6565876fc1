#include "netplay/rollback/rollback_session.h"

std::unique_ptr<RollbackSession> RollbackSession::create()
{
    return std::unique_ptr<RollbackSession>(new RollbackSession);
}

void RollbackSession::reset()
{
    m_started = false;
}

void RollbackSession::setRewindCapture(bool on)
{
    m_rewindCapture = on;
}
