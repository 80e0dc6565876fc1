// One pass of the run loop, in its fixed order: commands, restrictions, the
// periodic work, the derived pause and rewind state, then at most one frame.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "core/debugger_hooks.h"
#include "scripting/script_command.h"
#include "platform/frame_timer.h"
#include "platform/monotonic_clock.h"
#include "session/emulation_session.h"

#include <cstring>

namespace {

constexpr qint64 kIdleSleep = 4000000;
constexpr qint64 kAchievementsIdleInterval = 100000000;
constexpr qint64 kSaveRamCheckInterval = 1000000000;
constexpr qint64 kFpsWindow = 1000000000;
constexpr qint64 kFirstRepeatDelay = 350000000;
constexpr qint64 kRepeatInterval = 33333333;
constexpr qint64 kSlowMotionWakeLimit = 10000000;
constexpr double kNanosecondsPerSecond = 1e9;

} // namespace

void SessionRunLoop::runPass()
{
    drainCommandsInto(m_batch);
    if (networkMode == 0)
        frameAdvanceRequested = false;
    debugBridge.abandonBeforeCommands(m_batch);
    debugBridge.runDebuggerCommands();
    debugBridge.applyRestrictions();
    traceBridge.applyRestrictions();
    coverageBridge.applyRestrictions();
    if (debugBridge.runSuspendedFrame()) {
        runSuspendedFramePass();
        return;
    }
    debugBridge.requestPendingStop();
    coreHost.setSpriteHintEnabled(session.spriteHintEnabled.load() != 0);
    executeBatch(m_batch);
    // Executed commands go now, before the pass can end early.
    m_batch.clear();
    applyMovieFileResult();
    reportCheatFileSaves();
    applyRestrictions();
    completeFinishedVideo();
    if (runVideoExportStep())
        return;
    if (netplay.runHousekeeping())
        return;
    if (pollTas())
        return;
    scriptBridge.runControls();
    if (session.scriptUiEventsPending.load() != 0 && !remoteRewinding && (!session.rewindHeld.load() || paused)
        && !coreHost.debugger().isFrameSuspended())
        scriptBridge.dispatchPanelEvents();
    inspectionBridge.runInspectionRequests();
    traceBridge.runTraceCommands();
    coverageBridge.runCoverageCommands();
    const qint64 now = vc::platform::monotonicNanoseconds();
    runAchievementsIdle(now);
    runAchievementsRequests();
    updateDerivedState();
    if (rewindHoldApplies()) {
        runRewindPass();
        return;
    }
    endRewindIfRunning();
    countFrameRate(now);
    flushSaveRamIfDue(now);
    runFrameStep();
}

// While the debugger holds a frame stopped inside, only script stops, TAS
// view requests and the debug windows' commands run; the other commands
// wait for the frame to go on.
void SessionRunLoop::runSuspendedFramePass()
{
    std::deque<SessionCommand> waiting;
    for (SessionCommand& command : m_batch) {
        const bool stopsScripts = command.kind == CommandKind::Script && command.script
            && (command.script->kind == ScriptCommand::Stop || command.script->kind == ScriptCommand::StopAll);
        if (stopsScripts || DebugBridge::isTasViewRequest(command))
            executeCommand(command);
        else
            waiting.push_back(std::move(command));
    }
    m_batch.swap(waiting);
    scriptBridge.runControls();
    inspectionBridge.runInspectionRequests();
    traceBridge.runTraceCommands();
    coverageBridge.runCoverageCommands();
    idle();
}

void SessionRunLoop::executeBatch(std::deque<SessionCommand>& batch)
{
    for (SessionCommand& command : batch)
        executeCommand(command);
    if (batch.empty())
        return;
    if (coreHost.debugger().coreDebugger())
        debugBridge.publishDebuggerSnapshot(QString());
    if (coreHost.gameLoaded && coreHost.megaLdLoaded && ConsoleQueries::currentDiscIndex(coreHost) != lastDiscIndex)
        publishDiscState();
    publishRunTimer(false);
    publishControllerNotices();
}

// Scripts may not run under Hardcore or while a movie is exported.
void SessionRunLoop::applyRestrictions()
{
    if (!(hardcoreActive || videoExportActive) || !scriptHost.hasActiveScripts())
        return;
    scriptBridge.stopScripts(translateText(QStringLiteral("Lua недоступен в Hardcore и при экспорте видео.")));
    if (coreHost.gameLoaded && !coreHost.frameImage().isNull())
        publishCurrentFrame();
}

