/*
 * Connects the emulation run loop with the script host on three paths. Commands and events go in
 * through executeCommand, notifyEvent, afterFrame and runInputPass; an event pass yields an
 * overlay that is kept until it no longer matches the machine; publish then moves panel state,
 * annotations and messages out to the session. Two counters mark things as outdated: stateEpoch
 * invalidates overlays, and scriptContextGeneration invalidates start commands issued before the
 * context changed. Whoever jumps the machine to another state must raise the epoch before the next
 * event pass, or the fresh overlay is rejected.
 */
#include "session/script_bridge.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "core/core_debug_access.h"
#include "scripting/script_command.h"
#include "scripting/script_message.h"
#include "session/emulation_session.h"
#include "session/session_run_loop.h"

#include <QDir>
#include <QMutexLocker>

namespace {

QString unavailableText()
{
    return translateText(QStringLiteral("Lua недоступен в Hardcore и при экспорте видео."));
}

QString changedGameText()
{
    return translateText(QStringLiteral("Скрипты остановлены: игра или оборудование изменились."));
}

} // namespace

ScriptBridge::ScriptBridge(SessionRunLoop& loop)
    : m_loop(loop)
{
    // Matches the limit that runControl enforces, so queueing a request does not reallocate.
    m_frameRequests.reserve(kMaxFrameRequests);
}

bool ScriptBridge::scriptingUnavailable() const
{
    // Network play is not part of this test: it withdraws permissions in updateContext, whereas
    // the conditions here make scriptsMayGoOn stop the scripts.
    return m_loop.hardcoreActive || m_loop.videoExportActive;
}

void ScriptBridge::publish()
{
    EmulationSession& session = m_loop.session;
    publishPanelState();
    dropStalePanelEvents();
    m_annotations.publish(m_loop.scriptHost, m_loop.coreHost.debugAccess(), session);
    // Panel state and annotations have already gone out by now; only the message path needs the
    // lock, so it is left untouched when there is nothing to move.
    if (m_loop.scriptHost.pendingMessageCount() == 0)
        return;
    const QList<ScriptMessage> messages = m_loop.scriptHost.takeMessages();
    bool signal = false;
    {
        const QMutexLocker locker(&session.scriptResultsLock);
        for (const ScriptMessage& message : messages)
            appendBoundedMessage(session.scriptMessages, message, kMaxSessionMessages, false);
        // The exchange yields true only when the flag was still clear, so a burst of messages
        // raises one signal until the flag is cleared again. The emit waits for the locker's scope
        // to end, so a directly connected slot can take the same lock.
        signal = !std::exchange(session.scriptMessagesWaiting, true);
    }
    if (signal)
        emit session.scriptsReady();
}

void ScriptBridge::removeCpuHooks()
{
    m_loop.coreHost.debugAccess().setCpuAccessHook({}, nullptr, nullptr);
}

void ScriptBridge::stopScripts(const QString& reason)
{
    // The hooks go first, so the core has no callback into the host while its scripts are being
    // torn down.
    removeCpuHooks();
    m_loop.scriptHost.stopAll(reason);
    // No hooks are installed now, and recording the host's present generation as installed keeps
    // attachCpuHooks from doing another round for the stop itself.
    m_installedHookGeneration = m_loop.scriptHost.hookGeneration;
    m_frameRequests.clear();
    // Makes currentOverlay reject whatever the stopped scripts last drew.
    ++m_loop.stateEpoch;
    m_loop.session.scriptContextGeneration.fetch_add(1);
    publish();
    emit m_loop.session.scriptsContextChanged();
}

void ScriptBridge::stopForChangedGame()
{
    stopScripts(changedGameText());
}

void ScriptBridge::stopIfHardwareChanged()
{
    if (m_loop.scriptHost.hasActiveScripts() && !m_loop.scriptHost.checkHardwareUnchanged(m_loop.coreHost))
        stopForChangedGame();
}

void ScriptBridge::forwardCpuEvent(void* owner, const CpuAccessEvent& event)
{
    // The owner is the host address that attachCpuHooks registered together with this function, so
    // the cast is valid only for that registration.
    static_cast<ScriptHost*>(owner)->dispatchAccessEvent(
        {qint32(event.console), qint32(event.cpu), qint32(event.kind), event.address, event.value, event.size});
}

