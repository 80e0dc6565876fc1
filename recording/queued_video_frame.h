#pragma once

#include <QByteArray>
#include <QImage>

extern "C" {
#include <libavutil/rational.h>
}

// One frame of a video recording on its way to the encoder.
struct QueuedVideoFrame {
    // As the core delivered it, in any format.
    QImage image;
    // Interleaved signed 16-bit stereo, 4 bytes per sample pair.
    QByteArray audio;
    int sampleRate = 0;
    AVRational frameRate {0, 1};
};

// Equal as fractions, compared by cross-multiplication.
inline bool sameRational(AVRational a, AVRational b)
{
    return qint64(a.num) * b.den == qint64(b.num) * a.den;
}
