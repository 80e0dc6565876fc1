// Scripts' movie actions: the check made before one is queued, the status
// scripts read, and the actions the run loop carries out, with the open of
// a movie file on the movie-file worker.
#include "session/script_bridge.h"

#include "session/emulation_session.h"
#include "session/movie_file_names.h"
#include "session/session_run_loop.h"

#include <future>
#include <utility>

// Asked again at each stage: when the action is carried out and when its file result arrives,
// since the session can change in between. The order of the checks decides which reason a script
// sees.
QString ScriptBridge::movieActionRefusal(qint32 action) const
{
    const SessionRunLoop& loop = m_loop;
    if (!loop.coreHost.gameLoaded || loop.networkMode != 0 || loop.hardcoreActive || loop.videoExportActive
        || loop.tasController.projectOpen())
        return QStringLiteral("Movie control is unavailable in this session");
    // applyMovieOpen passes through here too, so the pending flag must already be cleared when it
    // is called, or the operation would refuse itself.
    if (loop.pendingMovieOperation.pending)
        return QStringLiteral("A movie operation is pending");
    // A recording still held for saving blocks all but action 4, which is let through even in an
    // idle session; runMovieAction then retries the save.
    if (loop.heldRecording.tape)
        return action == 4 ? QString() : QStringLiteral("Retry saving the previous recording first");
    const qint32 mode = loop.movieSession.mode;
    if (action == 4 && mode == MovieSession::Idle)
        return QStringLiteral("No input recording or playback is active");
    if ((action == 3 || action == 5) && mode != MovieSession::Playing && mode != MovieSession::Finished)
        return QStringLiteral("Start input playback first");
    if (action < 0 || action > 5)
        return QStringLiteral("Unknown movie operation");
    if (action <= 2 && mode != MovieSession::Idle)
        return QStringLiteral("Finish the current input recording or playback first");
    return {};
}

ScriptMovieStatus ScriptBridge::scriptMovieStatus() const
{
    const MovieSession& movie = m_loop.movieSession;
    ScriptMovieStatus status;
    status.mode = movie.mode;
    status.frame = movie.currentFrame;
    status.length = movie.frameCount();
    status.fps = movie.frameRate();
    status.path = movie.moviePath;
    // An idle session reports an empty id, whatever the tape member holds.
    status.id = movie.mode != MovieSession::Idle ? movie.tape.uuid : QByteArray();
    status.error = m_loop.lastMovieError;
    status.pending = m_loop.pendingMovieOperation.pending;
    return status;
}

QString ScriptBridge::runMovieAction(const ScriptControl& control, bool* stateChanged)
{
    SessionRunLoop& loop = m_loop;
    QString error = movieActionRefusal(control.movieAction);
    if (!error.isEmpty())
        return error;
    // Stopping a recording, or a held one, has to write a file, so it goes through the save path;
    // stopping a playback continues below and finishes at once.
    if (control.movieAction == 4 && (loop.movieSession.mode == MovieSession::Recording || loop.heldRecording.tape)) {
        if (!loop.startMovieSave(control, &error))
            return error.isEmpty() ? QStringLiteral("Could not capture the end of the recording") : error;
        *stateChanged = true;
        return {};
    }
    if (control.movieAction >= 4) {
        if (!loop.movieSession.stop(false, error))
            return error;
        loop.lastMovieError.clear();
        // Actions 4 and 5 share this stop; the first argument tells them apart, and the serial
        // names the requesting script.
        loop.finishMovieStop(control.movieAction == 5, control.serial);
        *stateChanged = true;
        return {};
    }
    loop.lastMovieError.clear();
    if (!loop.movieFilePool) {
        loop.movieFilePool = std::make_unique<QThreadPool>();
        // One thread runs file tasks one after another, and the negative expiry keeps it alive
        // between them.
        loop.movieFilePool->setMaxThreadCount(1);
        loop.movieFilePool->setExpiryTimeout(-1);
    }
    const bool load = control.movieAction == 1 || control.movieAction == 2;
    // A packaged_task can only be moved, so a shared pointer lets the pool's callable be copied.
    // Directory and name are captured by value, so the worker does not touch loop state.
    auto task = std::make_shared<std::packaged_task<MovieFileResult()>>(
        [directory = loop.coreHost.dataDirectory, name = control.data, load] {
            return resolveMovieFile(directory, name, load);
        });
    PendingMovieOperation& pending = loop.pendingMovieOperation;
    pending.request = control;
    // The context generation and epoch at the start are kept so that applyMovieOpen can tell
    // whether the result still fits.
    pending.contextGeneration = loop.session.scriptContextGeneration.load();
    pending.stateEpoch = loop.stateEpoch;
    pending.isSave = false;
    pending.result = task->get_future();
    pending.pending = true;
    loop.scriptHost.movieOperationOwner = control.serial;
    loop.movieFilePool->start([task] { (*task)(); });
    loop.publishMovieFileOperationState();
    return {};
}

