// The session's side of the TAS editor: its commands, the TAS mode's poll,
// the view publication and closing a project.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "platform/monotonic_clock.h"
#include "recording/tas_command.h"
#include "session/emulation_session.h"

#include <QMutexLocker>

#include <sched.h>

namespace {
// Both intervals are in nanoseconds: views that are not forced go out at most ten times a second,
// frames shown during a seek at most about sixty.
constexpr qint64 kTasViewInterval = 100000000;
constexpr qint64 kSeekFrameInterval = 16666667;
} // namespace

// Builds the view from the controller plus tasNotice and stores it in the session's single slot.
// Unforced calls are dropped until 100 ms after the last publication, forced or not: after a
// forced one at 0 ms, a call at 60 ms does nothing and one at 100 ms goes through.
void SessionRunLoop::publishTasView(bool force)
{
    const qint64 now = vc::platform::monotonicNanoseconds();
    if (!force && now < nextTasPublication)
        return;
    TasViewState state = tasController.viewState();
    state.message = tasNotice;
    session.tasProjectOpen.exchange(state.projectOpen ? 1 : 0);
    session.tasProjectDirty.exchange(state.dirty ? 1 : 0);

    // Declared outside the locked block, so the replaced view is destroyed after the mutex is
    // released.
    TasViewState superseded;
    bool wasReady = false;
    {
        const QMutexLocker locker(&session.tasViewLock);
        superseded = std::exchange(session.pendingTasView, std::move(state));
        wasReady = std::exchange(session.tasViewReady, true);
    }
    // Signals only when no view was waiting; later views overwrite the waiting one without another
    // signal. The emit stays outside the lock because a directly connected slot that locks
    // tasViewLock would deadlock.
    if (!wasReady)
        emit session.tasReady();
    nextTasPublication = now + kTasViewInterval;
}

// True when nothing was open or the close succeeded. On failure the pause and rewind state are
// left alone here, and the controller's error becomes the notice that the forced publication
// carries.
bool SessionRunLoop::closeTasProject()
{
    if (!tasController.projectOpen() && !tasController.fileTaskRunning())
        return true;
    QString error;
    const bool closed = tasController.close(&error, false);
    if (closed) {
        achievementsSuspended = false;
        achievements->reset();
        achievements->refreshState();
        resetRewindHistory();
        rollbackSession->setRewindCapture(false);
        resetAudioOutput();
        publishMovieStatus(true);
        emit session.movieHardwareChanged(movieSession.controllerTopology());
        paused = true;
        emit session.pausedChanged(true);
    } else {
        tasNotice = error;
    }
    publishTasView(true);
    return closed;
}

// A command that moved the cursor or changed the input shows the frame the
// cache restored.
bool SessionRunLoop::runTasCommand(const TasCommand& command)
{
    const TasCacheStatus before = tasController.cache().status();
    const bool done = tasController.command(command, &tasNotice);
    const TasCacheStatus after = tasController.cache().status();
    // The frame number alone is not enough: a Seek from frame 120 to frame 120 leaves it equal,
    // yet still counts as moved, as does a changed input generation or a seek that was running
    // before the command.
    const bool moved = before.seeking || before.currentFrame != after.currentFrame
        || before.inputGeneration != after.inputGeneration || command.kind == TasCommand::Seek
        || command.kind == TasCommand::Step;
    if (before.open && after.open && !after.seeking && after.videoCurrent && moved) {
        scriptBridge.resyncAfterTasSeek();
        publishCurrentFrame();
        publishRunTimer(true);
    }
    // A seek the first poll finishes still ends with the scripts resynced.
    if (after.open && after.seeking)
        tasSeekRunning = true;
    return done;
}

// A held frame-advance or step-back key moves the TAS cursor.
void SessionRunLoop::runTasHeldStep(qint64 direction)
{
    TasCommand step;
    step.kind = TasCommand::Step;
    // The cast keeps a negative step as two's complement: -1 travels as 18446744073709551615.
    step.value = quint64(direction);
    tasNotice.clear();
    runTasCommand(step);
    paused = !tasController.playing();
    publishTasView(true);
}

