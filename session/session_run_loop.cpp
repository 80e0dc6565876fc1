/*
 * Sets up the emulation thread's loop object, shuts it down, moves queued commands out for a pass,
 * and provides the resets other handlers share. The constructor connects the components through
 * callbacks that either emit session signals or call back into the loop, then copies the rewind
 * settings and prepares the history. Commands cross from the session under its queue lock, while
 * the resets touch the loop's own state and the session's atomics. Teardown ends recordings,
 * network play and scripts before it unloads the game.
 */
#include "session/session_run_loop.h"

#include "app/data_directories.h"
#include "platform/monotonic_clock.h"
#include "session/emulation_session.h"
#include "session/held_input.h"

#include <QDir>
#include <QMutexLocker>

#include <utility>

namespace {

QString moviesFolder(const QString& dataDirectory)
{
    // A relative data directory is resolved here, so a later change of the working directory does
    // not move the folder.
    return DataDirectories::folderPath(QDir(dataDirectory).absolutePath(), QStringLiteral("movies"));
}

} // namespace

quint64 emulatedMicroseconds(quint64 time)
{
    // Seconds and fraction are scaled separately because multiplying the whole value would
    // overflow 64 bits after about 4294 seconds. For 0x180000000 the parts give 1000000 + 500000 =
    // 1500000.
    return (time >> 32) * 1000000 + (((time & 0xFFFFFFFFu) * 1000000) >> 32);
}

// Members initialize in declaration order, whatever this list says: coreHost must stay declared
// before movieSession, and both before tasController, which takes references to them.
SessionRunLoop::SessionRunLoop(EmulationSession& session)
    : session(session)
    , coreHost(session.coreModulePath, session.dataDirectory)
    , movieSession(coreHost, session.dataDirectory)
    , tasController(coreHost, movieSession, moviesFolder(session.dataDirectory))
    , scriptBridge(*this)
{
    coreHost.notificationHandler = [&session](const QString& text) { emit session.notification(text); };
    coreHost.stateFiles().achievementProgressProvider = [this] { return provideAchievementProgress(); };
    coreHost.stateFiles().achievementProgressConsumer = [this](const QByteArray& progress) {
        restoreAchievementProgress(progress, false);
    };
    coreHost.stateFiles().scriptTimelineProvider = [this] { return provideScriptTimeline(); };
    coreHost.stateFiles().scriptTimelineValidator = [this](const QByteArray& blob) {
        return scriptHost.isTimelineBlobValid(blob);
    };
    // During network play a loaded state leaves the scripts' timeline values alone.
    coreHost.stateFiles().scriptTimelineConsumer = [this](const QByteArray& blob) {
        if (networkMode == 0)
            scriptHost.restoreTimeline(blob);
    };

    AchievementsCallbacks callbacks;
    callbacks.readMemory = [this](quint32 address, quint8* buffer, quint32 size) {
        return readAchievementMemory(address, buffer, size);
    };
    callbacks.httpRequest = [&session](const AchievementHttpRequest& request) {
        emit session.achievementHttpRequest(request);
    };
    callbacks.stateChanged = [this](const AchievementsState& state) { onAchievementsState(state); };
    callbacks.notice = [&session](const AchievementNotice& notice) { emit session.achievementNotice(notice); };
    // Only a flag is set here, so the reset does not run inside the achievements callback; network
    // play ignores the request.
    callbacks.resetRequested = [this] {
        if (networkMode == 0)
            achievementResetRequested = true;
    };
    achievements = std::make_unique<AchievementsRuntime>(session.dataDirectory, std::move(callbacks),
                                                         session.achievementServer);

    ScriptContext scriptContext;
    scriptContext.captureState = [this](qint64 maxBytes, QString* error) {
        return scriptBridge.captureSave(maxBytes, error);
    };
    scriptContext.movieStatus = [this] { return scriptBridge.scriptMovieStatus(); };
    scriptContext.movieCheck = [this](qint32 action) { return scriptBridge.movieActionRefusal(action); };
    scriptHost.applyContext(std::move(scriptContext));

    rollbackSession = RollbackSession::create();
    rewindActive = session.rewindEnabled.load() != 0;
    rewindMemoryMiB = session.rewindMemoryMiB.load();
    rewindAudioSetting = session.rewindAudio.load() != 0;
    // Needs rollbackSession and rewindMemoryMiB set first, since it calls the one and sizes the
    // history from the other.
    resetRewindHistory();

    const qint64 now = vc::platform::monotonicNanoseconds();
    fpsWindowStart = now;
    framePacer.restart(now);
    lastSaveRamCheck = now;
    nextAchievementsIdle = now;
}

