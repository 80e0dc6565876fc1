#include "session/session_run_loop.h"

#include "app/data_directories.h"
#include "platform/monotonic_clock.h"
#include "session/emulation_session.h"

#include <QDir>
#include <QMutexLocker>

#include <cerrno>
#include <ctime>
#include <utility>

namespace {

constexpr long kIdleSleepNanoseconds = 4000000;

// Sleeps the whole interval; a signal does not cut it short.
void sleepNanoseconds(long nanoseconds)
{
    timespec remaining {0, nanoseconds};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

QString moviesFolder(const QString& dataDirectory)
{
    return DataDirectories::folderPath(QDir(dataDirectory).absolutePath(), QStringLiteral("movies"));
}

} // namespace

SessionRunLoop::SessionRunLoop(EmulationSession& session)
    : session(session)
    , coreHost(session.coreModulePath, session.dataDirectory)
    , movieSession(coreHost, session.dataDirectory)
    , tasController(coreHost, movieSession, moviesFolder(session.dataDirectory))
    , scriptBridge(*this)
{
    coreHost.notificationHandler = [&session](const QString& text) { emit session.notification(text); };

    AchievementsCallbacks callbacks;
    callbacks.readMemory = [](quint32, quint8*, quint32) -> quint32 { return 0; };
    callbacks.httpRequest = [&session](const AchievementHttpRequest& request) {
        emit session.achievementHttpRequest(request);
    };
    callbacks.stateChanged = [this](const AchievementsState& state) { onAchievementsState(state); };
    callbacks.notice = [&session](const AchievementNotice& notice) { emit session.achievementNotice(notice); };
    callbacks.resetRequested = [this] {
        if (networkMode == 0)
            achievementResetRequested = true;
    };
    AchievementsRuntime::create(achievements, session.dataDirectory, std::move(callbacks));

    rollbackSession = RollbackSession::create();
    restartPacing();
}

SessionRunLoop::~SessionRunLoop()
{
    if (achievements)
        achievements->cancelRequests();
}

void SessionRunLoop::runPass()
{
    std::deque<SessionCommand> batch = drainCommands();
    if (networkMode == 0)
        frameAdvanceRequested = false;
    for (SessionCommand& command : batch)
        executeCommand(command);
    // No game can run yet: every pass idles.
    sleepNanoseconds(kIdleSleepNanoseconds);
}

void SessionRunLoop::tearDown()
{
    ConsoleQueries::setRecordingVideo(coreHost, false);
    videoRecorder.stop();

    QString error;
    if (tasController.projectOpen || tasController.fileTaskRunning)
        tasController.close(&error, false);
    if (movieSession.mode != MovieSession::Idle && !movieSession.stop(false, &error))
        emit session.errorOccurred(error);
    achievements->unloadGame();
    rollbackSession->reset();
    scriptHost.stopAll(QString());
    coreHost.unloadGame();
    session.gameLoadedFlag.exchange(0);
}

std::deque<SessionCommand> SessionRunLoop::drainCommands()
{
    std::deque<SessionCommand> batch;
    const QMutexLocker locker(&session.queueLock);
    while (!session.commandQueue.empty()) {
        SessionCommand& oldest = session.commandQueue.front();
        session.queuedPayloadBytes -= oldest.payloadBytes;
        const bool frameAdvance = oldest.kind == CommandKind::FrameAdvance;
        batch.push_back(std::move(oldest));
        session.commandQueue.pop_front();
        if (frameAdvance && networkMode == 0)
            break;
    }
    return batch;
}

// The frame pacer arrives with the run loop's frame order.
void SessionRunLoop::restartPacing()
{
}

void SessionRunLoop::resetAudioOutput()
{
    session.audioFeedbackValid.exchange(0);
    emit session.audioReset();
}

// The rewind history arrives with rewinding.
void SessionRunLoop::resetRewindHistory()
{
}

// The frame-rate counter arrives with the frame publication.
void SessionRunLoop::resetFpsCounter()
{
}

void SessionRunLoop::stopRewinding()
{
    session.rewindHeld.exchange(0);
    endRewinding();
}

void SessionRunLoop::endRewinding()
{
    if (!rewinding)
        return;
    rewinding = false;
    emit session.rewindingChanged(false);
}

void SessionRunLoop::inputReset()
{
    resetRewindHistory();
    resetAudioOutput();
    stopRewinding();
    restartPacing();
}

void SessionRunLoop::flagHostChange()
{
    if (networkMode == 1)
        snapshotRequested = true;
}

void SessionRunLoop::publishInputDisplay()
{
    if (inputSnapshot == publishedInputSnapshot)
        return;
    publishedInputSnapshot = inputSnapshot;
    bool wasWaiting = false;
    {
        const QMutexLocker locker(&session.frameLock);
        session.inputDisplay = inputSnapshot;
        wasWaiting = std::exchange(session.inputDisplayWaiting, true);
    }
    if (!wasWaiting)
        emit session.inputDisplayChanged();
}

void SessionRunLoop::publishHardwareNotices()
{
    const bool masterSystem = ConsoleQueries::isMasterSystem(coreHost);
    if (masterSystem != cachedMasterSystem) {
        cachedMasterSystem = masterSystem;
        emit session.masterSystemChanged(masterSystem);
    }
    const bool gameGear = ConsoleQueries::isGameGear(coreHost);
    if (gameGear != cachedGameGear) {
        cachedGameGear = gameGear;
        emit session.gameGearChanged(gameGear);
    }
    const DebugControls controls = ConsoleQueries::debugCapabilities(coreHost);
    if (!(controls == cachedDebugCapabilities)) {
        cachedDebugCapabilities = controls;
        emit session.debugControlsChanged(controls.videoLayers, controls.audioChannels, controls.firecore);
    }
}