// A project that has just opened starts the session fresh around it.
void SessionRunLoop::startTasProjectFresh()
{
    resetRewindHistory();
    endRewinding();
    if (coreHost.gameLoaded && !coreHost.frameImage().isNull())
        publishCurrentFrame();
    publishRunTimer(true);
    inputReset();
    scriptHost.timelineChanged(true, 0);
    publishMovieStatus(true);
    emit session.movieHardwareChanged(movieSession.controllerTopology());
    publishControllerNotices();
    if (!movieSession.compatibilityWarning.isEmpty())
        emit session.movieCompatibilityWarning(movieSession.compatibilityWarning);
}

void SessionRunLoop::executeTasCommand(SessionCommand& command)
{
    const TasCommand& tas = *command.tas;
    tasNotice.clear();
    // Handled ahead of the refusal below, so it still runs during netplay, Hardcore or a
    // recording, and leaves the pause state alone.
    if (tas.kind == TasCommand::ViewWindow) {
        tasController.command(tas, &tasNotice);
        publishTasView(true);
        return;
    }
    if (networkMode != 0 || hardcoreActive || videoExportActive || videoRecorder.isRecording()
        || pendingMovieOperation.pending || heldRecording.tape) {
        tasNotice =
            translateText(QStringLiteral("TAS недоступен в сети, Hardcore и во время файловых операций или видеозаписи."));
        publishTasView(true);
        return;
    }
    // A frame the debugger stopped ends with its frame end first.
    debugBridge.abandonSuspendedFrame();
    if (tas.kind == TasCommand::CloseProject) {
        closeTasProject();
        publishTasView(true);
        return;
    }
    const bool wasOpen = tasController.projectOpen();
    runTasCommand(tas);
    if (tasController.projectOpen()) {
        achievementsSuspended = true;
        const bool pause = !tasController.playing();
        // The audio output is reset on a pause change or when a seek is running; the signal goes
        // out only when the pause state really changes.
        if (pause != paused || tasController.cache().status().seeking) {
            resetAudioOutput();
            if (pause != paused) {
                paused = pause;
                emit session.pausedChanged(paused);
            }
        }
        if (!wasOpen)
            startTasProjectFresh();
    }
    publishTasView(true);
}

bool SessionRunLoop::pollTas()
{
    if (!tasController.projectOpen() && !tasController.fileTaskRunning())
        return false;
    // The project can open inside poll, so the state from before it is needed to run the fresh
    // start only on that pass.
    const bool wasOpen = tasController.projectOpen();
    QString notice;
    const bool changed = tasController.poll(&notice);
    if (!notice.isEmpty())
        tasNotice = notice;
    if (tasController.projectOpen()) {
        achievementsSuspended = true;
        if (!wasOpen) {
            paused = true;
            emit session.pausedChanged(true);
            startTasProjectFresh();
        }
    }
    const TasCacheStatus status = tasController.cache().status();
    if (status.seeking) {
        tasSeekRunning = true;
        const qint64 now = vc::platform::monotonicNanoseconds();
        if (status.videoCurrent && now >= nextTasSeekFrame) {
            publishCurrentFrame();
            nextTasSeekFrame = now + kSeekFrameInterval;
        }
        if (changed)
            publishTasView(false);
        sched_yield();
        return true;
    }
    // Runs once per seek: the flag is set above or by runTasCommand and cleared on the first poll
    // that finds the seek over.
    if (tasSeekRunning) {
        tasSeekRunning = false;
        if (status.videoCurrent) {
            scriptBridge.resyncAfterTasSeek();
            publishCurrentFrame();
            publishRunTimer(true);
        }
    }
    // A change is published at once; without one the view is still refreshed, at the throttled
    // rate.
    publishTasView(changed);
    return false;
}
