// Running frames, frames nobody sees, and the read-out of the captured picture.
#include "core/core_host.h"

#include "core/frame_image.h"

#include <cmath>

namespace {

constexpr double kTimeUnitsPerSecond = 4294967296.0; // 2^32
constexpr int kTallVideoLines = 288;

enum RewindVideoCommand : unsigned {
    kRewindVideoQuery = 0,
    kRewindVideoBegin = 1,
    kRewindVideoEnd = 2,
    // The mode is added to the command: mode 0 sends 3, mode 1 sends 4.
    kRewindVideoKeep = 3, // + mode
};

// Sets the render flags for one call into the core and puts both back on
// every exit path.
class RenderFlagsScope {
public:
    RenderFlagsScope(CoreHost& host, bool video, bool audio)
        : m_host(host)
    {
        m_host.renderVideo = video;
        m_host.renderAudio = audio;
    }
    // Both flags return to true, their resting value, and not to what they held before the scope.
    ~RenderFlagsScope()
    {
        m_host.renderVideo = true;
        m_host.renderAudio = true;
    }
    RenderFlagsScope(const RenderFlagsScope&) = delete;
    RenderFlagsScope& operator=(const RenderFlagsScope&) = delete;

private:
    CoreHost& m_host;
};

// Mutes presentation on a console and puts the old value back on every exit path.
class MutedScope {
public:
    // A null host is accepted and does nothing, so a console's peer can be passed without asking
    // whether there is one.
    explicit MutedScope(CoreHost* host)
        : m_host(host)
        , m_saved(host && host->presentationMuted)
    {
        if (m_host)
            m_host->presentationMuted = true;
    }
    ~MutedScope()
    {
        if (m_host)
            m_host->presentationMuted = m_saved;
    }
    MutedScope(const MutedScope&) = delete;
    MutedScope& operator=(const MutedScope&) = delete;

private:
    CoreHost* m_host;
    bool m_saved;
};

// Keeps begin and end of the suppression paired on every exit path; the depth counter in CoreHost
// lets such scopes nest.
class SuppressionScope {
public:
    explicit SuppressionScope(CoreHost& host)
        : m_host(host)
    {
        m_host.beginVideoSuppression();
    }
    ~SuppressionScope() { m_host.endVideoSuppression(); }
    SuppressionScope(const SuppressionScope&) = delete;
    SuppressionScope& operator=(const SuppressionScope&) = delete;

private:
    CoreHost& m_host;
};

// Length of one frame in units of 1/2^32 second, rounded to the nearest: 60 fps gives 71582788. A
// rate that is zero, negative or not finite gives 0, so emulated time then stands still while
// frames still count.
qint64 timeStepFor(double fps)
{
    if (!std::isfinite(fps) || fps <= 0)
        return 0;
    return std::llround(kTimeUnitsPerSecond / fps);
}

} // namespace

void CoreHost::runFrame(bool renderVideo, bool renderAudio)
{
    if (!gameLoaded)
        return;
    runFrameUnchecked(renderVideo, renderAudio);
}

// The caller must have made sure that a game is loaded, since the core is called here without
// asking.
void CoreHost::runFrameUnchecked(bool video, bool audio)
{
    m_debugger.checkCaptureHardware();
    if (!video) {
        // A frame run without video leaves no hint picture of an earlier frame behind, on either
        // console.
        spriteHintFrame = QImage();
        if (peer)
            peer->spriteHintFrame = QImage();
    }
    // Counter and time move on before the core runs, so whatever reads them during the frame sees
    // the new frame's values.
    advanceFrameTime();

    CurrentCoreHostScope scope(this);
    RenderFlagsScope flags(*this, video, audio);
    if (audioBuffer.capacity() < kAudioBufferLimit)
        audioBuffer.reserve(kAudioBufferLimit);
    // Emptied but not released: the space reserved above is kept, so the core's samples can be
    // appended without a new allocation each frame.
    audioBuffer.resize(0);
    // A link context implies a peer, which is used here without a null check. The context runs the
    // frame for the cable, but the peer's clock has to be advanced from here.
    if (linkContext) {
        peer->advanceFrameTime();
        runLinkedFrame(video, audio);
        peer->forgetHardwareFactsOfOptionFrame();
    } else {
        coreApi.run();
    }
    forgetHardwareFactsOfOptionFrame();
}

void CoreHost::advanceFrameTime()
{
    const double fps = avInfo.timing.fps;
    if (!(fps == m_timeStepFps)) { // a NaN never compares equal
        // The step is worked out again only when the rate changes. With a NaN rate this happens on
        // each frame and gives a step of 0.
        m_timeStepFps = fps;
        m_timeStep = timeStepFor(fps);
    }
    ++frameCounter;
    emulatedTime += m_timeStep;
}

