// Opening and closing games; discs, MegaLD sides and the load-time switches
// are in media_commands.cpp.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "platform/monotonic_clock.h"
#include "session/emulation_session.h"
#include "session/held_input.h"

#include <QMutexLocker>

// Opening and closing games, discs, MegaLD sides and the load-time switches.
void SessionRunLoop::executeGameCommand(SessionCommand& command)
{
    // Every kind but these two goes to mediaCommand, whose own fallback drives the disc drive, so
    // a new kind needs its case before it gets that far.
    switch (command.kind) {
    case CommandKind::OpenGame:
        openGameCommand(command);
        break;
    case CommandKind::CloseGame:
        closeGameCommand();
        break;
    default:
        mediaCommand(command);
        break;
    }
}

// The image the peers need to run the same game: the patched one when
// patches were applied, else none (they read the file themselves).
QByteArray SessionRunLoop::patchedRom() const
{
    return coreHost.appliedPatches.isEmpty() ? QByteArray() : coreHost.romImage;
}

// Ends a movie before the game under it changes; false (reported) when it
// could not be ended, and the game change does not happen.
bool SessionRunLoop::stopMovieForGameChange()
{
    if (movieSession.mode == MovieSession::Idle)
        return true;
    QString error;
    if (!movieSession.stop(true, error)) {
        emit session.errorOccurred(error);
        return false;
    }
    // Reached only when a movie was really ended; with an idle session there is nothing to
    // refresh.
    refreshAfterMovieChange(0);
    return true;
}

void SessionRunLoop::openGameCommand(const SessionCommand& command)
{
    // Must come first: when the movie cannot be ended, the scripts, netplay and the loaded game
    // are all still untouched.
    if (!stopMovieForGameChange())
        return;
    scriptBridge.stopForChangedGame();
    netplay.gameOpening();

    QString error;
    if (coreHost.loadRom(command.path, &error, command.intArg, command.archiveEntry, command.allowPatches)) {
        announceLoadedGame(command);
        applyAchievementsEnable();
        identifyAchievementsGame(false);
    } else {
        // A failed load may leave a game loaded or none, so the host is asked. With none left, the
        // GUI is told that the game closed; otherwise a network session is sent the source of the
        // game that is still loaded, with lastArchiveIndex, because the index in the command
        // belongs to the file that failed.
        if (!coreHost.gameLoaded) {
            resetRewindHistory();
            endRewinding();
            emit session.gameClosed();
        } else if (networkMode != 0) {
            emit session.networkGameSource(coreHost.gamePath, lastArchiveIndex, patchedRom());
        }
        emit session.errorOccurred(error);
    }

    // Set again for both outcomes: announceLoadedGame has already stored 1 on success, but a
    // failed load may have to bring it down to 0.
    session.gameLoadedFlag.exchange(coreHost.gameLoaded ? 1 : 0);
    if (!coreHost.gameLoaded) {
        achievements->unloadGame();
        achievements->refreshState();
    }
    publishDiscState();
    publishCheats();
}

void SessionRunLoop::announceLoadedGame(const SessionCommand& command)
{
    // The cache is reset along with the signal, so that publishHardwareNotices compares the new
    // game's controls with a blank state and not with those of the previous game.
    cachedDebugCapabilities = DebugControls {};
    emit session.debugControlsChanged(0, 0, false);
    // Stored before gameLoaded goes out, so that a receiver of that signal that looks at the flag
    // finds it set.
    session.gameLoadedFlag.exchange(1);
    session.clearHeldInput();
    paused = false;
    achievementsSuspended = false;
    snapshotRequested = networkMode == 1;
    netplay.gameChanged(true);
    // Kept for a later load that fails during a network session, when openGameCommand has to name
    // this game again.
    lastArchiveIndex = command.intArg;
    if (networkMode != 0)
        emit session.networkGameSource(command.path, command.intArg, patchedRom());
    stopRewinding();
    resetRewindHistory();
    resetAudioOutput();
    resetFpsCounter();
    resetPicoRecord();
    emit session.picoChanged(coreHost.picoRomHash, coreHost.picoProfile);
    emit session.gameLoaded(coreHost.gamePath, coreHost.avInfo.timing.fps, coreHost.gameName,
                            ConsoleProfile(coreHost.inputFamily()));
    const qsizetype patches = coreHost.appliedPatches.size();
    if (patches > 0)
        emit session.actionCompleted(translateText(QStringLiteral("Применено патчей: %1")).arg(patches));
    publishSlots(-1);
    emit session.pausedChanged(false);
    restartPacing();
}

// A fresh Pico record: present for a Pico game, no page request pending.
void SessionRunLoop::resetPicoRecord()
{
    {
        const QMutexLocker locker(&session.picoLock);
        session.picoInput.fill(0);
        // The && binds tighter than the ?:, so byte 0 is 1 only with a game loaded and a non-zero
        // Pico profile.
        session.picoInput[0] = coreHost.gameLoaded && coreHost.picoProfile != 0 ? 1 : 0;
        session.picoInput[HeldInput::kPicoPageByte] = HeldInput::kPicoNoPage;
    }
    session.picoPageValue.exchange(qint32(coreHost.picoPage()));
}

void SessionRunLoop::closeGameCommand()
{
    if (!stopMovieForGameChange())
        return;
    QString error;
    // Save RAM is written while the game is still loaded, and a failure returns before anything is
    // unloaded, so the game stays open and its data can still be saved. A movie has already been
    // ended by then.
    if (coreHost.gameLoaded && !coreHost.flushSaveRam(&error)) {
        emit session.errorOccurred(error);
        return;
    }
    achievements->unloadGame();
    achievementsSuspended = false;
    scriptBridge.stopForChangedGame();
    coreHost.unloadGame();
    netplay.gameChanged(false);
    achievements->refreshState();

    session.gameLoadedFlag.exchange(0);
    session.clearHeldInput();
    // Puts each pointer back to x 0, y 0 and off the picture, so that the next game does not start
    // with an old aim.
    for (std::atomic<quint64>& aim : session.pointerAim)
        aim.exchange(HeldInput::kInitialAim);
    paused = false;
    session.fastForwardHeld.exchange(0);
    session.rewindHeld.exchange(0);
    remoteRewinding = false;

    resetRewindHistory();
    endRewinding();
    rewindStartTime = 0;
    rewindTotalMs = 0;
    rewindReportedMs = 0;
    nextRewindProgress = 0;
    emit session.rewindProgress(0, 0);
    rewindSuspended = false;
    frameAdvanceRequested = false;
    nextPublicationTime = 0;
    // Also clears frameWaiting, so latestFrame returns false instead of handing out a picture of
    // the closed game.
    clearPublishedFrame();

    resetAudioOutput();
    emit session.pausedChanged(false);
    effectivePaused = false;
    emit session.effectivePauseChanged(false);
    emit session.stateSlotsChanged(-1, 0);
    publishDiscState();
    publishCheats();

    // One clock reading serves both the save RAM check and the pacer, so both count from the same
    // instant.
    const qint64 now = vc::platform::monotonicNanoseconds();
    lastSaveRamCheck = now;
    framePacer.restart(now);
    resetFpsCounter();
    emit session.gameClosed();
    fastForwardCache = false;
    rewinding = false;
}
