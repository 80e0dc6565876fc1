// The session's side of the achievements runtime: its commands, the game's
// identification, the state it publishes and the hardcore rules.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "core/achievement_memory.h"
#include "session/emulation_session.h"

// While a confirmed frame's snapshot is set, reads come from it and not from the running core, so
// the runtime sees the memory of that frame.
quint32 SessionRunLoop::readAchievementMemory(quint32 address, quint8* buffer, quint32 size)
{
    if (confirmedFrameSnapshot)
        return readAchievementMemorySnapshot(*confirmedFrameSnapshot, address, buffer, size);
    return coreHost.achievements().read(address, buffer, size);
}

// Kinds 27 to 31.
void SessionRunLoop::executeAchievementsCommand(SessionCommand& command)
{
    switch (command.kind) {
    case CommandKind::AchievementsEnable:
        // Bit 0 switches the achievements on and bit 1 asks for Hardcore, so 3 means both and 2 a
        // request without the achievements.
        achievementsEnabled = (command.intArg & 1) != 0;
        achievementsHardcoreRequested = (command.intArg & 2) != 0;
        applyAchievementsEnable();
        // Also runs after switching off, because identifyAchievementsGame is what unloads the game
        // then.
        if (coreHost.gameLoaded)
            identifyAchievementsGame(false);
        return;
    case CommandKind::AchievementsLogin: {
        pendingAchievementsNotice.clear();
        // The conversion has to come first: the command's bytes are overwritten and emptied next,
        // while the login still needs the text.
        const QString password = QString::fromUtf8(command.bytes);
        command.bytes.fill('\0');
        command.bytes.clear();
        achievements->login(command.path, password);
        if (coreHost.gameLoaded)
            identifyAchievementsGame(false);
        return;
    }
    case CommandKind::AchievementsLogout:
        pendingAchievementsNotice.clear();
        achievements->logout();
        return;
    case CommandKind::AchievementsReload:
        achievements->refreshState();
        return;
    case CommandKind::AchievementsResponse:
        achievements->completeRequest(command.wideArg, command.intArg, command.bytes);
        return;
    default:
        return;
    }
}

// Hardcore needs the service's approval of this program, so the runtime
// always runs in softcore and the state says why.
void SessionRunLoop::applyAchievementsEnable()
{
    pendingAchievementsNotice.clear();
    if (achievementsHardcoreRequested)
        pendingAchievementsNotice = translateText(QStringLiteral(
            "Hardcore требует одобрения Vimo Corvisio сервисом RetroAchievements. Учёт работает в Softcore."));
    // The Hardcore request only produces the notice above; the runtime gets false whatever was
    // asked.
    achievements->setEnabled(achievementsEnabled, false);
    achievements->refreshState();
}

// Tells the runtime which game is running, or unloads it when tracking is suspended, switched off
// or without a game. Called after enabling and after a login, so it returns early when the runtime
// does not want an identity.
void SessionRunLoop::identifyAchievementsGame(bool discChange)
{
    if (achievementsSuspended || !achievementsEnabled || !coreHost.gameLoaded) {
        achievements->unloadGame();
        achievements->refreshState();
        return;
    }
    if (!achievements->wantsGameIdentity())
        return;
    // The hash held for the earlier disc must go before gameHash is asked for the new one.
    if (discChange)
        coreHost.achievements().forgetGameHash();
    QString error;
    const QString hash = coreHost.achievements().gameHash(&error);
    // An empty hash means the game could not be identified; the reason becomes the notice, and no
    // earlier game stays loaded in the runtime.
    if (hash.isEmpty()) {
        achievements->unloadGame();
        pendingAchievementsNotice = error;
    } else if (discChange) {
        achievements->changeDisc(hash, int(coreHost.achievements().consoleId()));
    } else {
        achievements->loadGame(hash, int(coreHost.achievements().consoleId()));
    }
    achievements->refreshState();
}

// The progress of a state that never left memory, or of a state file
// (checked against its digest); a netplay load starts the conditions afresh.
void SessionRunLoop::restoreAchievementProgress(const QByteArray& progress, bool trusted)
{
    if (networkMode != 0 || achievementsSuspended) {
        achievements->reset();
        return;
    }
    achievements->restoreProgress(progress, trusted);
}

