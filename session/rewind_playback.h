#pragma once

#include <QByteArray>
#include <QtGlobal>

// One 16-bit stereo sample pair.
struct StereoFrame {
    qint16 left = 0;
    qint16 right = 0;
};

// The arithmetic of a held rewind: how many states a pass goes back, the
// time the held states stand for, and the audio played backwards.
namespace RewindPlayback {

// A fixed setting 1..16 as it is; 0 accelerates: 1, 2, 4, 8 states a pass,
// doubling every two seconds held, then 16 from eight seconds on.
int stepFactor(int setting, qint64 elapsedNanoseconds);

// states × msPerState rounded to the nearest millisecond, halves away from
// zero.
qint64 milliseconds(quint64 states, double msPerState);
// The time behind the current state of a history holding count states.
qint64 remainingMilliseconds(quint64 count, double msPerState);

// Plays a frame's audio backwards: the stereo frames in reverse order, the
// first rate / 1000 of them faded in from last. Only 16-bit stereo at 8 to
// 192 kHz and at most 50 ms of it; anything else gives false and zeroes
// last. On success last becomes the final frame of out.
bool reverseAudio(const QByteArray& pcm, int sampleRate, StereoFrame& last, QByteArray& out);

} // namespace RewindPlayback
