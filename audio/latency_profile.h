#pragma once

#include <QtGlobal>

// How much audio the output keeps ahead of the device.
enum LatencyProfile : qint32 {
    LatencyDefault = 0,
    LatencyLow = 1,
    LatencyHigh = 2,
};

// The durations of a profile, in microseconds.
struct LatencyDurations {
    qint64 start = 0;  // queued before writing begins or resumes
    qint64 fill = 0;   // how far each pump tops the device up
    qint64 target = 0; // what the frame pacer aims at; kept after a failure
    qint64 cap = 0;    // the most the queue holds
};

// 1 and 2 stay; anything else is the default profile.
LatencyProfile normalizedLatencyProfile(int profile);
LatencyDurations latencyDurations(int profile);

// Whole stereo 16-bit frames of a duration at a rate, in bytes.
qint64 durationBytes(int sampleRate, qint64 microseconds);
// The duration of a byte count at a rate; 0 below 1 frame per second.
qint64 bytesToMicroseconds(qint64 bytes, int sampleRate);