void SessionRunLoop::runAchievementsIdle(qint64 now)
{
    if (now < nextAchievementsIdle)
        return;
    nextAchievementsIdle = now + kAchievementsIdleInterval;
    achievements->idle();
}

void SessionRunLoop::updateDerivedState()
{
    const bool rewindWanted = session.rewindEnabled.load() != 0 && !hardcoreActive && networkMode != 2
        && !tasController.projectOpen();
    if (rewindWanted != rewindActive) {
        rewindActive = rewindWanted;
        resetRewindHistory();
    }
    applyRewindMemory();
    updateHeldPause();
    const bool pause = coreHost.gameLoaded && (paused || heldPause);
    if (pause == effectivePaused)
        return;
    effectivePaused = pause;
    emit session.effectivePauseChanged(pause);
    resetAudioOutput();
    restartPacing();
}

// A suspension the achievements service refuses under Hardcore still
// pauses the game, but ends Hardcore for the session.
void SessionRunLoop::updateHeldPause()
{
    const bool held = networkMode == 0 && session.suspendHeld.load() != 0;
    if (held && !heldPause && hardcoreActive && !achievements->canPause())
        dropHardcoreForPause();
    heldPause = held;
}

// A rewind that was in progress ends when the hold no longer applies.
void SessionRunLoop::endRewindIfRunning()
{
    if (!rewinding)
        return;
    resetAudioOutput();
    restartPacing();
    endRewinding();
}

void SessionRunLoop::countFrameRate(qint64 now)
{
    const bool counting = fpsDisplayEnabled && coreHost.gameLoaded && !effectivePaused && !remoteRewinding;
    if (counting != fpsCounting) {
        fpsCounting = counting;
        resetFpsCounter();
        return;
    }
    if (!counting || now - fpsWindowStart < kFpsWindow)
        return;
    emit session.emulationFpsChanged(double(fpsFrameCount) * kNanosecondsPerSecond / double(now - fpsWindowStart));
    fpsWindowStart = now;
    fpsFrameCount = 0;
}

void SessionRunLoop::flushSaveRamIfDue(qint64 now)
{
    // Due once a second has passed since the last check.
    if (!coreHost.gameLoaded || now - lastSaveRamCheck < kSaveRamCheckInterval)
        return;
    lastSaveRamCheck = now;
    QString error;
    if (!coreHost.flushSaveRamIfDue(now / 1000000, &error))
        emit session.notification(error);
}

// A held frame-advance key repeats 350 ms after it was first seen, then
// about 30 times a second; the first frame is the command posted before.
void SessionRunLoop::repeatHeldFrameAdvance(qint64 now)
{
    const bool holding = session.frameAdvanceHeld.load() != 0 && networkMode != 2 && paused && coreHost.gameLoaded
        && !heldPause && !hardcoreActive;
    if (!holding) {
        frameAdvanceRepeatActive = false;
        return;
    }
    if (!frameAdvanceRepeatActive) {
        frameAdvanceRepeatActive = true;
        nextFrameAdvanceRepeat = now + kFirstRepeatDelay;
        return;
    }
    if (now < nextFrameAdvanceRepeat)
        return;
    nextFrameAdvanceRepeat += kRepeatInterval;
    if (nextFrameAdvanceRepeat < now)
        nextFrameAdvanceRepeat = now + kRepeatInterval;
    frameAdvanceRequested = true;
}

void SessionRunLoop::runFrameStep()
{
    const qint64 now = vc::platform::monotonicNanoseconds();
    repeatHeldStepBack(now);
    repeatHeldFrameAdvance(now);
    if (frameAdvanceRequested && tasController.projectOpen()) {
        frameAdvanceRequested = false;
        runTasHeldStep(1);
        idle();
        return;
    }
    if (frameAdvanceRequested || scriptBridge.hasCurrentFrameRequest()) {
        if (!coreHost.gameLoaded) {
            idle();
            return;
        }
        if (paused && !heldPause && !hardcoreActive) {
            runFrameAdvance();
            return;
        }
    }
    if (coreHost.gameLoaded && !effectivePaused && !remoteRewinding)
        runNormalFrame();
    else
        idle();
}

void SessionRunLoop::idle()
{
    vc::platform::sleepNanoseconds(kIdleSleep);
}

