// The session's side of movies: the movie commands, the background save
// that ends a recording, the held recording of a failed save and the pause
// at the end of a playback.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "session/emulation_session.h"

#include <QFileInfo>
#include <QtDebug>

namespace {

// Runs as the movie worker's task, so it touches only its arguments and hands a failure back in
// result.error. verifyPath asks for a second look at the target just before writing: a symbolic
// link, or a folder whose canonical path differs from its absolute one, is refused. A missing
// folder has an empty canonical path and is refused the same way.
MovieFileResult saveMovieTape(const QString& path, const std::shared_ptr<MovieTape>& tape, bool verifyPath,
                              bool createNew)
{
    MovieFileResult result;
    const QFileInfo target(path);
    const bool irregular = target.exists() && !target.isFile();
    const bool moved = verifyPath
        && (target.isSymLink() || QFileInfo(target.absolutePath()).canonicalFilePath() != target.absolutePath());
    if (irregular || moved) {
        result.error = QStringLiteral("Movie output path is unavailable or no longer a regular path");
        return result;
    }
    tape->save(path, result.error, createNew, false);
    return result;
}

// The control a user's stop hands to the background save.
ScriptControl stopControl()
{
    ScriptControl control;
    control.kind = 6;
    control.movieAction = 4;
    return control;
}

} // namespace

void SessionRunLoop::executeMovieCommand(SessionCommand& command)
{
    if (command.kind == CommandKind::MovieStop || command.kind == CommandKind::MovieFinish)
        stopMovie(command);
    else
        startMovie(command);
}

void SessionRunLoop::startMovie(const SessionCommand& command)
{
    QString error;
    bool started = false;
    switch (command.kind) {
    case CommandKind::MovieRecord:
        started = movieSession.startRecording(command.path, error, false);
        break;
    case CommandKind::MoviePlay:
        started = movieSession.openMovie(command.path, false, error);
        break;
    case CommandKind::MovieResume:
        started = movieSession.openMovie(command.path, true, error);
        break;
    default:
        started = movieSession.recordFromHere(command.path, error, false);
        break;
    }
    // Republished on failure too, since an attempted start can leave the host without a game; the
    // test further down then reports the closed game before the error.
    session.gameLoadedFlag.exchange(coreHost.gameLoaded ? 1 : 0);
    if (started) {
        refreshAfterMovieStart(command.kind, 0);
        return;
    }
    if (!coreHost.gameLoaded)
        emit session.gameClosed();
    emit session.errorOccurred(error);
}

void SessionRunLoop::stopMovie(const SessionCommand& command)
{
    // Only a user's stop of a recording takes the background path. MovieFinish, and the stop of a
    // playback, go through the direct movieSession.stop further down.
    if (command.kind == CommandKind::MovieStop && movieSession.mode == MovieSession::Recording) {
        // Set before the save starts because applyMovieSaveResult uses it to decide whether the
        // user hears of a failure; a start that reports false takes it back.
        userStopInFlight = true;
        QString error;
        if (!startMovieSave(stopControl(), &error)) {
            userStopInFlight = false;
            lastMovieError = error;
            emit session.errorOccurred(error);
        }
        return;
    }
    if (movieSession.mode == MovieSession::Idle) {
        publishMovieStatus(true);
        return;
    }
    QString error;
    if (!movieSession.stop(false, error)) {
        emit session.errorOccurred(error);
        return;
    }
    finishMovieStop(command.kind == CommandKind::MovieFinish, 0);
}