void ScriptBridge::applyMovieOpen(MovieFileResult& result)
{
    SessionRunLoop& loop = m_loop;
    // Copied, so the request stays intact if the calls below reuse the pending slot.
    const ScriptControl request = loop.pendingMovieOperation.request;
    loop.scriptHost.movieOperationOwner = 0;
    // The script has ended or moved on: the result is dropped and there is no one to report an
    // error to.
    if (!loop.scriptHost.isRequestCurrent(request)) {
        loop.publishMovieFileOperationState();
        return;
    }
    QString error;
    // An operation begun at epoch 12 is cancelled if a reset, restore or memory write has made it
    // 13 by the time the file is ready.
    if (loop.session.scriptContextGeneration.load() != loop.pendingMovieOperation.contextGeneration
        || loop.stateEpoch != loop.pendingMovieOperation.stateEpoch || loop.coreHost.debugger().isFrameSuspended())
        error = QStringLiteral("The movie request was cancelled because the emulation context changed");
    else if (!result.error.isEmpty())
        error = result.error;
    else
        error = movieActionRefusal(request.movieAction);
    qint32 kind = CommandKind::MovieRecord;
    if (error.isEmpty()) {
        bool started = false;
        switch (request.movieAction) {
        case 0:
            started = loop.movieSession.startRecording(result.path, error, false);
            break;
        case 3:
            kind = CommandKind::MovieRecordFromHere;
            started = loop.movieSession.recordFromHere(result.path, error, false);
            break;
        // Only actions 1 and 2 arrive here, as runMovieAction completes 4 and 5 without a file.
        default: {
            kind = request.movieAction == 1 ? CommandKind::MoviePlay : CommandKind::MovieResume;
            MovieTape tape = result.tape ? *result.tape : MovieTape();
            started = loop.movieSession.startTape(result.path, tape, request.movieAction == 2, error);
            break;
        }
        }
        loop.session.gameLoadedFlag.exchange(loop.coreHost.gameLoaded ? 1 : 0);
        if (started) {
            // Start commands queued before the movie began now carry an old generation and are
            // refused by executeCommand.
            loop.session.scriptContextGeneration.fetch_add(1);
            emit loop.session.scriptsContextChanged();
            loop.refreshAfterMovieStart(kind, request.serial);
            if (loop.paused && !loop.coreHost.frameImage().isNull())
                loop.publishCurrentFrame();
            loop.publishDiscState();
        } else {
            if (error.isEmpty())
                error = QStringLiteral("Unable to apply the movie operation");
            // A start that failed on the way back to the previous session
            // can leave no game: nothing the scripts began on remains.
            if (!loop.coreHost.gameLoaded) {
                emit loop.session.gameClosed();
                stopScripts(error);
            }
        }
    }
    if (!error.isEmpty()) {
        loop.lastMovieError = error;
        loop.scriptHost.failMovieOperation(request, error);
        publish();
    }
    loop.publishMovieFileOperationState();
    // The session can already be finished at this point, and then no further frame would release
    // the waiting scripts.
    if (loop.movieSession.mode == MovieSession::Finished)
        finishPlaybackWaits();
}

// A finished playback runs no more frames: the scripts waiting for one
// end with the reason.
void ScriptBridge::finishPlaybackWaits()
{
    if (m_frameRequests.empty())
        return;
    // The queue is emptied before any script is failed, so the loop walks a list of its own. The
    // exchange also takes the reserved storage away, hence the new reserve.
    const std::vector<ScriptControl> waiting = std::exchange(m_frameRequests, {});
    m_frameRequests.reserve(kMaxFrameRequests);
    for (const ScriptControl& request : waiting)
        m_loop.scriptHost.failRequest(request, QStringLiteral("Input playback has finished"));
    publish();
}
