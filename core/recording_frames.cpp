// Clean frames for the video exporter: rendered by the core without display
// filters when it offers that, else the console's own frame while no filter
// is on.
#include "core/core_host.h"

#include "core/frame_image.h"
#include "core/presentation_option_keys.h"

namespace {

constexpr unsigned kMaxFrameSide = 4096;
constexpr unsigned kLastRecordingFormat = 2;
const char* const kFilterOptions[] = {kNtscFilterKey, kLcdFilterKey, kGunCursorKey};

} // namespace

bool CoreHost::hasRecordingFrameExtension() const
{
    return coreLoaded && coreApi.recordingVideo && coreApi.recordingFrame;
}

bool CoreHost::anyFrameFilterOn() const
{
    for (const char* key : kFilterOptions) {
        const auto found = coreOptions.constFind(key);
        if (found != coreOptions.cend() && *found != "disabled")
            return true;
    }
    return false;
}

bool CoreHost::setRecordingVideo(bool on)
{
    if (on && !gameLoaded)
        return false;
    CurrentCoreHostScope scope(this);
    if (hasRecordingFrameExtension()) {
        if (!coreApi.recordingVideo(on))
            return false;
    } else if (on && anyFrameFilterOn()) {
        return false;
    }
    if (peer && !peer->setRecordingVideo(on)) {
        if (on && !recordingVideoOn && coreApi.recordingVideo)
            coreApi.recordingVideo(false);
        return false;
    }
    recordingVideoOn = on;
    return true;
}

QImage CoreHost::recordingFrame()
{
    CoreHost& console = owner ? *owner : *this;
    if (!console.gameLoaded || !console.recordingVideoOn)
        return {};
    if (console.hasRecordingFrameExtension())
        return console.coreRecordingFrame();
    if (console.anyFrameFilterOn())
        return {};
    const QImage& frame = console.videoFrame;
    if (readImageNativeSize(frame) != frame.size())
        return {};
    return frame.copy();
}

// The frame the core renders on request, checked before its memory is read.
QImage CoreHost::coreRecordingFrame()
{
    const void* data = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    int64_t pitch = 0;
    unsigned format = 0;
    CurrentCoreHostScope scope(this);
    if (!coreApi.recordingFrame(&data, &width, &height, &pitch, &format) || !data)
        return {};
    if (width < 1 || width > kMaxFrameSide || height < 1 || height > kMaxFrameSide || format > kLastRecordingFormat)
        return {};
    if (pitch < 0 || quint64(pitch) < quint64(width) * corePixelBytes(format))
        return {};
    return convertCoreFrame(data, width, height, size_t(pitch), format);
}
