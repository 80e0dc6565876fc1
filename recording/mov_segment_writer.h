#pragma once

#include "recording/mov_segment_file.h"
#include "recording/queued_video_frame.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

// One file of a video recording: a fragmented MOV with lossless PNG video
// (RGB24) and AAC stereo sound, written through FFmpeg as it records. Every
// frame of a segment has the size, sample rate and frame rate of the first.
// A failed write names the system's reason; the file keeps its whole
// fragments (see MovSegmentFile). Used by one thread only.
class MovSegmentWriter {
public:
    // Writes into file, a plain MovSegmentFile when none is given.
    explicit MovSegmentWriter(std::unique_ptr<MovSegmentFile> file = nullptr);
    ~MovSegmentWriter();

    MovSegmentWriter(const MovSegmentWriter&) = delete;
    MovSegmentWriter& operator=(const MovSegmentWriter&) = delete;

    // Creates the file (never over an existing one), the encoders and the
    // muxer, and writes the header. On failure what was built is left to
    // close().
    bool open(const QString& path, const QueuedVideoFrame& first, QString& error);
    // The image must be RGB888 of the segment's size.
    bool writeFrame(const QImage& image, const QByteArray& sound, QString& error);
    // Encodes the sound remainder, drains the encoders, writes the trailer
    // and flushes. After a failure what was written is still completed.
    // Without a header, or a second time, it does nothing.
    bool finish(QString& error);
    // Frees everything and closes the file: a file without a whole
    // fragment is removed, a partial fragment at its end cut off.
    void close();

    // The frame has this segment's size, sample rate and frame rate.
    bool accepts(const QueuedVideoFrame& frame) const;
    const QString& filePath() const { return m_path; }
    // After close: the file stayed, as it held a whole fragment.
    bool keptFile() const { return m_file->holdsWholeFragment(); }
    qint64 framesWritten() const { return m_videoFramesWritten; }

private:
    bool openVideoEncoder(const QueuedVideoFrame& first, QString& error);
    bool openAudioEncoder(const QueuedVideoFrame& first, QString& error);
    bool writeHeader(QString& error);
    // Converts samplePairs interleaved 16-bit pairs to planar float and
    // encodes them as one audio frame.
    bool encodeSound(const char* pcm, int samplePairs, QString& error);
    bool encodeAndWrite(AVCodecContext* encoder, AVStream* stream, AVFrame* frame, QString& error);
    // After a failed finishing step: trailer and flushes, so the file is
    // still complete as far as it goes.
    void completeAfterFailure();
    // After the trailer, which ends the last fragment: flushes, and all
    // the file holds is whole unless a write failed.
    void flushAllWhole();

    QString m_path;
    std::unique_ptr<MovSegmentFile> m_file;
    QSize m_frameSize {-1, -1};
    int m_sampleRate = 0;
    AVRational m_frameRate {0, 1};
    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVCodecContext* m_videoCodec = nullptr;
    AVCodecContext* m_audioCodec = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    AVFrame* m_videoFrame = nullptr;
    AVFrame* m_audioFrame = nullptr;
    AVPacket* m_packet = nullptr;
    QByteArray m_pendingAudio;
    qint64 m_videoFramesWritten = 0;
    qint64 m_audioSamplesWritten = 0;
    bool m_opened = false;
    bool m_finished = false;
};

// context (translated) followed by ": " and FFmpeg's text for code.
QString formatAvError(const QString& context, int code);
