/*
 * Walks the input frame by frame and writes output frames while their position lies before the
 * current input frame, blending it with the one before. The state links successive calls, so one
 * stream needs one state throughout.
 */
#include "session/audio_stretch.h"

#include <cstring>

namespace {

constexpr int kFrameBytes = 4;
constexpr int kPhaseUnit = 100;

qint16 interpolate(qint16 from, qint16 to, int phase)
{
    return static_cast<qint16>(from + phase * (to - from) / kPhaseUnit);
}

} // namespace

void stretchAudioInto(AudioStretchState& state, const QByteArray& pcm, int speedPercent, QByteArray& out)
{
    const qsizetype frames = pcm.size() / kFrameBytes;
    if (frames == 0 || speedPercent <= 0) {
        out.resize(0);
        return;
    }
    // Rounds up to the frames the loop will write: 2 frames at speed 150 from phase 0 give (200 +
    // 150 - 1) / 150 = 2, at positions 0 and 150.
    const qint64 outputFrames =
        (qint64(frames) * kPhaseUnit + speedPercent - state.phase - 1) / speedPercent;
    out.resize(qsizetype(outputFrames) * kFrameBytes);

    const char* input = pcm.constData();
    char* output = out.data();
    qsizetype written = 0;
    for (qsizetype frame = 0; frame < frames; ++frame) {
        qint16 sample[2];
        std::memcpy(sample, input + frame * kFrameBytes, kFrameBytes);
        // The first frame is blended with itself, so the sound does not ramp up from zero.
        if (!state.primed) {
            state.lastLeft = sample[0];
            state.lastRight = sample[1];
            state.primed = true;
        }
        while (state.phase < kPhaseUnit && written < outputFrames) {
            const qint16 mixed[2] = {interpolate(state.lastLeft, sample[0], state.phase),
                                     interpolate(state.lastRight, sample[1], state.phase)};
            std::memcpy(output + written * kFrameBytes, mixed, kFrameBytes);
            ++written;
            state.phase += speedPercent;
        }
        state.lastLeft = sample[0];
        state.lastRight = sample[1];
        // Above speed 200 the phase can stay at 100 or more, and the next input frame then yields
        // no output.
        state.phase -= kPhaseUnit;
    }
    out.resize(written * kFrameBytes);
}

QByteArray stretchAudio(AudioStretchState& state, const QByteArray& pcm, int speedPercent)
{
    QByteArray out;
    stretchAudioInto(state, pcm, speedPercent, out);
    return out;
}
