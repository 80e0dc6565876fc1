// Rewind in the run loop: the captures that feed the history, the held
// rewind with its accelerating step and progress reports, the single-frame
// step back, and the replay that redraws a state stored without a picture.
#include "session/session_run_loop.h"

#include "app/text_lookup.h"
#include "platform/monotonic_clock.h"
#include "session/emulation_session.h"
#include "session/rewind_state_blob.h"

#include <cmath>
#include <cstring>

namespace {

constexpr qint64 kBytesPerMiB = 1048576;
constexpr qint64 kProgressInterval = 100000000;
constexpr qint64 kStepBackFirstRepeat = 350000000;
constexpr qint64 kStepBackRepeatInterval = 33333333;
constexpr quint8 kResetEvent = 0x01;
constexpr double kFallbackFps = 60.0;

bool isDegenerate(const QImage& image)
{
    return image.isNull() || image.width() <= 1 || image.height() < 2;
}

FrameInput frameInputOf(const MovieInput& record)
{
    FrameInput input;
    input.pads = record.buttons;
    input.devices = record.devices;
    input.pico = record.extension;
    return input;
}

} // namespace

void SessionRunLoop::resetRewindHistory()
{
    rewindHistory.setBudget(qint64(rewindMemoryMiB) * kBytesPerMiB);
    rewindHistory.setEnabled(true);
    rewindHistory.clear();
    m_rewindStates = {};
    rollbackSession->setRewindCapture(false);
    rewindCaptureAllowed = true;
    stepHistory = false;
}

// A change of the memory setting while rewinding takes the evicted time off
// the reported total, but never below what is left.
void SessionRunLoop::applyRewindMemory()
{
    const qint32 mib = session.rewindMemoryMiB.load();
    if (mib == rewindMemoryMiB)
        return;
    rewindMemoryMiB = mib;
    const quint64 before = rewindHistory.count();
    rewindHistory.setBudget(qint64(mib) * kBytesPerMiB);
    const quint64 after = rewindHistory.count();
    if (!rewinding || after >= before)
        return;
    const double perState = msPerState();
    const qint64 removed = RewindPlayback::milliseconds(before - after, perState);
    const qint64 remaining = RewindPlayback::remainingMilliseconds(after, perState);
    rewindTotalMs = qMax(rewindTotalMs - removed, remaining);
    rewindReportedMs = remaining;
    emit session.rewindProgress(remaining, rewindTotalMs);
}

double SessionRunLoop::msPerState() const
{
    const double fps = framesPerSecond();
    return 1000.0 / (std::isfinite(fps) && fps > 0 ? fps : kFallbackFps);
}

// The two buffers take turns: the history holds the state captured last and
// lets go of the one before when it takes the next, so that each capture
// writes into an allocation nobody else holds.
QByteArray SessionRunLoop::rewindStateBlob()
{
    const size_t turn = size_t(m_rewindStateTurn);
    QByteArray& buffer = m_rewindStates[turn];
    m_rewindStateTurn ^= 1;
    // A movie's states carry its cursor, so that rewinding moves it too.
    if (movieSession.mode != MovieSession::Idle)
        buffer = movieSession.captureStateBlob();
    else if (!coreHost.rewindStateInto(buffer))
        buffer.clear();
    if (achievementsSuspended || networkMode != 0 || !achievements->saveProgressInto(m_rewindProgress, false))
        return buffer;
    QByteArray& wrapped = m_rewindWrappedStates[turn];
    RewindStateBlob::wrapInto(wrapped, buffer, m_rewindProgress);
    return wrapped;
}

// The scripts' timeline values; unchanged ones share the bytes of the last
// capture.
QByteArray SessionRunLoop::scriptTimeline() const
{
    return provideScriptTimeline();
}

const PortInputSnapshot* SessionRunLoop::capturedInput() const
{
    return inputDisplayEnabled ? &inputSnapshot : nullptr;
}

