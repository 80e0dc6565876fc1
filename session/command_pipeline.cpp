// The fixed pipeline every drained command passes: the gates of the
// session's modes, the script host's preparation, the dispatch and the checks
// after it.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "recording/tas_command.h"
#include "session/command_kind_sets.h"
#include "session/emulation_session.h"

namespace {

// For the port commands, intArg packs the port number in its low three bits and the value above
// them: 26 is 3 * 8 + 2, so port 2 with value 3.
constexpr int kPortMask = 7;
constexpr int kPortValueShift = 3;

bool isGameChange(qint32 kind)
{
    return kind == CommandKind::OpenGame || kind == CommandKind::CloseGame || kind == CommandKind::NetplayStart;
}

bool isMovieStart(qint32 kind)
{
    // A range test, so the movie start kinds must keep consecutive numbers from MovieRecord to
    // MovieRecordFromHere.
    return kind >= CommandKind::MovieRecord && kind <= CommandKind::MovieRecordFromHere;
}

// The window waits for an answer to each movie command it sent.
bool isMovieCommand(qint32 kind)
{
    return kind >= CommandKind::MovieRecord && kind <= CommandKind::MovieFinish;
}

// The control a user's stop command hands to the background save.
ScriptControl userStopControl()
{
    ScriptControl control;
    control.kind = 6;
    control.movieAction = 4;
    return control;
}

} // namespace

// Runs the gates in a fixed order. A gate that returns true has settled the command and written
// the outcome; false leaves the outcome untouched and hands the command on. The export gate comes
// first, so a command dropped there resets no cheat search and stops no rollback. The script host
// is prepared only once no gate has held the command back.
CommandOutcome SessionRunLoop::executeCommand(SessionCommand& command)
{
    m_commandError.clear();
    CommandOutcome outcome = CommandOutcome::Executed;
    if (passVideoExportGate(command, outcome))
        return outcome;
    prepareGameChange(command);
    if (passNetplayGate(command, outcome) || passHardcoreGate(command, outcome))
        return outcome;
    // The network and hardcore gates have already looked at the command here, while the TAS and
    // movie gates are bypassed. A Tas record without its payload is not diverted and goes on
    // through the remaining gates.
    if (command.kind == CommandKind::Tas && command.tas) {
        executeTasCommand(command);
        return CommandOutcome::Diverted;
    }
    if (passTasGate(command, outcome) || passMovieLock(command, outcome) || passMovieFileGate(command, outcome))
        return outcome;
    prepareScriptHost(command);

    // Copied because dispatchCommand gets the mutable command and the checks after it still need
    // the kind.
    const qint32 kind = command.kind;
    if (CommandKindSets::contextChanging.contains(kind)) {
        // Raised before the dispatch. Script commands posted without a generation are stamped with
        // the current one, so those queued earlier carry a lower number than those posted after
        // the change.
        session.scriptContextGeneration.fetch_add(1);
        emit session.scriptsContextChanged();
    }
    if (CommandKindSets::frameDataDropping.contains(kind))
        lastPublishedFrameData.reset();
    dispatchCommand(command);
    runPostCommandChecks(kind);
    // Executed says that the command was dispatched; a failure inside the dispatch does not show
    // in this value.
    return CommandOutcome::Executed;
}

bool SessionRunLoop::passVideoExportGate(const SessionCommand& command, CommandOutcome& outcome)
{
    if (videoExportActive && !CommandKindSets::exportAllowed.contains(command.kind)) {
        outcome = CommandOutcome::Dropped;
        return true;
    }
    const bool opensOrCloses = command.kind == CommandKind::OpenGame || command.kind == CommandKind::CloseGame;
    // Opening or closing a game ends a running video recording, and the command itself still goes
    // on.
    if (opensOrCloses && videoRecorder.isRecording())
        stopVideoRecorder();
    return false;
}

void SessionRunLoop::prepareGameChange(const SessionCommand& command)
{
    if (!isGameChange(command.kind))
        return;
    cheatSearch.reset();
    // Save RAM is flushed while the old game is still loaded. A failed flush is reported but does
    // not stop the change, and rollback ends either way.
    if (networkMode != 0 && command.kind != CommandKind::NetplayStart) {
        QString error;
        if (coreHost.gameLoaded && !coreHost.flushSaveRam(&error))
            emit session.errorOccurred(error);
        netplay.stopRollback();
    }
}