void SessionRunLoop::runFrameAdvance()
{
    if (remoteRewinding) {
        idle();
        return;
    }
    netplay.announceStep();
    rollbackSession->setRewindCapture(rewindActive && networkMode == 1);
    captureBeforeFrameAdvance();
    if (!prepareFrameInput())
        return;
    frameAdvanceRequested = false;
    netplay.stepTaken();
    frameCompletion = FrameCompletion {true, true, false, true, 100, 1};
    if (runDebugFrame(true, videoRecordingActive))
        finishFrame();
}

void SessionRunLoop::runNormalFrame()
{
    // States kept only for stepping back while rewind is off end here.
    if (stepHistory)
        resetRewindHistory();
    const bool fastForward = session.fastForwardHeld.load() != 0;
    const qint32 speed = frameSpeed();
    if (fastForward != fastForwardCache || speed != speedCache) {
        resetAudioOutput();
        restartPacing();
        nextPublicationTime = 0;
        resetFpsCounter();
        fastForwardCache = fastForward;
        speedCache = speed;
    }
    if (releaseSlowMotionAudio())
        return;

    qint32 factor = 1;
    bool publish = true;
    if (fastForward) {
        factor = session.fastForwardFactor.load();
        publish = vc::platform::monotonicNanoseconds() >= nextPublicationTime;
    }
    if (!fastForward)
        captureBeforeNormalFrame();
    if (!prepareFrameInput())
        return;
    rollbackSession->setRewindCapture(networkMode == 1 && rewindActive && !fastForward);
    // Fast-forward discards the history.
    if (fastForward && rewindHistory.count() > 0)
        resetRewindHistory();

    bool renderVideo = true;
    bool renderAudio = true;
    if (fastForward) {
        renderAudio = videoRecordingActive;
        renderVideo = publish || videoRecordingActive || rewindSuspended;
    }
    frameCompletion = FrameCompletion {true, false, fastForward, publish, speed, factor};
    if (runDebugFrame(renderVideo, renderAudio))
        finishFrame();
}

// Each pass hands out one chunk of about 10 ms of the frame's slowed audio,
// spread evenly over the frame period, and sleeps until the next one is due
// (at most 10 ms, so commands are still served).
bool SessionRunLoop::releaseSlowMotionAudio()
{
    if (slowMotion.deadline == 0)
        return false;
    const qint64 now = vc::platform::monotonicNanoseconds();
    if (slowMotion.deadline <= now) {
        slowMotion.deadline = 0;
        return false;
    }
    const qsizetype total = slowMotion.pcm.size();
    const qint64 span = slowMotion.deadline - slowMotion.start;
    const auto dueTime = [&] { return slowMotion.start + span * slowMotion.released / total; };
    if (slowMotion.released < total && now >= dueTime()) {
        const int rate = sampleRate();
        const qsizetype chunkFrames = rate > 199 ? rate / 100 : 1;
        const qsizetype bytes = qMin<qsizetype>(4 * chunkFrames, total - slowMotion.released);
        m_audioChunk.resize(bytes);
        std::memcpy(m_audioChunk.data(), slowMotion.pcm.constData() + slowMotion.released, size_t(bytes));
        emit session.audioSamples(m_audioChunk, rate);
        slowMotion.released += bytes;
    }
    const qint64 wake = slowMotion.released < total ? dueTime() : slowMotion.deadline;
    frameTimer.waitUntil(qMin(wake, now + kSlowMotionWakeLimit));
    return true;
}

// The frame may stop inside at a breakpoint or step: the session then
// pauses on the stop instead of finishing the frame. A frame held at its
// boundary does not run.
bool SessionRunLoop::runDebugFrame(bool renderVideo, bool renderAudio)
{
    if (coreHost.debugger().holdsFrame())
        return false;
    if (coreHost.debugger().runDebugFrame(renderVideo, renderAudio))
        return true;
    debugBridge.onDebuggerStop();
    traceBridge.runTraceCommands();
    return false;
}

qint32 SessionRunLoop::frameSpeed() const
{
    if (session.fastForwardHeld.load() != 0 || networkMode != 0)
        return 100;
    const qint32 speed = session.speedPercent.load();
    return hardcoreActive ? qMax(speed, 100) : speed;
}

double SessionRunLoop::framesPerSecond() const
{
    return coreHost.avInfo.timing.fps;
}

int SessionRunLoop::sampleRate() const
{
    return int(coreHost.avInfo.timing.sample_rate);
}
