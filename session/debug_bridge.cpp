#include "session/debug_bridge.h"

#include "app/text_lookup.h"
#include "session/emulation_session.h"
#include "session/session_run_loop.h"

bool EmulationSession::postDebuggerCommand(const DebuggerCommand& command)
{
    return debuggerChannel.post(command);
}

bool EmulationSession::takeDebuggerSnapshot(DebuggerSnapshot& snapshot)
{
    return debuggerChannel.take(snapshot);
}

void DebugBridge::runDebuggerCommands()
{
    m_loop.session.debuggerChannel.takeCommands(m_batch);
    for (const DebuggerCommand& command : m_batch)
        execute(command);
    m_batch.clear();
}

bool DebugBridge::blocked() const
{
    return m_loop.hardcoreActive || m_loop.networkMode != 0 || m_loop.videoExportActive;
}

void DebugBridge::execute(const DebuggerCommand& command)
{
    if (command.kind == DebuggerCommand::Hidden) {
        publishDebuggerSnapshot(QString());
        return;
    }
    if (blocked()) {
        publishDebuggerSnapshot(
            translateText(QStringLiteral("Отладчик недоступен в Hardcore, сетевой игре и при экспорте видео.")));
        return;
    }
    const bool movie = m_loop.coreHost.movieActive;
    if ((command.kind == DebuggerCommand::LinkCable && movie)
        || (command.kind == DebuggerCommand::SetRegister && (movie || !m_loop.paused))) {
        publishDebuggerSnapshot(
            translateText(QStringLiteral("Изменение доступно на паузе, вне записи и воспроизведения ввода.")));
        return;
    }
    if (command.kind == DebuggerCommand::LinkCable) {
        switchLinkCable(command.linkCable != 0);
        return;
    }
    publishDebuggerSnapshot(QString());
}

// The switch power-cycles the game: everything that follows the running
// machine starts again.
void DebugBridge::switchLinkCable(bool on)
{
    QString error;
    if (!m_loop.coreHost.setLinkCable(on, &error)) {
        publishGameState();
        publishDebuggerSnapshot(error);
        return;
    }
    m_loop.scriptBridge.stopForChangedGame();
    m_loop.resetRewindHistory();
    m_loop.resetAudioOutput();
    m_loop.resetFpsCounter();
    m_loop.restartPacing();
    m_loop.stopRewinding();
    m_loop.frameAdvanceRequested = false;
    if (m_loop.coreHost.gameLoaded && !m_loop.coreHost.frameImage().isNull())
        m_loop.publishCurrentFrame();
    publishGameState();
    publishDebuggerSnapshot(QString());
}

// A failed switch may have left no game (its power cycle failed late).
void DebugBridge::publishGameState()
{
    const bool loaded = m_loop.coreHost.gameLoaded;
    if (m_loop.session.gameLoadedFlag.exchange(loaded ? 1 : 0) != 0 && !loaded)
        emit m_loop.session.gameClosed();
}

void DebugBridge::publishDebuggerSnapshot(const QString& notice)
{
    DebuggerSnapshot snapshot;
    CoreHost& host = m_loop.coreHost;
    if (host.gameLoaded) {
        snapshot.linkCableSupported = host.linkCableSupported();
        snapshot.linkCableOn = host.linkContext != nullptr;
    }
    if (blocked() || host.movieActive)
        snapshot.linkCableSupported = false;
    snapshot.notice = notice;
    if (m_loop.session.debuggerChannel.publish(std::move(snapshot)))
        emit m_loop.session.debuggerReady();
}