SessionRunLoop::~SessionRunLoop()
{
    if (achievements)
        achievements->cancelRequests();
}

// The game is unloaded last, once nothing else can touch it; the components
// go in the reverse order of their creation when the loop object is
// destroyed.
void SessionRunLoop::tearDown()
{
    finishFrame();
    stopVideoRecorder();

    QString error;
    if (tasController.projectOpen() || tasController.fileTaskRunning())
        tasController.close(&error, false);
    settleMoviesAtExit();
    achievements->unloadGame();
    netplay.tearDown();
    scriptBridge.removeCpuHooks();
    scriptHost.endAccessHookFrame();
    scriptHost.stopAll(QString());
    // Writes the save RAM before the core lets the game go; a write that
    // fails goes out once, as the console's notification.
    coreHost.unloadGame();
    session.gameLoadedFlag.exchange(0);
    // The last cheat list reaches its file before the program ends.
    coreHost.cheatStore.finishSaves();
    // Has to follow finishSaves, so that the results of those last writes are reported too.
    reportCheatFileSaves();
}

std::deque<SessionCommand> SessionRunLoop::drainCommands()
{
    std::deque<SessionCommand> batch;
    drainCommandsInto(batch);
    return batch;
}

// Appends without clearing the batch. With A, FrameAdvance, B queued, offline play takes A and
// FrameAdvance and leaves B for the next pass; network play takes all three.
void SessionRunLoop::drainCommandsInto(std::deque<SessionCommand>& batch)
{
    const QMutexLocker locker(&session.queueLock);
    while (!session.commandQueue.empty()) {
        SessionCommand& oldest = session.commandQueue.front();
        session.queuedPayloadBytes -= oldest.payloadBytes;
        // Read before the move and the pop, after which the reference to the front element is no
        // longer valid.
        const bool frameAdvance = oldest.kind == CommandKind::FrameAdvance;
        batch.push_back(std::move(oldest));
        session.commandQueue.pop_front();
        if (frameAdvance && networkMode == 0)
            break;
    }
}

void SessionRunLoop::restartPacing()
{
    framePacer.restart(vc::platform::monotonicNanoseconds());
}

void SessionRunLoop::resetAudioOutput()
{
    slowMotion.pcm.resize(0);
    slowMotion.deadline = 0;
    slowMotion.released = 0;
    audioStretch = AudioStretchState {};
    // The next reversed audio fades in from silence.
    lastPlayedFrame = StereoFrame {};
    session.audioFeedbackValid.exchange(0);
    emit session.audioReset();
}

void SessionRunLoop::resetFpsCounter()
{
    fpsWindowStart = vc::platform::monotonicNanoseconds();
    fpsFrameCount = 0;
    if (fpsDisplayEnabled)
        emit session.emulationFpsChanged(0.0);
}

void SessionRunLoop::stopRewinding()
{
    // Cleared even when no rewind runs; left set, it would let rewindHoldApplies start the rewind
    // again.
    session.rewindHeld.exchange(0);
    endRewinding();
}

void SessionRunLoop::inputReset()
{
    resetRewindHistory();
    resetAudioOutput();
    stopRewinding();
    restartPacing();
}

// Mode 1 is the network host; in other modes the request flag stays as it was.
void SessionRunLoop::flagHostChange()
{
    if (networkMode == 1)
        snapshotRequested = true;
}
