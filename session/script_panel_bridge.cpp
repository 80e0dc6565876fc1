// The panels' side of the script bridge: the panel state published to the
// GUI at a bounded rate, and the GUI's panel events handed to the scripts.
#include "session/script_bridge.h"

#include "platform/monotonic_clock.h"
#include "session/emulation_session.h"
#include "session/session_run_loop.h"

#include <QMutexLocker>

// Clearing the waiting flag under the same lock as the copy means that a state published after
// this call signals again. The stored state stays in place, so a second call returns the same one.
ScriptUiState EmulationSession::takeScriptUiState()
{
    const QMutexLocker locker(&scriptResultsLock);
    scriptUiWaiting = false;
    return scriptUiState;
}

void ScriptBridge::publishPanelState()
{
    ScriptHost& host = m_loop.scriptHost;
    if (host.uiGeneration == m_publishedUiGeneration)
        return;
    const qint64 now = vc::platform::monotonicNanoseconds();
    // The rate limit holds only while scripts are active; without them the last change goes out at
    // once. A skipped pass leaves the published generation alone, so a later pass tries again.
    if (host.hasActiveScripts() && now < m_nextPanelPublication)
        return;
    ScriptUiState state = host.collectPanelState();
    m_publishedUiGeneration = state.generation;
    m_nextPanelPublication = now + kPanelPublicationNanoseconds;
    EmulationSession& session = m_loop.session;
    bool signal = false;
    {
        const QMutexLocker locker(&session.scriptResultsLock);
        session.scriptUiState = std::move(state);
        // An old value of true means the GUI has been signalled but has not fetched yet; it will
        // then find the newer state without a second signal.
        signal = !std::exchange(session.scriptUiWaiting, true);
    }
    // Emitted after the lock is released, since a directly connected receiver may call
    // takeScriptUiState, which takes the same lock.
    if (signal)
        emit session.scriptUiReady();
}

void ScriptBridge::dropStalePanelEvents()
{
    EmulationSession& session = m_loop.session;
    if (m_loop.scriptHost.hasActiveScripts() || session.scriptUiEventsPending.load() == 0)
        return;
    // Declared outside the locked scope so that the events are destroyed after the lock is
    // released.
    std::deque<ScriptUiEvent> dropped;
    {
        const QMutexLocker locker(&session.scriptResultsLock);
        dropped.swap(session.scriptUiEvents);
        session.scriptUiEventsPending.store(0);
    }
}

bool ScriptBridge::takePanelEvent(ScriptUiEvent& event)
{
    EmulationSession& session = m_loop.session;
    const QMutexLocker locker(&session.scriptResultsLock);
    if (session.scriptUiEvents.empty()) {
        session.scriptUiEventsPending.store(0);
        return false;
    }
    event = std::move(session.scriptUiEvents.front());
    session.scriptUiEvents.pop_front();
    session.scriptUiEventsPending.store(session.scriptUiEvents.empty() ? 0 : 1);
    return true;
}

void ScriptBridge::dispatchPanelEvents()
{
    updateContext();
    CoreHost& coreHost = m_loop.coreHost;
    const qint64 start = vc::platform::monotonicNanoseconds();
    bool handled = false;
    ScriptUiEvent event;
    for (int i = 0; i < kPanelEventsPerPass; ++i) {
        // The time budget is checked from the second event on, so a pass tries at least one event.
        if (i > 0 && vc::platform::monotonicNanoseconds() - start >= kPanelEventNanoseconds)
            break;
        if (!takePanelEvent(event))
            break;
        // An event that cannot be delivered is still consumed. The call stands before "|| handled"
        // so that an earlier success does not skip it.
        if (coreHost.gameLoaded && m_loop.scriptHost.hasActiveScripts() && !scriptingUnavailable())
            handled = m_loop.scriptHost.handleUiEvent(event, coreHost, coreHost.frameCounter, 0) || handled;
        runControls();
    }
    if (!handled || !coreHost.gameLoaded || m_loop.remoteRewinding)
        return;
    notifyEvent(kDrawEvent);
    if (!coreHost.frameImage().isNull())
        m_loop.publishCurrentFrame();
}
