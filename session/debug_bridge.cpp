/*
 * Applies the debugger window's commands to the core's debugger and keeps the run loop in step
 * with it. Commands go through execute, which may refuse them, and the outcome returns to the
 * window in a snapshot. A frame can stay suspended at a stop: runSuspendedFrame resumes it once
 * released, while abandonSuspendedFrame runs it out, and a frame completed either way goes through
 * finishFrame. The pause flag, the frame advance request and the TAS state belong to the run loop
 * and are changed from here.
 */
#include "session/debug_bridge.h"

#include "app/text_lookup.h"
#include "core/debugger_hooks.h"
#include "recording/tas_command.h"
#include "scripting/script_command.h"
#include "session/session_command.h"
#include "session/emulation_session.h"
#include "session/session_run_loop.h"

#include <algorithm>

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
    // The deque must be empty before the next pass swaps it with the channel's queue, or these
    // commands would run again.
    m_batch.clear();
}

bool DebugBridge::blocked() const
{
    return m_loop.hardcoreActive || m_loop.networkMode != 0 || m_loop.videoExportActive;
}

namespace {

bool isBreakpointCommand(qint32 kind)
{
    return kind == DebuggerCommand::Breakpoints || kind == DebuggerCommand::ProjectBreakpoints;
}

bool isRunControl(qint32 kind)
{
    // Relies on the run control kinds being numbered without a gap from Pause to StepOut; a kind
    // added between them counts as run control too.
    return kind >= DebuggerCommand::Pause && kind <= DebuggerCommand::StepOut;
}

} // namespace

void DebugBridge::execute(const DebuggerCommand& command)
{
    // The reply starts as refused before any check below can return, so a sequenced breakpoint
    // command is answered on every path. It is kept afterwards, and later snapshots repeat it
    // until the next such command.
    if (isBreakpointCommand(command.kind) && command.sequence != 0)
        m_reply = {quint64(command.sequence), false, {}};
    // Handled ahead of the blocked check, so that hiding the window ends debugging without a
    // refusal notice.
    if (command.kind == DebuggerCommand::Hidden) {
        stopDebugging(QString());
        return;
    }
    if (blocked()) {
        stopDebugging(translateText(QStringLiteral("Отладчик недоступен в Hardcore, сетевой игре и при экспорте видео.")));
        return;
    }
    const bool movie = m_loop.coreHost.movieActive;
    // A movie bars both changes, but only a register edit also needs the session paused; the link
    // cable may be switched while the game runs.
    if ((command.kind == DebuggerCommand::LinkCable && movie)
        || (command.kind == DebuggerCommand::SetRegister && (movie || !m_loop.paused))) {
        publishDebuggerSnapshot(
            translateText(QStringLiteral("Изменение доступно на паузе, вне записи и воспроизведения ввода.")));
        return;
    }
    if (command.kind == DebuggerCommand::LinkCable) {
        // The stopped frame belongs to the machine before the power cycle, so it is finished
        // before the switch.
        abandonSuspendedFrame();
        switchLinkCable(command.linkCable != 0);
        return;
    }
    // If the TAS editor refuses to play, the debugger never receives the command; startTasPlayback
    // has already published the reason.
    if (isRunControl(command.kind) && m_loop.tasController.projectOpen() && !startTasPlayback())
        return;
    applyToDebugger(command);
}

bool DebugBridge::startTasPlayback()
{
    TasCommand play;
    play.kind = TasCommand::Play;
    // With the Play command, value 1 starts playback and 0 pauses it, as pauseTasPlayback does.
    play.value = 1;
    m_loop.tasNotice.clear();
    if (!m_loop.runTasCommand(play)) {
        publishDebuggerSnapshot(m_loop.tasNotice);
        m_loop.publishTasView(true);
        return false;
    }
    m_loop.publishTasView(false);
    return true;
}

