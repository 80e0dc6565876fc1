// Video recording of the running game and export of a movie into MOV files:
// the commands, the capture after each frame, the unpaced export step and
// the report when the recorder has finished.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "platform/frame_timer.h"
#include "platform/monotonic_clock.h"
#include "session/emulation_session.h"

namespace {

constexpr qint64 kExportProgressInterval = 100000000;
constexpr qint64 kRecorderFullSleep = 1000000;
constexpr qint64 kRecorderEndedSleep = 2000000;

QString refusalText()
{
    return translateText(QStringLiteral("Сначала откройте игру и завершите текущую запись или сетевую сессию."));
}

} // namespace

void SessionRunLoop::runVideoCommand(const SessionCommand& command)
{
    switch (command.kind) {
    case CommandKind::VideoRecord:
        startVideoRecording(command.path);
        break;
    case CommandKind::VideoExport:
        startVideoExport(command);
        break;
    case CommandKind::VideoStop:
        if (videoRecordingActive)
            stopVideoRecorder();
        break;
    default:
        break;
    }
}

void SessionRunLoop::startVideoRecording(const QString& path)
{
    if (videoRecordingActive || !coreHost.gameLoaded) {
        emit session.videoRecordingFinished(path, refusalText());
        return;
    }
    QString error;
    if (!videoRecorder.start(path, error)) {
        emit session.videoRecordingFinished(path, error);
        return;
    }
    videoStarted(path, false);
}

// Shared by recording and export once the recorder has started.
void SessionRunLoop::videoStarted(const QString& path, bool exporting)
{
    videoRecordingActive = true;
    videoExportActive = exporting;
    videoPath = path;
    rewindSuspended = false;
    if (!ConsoleQueries::setRecordingVideo(coreHost, true))
        videoRecorder.fail(translateText(QStringLiteral("Ядро не поддерживает запись исходного изображения.")));
    emit session.videoRecordingChanged(true, exporting, path);
    if (!exporting)
        videoExportDeadline = 0;
}

void SessionRunLoop::stopVideoRecorder()
{
    ConsoleQueries::setRecordingVideo(coreHost, false);
    videoRecorder.stop();
}

// After each emulated frame: the clean frame and its sound go to the
// recorder. Live recording never waits: a full queue ends it.
void SessionRunLoop::recordVideoFrame()
{
    if (!videoRecordingActive || !videoRecorder.isRecording())
        return;
    const QImage image = coreHost.recordingFrames().frame();
    if (image.isNull()) {
        videoRecorder.fail(translateText(QStringLiteral("Не удалось получить исходный кадр игры.")));
    } else if (!videoRecorder.submitFrame(image, coreHost.frameAudio(), sampleRate(), framesPerSecond())
               && videoRecorder.isRecording()) {
        videoRecorder.fail(translateText(QStringLiteral(
            "Запись видео остановлена: кодирование или диск не успевают за игрой. Записанная часть сохранена.")));
    }
    if (!videoRecorder.isRecording())
        ConsoleQueries::setRecordingVideo(coreHost, false);
}

// Once per pass while a video runs: the recorder's result, when it has one,
// ends the video. An export leaves the game paused.
void SessionRunLoop::completeFinishedVideo()
{
    if (!videoRecordingActive || !videoRecorder.hasFinished())
        return;
    const VideoRecordingResult result = videoRecorder.result();
    ConsoleQueries::setRecordingVideo(coreHost, false);
    if (videoExportActive) {
        paused = true;
        emit session.pausedChanged(true);
        resetAudioOutput();
        publishMovieStatus(true);
        restartPacing();
        resetFpsCounter();
    }
    videoRecordingActive = false;
    videoExportActive = false;
    emit session.videoRecordingChanged(false, false, videoPath);
    if (result.files.size() > 1)
        emit session.notification(translateText(QStringLiteral("Размер кадра изменился: видео сохранено в %1 частях."))
                                      .arg(result.files.size()));
    emit session.videoRecordingFinished(videoPath, result.error);
}

// While a movie is exported this takes the place of the normal frame: one
// movie frame whenever the recorder can take it, as fast as it encodes.
bool SessionRunLoop::runVideoExportStep()
{
    if (!videoExportActive)
        return false;
    if (!videoRecorder.isRecording()) {
        ConsoleQueries::setRecordingVideo(coreHost, false);
        vc::platform::sleepNanoseconds(kRecorderEndedSleep);
        return true;
    }
    if (!videoRecorder.canAcceptFrame()) {
        vc::platform::sleepNanoseconds(kRecorderFullSleep);
        return true;
    }
    frameInput = FrameInput {};
    QString error;
    if (!movieSession.processFrameInput(movieInputOf(frameInput), error, &frameRecord)) {
        if (!error.isEmpty())
            videoRecorder.fail(error);
        else
            stopVideoRecorder();
        return true;
    }
    coreHost.runFrame(true, true);
    recordVideoFrame();
    movieSession.advanceFrame();

    const qint64 now = vc::platform::monotonicNanoseconds();
    const bool finished = movieSession.mode == MovieSession::Finished;
    if (now < videoExportDeadline && !finished)
        return true;
    emit session.videoExportProgress(movieSession.currentFrame, movieSession.frameCount());
    if (inputDisplayEnabled)
        inputSnapshot = coreHost.portInputSnapshot(true);
    publishCurrentFrame();
    publishMovieStatus(false);
    if (finished)
        stopVideoRecorder();
    videoExportDeadline = now + kExportProgressInterval;
    return true;
}

// Opens the movie for playback, pauses the game and starts the recorder; the
// run loop then replays the movie unpaced. A failed start leaves the opened
// movie in playback and the game paused.
void SessionRunLoop::startVideoExport(const SessionCommand& command)
{
    const QString& path = command.path;
    if (videoRecordingActive || !coreHost.gameLoaded || networkMode != 0 || movieSession.mode != MovieSession::Idle
        || hardcoreActive) {
        emit session.videoRecordingFinished(path, refusalText());
        return;
    }
    QString error;
    if (!movieSession.openMovie(QString::fromUtf8(command.bytes), false, error)) {
        session.gameLoadedFlag.exchange(coreHost.gameLoaded ? 1 : 0);
        if (!coreHost.gameLoaded)
            emit session.gameClosed();
        emit session.videoRecordingFinished(path, error);
        return;
    }
    achievementsSuspended = true;
    achievements->reset();
    achievements->refreshState();
    session.clearHeldInput();
    paused = true;
    emit session.pausedChanged(true);
    if (!videoRecorder.start(path, error)) {
        refreshAfterExportStart();
        emit session.videoRecordingFinished(path, error);
        return;
    }
    videoStarted(path, true);
    refreshAfterExportStart();
    if (!movieSession.compatibilityWarning.isEmpty())
        emit session.movieCompatibilityWarning(movieSession.compatibilityWarning);
    emit session.videoExportProgress(0, movieSession.frameCount());
    if (movieSession.frameCount() == 0)
        stopVideoRecorder();
    videoExportDeadline = 0;
}

// The movie's hardware, status and slots, and the state jump its start is.
void SessionRunLoop::refreshAfterExportStart()
{
    lastPublishedFrameData.reset();
    ++stateEpoch;
    refreshAfterMovieChange(0);
    publishHardwareNotices();
}
