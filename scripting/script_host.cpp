#include "scripting/script_host.h"

void ScriptHost::finishFrameRequests(bool advanceGeneration, quint64 requestId)
{
    Q_UNUSED(advanceGeneration);
    Q_UNUSED(requestId);
}

bool ScriptHost::checkHardwareUnchanged(const CoreHost& coreHost) const
{
    Q_UNUSED(coreHost);
    return true;
}

// No script queues events yet.
void ScriptHost::dispatchPendingEvents()
{
}

void ScriptHost::stopAll(const QString& reason)
{
    Q_UNUSED(reason);
    m_activeScripts = 0;
}
