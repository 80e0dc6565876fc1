#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MovSegmentFile;

// What a finished video recording left.
struct VideoRecordingResult {
    // The requested file.
    QString path;
    // Every segment file written, the first one first; a segment removed
    // for want of a whole fragment is not among them.
    QStringList files;
    // Empty on success, else the (translated) message.
    QString error;
    quint64 frames = 0;
};

// Records the game's frames and sound into MOV files on an encoder thread of
// its own. Called from the emulation thread only; a change of the frame
// size, sample rate or frame rate continues in "<base>.part002.mov" and on.
class VideoRecorder {
public:
    VideoRecorder();
    // A recording in progress is drained and finished first.
    ~VideoRecorder();

    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Starts a recording into a new file; false with the message in error.
    bool start(const QString& path, QString& error);
    // Queues one frame with its sound (interleaved 16-bit stereo). False
    // when not recording or when 8 frames wait (nothing changes then); an
    // invalid frame or sound ends the recording with an error.
    bool submitFrame(const QImage& image, const QByteArray& audio, int sampleRate, double fps);
    bool canAcceptFrame() const;
    // Frames already queued are still encoded, then the file is finished.
    void stop();
    // Ends the recording with message unless an error is already stored.
    void fail(const QString& message);

    bool isRecording() const;
    bool isBusy() const;
    bool hasFinished() const;
    VideoRecordingResult result() const;

    // Test seam: called on the encoder thread before each frame is taken
    // from the queue, with the number of frames encoded so far. It may
    // block or throw.
    void setFrameHook(std::function<void(quint64)> hook);
    // Test seam: makes the file of each segment from the next recording on.
    void setSegmentFileFactory(std::function<std::unique_ptr<MovSegmentFile>()> factory);

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
