/*
 * Turns a latency profile into durations and converts between durations and byte counts, so that
 * queue limits and clock reports share one arithmetic.
 */
#include "audio/latency_profile.h"

namespace {

constexpr qint64 kMicrosecondsPerSecond = 1000000;
constexpr qint64 kBytesPerFrame = 4;

} // namespace

LatencyProfile normalizedLatencyProfile(int profile)
{
    return profile == LatencyLow || profile == LatencyHigh ? LatencyProfile(profile) : LatencyDefault;
}

LatencyDurations latencyDurations(int profile)
{
    switch (normalizedLatencyProfile(profile)) {
    case LatencyLow:
        return {15000, 20000, 20000, 40000};
    case LatencyHigh:
        return {60000, 80000, 70000, 120000};
    default:
        return {30000, 40000, 35000, 60000};
    }
}

qint64 durationBytes(int sampleRate, qint64 microseconds)
{
    // Divides before multiplying by the frame size, to cut at a frame: 15000 microseconds at 44100
    // Hz are 661.5 frames, hence 661 and 2644 bytes.
    return qint64(sampleRate) * microseconds / kMicrosecondsPerSecond * kBytesPerFrame;
}

qint64 bytesToMicroseconds(qint64 bytes, int sampleRate)
{
    if (sampleRate < 1)
        return 0;
    return bytes * kMicrosecondsPerSecond / (qint64(sampleRate) * kBytesPerFrame);
}
