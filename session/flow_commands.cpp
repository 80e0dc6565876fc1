// Pausing and single frames.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "session/emulation_session.h"

// A pause the achievements service refuses under Hardcore still pauses, but
// ends Hardcore for the session.
void SessionRunLoop::pauseCommand(bool pause)
{
    if (pause && hardcoreActive && !achievements->canPause()) {
        hardcoreActive = false;
        pendingAchievementsNotice = translateText(QStringLiteral("Частые паузы: Hardcore отключён для этой сессии."));
        achievements->refreshState();
    }
    paused = pause;
    resetAudioOutput();
    emit session.pausedChanged(paused);
    restartPacing();
}

// One frame while paused; the drain stopped after this command, so the run
// loop runs it in this pass.
void SessionRunLoop::frameAdvanceCommand()
{
    if (coreHost.gameLoaded && paused && session.suspendHeld.load() == 0)
        frameAdvanceRequested = true;
}
