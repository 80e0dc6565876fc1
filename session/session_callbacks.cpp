// The routines the run loop hands to its components as callbacks, the slot,
// run timer and movie status publications, and the refresh routines that
// bring the session back into step after a movie starts or stops.
#include "session/session_run_loop.h"

#include "platform/monotonic_clock.h"
#include "session/emulation_session.h"

namespace {

constexpr qint32 kDatagramsInFlightLimit = 512;
constexpr qint64 kMovieStatusInterval = 100000000;

} // namespace

void SessionRunLoop::forwardRollbackDatagram(quint64 peer, const QByteArray& packet)
{
    if (session.datagramsInFlight.fetch_add(1) >= kDatagramsInFlightLimit) {
        session.datagramsInFlight.fetch_sub(1);
        return;
    }
    emit session.networkDatagramReady(peer, packet);
}

// A netplay state carries no achievement progress, and neither does a state
// saved while achievements are held back (a movie plays).
QByteArray SessionRunLoop::provideAchievementProgress() const
{
    if (achievementsSuspended || networkMode != 0)
        return {};
    return achievements->saveProgress(true);
}

QByteArray SessionRunLoop::provideScriptTimeline() const
{
    if (networkMode != 0)
        return {};
    return scriptHost.saveTimeline();
}

void SessionRunLoop::publishSlots(qint32 selected)
{
    quint32 occupied = 0;
    if (networkMode != 0)
        occupied = netplay.occupiedSlots();
    else if (movieSession.mode != MovieSession::Idle)
        occupied = movieSession.occupiedSlots();
    else
        occupied = coreHost.occupiedStateSlots();
    emit session.stateSlotsChanged(selected, occupied);
}

// Without a movie nothing moves: only a forced publication tells of a change.
void SessionRunLoop::publishMovieStatus(bool force)
{
    if (!force && movieSession.mode == MovieSession::Idle)
        return;
    const qint64 now = vc::platform::monotonicNanoseconds();
    if (!force && now < nextMovieStatusPublication)
        return;
    nextMovieStatusPublication = now + kMovieStatusInterval;
    session.movieRecording.exchange(movieSession.mode == MovieSession::Recording ? 1 : 0);
    emit session.movieStatusChanged(movieSession.mode, movieSession.moviePath, movieSession.currentFrame,
                                    movieSession.frameCount(), movieSession.frameRate());
}

void SessionRunLoop::refreshAfterMovieChange(quint64 requestId)
{
    scriptHost.timelineChanged(true, requestId);
    scriptBridge.publish();
    emit session.movieHardwareChanged(movieSession.controllerTopology());
    publishMovieStatus(true);
    publishSlots(-1);
    resetRewindHistory();
    resetAudioOutput();
    stopRewinding();
    session.frameAdvanceHeld.exchange(0);
    frameAdvanceRepeatActive = false;
    restartPacing();
    nextPublicationTime = 0;
    resetFpsCounter();
}

void SessionRunLoop::finishMovieStop(bool resume, quint64 requestId)
{
    startedByScript = false;
    lastPublishedFrameData.reset();
    ++stateEpoch;
    if (requestId != 0) {
        session.scriptContextGeneration.fetch_add(1);
        emit session.scriptsContextChanged();
    }
    achievementsSuspended = false;
    achievements->reset();
    achievements->refreshState();
    refreshAfterMovieChange(requestId);
    publishCheats();
    publishDiscState();
    if (resume) {
        paused = false;
        emit session.pausedChanged(false);
    }
    publishHardwareNotices();
    if (paused && !coreHost.frameImage().isNull())
        publishCurrentFrame();
}

// A playback a script started and that has not finished leaves the user's
// pause as it was.
void SessionRunLoop::refreshAfterMovieStart(qint32 kind, quint64 requestId)
{
    startedByScript = requestId != 0;
    achievementsSuspended = kind != CommandKind::MovieRecord;
    achievements->reset();
    achievements->refreshState();
    session.clearHeldInput();
    refreshAfterMovieChange(requestId);
    rewindSuspended = false;
    lastPublishedFrameData.reset();
    ++stateEpoch;

    const bool finished = movieSession.mode == MovieSession::Finished;
    if (requestId == 0 || finished) {
        paused = finished;
        emit session.pausedChanged(finished);
    }
    if (kind == CommandKind::MovieRecord || kind == CommandKind::MovieRecordFromHere) {
        scriptBridge.notifyEvent(kind == CommandKind::MovieRecord ? ScriptBridge::kResetEvent
                                                                  : ScriptBridge::kLoadStateEvent);
        return;
    }
    scriptHost.restoreTimeline(QByteArray());
    scriptBridge.notifyEvent(ScriptBridge::kLoadStateEvent);
    if (!movieSession.compatibilityWarning.isEmpty()) {
        emit session.movieCompatibilityWarning(movieSession.compatibilityWarning);
        emit session.notification(movieSession.compatibilityWarning);
    }
}

void EmulationSession::networkDatagramTaken()
{
    qint32 count = datagramsInFlight.load();
    while (count > 0 && !datagramsInFlight.compare_exchange_weak(count, count - 1)) {
    }
}
