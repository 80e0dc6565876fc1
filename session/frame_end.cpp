// The end of a completed frame: bookkeeping, publication, audio at the game
// speed and the wait for the next deadline.
#include "session/session_run_loop.h"

#include "platform/monotonic_clock.h"
#include "session/emulation_session.h"

namespace {

constexpr qint64 kPublicationInterval = 16666667;
constexpr qint64 kNanosecondsPerSecond = 1000000000;

} // namespace

void SessionRunLoop::finishFrame()
{
    if (!frameCompletion.active)
        return;
    frameCompletion.active = false;
    const FrameCompletion completion = frameCompletion;

    scriptHost.endAccessHookFrame();
    scriptBridge.trimFrameRequests();
    if (completion.singleStep) {
        finishSingleStep();
        return;
    }
    finishFrameBookkeeping();
    checkDiscTray(false);
    if (rewindSuspended) {
        rewindSuspended = false;
        resetAudioOutput();
        restartPacing();
    }
    if (!completion.fastForward)
        captureAfterFrame(false);

    double trim = 1.0;
    if (completion.publish) {
        publishCurrentFrame();
        nextPublicationTime = vc::platform::monotonicNanoseconds() + kPublicationInterval;
    }
    if (completion.fastForward) {
        slowMotion.pcm.resize(0);
    } else {
        emitFrameAudio(completion.speedPercent);
        trim = framePacer.updateTrim(vc::platform::monotonicNanoseconds(), session.audioFeedbackTime.load(),
                                     session.audioQueuedUsecs.load(), session.audioTargetUsecs.load(),
                                     session.audioFeedbackValid.load() == 1);
    }
    paceFrame(completion.speedPercent, completion.multiplier, trim);
}

// The per-frame work of the other parts of the loop, in their order.
void SessionRunLoop::finishFrameBookkeeping()
{
    recordVideoFrame();
    if (fpsCounting)
        ++fpsFrameCount;
    if (!achievementsSuspended && networkMode == 0)
        achievements->doFrame();
    // In a network mode confirmed frames drive achievements, and no movie runs.
    if (networkMode != 0) {
        netplay.finishFrame();
        scriptBridge.afterFrame();
        return;
    }
    const bool finishedBefore = movieSession.mode == MovieSession::Finished;
    if (tasController.projectOpen())
        tasController.endFrame();
    else
        movieSession.advanceFrame();
    pauseAtMovieEnd(!finishedBefore && movieSession.mode == MovieSession::Finished);
    scriptBridge.afterFrame();
}

// Opening or closing the tray of a disc game forgets the rewind history.
void SessionRunLoop::checkDiscTray(bool publishCheatList)
{
    if (!ConsoleQueries::hasDisc(coreHost))
        return;
    const bool open = ConsoleQueries::isCdTrayOpen(coreHost);
    if (open == lastTrayOpen)
        return;
    resetRewindHistory();
    publishDiscState();
    if (publishCheatList)
        publishCheats();
}

// Below 100 % the frame's audio is stretched into the slow-motion buffer,
// which the following passes release over the frame period; a paused game
// (a movie's playback just ended) sends none.
void SessionRunLoop::emitFrameAudio(qint32 speed)
{
    const QByteArray& audio = coreHost.frameAudio();
    if (paused || audio.isEmpty()) {
        slowMotion.pcm.resize(0);
        return;
    }
    if (speed == 100) {
        emit session.audioSamples(audio, sampleRate());
    } else if (speed < 100) {
        stretchAudioInto(audioStretch, audio, speed, slowMotion.pcm);
    } else {
        stretchAudioInto(audioStretch, audio, speed, m_stretchedAudio);
        emit session.audioSamples(m_stretchedAudio, sampleRate());
    }
}

void SessionRunLoop::paceFrame(qint32 speed, qint32 multiplier, double trim)
{
    const qint64 now = vc::platform::monotonicNanoseconds();
    if (multiplier == 0) {
        framePacer.restart(now);
        return;
    }
    const qint64 period = FramePacer::clampPeriod(FramePacer::framePeriod(trim, multiplier, framesPerSecond(), speed));
    const qint64 deadline = framePacer.nextDeadline(now, period);
    if (speed < 100 && !paused) {
        slowMotion.deadline = deadline;
        slowMotion.start = deadline - period;
        slowMotion.released = 0;
        return;
    }
    frameTimer.waitUntil(deadline);
}

// A frame advance always shows its frame and starts audio and pacing anew.
void SessionRunLoop::finishSingleStep()
{
    finishFrameBookkeeping();
    checkDiscTray(true);
    rewindSuspended = false;
    captureAfterFrame(true);
    publishCurrentFrame();
    resetAudioOutput();
    const qint64 now = vc::platform::monotonicNanoseconds();
    framePacer.restart(now);
    if (ConsoleQueries::debuggerPauseState(coreHost) != 0)
        frameTimer.waitUntil(now + qint64(double(kNanosecondsPerSecond) / framesPerSecond()));
}