// The netplay refusals go out as they stand, for the netplay controller to
// show; a movie command's refusal is the error the window waits for.
bool SessionRunLoop::passNetplayGate(const SessionCommand& command, CommandOutcome& outcome)
{
    if (networkMode == 0)
        return false;
    const qint32 kind = command.kind;
    // Mode 2 is the guest side, which may neither write nor read state files; the host passes this
    // test.
    if (networkMode == 2 && (kind == CommandKind::SaveStateFile || kind == CommandKind::LoadStateFile)) {
        emit session.actionNotice(QStringLiteral("Сохранение в файл доступно только хосту онлайн-сессии."));
        outcome = CommandOutcome::Refused;
        return true;
    }
    if (isMovieStart(kind)) {
        emit session.errorOccurred(translateText(QStringLiteral("Завершите онлайн-сессию перед этим действием.")));
        outcome = CommandOutcome::Refused;
        return true;
    }
    if (kind == CommandKind::ChangeDisc) {
        emit session.actionNotice(QStringLiteral("Завершите онлайн-сессию перед этим действием."));
        outcome = CommandOutcome::Refused;
        return true;
    }
    // The host does not refuse such a command, it only asks for a snapshot: a peer's kind 9 sets
    // the flag, while kind 7 is replicated and does not.
    if (networkMode == 1 && command.fromNetwork && !CommandKindSets::replicatedPeer.contains(kind))
        snapshotRequested = true;
    return false;
}

bool SessionRunLoop::passHardcoreGate(const SessionCommand& command, CommandOutcome& outcome)
{
    if (!hardcoreActive)
        return false;
    // Kinds 7, 8 and 9 can still be switched off: kind 7 with argument 0 passes, with argument 1
    // it is refused.
    const bool refused = CommandKindSets::hardcoreRefused.contains(command.kind)
        || (CommandKindSets::hardcoreRefusedWhenOn.contains(command.kind) && command.intArg != 0);
    if (!refused)
        return false;
    const QString text =
        translateText(QStringLiteral("Это действие недоступно в Hardcore. Переключите режим в настройках достижений."));
    outcome = CommandOutcome::Refused;
    if (isMovieCommand(command.kind)) {
        emit session.errorOccurred(text);
        return true;
    }
    // Other kinds emit no error here; the text waits in pendingAchievementsNotice while the
    // achievements state is refreshed.
    pendingAchievementsNotice = text;
    achievements->refreshState();
    return true;
}

bool SessionRunLoop::passTasGate(const SessionCommand& command, CommandOutcome& outcome)
{
    const qint32 kind = command.kind;
    const bool gameChange = isGameChange(kind);
    // Without an open project the gate acts in one case: a game change arriving while a project
    // file task is still running.
    if (!tasController.projectOpen() && !(tasController.fileTaskRunning() && gameChange))
        return false;
    if (gameChange) {
        // The project has to close before the game changes. On success the command goes on to the
        // next gates, otherwise it is dropped and the game stays.
        if (closeTasProject())
            return false;
        outcome = CommandOutcome::Dropped;
        return true;
    }
    if (CommandKindSets::tasRefused.contains(kind)) {
        tasNotice = translateText(QStringLiteral("Сначала закройте текущий проект TAS."));
        publishTasView(true);
        // The notice reaches the TAS view in either case; a movie command also needs the error
        // signal.
        if (isMovieCommand(kind))
            emit session.errorOccurred(tasNotice);
        outcome = CommandOutcome::Refused;
        return true;
    }
    if (kind == CommandKind::MovieStop || kind == CommandKind::MovieFinish) {
        closeTasProject();
        outcome = CommandOutcome::Diverted;
        return true;
    }
    if (kind == CommandKind::Pause || kind == CommandKind::FrameAdvance || kind == CommandKind::StepBack) {
        runTasStep(command);
        outcome = CommandOutcome::Diverted;
        return true;
    }
    return false;
}

// Pause becomes TAS play or stop, frame advance and step back a TAS step.
void SessionRunLoop::runTasStep(const SessionCommand& command)
{
    TasCommand step;
    if (command.kind == CommandKind::Pause) {
        step.kind = TasCommand::Play;
        // The sense is inverted: Pause with argument 0 means run, which becomes Play with value 1.
        step.value = command.intArg == 0 ? 1 : 0;
    } else {
        step.kind = TasCommand::Step;
        // The value is unsigned, so a step back is sent as the wrapped form of -1.
        step.value = command.kind == CommandKind::FrameAdvance ? 1 : quint64(-1);
    }
    tasNotice.clear();
    runTasCommand(step);
    // Taken from the controller after the command ran, not from the request, so a play that did
    // not start leaves the session paused.
    paused = !tasController.playing();
    emit session.pausedChanged(paused);
    resetAudioOutput();
    publishTasView(true);
}

