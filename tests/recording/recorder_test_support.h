#pragma once

#include "recording/video_recorder.h"

#include <QByteArray>
#include <QImage>
#include <QThread>

#include <chrono>
#include <cmath>
#include <thread>

// A picture that differs from frame to frame in every row.
inline QImage patternFrame(int width, int height, int index)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x + index * 7) & 0xFF, (y * 3 + index) & 0xFF, (x ^ y ^ index) & 0xFF);
    }
    return image;
}

// pairs stereo sample pairs of a tone.
inline QByteArray toneAudio(int pairs, int offset)
{
    QByteArray pcm(qsizetype(pairs) * 4, Qt::Uninitialized);
    auto* samples = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < pairs; ++i) {
        const auto value = qint16(std::lround(8000.0 * std::sin(double(offset + i) * 0.05)));
        samples[2 * i] = value;
        samples[2 * i + 1] = qint16(-value);
    }
    return pcm;
}

// Submits one frame, waiting while the queue is full; false when the
// recorder refused it otherwise.
inline bool submitWaiting(VideoRecorder& recorder, const QImage& image, const QByteArray& audio, int rate, double fps)
{
    using namespace std::chrono_literals;
    for (int i = 0; i < 20000; ++i) {
        if (recorder.submitFrame(image, audio, rate, fps))
            return true;
        if (!recorder.isRecording())
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

inline bool waitFinished(const VideoRecorder& recorder, int timeoutMs = 60000)
{
    using namespace std::chrono_literals;
    for (int i = 0; i < timeoutMs && !recorder.hasFinished(); ++i)
        std::this_thread::sleep_for(1ms);
    return recorder.hasFinished();
}