// The first state after a clear carries its picture, so that the oldest
// state can always be shown.
bool SessionRunLoop::captureRewindAnchor()
{
    if (rewindHistory.count() != 0 || !rewindCaptureAllowed)
        return true;
    QImage image = coreHost.frameImage();
    forcePictureCapture = isDegenerate(image);
    if (image.isNull()) {
        image = QImage(1, 1, QImage::Format_RGB32);
        image.fill(Qt::black);
    }
    rewindCaptureAllowed = rewindHistory.pushWithPicture(rewindStateBlob(), image, coreHost.aspectRatio(),
                                                         capturedInput(), scriptTimeline());
    return rewindCaptureAllowed;
}

bool SessionRunLoop::captureRewindState()
{
    // The host keeps the frames every peer confirmed.
    if (networkMode == 1)
        return netplay.captureRewindState();
    const QByteArray state = rewindStateBlob();
    if (forcePictureCapture) {
        forcePictureCapture = false;
        return rewindHistory.pushWithPicture(state, coreHost.frameImage(), coreHost.aspectRatio(), capturedInput(),
                                             scriptTimeline());
    }
    return rewindHistory.pushWithoutPicture(state, coreHost.aspectRatio(), frameRecord, capturedInput(),
                                            coreHost.hasTallVideo(), scriptTimeline());
}

void SessionRunLoop::captureBeforeNormalFrame()
{
    if (networkMode != 0 || !rewindActive || rewindSuspended)
        return;
    if (!captureRewindAnchor())
        rewindUnavailable();
}

// A frame advance keeps a history even with rewind off, so that the frame
// can be stepped back again.
void SessionRunLoop::captureBeforeFrameAdvance()
{
    if (networkMode != 0 || rewindSuspended)
        return;
    stepHistory = !rewindActive;
    if (!captureRewindAnchor())
        rewindHistory.clear();
}

void SessionRunLoop::captureAfterFrame(bool singleStep)
{
    if (!rewindCaptureAllowed)
        return;
    if (singleStep) {
        if ((rewindActive || stepHistory) && !captureRewindState()) {
            rewindHistory.clear();
            rewindCaptureAllowed = false;
        }
        return;
    }
    if (rewindActive && !captureRewindState())
        rewindUnavailable();
}

void SessionRunLoop::rewindUnavailable()
{
    rewindHistory.clear();
    rewindCaptureAllowed = false;
    emit session.notification(translateText(QStringLiteral("История перемотки недоступна для текущей игры.")));
}

bool SessionRunLoop::restoreRewindBlob(const QByteArray& blob, QString* error)
{
    if (networkMode != 0 && netplay.isRewindEntry(blob)) {
        if (netplay.restoreRewindEntry(blob))
            return true;
        if (error)
            *error = translateText(QStringLiteral("Ядро отклонило состояние перемотки. История очищена."));
        return false;
    }
    QByteArray coreState;
    QByteArray achievementProgress;
    if (!RewindStateBlob::split(blob, coreState, achievementProgress)) {
        if (error)
            *error = translateText(QStringLiteral("Ядро отклонило состояние перемотки. История очищена."));
        return false;
    }
    QString movieError;
    const bool loaded = movieSession.mode != MovieSession::Idle ? movieSession.restoreStateBlob(coreState, movieError)
                                                                : coreHost.loadRewindState(coreState);
    if (!loaded) {
        if (error)
            *error = translateText(QStringLiteral("Ядро отклонило состояние перемотки. История очищена."));
        return false;
    }
    restoreAchievementProgress(achievementProgress, true);
    return true;
}