// Detaches the running recording into heldRecording and queues its write, or, when a tape is still
// held from a failed save, queues that one again with the same path and flags. A failed capture
// gives false with nothing queued. A message that comes with a successful detach also gives false,
// but the write is queued by then.
bool SessionRunLoop::startMovieSave(const ScriptControl& request, QString* error)
{
    QString message;
    bool detached = false;
    if (!heldRecording.tape) {
        auto tape = std::make_shared<MovieTape>();
        const QString path = movieSession.moviePath;
        const bool saveFlag = movieSession.createNew;
        if (!movieSession.detachRecording(*tape, message)) {
            if (error)
                *error = message.isEmpty() ? QStringLiteral("Could not capture the end of the recording") : message;
            return false;
        }
        heldRecording.path = path;
        heldRecording.tape = tape;
        // The shift binds tighter than the or: a script's recording with createNew set packs to
        // 0x0101, a user's to 0x0100. The task below unpacks the low byte as verifyPath and the
        // high byte as createNew.
        heldRecording.flags = quint16((startedByScript ? 1 : 0) | (saveFlag ? 1 : 0) << 8);
        detached = true;
    }
    lastMovieError.clear();
    if (!movieFilePool) {
        movieFilePool = std::make_unique<QThreadPool>();
        movieFilePool->setMaxThreadCount(1);
        movieFilePool->setExpiryTimeout(-1);
    }
    // std::packaged_task can only be moved, so a shared pointer lets the copyable lambda given to
    // the pool carry it. The path is copied and the tape shared, so the worker reads nothing from
    // heldRecording.
    auto task = std::make_shared<std::packaged_task<MovieFileResult()>>(
        [path = heldRecording.path, tape = heldRecording.tape, verifyPath = (heldRecording.flags & 0xFF) != 0,
         createNew = (heldRecording.flags >> 8) != 0] { return saveMovieTape(path, tape, verifyPath, createNew); });
    pendingMovieOperation.request = request;
    pendingMovieOperation.contextGeneration = 0;
    pendingMovieOperation.stateEpoch = 0;
    pendingMovieOperation.isSave = true;
    pendingMovieOperation.result = task->get_future();
    pendingMovieOperation.pending = true;
    scriptHost.movieOperationOwner = request.serial;
    movieFilePool->start([task] { (*task)(); });
    publishMovieFileOperationState();
    // Only the call that detached the recording finishes the stop; for a retry of a held tape that
    // has already happened.
    if (detached)
        finishMovieStop(false, request.serial);
    if (error)
        *error = message;
    return message.isEmpty();
}