bool SessionRunLoop::passMovieLock(const SessionCommand& command, CommandOutcome& outcome)
{
    const qint32 kind = command.kind;
    // Kinds outside this numeric range pass even if one of the sets below lists them.
    if (movieSession.mode == MovieSession::Idle || kind < CommandKind::Reset || kind > CommandKind::ControllerAdapter)
        return false;
    if (CommandKindSets::movieLockedWhenChanging.contains(kind)) {
        // Setting a value that is already in force is dropped without a notice; a real change
        // falls through to the refusal below.
        if (movieLockedValueUnchanged(command)) {
            outcome = CommandOutcome::Dropped;
            return true;
        }
    } else if (!CommandKindSets::movieLocked.contains(kind)) {
        return false;
    }
    emit session.actionNotice(
        translateText(QStringLiteral("Сначала завершите запись: параметры консоли зафиксированы в записи.")));
    outcome = CommandOutcome::Refused;
    return true;
}

bool SessionRunLoop::movieLockedValueUnchanged(const SessionCommand& command) const
{
    const int port = command.intArg & kPortMask;
    const bool flag = ((command.intArg >> kPortValueShift) & 1) != 0;
    switch (command.kind) {
    case CommandKind::PortConnected:
        return coreHost.isPortConnected(quint32(port)) == flag;
    case CommandKind::SixButton:
        return coreHost.portSixButton(quint32(port)) == flag;
    case CommandKind::PortDevice:
        return qint32(coreHost.effectivePortDevice(quint32(port))) == (command.intArg >> kPortValueShift);
    default:
        // The multitap takes the whole argument with no port in it. This branch relies on the
        // caller passing only kinds from movieLockedWhenChanging.
        return qint32(coreHost.effectiveMultitap()) == command.intArg;
    }
}

bool SessionRunLoop::passMovieFileGate(const SessionCommand& command, CommandOutcome& outcome)
{
    const qint32 kind = command.kind;
    const bool recordingHeld = heldRecording.tape != nullptr;
    if (kind == CommandKind::MovieStop && recordingHeld) {
        // The flag is set before the pending test. If another operation is still running, the stop
        // is only noted through it and no save is started here.
        userStopInFlight = true;
        outcome = CommandOutcome::Diverted;
        if (pendingMovieOperation.pending)
            return true;
        QString error;
        if (!startMovieSave(userStopControl(), &error)) {
            // No save is running after a failed start, so the flag is taken back and the error
            // goes both to lastMovieError and to the window.
            userStopInFlight = false;
            lastMovieError = error;
            emit session.errorOccurred(error);
        }
        return true;
    }
    if (!pendingMovieOperation.pending && !recordingHeld)
        return false;
    // While an operation is pending or a recording is held, only new movie starts and video
    // exports are refused.
    if (!isMovieStart(kind) && kind != CommandKind::VideoExport)
        return false;
    const QString text = translateText(QStringLiteral("Дождитесь завершения текущей операции с записью."));
    // A refused export is answered through its own finished signal with the path it asked for, the
    // other kinds through the error signal.
    if (kind == CommandKind::VideoExport)
        emit session.videoRecordingFinished(command.path, text);
    else
        emit session.errorOccurred(text);
    outcome = CommandOutcome::Refused;
    return true;
}

void SessionRunLoop::prepareScriptHost(const SessionCommand& command)
{
    if (!scriptHost.hasActiveScripts())
        return;
    // A kind listed in both sets counts as failing.
    const bool failing = CommandKindSets::scriptFailing.contains(command.kind);
    if (failing || CommandKindSets::scriptFinishing.contains(command.kind)) {
        // A pending operation that is not a save loses its context generation; a pending save
        // keeps it.
        if (pendingMovieOperation.pending && !pendingMovieOperation.isSave)
            pendingMovieOperation.contextGeneration = 0;
        scriptHost.timelineChanged(failing, 0);
    }
    // Runs for each command that gets here while scripts are active, not just for the kinds in the
    // two sets.
    scriptBridge.publish();
}

// Runs after the dispatch because the checks read the state the command has left behind.
void SessionRunLoop::runPostCommandChecks(qint32 kind)
{
    if (CommandKindSets::hardwareCheck.contains(kind))
        scriptBridge.stopIfHardwareChanged();
    if (inputDisplayEnabled && CommandKindSets::inputDisplay.contains(kind)) {
        inputSnapshot = coreHost.portInputSnapshot(false);
        publishInputDisplay();
    }
    if (CommandKindSets::consoleNotification.contains(kind))
        publishHardwareNotices();
}
