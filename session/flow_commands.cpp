// Pausing, soft reset, power cycle and single frames.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "session/emulation_session.h"

// Pause, reset, power cycle, frame advance, state slots and files, the
// cheat search.
void SessionRunLoop::executeControlCommand(SessionCommand& command)
{
    switch (command.kind) {
    case CommandKind::Pause:
        pauseCommand(command.intArg != 0);
        break;
    case CommandKind::Reset:
        softResetCommand();
        break;
    case CommandKind::PowerCycle:
        powerCycleCommand();
        break;
    case CommandKind::FrameAdvance:
        frameAdvanceCommand();
        break;
    default:
        stateCommand(command);
        break;
    }
}

// A playback that reached its end is ended before the game goes on; the
// game itself stays loaded.
bool SessionRunLoop::endFinishedPlayback()
{
    if (movieSession.mode != MovieSession::Finished)
        return true;
    if (!movieSession.stop(false, m_commandError)) {
        emit session.errorOccurred(m_commandError);
        return false;
    }
    achievementsSuspended = false;
    achievements->reset();
    achievements->refreshState();
    refreshAfterMovieChange(0);
    publishCheats();
    return true;
}

// A pause the achievements service refuses under Hardcore still pauses, but
// ends Hardcore for the session.
void SessionRunLoop::pauseCommand(bool pause)
{
    if (!pause && !endFinishedPlayback())
        return;
    if (pause && hardcoreActive && !achievements->canPause())
        dropHardcoreForPause();
    paused = pause;
    resetAudioOutput();
    emit session.pausedChanged(paused);
    restartPacing();
}

void SessionRunLoop::softResetCommand()
{
    if (!coreHost.gameLoaded)
        return;
    coreHost.reset();
    achievements->reset();
    resetRewindHistory();
    resetAudioOutput();
    resetFpsCounter();
    ++stateEpoch;
    scriptBridge.notifyEvent(ScriptBridge::kResetEvent);
    emit session.actionCompleted(translateText(QStringLiteral("Сброс")));
    restartPacing();
}

// A failed power cycle may leave no game; the loaded flag and the disc state
// follow the console either way.
void SessionRunLoop::powerCycleCommand()
{
    if (!coreHost.gameLoaded)
        return;
    if (!coreHost.powerCycle(&m_commandError, true)) {
        emit session.errorOccurred(m_commandError);
    } else {
        scriptBridge.stopIfHardwareChanged();
        ++stateEpoch;
        scriptBridge.notifyEvent(ScriptBridge::kResetEvent);
        achievements->reset();
        resetRewindHistory();
        resetAudioOutput();
        endRewinding();
        resetFpsCounter();
        emit session.actionCompleted(translateText(QStringLiteral("Перезапуск питания")));
        publishSlots(-1);
        restartPacing();
    }
    publishPowerCycledGame();
    publishDiscState();
}

void SessionRunLoop::publishPowerCycledGame()
{
    session.gameLoadedFlag.exchange(coreHost.gameLoaded ? 1 : 0);
    if (coreHost.gameLoaded)
        return;
    resetRewindHistory();
    endRewinding();
    achievements->unloadGame();
    achievements->refreshState();
    emit session.gameClosed();
}

// One frame while paused; the drain stopped after this command, so the run
// loop runs it in this pass.
void SessionRunLoop::frameAdvanceCommand()
{
    if (!endFinishedPlayback())
        return;
    if (coreHost.gameLoaded && paused && session.suspendHeld.load() == 0)
        frameAdvanceRequested = true;
}