void ScriptBridge::attachCpuHooks()
{
    ScriptHost& host = m_loop.scriptHost;
    if (host.hookGeneration == m_installedHookGeneration)
        return;
    const std::vector<CpuHookRange> ranges = host.collectCpuHooks();
    QList<CpuAccessHookRequest> requests;
    requests.reserve(qsizetype(ranges.size()));
    for (const CpuHookRange& range : ranges)
        requests.append({range.console, range.cpu, range.kind, range.start, range.end});
    // An empty list is paired with a null callback, the same form removeCpuHooks uses, so the last
    // hook disappearing also detaches the host.
    const bool installed = m_loop.coreHost.debugAccess().setCpuAccessHook(
        requests, requests.isEmpty() ? nullptr : &ScriptBridge::forwardCpuEvent, &host);
    m_installedHookGeneration = host.hookGeneration;
    if (!installed)
        stopScripts(translateText(QStringLiteral("Не удалось подключить обработчики Lua к процессорам.")));
}

void ScriptBridge::updateContext()
{
    if (m_loop.networkMode != 0 || scriptingUnavailable()) {
        m_loop.scriptHost.setContext(false, false, false, false, false);
        return;
    }
    const qint32 mode = m_loop.movieSession.mode;
    const bool noTas = !m_loop.tasController.projectOpen();
    // The first permission holds in modes 0 and 1, the fourth in mode 0 only, and an open TAS
    // project withdraws the second and third. Mode 1 without a project thus gives true, true,
    // true, false, true.
    m_loop.scriptHost.setContext(mode == 0 || mode == 1, noTas, noTas, mode == 0, true);
}

// False when no script runs, or when scripting has become unavailable and
// the scripts were stopped.
bool ScriptBridge::scriptsMayGoOn()
{
    if (!m_loop.scriptHost.hasActiveScripts())
        return false;
    if (scriptingUnavailable()) {
        stopScripts(unavailableText());
        return false;
    }
    return true;
}

void ScriptBridge::notifyEvent(int event, bool publishFrame)
{
    Q_UNUSED(publishFrame);
    ScriptHost& host = m_loop.scriptHost;
    if (!scriptsMayGoOn()) {
        // Without this the last drawing of an ended script would stay available for as long as the
        // frame does not move.
        m_overlay.reset();
        return;
    }
    // Checked before any handler runs, so that no handler sees a machine other than the one its
    // script started on.
    if (!host.checkHardwareUnchanged(m_loop.coreHost)) {
        stopForChangedGame();
        return;
    }
    if (event == kResetEvent)
        host.timelineResetStatus();
    updateContext();
    m_overlay = host.collectOverlays(event, m_loop.coreHost, m_loop.coreHost.frameCounter, 0, nullptr, true,
                                     m_loop.stateEpoch);
    publish();
}

void ScriptBridge::afterFrame()
{
    ScriptHost& host = m_loop.scriptHost;
    m_overlay.reset();
    if (!scriptsMayGoOn())
        return;
    updateContext();
    // Frame handlers receive the input of the frame just completed; the events sent by notifyEvent
    // belong to no frame and pass null instead.
    const MovieInput emulated = m_loop.frameRecord;
    m_overlay = host.collectOverlays(kFrameEvent, m_loop.coreHost, m_loop.coreHost.frameCounter, 0, &emulated, true,
                                     m_loop.stateEpoch);
    // Saved after the handlers ran, so the cache holds the values as this frame left them;
    // resyncAfterTasSeek puts them back when the controller returns here.
    if (m_loop.tasController.projectOpen())
        m_loop.tasController.cache().setScriptState(host.saveTimeline());
    publish();
}

void ScriptBridge::postRefusal(const SessionCommand& command, const QString& text)
{
    EmulationSession& session = m_loop.session;
    bool signal = false;
    {
        const QMutexLocker locker(&session.scriptResultsLock);
        // Makes room by dropping the oldest entry: at 256 messages one leaves and the refusal
        // brings the count back to 256.
        if (session.scriptMessages.size() >= kMaxSessionMessages)
            session.scriptMessages.removeFirst();
        session.scriptMessages.append(
            {quint64(command.script->scriptId), command.script->path, ScriptMessage::Error, text, 0});
        signal = !std::exchange(session.scriptMessagesWaiting, true);
    }
    if (signal)
        emit session.scriptsReady();
}