bool SessionRunLoop::rewindStep(bool singleStep, qint64 steps)
{
    const bool audioWanted = !singleStep && session.rewindAudio.load() != 0;
    // The host's previews carry the rewound input.
    const bool inputWanted = inputDisplayEnabled || networkMode == 1;
    m_rewindAudio.resize(0);
    // Nothing to go back to is no failure; a history that had states but
    // cannot give one back is.
    if (rewindHistory.count() < 2)
        return false;
    RewindReplayRecord replay;
    QByteArray state;
    QByteArray timeline;
    QImage picture;
    double aspect = 4.0 / 3.0;
    PortInputSnapshot input {};
    if (!rewindHistory.stepBack(state, picture, aspect, steps, inputWanted ? &input : nullptr, &replay, &timeline))
        return failRewindStep();
    if (!scriptHost.isTimelineBlobValid(timeline)) {
        resetRewindHistory();
        rewindCaptureAllowed = false;
        return false;
    }

    bool pictureGood = true;
    const bool replaying = !replay.state.isEmpty();
    QByteArray linkHeader;
    if (replaying) {
        coreHost.beginVideoSuppression();
        pictureGood = replayPicture(replay, audioWanted, picture, aspect, linkHeader);
    }
    const bool restored = restoreRewindBlob(state, nullptr);
    if (replaying)
        coreHost.endVideoSuppression();
    if (!restored)
        return failRewindStep();
    if (replaying && networkMode != 0)
        netplay.keepLinkHeader(linkHeader);
    scriptHost.timelineChanged(false, 0);
    scriptHost.restoreTimeline(timeline);
    ++stateEpoch;
    scriptBridge.clearFrameRequests();
    scriptBridge.notifyEvent(ScriptBridge::kRewindEvent, false);
    if (!pictureGood)
        return failRewindStep();

    publishRewindStep(picture, aspect, inputWanted ? &input : nullptr, audioWanted);
    return true;
}

// Runs the frames that lead from the replay state to the target with the
// input recorded for them; the last one's picture (and audio) is the
// target's.
bool SessionRunLoop::replayPicture(const RewindReplayRecord& replay, bool audioWanted, QImage& picture,
                                   double& aspect, QByteArray& linkHeader)
{
    QString movieError;
    bool loaded = false;
    if (networkMode != 0)
        loaded = restoreRewindBlob(replay.state, nullptr);
    else if (movieSession.mode != MovieSession::Idle)
        loaded = movieSession.applyStateBlob(replay.state, movieError);
    else
        loaded = coreHost.loadRewindState(replay.state);
    if (!loaded)
        return false;
    if (replay.hasEarlier) {
        if (replay.earlierFrame.events & kResetEvent)
            coreHost.reset();
        applyFrameInput(coreHost, frameInputOf(replay.earlierFrame));
        coreHost.runHiddenFrame(true, 0, false, false);
    }
    if (replay.frame.events & kResetEvent)
        coreHost.reset();
    applyFrameInput(coreHost, frameInputOf(replay.frame));
    coreHost.runHiddenFrame(true, replay.singleFrame ? 1 : 0, true, audioWanted);
    if (audioWanted) {
        // The state load that follows drops the core's audio.
        const QByteArray& audio = coreHost.frameAudio();
        m_rewindAudio.resize(audio.size());
        std::memcpy(m_rewindAudio.data(), audio.constData(), size_t(audio.size()));
    }
    // In a network mode both linked consoles are stacked again.
    picture = networkMode != 0 ? netplay.currentPicture(aspect, linkHeader) : coreHost.frameImage();
    if (networkMode == 0)
        aspect = coreHost.aspectRatio();
    return !picture.isNull();
}

void SessionRunLoop::publishRewindStep(const QImage& picture, double aspect, const PortInputSnapshot* input,
                                       bool withAudio)
{
    if (input) {
        inputSnapshot = *input == PortInputSnapshot {} ? coreHost.portInputSnapshot(true) : *input;
    }
    double shownAspect = aspect;
    QImage shown = picture;
    if (networkMode != 0) {
        // The picture stays for the previews; the local player sees one console.
        shown = netplay.keepRewindPicture(picture, shownAspect);
    } else {
        coreHost.setVideoFrame(picture, aspect);
        forcePictureCapture = isDegenerate(picture);
    }
    if (!shown.isNull())
        publishFrame(shown, shownAspect, QImage(), coreHost.inputViewport(), nullptr);
    if (withAudio)
        playReversedAudio();
    if (ConsoleQueries::currentDiscIndex(coreHost) != lastDiscIndex)
        publishDiscState();
}

void SessionRunLoop::playReversedAudio()
{
    if (RewindPlayback::reverseAudio(m_rewindAudio, sampleRate(), lastPlayedFrame, m_reversedAudio))
        emit session.audioSamples(m_reversedAudio, sampleRate());
}