// Publishes the runtime's state with a status message chosen by rank: a suspended recording first,
// then netplay with a loaded game, then the pending notice, then the runtime's own text. Only the
// published copy is altered; trackHardcore gets the state as it came.
void SessionRunLoop::onAchievementsState(const AchievementsState& state)
{
    achievementsState = state;
    if (!pendingAchievementsNotice.isEmpty())
        achievementsState.statusMessage = pendingAchievementsNotice;
    if (achievementsSuspended) {
        achievementsState.statusMessage
            = translateText(QStringLiteral("Учёт достижений отключён при воспроизведении записи."));
    } else if (networkMode != 0 && state.enabled && state.loggedIn && state.gameId != 0 && !state.loading) {
        achievementsState.statusMessage
            = networkRole < 1 ? translateText(QStringLiteral("Режим зрителя: достижения не засчитываются."))
                              : translateText(QStringLiteral("Сетевая игра: достижения учитываются в Softcore."));
    }
    emit session.achievementsChanged(achievementsState);
    trackHardcore(state);
}

// Follows the runtime's Hardcore flag and signals only its changes. It may run on many state
// updates, so work that restarts the console or switches Hardcore off is left as a flag for
// runAchievementsRequests.
void SessionRunLoop::trackHardcore(const AchievementsState& state)
{
    const bool hardcore = state.enabled && state.loggedIn && state.hardcore && coreHost.gameLoaded
        && !achievementsSuspended && networkMode == 0;
    if (!hardcore) {
        if (hardcoreActive) {
            hardcoreActive = false;
            emit session.achievementsHardcoreChanged(false);
        }
        return;
    }
    // Checked on each update while Hardcore holds, not just on entry, so a setting changed later
    // can still block it.
    const QString reasons = coreHost.achievements().checkHardcoreRequirements();
    if (!reasons.isEmpty()) {
        hardcoreBlocked = true;
        pendingAchievementsNotice = translateText(QStringLiteral("Hardcore недоступен: %1")).arg(reasons);
    }
    if (hardcoreActive)
        return;
    // Reached only on entering Hardcore, which asks for a console restart unless a requirement
    // already blocks it.
    if (!hardcoreBlocked)
        achievementResetRequested = true;
    hardcoreActive = true;
    // Shows all layers again by clearing the layer mask, but keeps the channel mask.
    // executeDebugCommand holds to the same rule while Hardcore is active.
    coreHost.setDebugMasks(0, coreHost.channelMask);
    emit session.achievementsHardcoreChanged(true);
}

// A pause the service refuses under Hardcore ends Hardcore for the session.
void SessionRunLoop::dropHardcoreForPause()
{
    pendingAchievementsNotice = translateText(QStringLiteral("Частые паузы: Hardcore отключён для этой сессии."));
    // hardcoreActive is not touched here; trackHardcore clears it and signals the change once a
    // state without Hardcore arrives.
    achievements->setEnabled(achievementsEnabled, false);
    achievements->refreshState();
}

// Before the frame: a blocked hardcore is switched off, and a reset the
// service asked for restarts the console.
void SessionRunLoop::runAchievementsRequests()
{
    if (hardcoreBlocked) {
        hardcoreBlocked = false;
        // Hardcore is about to end, so the restart it asked for is dropped with it.
        achievementResetRequested = false;
        achievements->setEnabled(achievementsEnabled, false);
        achievements->refreshState();
    }
    if (!achievementResetRequested)
        return;
    // Cleared before the attempt, so a failed restart is not tried again on the next frame.
    achievementResetRequested = false;
    if (!coreHost.gameLoaded)
        return;
    QString error;
    if (coreHost.powerCycle(&error, false)) {
        // The console starts over, so the achievement conditions, rewind history, sound output,
        // pacing and FPS count of the earlier run must not carry on into it.
        achievements->reset();
        resetRewindHistory();
        resetAudioOutput();
        restartPacing();
        resetFpsCounter();
        return;
    }
    pendingAchievementsNotice = error;
    achievements->setEnabled(achievementsEnabled, false);
    achievements->refreshState();
    // A failed power cycle can leave no game loaded, so the flag is published again and, in that
    // case, the runtime and the listeners learn that the game is gone.
    session.gameLoadedFlag.exchange(coreHost.gameLoaded ? 1 : 0);
    if (!coreHost.gameLoaded) {
        achievements->unloadGame();
        emit session.gameClosed();
    }
}
