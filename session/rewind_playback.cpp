/*
 * Pure calculations for a held rewind, without stored state: a step count from the time held,
 * durations from state counts, and reversed audio. reverseAudio carries continuity through last,
 * which the caller passes on from one block to the next so that each fade starts where the
 * previous block ended.
 */
#include "session/rewind_playback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace RewindPlayback {

namespace {

constexpr qint64 kDoublingInterval = 2000000000;
constexpr qint64 kLargestShift = 4;
constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 192000;
constexpr int kBytesPerFrame = 4;

StereoFrame frameAt(const char* pcm, qsizetype index)
{
    qint16 samples[2];
    std::memcpy(samples, pcm + index * kBytesPerFrame, sizeof samples);
    return StereoFrame {samples[0], samples[1]};
}

void putFrame(char* pcm, qsizetype index, StereoFrame frame)
{
    const qint16 samples[2] = {frame.left, frame.right};
    std::memcpy(pcm + index * kBytesPerFrame, samples, sizeof samples);
}

qint16 fade(qint16 from, qint16 to, int weightFrom, int steps)
{
    return qint16((int(from) * weightFrom + int(to) * (steps - weightFrom)) / steps);
}

} // namespace

int stepFactor(int setting, qint64 elapsedNanoseconds)
{
    if (setting != 0)
        return setting;
    // Five seconds give 5000000000 / 2000000000 = 2, thus 1 << 2 = 4 states; a negative time
    // counts as zero.
    const qint64 shift = std::clamp<qint64>(elapsedNanoseconds / kDoublingInterval, 0, kLargestShift);
    return 1 << shift;
}

qint64 milliseconds(quint64 states, double msPerState)
{
    return std::llround(double(states) * msPerState);
}

qint64 remainingMilliseconds(quint64 count, double msPerState)
{
    // The current state is not behind itself, and the test keeps an unsigned 0 from wrapping.
    return milliseconds(count == 0 ? 0 : count - 1, msPerState);
}

bool reverseAudio(const QByteArray& pcm, int sampleRate, StereoFrame& last, QByteArray& out)
{
    const bool playable = sampleRate >= kLowestRate && sampleRate <= kHighestRate && !pcm.isEmpty()
        && pcm.size() % kBytesPerFrame == 0 && pcm.size() <= qsizetype(sampleRate / 20) * kBytesPerFrame;
    if (!playable) {
        last = StereoFrame {};
        return false;
    }
    const qsizetype frames = pcm.size() / kBytesPerFrame;
    out.resize(pcm.size());
    // out must not be pcm itself, as early writes would destroy frames still to be read.
    for (qsizetype i = 0; i < frames; ++i)
        putFrame(out.data(), i, frameAt(pcm.constData(), frames - 1 - i));
    const int fadeFrames = int(std::min<qsizetype>(sampleRate / 1000, frames));
    for (int k = 0; k < fadeFrames; ++k) {
        // At 48000 Hz, 48 frames fade: the first takes 47/48 of last, the final one has weight 0
        // and equals its sample.
        const int weight = fadeFrames - 1 - k;
        const StereoFrame sample = frameAt(out.constData(), k);
        putFrame(out.data(), k,
                 StereoFrame {fade(last.left, sample.left, weight, fadeFrames),
                              fade(last.right, sample.right, weight, fadeFrames)});
    }
    last = frameAt(out.constData(), frames - 1);
    return true;
}

} // namespace RewindPlayback