void DebugBridge::pauseTasPlayback()
{
    if (!m_loop.tasController.projectOpen())
        return;
    TasCommand pause;
    pause.kind = TasCommand::Play;
    pause.value = 0;
    m_loop.tasNotice.clear();
    m_loop.tasController.command(pause, &m_loop.tasNotice);
    m_loop.publishTasView(false);
}

void DebugBridge::applyToDebugger(const DebuggerCommand& command)
{
    QString message;
    if (!m_loop.coreHost.debugger().applyCommand(command, message)) {
        publishDebuggerSnapshot(message);
        return;
    }
    if (isBreakpointCommand(command.kind) && command.sequence != 0 && quint64(command.sequence) == m_reply.sequence)
        m_reply.applied = true;
    switch (command.kind) {
    case DebuggerCommand::SetRegister:
        // The stored rewind states lead up to the machine before the edit, so the history starts
        // afresh.
        m_loop.resetRewindHistory();
        m_loop.resetAudioOutput();
        m_loop.resetFpsCounter();
        break;
    case DebuggerCommand::Continue:
        setPaused(false);
        m_loop.resetAudioOutput();
        m_loop.restartPacing();
        break;
    case DebuggerCommand::Pause:
    case DebuggerCommand::StepInto:
    case DebuggerCommand::StepOver:
    case DebuggerCommand::StepOut:
        setPaused(true);
        // A paused session needs one more frame to reach a pending stop; with pauseState at 0
        // there is none to reach and no frame is requested.
        m_loop.frameAdvanceRequested = m_loop.coreHost.debugger().pauseState() != 0;
        m_loop.resetAudioOutput();
        m_loop.restartPacing();
        break;
    default:
        break;
    }
    publishDebuggerSnapshot(QString());
}

void DebugBridge::stopDebugging(const QString& notice)
{
    // The frame is run out while the debugger is still there to do it; only then does debugging
    // end.
    abandonSuspendedFrame();
    m_loop.coreHost.debugger().stopDebugging();
    publishDebuggerSnapshot(notice);
}

void DebugBridge::applyRestrictions()
{
    // Without the coreDebugger check, a blocked session would publish a snapshot on each call.
    if (blocked() && m_loop.coreHost.debugger().coreDebugger())
        stopDebugging(QString());
}

void DebugBridge::setPaused(bool on)
{
    // Repeated requests for the same state, as when stepping while paused, emit no second signal.
    if (m_loop.paused == on)
        return;
    m_loop.paused = on;
    emit m_loop.session.pausedChanged(on);
}

void DebugBridge::abandonSuspendedFrame()
{
    // The check lets callers ask without knowing the state, and keeps finishFrame from running for
    // a frame that was not cut short.
    if (!m_loop.coreHost.debugger().isFrameSuspended())
        return;
    m_loop.coreHost.debugger().abandonSuspendedFrame();
    m_loop.finishFrame();
}

bool DebugBridge::isTasViewRequest(const SessionCommand& command)
{
    return command.kind == CommandKind::Tas && command.tas && command.tas->kind == TasCommand::ViewWindow;
}

// A TAS command other than a view request moves or edits the timeline: the
// stopped frame first ends as every frame does (movie and TAS advance,
// rewind capture, publication, audio).
void DebugBridge::abandonBeforeCommands(const std::deque<SessionCommand>& batch)
{
    if (!m_loop.coreHost.debugger().coreDebugger())
        return;
    // A batch holding a script command and a TAS view request leaves the frame stopped; one
    // command of another kind among them has it run out before the batch is executed.
    const bool changing = std::any_of(batch.begin(), batch.end(), [](const SessionCommand& command) {
        return command.kind != CommandKind::Script && !isTasViewRequest(command);
    });
    if (changing || m_loop.session.rewindHeld.load() || m_loop.session.stepBackHeld.load())
        abandonSuspendedFrame();
}

