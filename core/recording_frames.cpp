// Clean frames for the video exporter: rendered by the core without display
// filters when it offers that, else the console's own frame while no filter
// is on.
#include "core/recording_frames.h"

#include "core/core_host.h"

#include "core/frame_image.h"
#include "core/presentation_option_keys.h"

namespace {

// Switches clean video on or off and hands out single frames while it is on. setVideo() has to
// succeed before frame() gives an image, and the peer host is switched by the same call. Both
// depend on whether the core has its own recording functions, which decides where the picture
// comes from and whether filters matter.
constexpr unsigned kMaxFrameSide = 4096;
constexpr unsigned kLastRecordingFormat = 2;
const char* const kFilterOptions[] = {kNtscFilterKey, kLcdFilterKey, kGunCursorKey};

} // namespace

bool RecordingFrames::hasCoreExtension() const
{
    return m_host.coreLoaded && m_host.coreApi.recordingVideo && m_host.coreApi.recordingFrame;
}

bool RecordingFrames::anyFilterOn() const
{
    for (const char* key : kFilterOptions) {
        const auto found = m_host.coreOptions.constFind(key);
        // An option that is not set counts as off; a value other than "disabled" counts as on.
        if (found != m_host.coreOptions.cend() && *found != "disabled")
            return true;
    }
    return false;
}

bool RecordingFrames::setVideo(bool on)
{
    if (on && !m_host.gameLoaded)
        return false;
    const CoreApiTable& api = m_host.coreApi;
    CurrentCoreHostScope scope(&m_host);
    if (hasCoreExtension()) {
        if (!api.recordingVideo(on))
            return false;
    } else if (on && anyFilterOn()) {
        return false;
    }
    if (m_host.peer && !m_host.peer->recordingFrames().setVideo(on)) {
        // The peer refused, so this core is switched back, but not if video was already on before
        // the call.
        if (on && !m_videoOn && api.recordingVideo)
            api.recordingVideo(false);
        return false;
    }
    m_videoOn = on;
    return true;
}

QImage RecordingFrames::frame()
{
    // A host with an owner passes the request on, so both linked consoles give the owner's
    // picture.
    CoreHost& console = m_host.owner ? *m_host.owner : m_host;
    RecordingFrames& frames = console.recordingFrames();
    if (!console.gameLoaded || !frames.m_videoOn)
        return {};
    if (frames.hasCoreExtension())
        return frames.coreFrame();
    // Checked again for each frame, as a filter may have been turned on since setVideo() accepted.
    if (frames.anyFilterOn())
        return {};
    const QImage& frame = console.videoFrame;
    if (readImageNativeSize(frame) != frame.size())
        return {};
    // The deep copy keeps the returned image unchanged when the console draws its next frame.
    return frame.copy();
}

// The frame the core renders on request, checked before its memory is read.
QImage RecordingFrames::coreFrame()
{
    const void* data = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    int64_t pitch = 0;
    unsigned format = 0;
    CurrentCoreHostScope scope(&m_host);
    if (!m_host.coreApi.recordingFrame(&data, &width, &height, &pitch, &format) || !data)
        return {};
    if (width < 1 || width > kMaxFrameSide || height < 1 || height > kMaxFrameSide || format > kLastRecordingFormat)
        return {};
    // The pitch is in bytes and must cover a whole row: at 4 bytes a pixel, a width of 320 needs
    // 1280. A negative pitch is refused first, because the cast would turn it into a huge number
    // that passes.
    if (pitch < 0 || quint64(pitch) < quint64(width) * corePixelBytes(format))
        return {};
    return convertCoreFrame(data, width, height, size_t(pitch), format);
}