void SessionRunLoop::applyMovieFileResult()
{
    if (!pendingMovieOperation.pending
        || pendingMovieOperation.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    pendingMovieOperation.pending = false;
    scriptHost.movieOperationOwner = 0;
    MovieFileResult result;
    try {
        // get() rethrows what the task threw, which becomes an ordinary error here, and it leaves
        // the future empty. pending was cleared first so that no later call reaches it again.
        result = pendingMovieOperation.result.get();
    } catch (...) {
        result.error = QStringLiteral("The movie file worker failed");
    }
    if (pendingMovieOperation.isSave)
        applyMovieSaveResult(result);
    else
        scriptBridge.applyMovieOpen(result);
}

// A failure leaves heldRecording as it is, so the next startMovieSave writes the same tape again;
// only success lets it go.
void SessionRunLoop::applyMovieSaveResult(const MovieFileResult& result)
{
    if (!result.error.isEmpty()) {
        lastMovieError = result.error;
        const ScriptControl& request = pendingMovieOperation.request;
        scriptHost.failMovieOperation(request, result.error);
        scriptBridge.publish();
        // A script whose request is still current gets the error through failMovieOperation alone.
        // The user sees it for their own stop, for serial 0, or when the request is no longer
        // current.
        if (userStopInFlight || request.serial == 0 || !scriptHost.isRequestCurrent(request))
            emit session.errorOccurred(result.error);
    } else {
        heldRecording = HeldRecording();
    }
    userStopInFlight = false;
    publishMovieFileOperationState();
    publishMovieStatus(true);
}

void SessionRunLoop::publishMovieFileOperationState()
{
    const quint8 held = heldRecording.tape ? 1 : 0;
    const quint8 pending = pendingMovieOperation.pending ? 1 : 0;
    // The exchanges are separate statements because, joined directly with ||, a changed first flag
    // would skip the second store. A first save turns both from 0 to 1 and gives one signal.
    const bool heldChanged = session.heldRecordingPresent.exchange(held) != held;
    const bool pendingChanged = session.movieOperationPending.exchange(pending) != pending;
    const bool changed = heldChanged || pendingChanged;
    if (changed)
        emit session.movieFileOperationChanged();
}

void SessionRunLoop::pauseAtMovieEnd(bool endReached)
{
    if (movieSession.mode != MovieSession::Finished || tasController.projectOpen()) {
        publishMovieStatus(false);
        return;
    }
    // A frame advance reaches the end with the game already paused.
    if (paused && !endReached)
        return;
    session.frameAdvanceHeld.exchange(0);
    resetAudioOutput();
    if (!paused) {
        paused = true;
        emit session.pausedChanged(true);
    }
    publishMovieStatus(true);
    emit session.actionNotice(translateText(QStringLiteral("Воспроизведение завершено")));
}

namespace {

// "<base>-recovered.vcm" beside the target, numbered while that is taken.
QString recoveryPathFor(const QString& target)
{
    const QFileInfo info(target);
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-recovered");
    QString candidate = base + QStringLiteral(".vcm");
    // For /m/run.vcm the candidates are run-recovered.vcm, run-recovered-2.vcm and so on. The
    // search ends with -999, which is returned without a check of its own.
    for (int number = 2; QFileInfo::exists(candidate) && number < 1000; ++number)
        candidate = base + QStringLiteral("-%1.vcm").arg(number);
    return candidate;
}

} // namespace

// The running recording goes to its file with what it has, also when the
// state at its end cannot be captured; true when nothing is left to write.
// A failed write leaves it held for the recovery name.
bool SessionRunLoop::writeRecordingAtExit()
{
    const QString path = movieSession.moviePath;
    const bool createNew = movieSession.createNew;
    auto tape = std::make_shared<MovieTape>();
    QString captureError;
    movieSession.detachRecordingAsRecorded(*tape, captureError);
    if (!captureError.isEmpty()) {
        qWarning("The state at the end of the recording %s could not be captured (%s); it is written without it",
                 qPrintable(path), qPrintable(captureError));
        emit session.errorOccurred(translateText(QStringLiteral(
            "Не удалось сохранить состояние в конце записи: запись сохранена без точки продолжения в конце.")));
    }
    QString error;
    // A recording without a path has nowhere to go and counts as settled. The save runs on the
    // calling thread, as the exit needs its outcome before it goes on.
    if (path.isEmpty() || tape->save(path, error, createNew, false))
        return true;
    lastMovieError = error;
    heldRecording.path = path;
    heldRecording.tape = tape;
    return false;
}

void SessionRunLoop::settleMoviesAtExit()
{
    // The pending task is settled first because its outcome decides whether heldRecording still
    // has a tape, which selects the branches below.
    if (pendingMovieOperation.pending) {
        pendingMovieOperation.result.wait();
        applyMovieFileResult();
    }
    QString error;
    if (!heldRecording.tape && movieSession.mode == MovieSession::Recording) {
        if (writeRecordingAtExit())
            return;
    } else if (movieSession.mode != MovieSession::Idle && !movieSession.stop(false, error)) {
        emit session.errorOccurred(error);
    }
    if (!heldRecording.tape || heldRecording.path.isEmpty())
        return;
    const QString recovery = recoveryPathFor(heldRecording.path);
    QString recoveryError;
    // Passes true for createNew whatever the recording's own flag said.
    if (heldRecording.tape->save(recovery, recoveryError, true, false)) {
        qWarning("Movie could not be written to %s; it was saved as %s", qPrintable(heldRecording.path),
                 qPrintable(recovery));
        heldRecording = HeldRecording();
        return;
    }
    qWarning("Movie could not be written to %s nor to %s: %s", qPrintable(heldRecording.path), qPrintable(recovery),
             qPrintable(recoveryError));
    // The user hears why the movie's own file failed; the error of the recovery file goes only to
    // the log.
    if (!lastMovieError.isEmpty())
        emit session.errorOccurred(lastMovieError);
}
