// Finished video frames, audio samples and input queries from the core.
#include "core/core_host.h"

#include "core/av_info.h"
#include "core/frame_image.h"
#include "core/presentation_option_keys.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype kStereoFrameBytes = 4;
// Checking a batch against this before multiplying keeps the byte count in appendAudio from
// overflowing.
constexpr size_t kMaxAudioBatchFrames = size_t(CoreHost::kAudioBufferLimit / kStereoFrameBytes);
constexpr size_t kMaxSpriteHintPitch = 65536;
constexpr quint32 kFeature32xActive = VCORE_FEATURE_32X_ACTIVE;
constexpr unsigned kStartButton = VCORE_JOYPAD_START;

// Zero and oversized sides are refused, which also makes the later casts to int lossless.
bool sideWithin(unsigned side)
{
    return side >= 1 && side <= kMaxFrameSide;
}

// Widths of the NTSC filter's output and the console widths they come from.
struct NtscWidth {
    unsigned filtered;
    unsigned native;
};
constexpr NtscWidth kNtscWidths[] = {{378, 160}, {602, 256}, {637, 270}, {640, 320}, {664, 334}, {665, 284}};

int16_t bit(quint32 word, unsigned n)
{
    return int16_t((word >> n) & 1u);
}

} // namespace

// ---- video -----------------------------------------------------------------

void CoreHost::videoRefreshCallback(const void* data, unsigned width, unsigned height, size_t pitch)
{
    if (CoreHost* const host = current())
        host->acceptVideoFrame(data, width, height, pitch);
}

void CoreHost::acceptVideoFrame(const void* data, unsigned width, unsigned height, size_t pitch)
{
    // Null data means the last frame repeats, which GET_CAN_DUPE allows, and the hardware marker
    // is no pixel pointer; both leave videoFrame as it was. The pitch must hold a full row: 320
    // pixels of 2 bytes need at least 640.
    const bool usable = renderVideo && data && data != VCORE_HW_FRAME_BUFFER_VALID && sideWithin(width)
        && sideWithin(height) && pitch >= size_t(width) * corePixelBytes(pixelFormat);
    if (!usable) {
        spriteHintFrame = QImage();
        return;
    }
    const QSize size {int(width), int(height)};
    QImage* const image = videoFrameImages.writable(size, QImage::Format_RGB32, keyedNativeSize(size));
    if (!image) {
        spriteHintFrame = QImage();
        return;
    }
    convertCoreFrameInto(*image, data, pitch, pixelFormat);
    captureSpriteHint(width, height);
    // Assigned once the pixels and the hint are in place. QImage shares its data, so this copies
    // no pixels.
    videoFrame = *image;
}

// The size the frame's native-size keys carry, invalid for none: the core's
// own answer wins; with the NTSC filter on the width is derived from the
// filtered width. Keys are set only when the size differs.
QSize CoreHost::keyedNativeSize(QSize frame) const
{
    unsigned width = 0, height = 0;
    // An answer with a side of 0 or beyond the limit is ignored, and the width is then derived
    // from the filter option.
    if (coreApi.nativeVideoSize && coreApi.nativeVideoSize(&width, &height) && sideWithin(width)
        && sideWithin(height)) {
        const QSize native {int(width), int(height)};
        return native != frame ? native : QSize();
    }
    // The size without the closing zero is right while the key is a char array; for a pointer
    // sizeof would give the pointer's size.
    const auto ntsc = coreOptions.constFind(QByteArray::fromRawData(kNtscFilterKey, sizeof kNtscFilterKey - 1));
    if (ntsc == coreOptions.constEnd() || *ntsc == "disabled")
        return QSize();
    unsigned nativeWidth = 0;
    if (!derivedNtscNativeWidth(unsigned(frame.width()), &nativeWidth) || !sideWithin(nativeWidth))
        return QSize();
    const QSize native(int(nativeWidth), frame.height());
    return native != frame ? native : QSize();
}

// Finds the native width for the base width, then takes off two fifths of what the frame lacks.
// Base 640 maps to 320, so a 600 wide frame has diff 40 and gives 320 - 16 = 304. With the 32X
// active the native width is half the base instead of a table entry. The output is written on
// success alone.
bool CoreHost::derivedNtscNativeWidth(unsigned frameWidth, unsigned* nativeWidth) const
{
    const unsigned base = avInfo.geometry.base_width;
    const unsigned diff = base - frameWidth; // a frame wider than base wraps and never matches
    unsigned native = 0;
    if (coreApi.coreFeatures && (coreApi.coreFeatures() & kFeature32xActive)) {
        if (base == 0 || base % 2 != 0)
            return false;
        native = base / 2;
    } else {
        const auto* found = std::find_if(std::begin(kNtscWidths), std::end(kNtscWidths),
            [base](const NtscWidth& entry) { return entry.filtered == base; });
        if (found == std::end(kNtscWidths))
            return false;
        native = found->native;
    }
    // All three accepted differences give a whole number of native pixels: 0, 8 or 16 less.
    if (diff != 0 && diff != 20 && diff != 40)
        return false;
    *nativeWidth = native - 2 * diff / 5;
    return true;
}