bool DebugBridge::runSuspendedFrame()
{
    DebuggerHooks& debugger = m_loop.coreHost.debugger();
    // A frame still held at its stop is left alone; only one that the debugger has released is
    // resumed.
    if (debugger.isFrameSuspended() && !debugger.holdsFrame()) {
        m_loop.frameAdvanceRequested = false;
        // True means the frame ran to its end and can be finished; otherwise it is treated as
        // having met another stop, and the session pauses again.
        if (debugger.runDebugFrame(true, true)) {
            m_loop.finishFrame();
            publishDebuggerSnapshot(QString());
        } else {
            onDebuggerStop();
        }
    }
    return debugger.isFrameSuspended();
}

void DebugBridge::requestPendingStop()
{
    const DebuggerHooks& debugger = m_loop.coreHost.debugger();
    if (m_loop.paused && debugger.pauseState() != 0 && !debugger.holdsFrame())
        m_loop.frameAdvanceRequested = true;
}

void DebugBridge::onDebuggerStop()
{
    // The TAS editor is paused along with the session, so that its playback does not count as
    // running while the frame stands still.
    pauseTasPlayback();
    setPaused(true);
    m_loop.resetAudioOutput();
    m_loop.restartPacing();
    m_loop.resetFpsCounter();
    publishDebuggerSnapshot(QString());
}

// The switch power-cycles the game: everything that follows the running
// machine starts again.
void DebugBridge::switchLinkCable(bool on)
{
    QString error;
    // Noted before the switch, so that the targets are refreshed only if a debugger was attached
    // beforehand.
    const bool hadDebugger = m_loop.coreHost.debugger().coreDebugger() != nullptr;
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
    // An advance requested for the machine before the switch must not run a frame on the restarted
    // one.
    m_loop.frameAdvanceRequested = false;
    if (m_loop.coreHost.gameLoaded && !m_loop.coreHost.frameImage().isNull())
        m_loop.publishCurrentFrame();
    publishGameState();
    // The pair's processors differ from the single console's.
    QString targetsMessage;
    if (hadDebugger)
        m_loop.coreHost.debugger().refreshTargets(targetsMessage);
    publishDebuggerSnapshot(targetsMessage);
}

// A failed switch may have left no game (its power cycle failed late).
void DebugBridge::publishGameState()
{
    const bool loaded = m_loop.coreHost.gameLoaded;
    // exchange returns the previous flag, so gameClosed is emitted only when 1 turns into 0;
    // calling this again with no game loaded stays silent.
    if (m_loop.session.gameLoadedFlag.exchange(loaded ? 1 : 0) != 0 && !loaded)
        emit m_loop.session.gameClosed();
}

void DebugBridge::publishDebuggerSnapshot(const QString& notice)
{
    CoreHost& host = m_loop.coreHost;
    DebuggerSnapshot snapshot = host.debugger().buildView();
    if (m_reply.sequence != 0) {
        // The first non-empty notice published after a refusal becomes its text; later notices do
        // not overwrite it.
        if (!m_reply.applied && m_reply.text.isEmpty())
            m_reply.text = notice;
        snapshot.answeredBreakpointSequence = m_reply.sequence;
        snapshot.breakpointsAccepted = m_reply.applied;
        snapshot.breakpointMessage = m_reply.text;
    }
    // Paused between frames, the debugger shows the machine as held unless
    // a requested stop has yet to be reached.
    if (snapshot.available && !snapshot.frameIncomplete && m_loop.paused && host.debugger().pauseState() == 0)
        snapshot.paused = true;
    // Withdraws the link cable and register edits under the same conditions in which execute
    // refuses them, so the window does not offer a change that would be turned down.
    if (blocked() || host.movieActive)
        snapshot.linkCableSupported = false;
    if (blocked() || host.movieActive || !m_loop.paused || snapshot.writableRegisters.isEmpty()) {
        snapshot.registersWritable = false;
        snapshot.writableRegisters.clear();
    }
    snapshot.notice = notice;
    if (m_loop.session.debuggerChannel.publish(std::move(snapshot)))
        emit m_loop.session.debuggerReady();
}