bool CoreHost::isTallConsole()
{
    if (!gameLoaded)
        return false;
    // Without the core's query the last picture's height decides: 288 lines is not tall, 289 is.
    // With the query, bit 0 of the answer decides.
    if (!coreApi.rewindVideo)
        return videoFrame.height() > kTallVideoLines;
    CurrentCoreHostScope scope(this);
    return (coreApi.rewindVideo(kRewindVideoQuery) & 1) != 0;
}

bool CoreHost::hasTallVideo()
{
    for (CoreHost* console = this; console; console = console->peer.get()) {
        if (console->isTallConsole())
            return true;
    }
    return false;
}

int CoreHost::callRewindVideo(unsigned command)
{
    if (!gameLoaded || !coreApi.rewindVideo)
        return 0;
    CurrentCoreHostScope scope(this);
    return coreApi.rewindVideo(command);
}

void CoreHost::beginVideoSuppression()
{
    // Only the outermost call saves the mute flag and tells the core. An inner call that saved it
    // again would store the muted value, and the final end would leave the console muted.
    if (suppressionDepth++ == 0) {
        m_mutedBeforeSuppression = presentationMuted;
        presentationMuted = true;
        callRewindVideo(kRewindVideoBegin);
    }
    // Passed on at each level, not just the first, so that the peer's depth rises and falls
    // together with this one.
    if (peer)
        peer->beginVideoSuppression();
}

void CoreHost::endVideoSuppression()
{
    // An end without a begin is ignored, which keeps the depth from dropping below zero.
    if (suppressionDepth == 0)
        return;
    if (peer)
        peer->endVideoSuppression();
    if (--suppressionDepth == 0) {
        callRewindVideo(kRewindVideoEnd);
        presentationMuted = m_mutedBeforeSuppression;
    }
}

void CoreHost::runHiddenFrame(bool video, quint8 mode, bool keepVideo, bool audio)
{
    // Both consoles are muted before the frame runs and get their old values back on return, so a
    // caller that had already muted them finds them still muted.
    MutedScope mutedHere(this);
    MutedScope mutedPeer(peer.get());
    if (!gameLoaded)
        return;
    runFrameUnchecked(video, audio);
    // There is a picture to keep only if the frame was drawn, so keepVideo has no effect without
    // video.
    if (!video || !keepVideo)
        return;
    callRewindVideo(kRewindVideoKeep + mode);
    if (peer && peer->coreApi.rewindVideo)
        peer->callRewindVideo(kRewindVideoKeep + mode);
}

bool CoreHost::redrawCurrentFrame()
{
    // The state is taken first because the redraw really runs a frame, which moves the machine on.
    // Without a state there is no way back, so nothing is run.
    const QByteArray state = rewindState();
    if (state.isEmpty())
        return false;
    SuppressionScope suppression(*this);
    runHiddenFrame(true, hasTallVideo() ? 1 : 0, true, false);
    // The scope outlives this call, so suppression is lifted only after the saved state has been
    // loaded.
    return loadRewindState(state);
}

void CoreHost::setVideoFrame(const QImage& image, double aspect)
{
    videoFrame = image;
    spriteHintFrame = QImage();
    avInfo.geometry.aspect_ratio = float(aspect);
}

double CoreHost::aspectRatio() const
{
    const retro_game_geometry& geometry = avInfo.geometry;
    // The core's ratio wins if positive. Otherwise the base size gives it, 320 by 240 making 1.33,
    // and a zero height falls through to 4:3 instead of dividing by zero.
    if (geometry.aspect_ratio > 0)
        return geometry.aspect_ratio;
    if (geometry.base_height != 0)
        return double(geometry.base_width) / double(geometry.base_height);
    return 4.0 / 3.0;
}

QSize CoreHost::nativeVideoSize() const
{
    return readImageNativeSize(frameImage());
}

// The overscan borders are always off, and with them the viewport is empty.
QRectF CoreHost::inputViewport() const
{
    return QRectF(0, 0, 0, 0);
}

const QImage& CoreHost::frameImage() const
{
    // While the debugger holds a frame suspended, its picture stands in for the last finished one.
    if (const QImage* suspended = m_debugger.suspendedFrameImage(1))
        return *suspended;
    return videoFrame;
}

const QImage& CoreHost::spriteHintImage() const
{
    return spriteHintFrame;
}

const QByteArray& CoreHost::frameAudio() const
{
    // Static because a reference to it is returned and must stay valid after the call.
    static const QByteArray kSilence;
    if (m_debugger.isFrameSuspended())
        return kSilence;
    return audioBuffer;
}