void CoreHost::captureSpriteHint(unsigned width, unsigned height)
{
    unsigned planeWidth = 0, planeHeight = 0;
    size_t planePitch = 0;
    const uint8_t* plane = spriteHintEnabled && coreApi.spriteHint
        ? coreApi.spriteHint(&planeWidth, &planeHeight, &planePitch)
        : nullptr;
    // The plane must match the frame pixel for pixel, or the hint would mark the wrong places. It
    // has one byte per pixel, so the pitch compares directly with the width.
    if (!plane || planeWidth != width || planeHeight != height || planePitch > kMaxSpriteHintPitch
        || planePitch < width) {
        spriteHintFrame = QImage();
        return;
    }
    QImage* const hint = spriteHintImages.writable(QSize(int(width), int(height)), QImage::Format_Grayscale8);
    if (!hint) {
        spriteHintFrame = QImage();
        return;
    }
    // Rows are copied singly because the two strides differ: QImage pads a row to 4 bytes, so a
    // width of 322 takes 324.
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(hint->scanLine(int(y)), plane + size_t(y) * planePitch, width);
    spriteHintFrame = *hint;
}

// ---- audio -----------------------------------------------------------------

void CoreHost::audioSampleCallback(int16_t left, int16_t right)
{
    CoreHost* const host = current();
    // The limit is lowered by one frame, so a buffer holding exactly the limit less 4 bytes still
    // takes this sample and a fuller one drops it.
    if (!host || !host->renderAudio || host->audioBuffer.size() > kAudioBufferLimit - kStereoFrameBytes)
        return;
    const int16_t frame[2] = {left, right};
    host->audioBuffer.append(reinterpret_cast<const char*>(frame), kStereoFrameBytes);
}

size_t CoreHost::audioBatchCallback(const int16_t* data, size_t frames)
{
    CoreHost* const host = current();
    if (host && host->renderAudio && data && frames <= kMaxAudioBatchFrames)
        host->appendAudio(data, frames);
    // Reports the whole batch as taken even when it was dropped, so the core does not offer the
    // rest again.
    return frames;
}

// A batch that would pass the limit is dropped whole.
void CoreHost::appendAudio(const int16_t* data, size_t frames)
{
    const qsizetype bytes = qsizetype(frames) * kStereoFrameBytes;
    if (audioBuffer.size() + bytes > kAudioBufferLimit)
        return;
    audioBuffer.append(reinterpret_cast<const char*>(data), bytes);
}

// ---- input -----------------------------------------------------------------

void CoreHost::inputPollCallback() {}

int16_t CoreHost::inputStateCallback(unsigned port, unsigned device, unsigned, unsigned id)
{
    CoreHost* const host = current();
    // The port is checked here because answerInputState uses it as an index straight away.
    if (!host || port >= unsigned(kPortCount))
        return 0;
    return host->answerInputState(port, device, id);
}

int16_t CoreHost::answerInputState(unsigned port, unsigned device, unsigned id) const
{
    const qint32 entry = coreInputMap[port];
    // A port with no pad behind it reports a light gun as off screen; a plain 0 would read as
    // aiming at the screen.
    if (entry < 0 || entry >= kPortCount || !controllerPorts[entry].connected)
        return device == VCORE_DEVICE_LIGHTGUN && id == VCORE_LIGHTGUN_IS_OFFSCREEN ? 1 : 0;

    quint32 word = controllerPorts[entry].padButtons;
    // The Master System has its pause button on the console, not on the pad, so Start on either of
    // the first two controllers reaches the core's port 0.
    if (port == 0 && gameFileSuffixView().compare(QLatin1String("sms"), Qt::CaseInsensitive) == 0)
        word |= (controllerPorts[0].padButtons | controllerPorts[1].padButtons) & (1u << kStartButton);

    // Entries without a pointer get an empty record, so pointerRecords is not read past its end.
    const bool hasPointer = entry < kPointerCount;
    const PointerRecord pointer = hasPointer ? pointerRecords[entry] : PointerRecord {};
    switch (device) {
    case VCORE_DEVICE_JOYPAD:
        if (id == VCORE_JOYPAD_MASK)
            return int16_t(word & 0xFFFFu);
        // Ids from 16 up answer 0, which also keeps the shift within the word.
        return id < 16 ? bit(word, id) : 0;
    case VCORE_DEVICE_LIGHTGUN:
        if (!hasPointer)
            return 0;
        switch (id) {
        case VCORE_LIGHTGUN_TRIGGER:
            // Bit 2 fires and also reports off screen below, so holding it is a shot aimed away
            // from the screen.
            return int16_t(bit(word, 1) | bit(word, 2));
        case VCORE_LIGHTGUN_AUX_A:
            return bit(word, 0);
        case VCORE_LIGHTGUN_AUX_B:
            return bit(word, 8);
        case VCORE_LIGHTGUN_START:
            return bit(word, 3);
        case VCORE_LIGHTGUN_SCREEN_X:
            return pointer.x;
        case VCORE_LIGHTGUN_SCREEN_Y:
            return pointer.y;
        case VCORE_LIGHTGUN_IS_OFFSCREEN:
            return int16_t(bit(word, 2) | (pointer.offScreen ? 1 : 0));
        default:
            return 0;
        }
    case VCORE_DEVICE_MOUSE:
        if (!hasPointer)
            return 0;
        switch (id) {
        case VCORE_MOUSE_X:
            // Reading does not use the value up: repeated queries return the same number until the
            // record changes.
            return pointer.x;
        case VCORE_MOUSE_Y:
            return pointer.y;
        case VCORE_MOUSE_LEFT:
            return bit(word, 1);
        case VCORE_MOUSE_RIGHT:
            return bit(word, 0);
        case VCORE_MOUSE_MIDDLE:
            return bit(word, 8);
        case VCORE_MOUSE_BUTTON_4:
            return bit(word, 3);
        default:
            return 0;
        }
    case VCORE_DEVICE_ANALOG:
        // Only axis 0 carries the pointer's x; the third callback argument is ignored, so each
        // stick index gets the same answer.
        return hasPointer && id == 0 ? pointer.x : 0;
    default:
        return 0;
    }
}
