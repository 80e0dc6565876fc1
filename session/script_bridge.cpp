#include "session/script_bridge.h"

#include "app/text_lookup.h"
#include "session/emulation_session.h"
#include "session/session_run_loop.h"

ScriptBridge::ScriptBridge(SessionRunLoop& loop)
    : m_loop(loop)
{
}

// The script host collects no messages, annotations or panels yet.
void ScriptBridge::publish()
{
}

void ScriptBridge::stopScripts(const QString& reason)
{
    m_loop.scriptHost.stopAll(reason);
    ++m_loop.stateEpoch;
    m_loop.session.scriptContextGeneration.fetch_add(1);
    publish();
    emit m_loop.session.scriptsContextChanged();
}

void ScriptBridge::stopForChangedGame()
{
    stopScripts(translateText(QStringLiteral("Скрипты остановлены: игра или оборудование изменились.")));
}

void ScriptBridge::stopIfHardwareChanged()
{
    if (m_loop.scriptHost.hasActiveScripts() && !m_loop.scriptHost.checkHardwareUnchanged(m_loop.coreHost))
        stopForChangedGame();
}

// The script host has no event handlers yet, so nothing runs and nothing is
// drawn.
void ScriptBridge::notifyEvent(int event, bool publishFrame)
{
    Q_UNUSED(event);
    Q_UNUSED(publishFrame);
}
