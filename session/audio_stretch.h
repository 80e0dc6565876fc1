#pragma once

#include <QByteArray>
#include <QtGlobal>

// Where the speed change of the audio stands between two frames: the last
// input stereo frame and the position of the next output frame after it,
// in hundredths of an input frame.
struct AudioStretchState {
    qint16 lastLeft = 0;
    qint16 lastRight = 0;
    int phase = 0;
    bool primed = false;
};

// Resamples 16-bit stereo PCM to the game speed by linear interpolation:
// speed 50 gives two output frames per input frame, 200 one per two. The
// phase carries over, so consecutive frames join without gaps.
QByteArray stretchAudio(AudioStretchState& state, const QByteArray& pcm, int speedPercent);
// The same into a buffer the caller keeps, so that steady use allocates
// nothing once the buffer has grown.
void stretchAudioInto(AudioStretchState& state, const QByteArray& pcm, int speedPercent, QByteArray& out);