void ScriptBridge::executeCommand(const SessionCommand& command)
{
    if (!command.script)
        return;
    const ScriptCommand& script = *command.script;
    if (script.kind == ScriptCommand::Start) {
        // Without a game nothing a script could have been made for has
        // changed: commands queued ahead of it (settings at start-up) move
        // the counter, and the reason is the missing game.
        if (m_loop.coreHost.gameLoaded && command.wideArg != m_loop.session.scriptContextGeneration.load())
            return postRefusal(command, changedGameText());
        if (scriptingUnavailable())
            return postRefusal(command, unavailableText());
        if (!m_loop.coreHost.gameLoaded)
            return postRefusal(command, translateText(QStringLiteral("Сначала откройте игру.")));
    }
    // Stop commands skip the refusals above and so still get through when scripting is unavailable
    // or no game is loaded.
    updateContext();
    ScriptCommand filled = script;
    if (script.kind == ScriptCommand::Start) {
        filled.storageRoot = DataDirectories::folderPath(m_loop.coreHost.dataDirectory, QStringLiteral("scripts-data"));
        const QString scripts = DataDirectories::folderPath(m_loop.coreHost.dataDirectory, QStringLiteral("scripts"));
        // With the scripts folder at /data/scripts, /data/scripts/hud/a.lua gives "hud/a.lua" and
        // the identity "scripts/hud/a.lua". A path such as /data/other/a.lua gives
        // "../other/a.lua" and keeps the identity the command came with.
        const QString relative = QDir(scripts).relativeFilePath(script.path);
        if (QDir::isAbsolutePath(script.path) && relative != QLatin1String("..")
            && !relative.startsWith(QLatin1String("../")))
            filled.storageIdentity = QStringLiteral("scripts/") + relative;
    }
    m_loop.scriptHost.startScript(filled, m_loop.coreHost);
    publish();
    if (m_loop.remoteRewinding)
        return;
    // Redraws at once, so even a paused picture gains a started script's drawing or loses a
    // stopped one's.
    notifyEvent(kDrawEvent);
    if (m_loop.coreHost.gameLoaded && !m_loop.coreHost.frameImage().isNull())
        m_loop.publishCurrentFrame();
}

void ScriptBridge::runInputPass(MovieInput& input)
{
    ScriptHost& host = m_loop.scriptHost;
    const qint32 mode = m_loop.movieSession.mode;
    if (!host.hasActiveScripts() || mode == 2 || mode == 3)
        return;
    updateContext();
    host.runBeforeFrame(m_loop.coreHost, m_loop.coreHost.frameCounter, input);
    publish();
}

void ScriptBridge::armFrameHooks()
{
    attachCpuHooks();
    // The counter still names the last completed frame, so the frame about to run is one higher.
    // Hooks are installed first so that arming applies to the current set.
    m_loop.scriptHost.armAccessHooks(m_loop.coreHost, m_loop.coreHost.frameCounter + 1);
}

void ScriptBridge::resyncAfterTasSeek()
{
    ScriptHost& host = m_loop.scriptHost;
    host.timelineChanged(true, 0);
    host.restoreTimeline(m_loop.tasController.cache().scriptStateAtCurrentFrame());
    m_frameRequests.clear();
    // Raised before the load-state event, because the overlay collected there is stamped with the
    // epoch and must match it later.
    ++m_loop.stateEpoch;
    notifyEvent(kLoadStateEvent);
    m_loop.session.scriptContextGeneration.fetch_add(1);
    emit m_loop.session.scriptsContextChanged();
}

bool ScriptBridge::isScriptRequestCurrent(const ScriptControl& control) const
{
    const quint64 pending = m_loop.pendingMovieOperation.pending ? m_loop.pendingMovieOperation.request.serial : 0;
    // A script waiting for its own movie operation does not count as current, so its frame
    // requests cannot advance a paused session yet. With serial 7 pending, a request of 7 is held
    // back while one of 9 still counts.
    return m_loop.scriptHost.isRequestCurrent(control) && (pending == 0 || control.serial != pending);
}

ScriptOverlayPointer ScriptBridge::currentOverlay() const
{
    // An overlay collected at frame 120 is no longer returned once the counter reads 121, nor
    // after an epoch change at the same frame.
    if (!m_overlay || m_overlay->generation != m_loop.stateEpoch || m_overlay->frame != m_loop.coreHost.frameCounter
        || m_overlay->instance != 0)
        return {};
    return m_overlay;
}

bool ScriptBridge::hasCurrentFrameRequest() const
{
    for (const ScriptControl& request : m_frameRequests) {
        if (isScriptRequestCurrent(request))
            return true;
    }
    return false;
}

void ScriptBridge::trimFrameRequests()
{
    const quint64 pending = m_loop.pendingMovieOperation.pending ? m_loop.pendingMovieOperation.request.serial : 0;
    // With serial 7 pending, requests of 7 stay and the others go; with nothing pending the
    // completed frame has served them all and the queue empties.
    std::erase_if(m_frameRequests,
                  [pending](const ScriptControl& request) { return pending == 0 || request.serial != pending; });
}