bool SessionRunLoop::failRewindStep()
{
    resetRewindHistory();
    rewindCaptureAllowed = false;
    emit session.errorOccurred(translateText(QStringLiteral("Ядро отклонило состояние перемотки. История очищена.")));
    return false;
}

bool SessionRunLoop::rewindHoldApplies() const
{
    return session.rewindHeld.load() != 0 && rewindActive && rewindHistory.count() > 0 && coreHost.gameLoaded
        && !effectivePaused && !hardcoreActive && !rewindSuspended;
}

// One pass of a held rewind: step back, report the progress and wait one
// frame period of the game.
void SessionRunLoop::runRewindPass()
{
    qint64 now = vc::platform::monotonicNanoseconds();
    const bool audioSetting = session.rewindAudio.load() != 0;
    if (!rewinding) {
        startRewinding(now);
    } else if (audioSetting != rewindAudioSetting) {
        resetAudioOutput();
    }
    rewindAudioSetting = audioSetting;
    showRewinding(true);

    rewindStep(false, RewindPlayback::stepFactor(session.rewindStepFactor.load(), now - rewindStartTime));

    now = vc::platform::monotonicNanoseconds();
    const qint64 remaining =
        qMin(rewindTotalMs, RewindPlayback::remainingMilliseconds(rewindHistory.count(), msPerState()));
    if (remaining != rewindReportedMs && now >= nextRewindProgress) {
        rewindReportedMs = remaining;
        nextRewindProgress = now + kProgressInterval;
        emit session.rewindProgress(remaining, rewindTotalMs);
    }
    netplay.reportRewindProgress(now, remaining, rewindTotalMs);
    const qint64 deadline = framePacer.nextDeadline(now, FramePacer::plainFramePeriod(framesPerSecond()));
    frameTimer.waitUntil(deadline);
}

void SessionRunLoop::startRewinding(qint64 now)
{
    rewinding = true;
    resetAudioOutput();
    framePacer.restart(now);
    rewindTotalMs = RewindPlayback::remainingMilliseconds(rewindHistory.count(), msPerState());
    rewindReportedMs = rewindTotalMs;
    rewindStartTime = now;
    nextRewindProgress = now + kProgressInterval;
    if (networkMode != 0)
        netplay.keepRewindStart();
    showRewinding(true);
    emit session.rewindProgress(rewindTotalMs, rewindTotalMs);
}

void SessionRunLoop::showRewinding(bool on)
{
    if (on == rewindIndicator)
        return;
    rewindIndicator = on;
    emit session.rewindingChanged(on);
}

void SessionRunLoop::endRewinding()
{
    if (!rewinding)
        return;
    rewinding = false;
    netplay.dropRewindPicture();
    showRewinding(remoteRewinding);
}

// Kind 61: one frame back while paused.
void SessionRunLoop::stepBackFrameCommand()
{
    if (networkMode != 0 || !coreHost.gameLoaded || !paused || session.suspendHeld.load() != 0 || rewindSuspended)
        return;
    if (rewindStep(true, 1)) {
        resetAudioOutput();
    } else if (rewindCaptureAllowed) {
        emit session.actionNotice(translateText(QStringLiteral("Нет предыдущего кадра")));
    }
}

// A held step-back key repeats 350 ms after it was first seen, then about
// 30 times a second; the first step is the command posted before.
void SessionRunLoop::repeatHeldStepBack(qint64 now)
{
    const bool holding = session.stepBackHeld.load() != 0 && networkMode == 0 && coreHost.gameLoaded && paused
        && !heldPause && !hardcoreActive && !rewindSuspended;
    if (!holding) {
        stepBackRepeatActive = false;
        return;
    }
    if (!stepBackRepeatActive) {
        stepBackRepeatActive = true;
        nextStepBackRepeat = now + kStepBackFirstRepeat;
        return;
    }
    if (now < nextStepBackRepeat)
        return;
    nextStepBackRepeat += kStepBackRepeatInterval;
    if (nextStepBackRepeat < now)
        nextStepBackRepeat = now + kStepBackRepeatInterval;
    if (tasController.projectOpen())
        runTasHeldStep(-1);
    else
        rewindStep(true, 1);
}
