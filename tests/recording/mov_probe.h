#pragma once

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
}

// What a MOV file holds, read back with libavformat and libavcodec.
struct MovProbe {
    bool opened = false;
    QString error;
    // Video.
    int videoStreams = 0;
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    AVPixelFormat videoFormat = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
    AVRational videoTimeBase {0, 1};
    int videoPackets = 0;
    // Samples of the video track whose duration is 0 or less. The MOV
    // demuxer of FFmpeg 5.1 gives fragment packets no duration, so each is
    // taken from the sample table: up to the next sample, the last one up to
    // the track's end.
    int zeroDurationPackets = 0;
    // End of the track, in the stream time base.
    int64_t videoEnd = 0;
    std::vector<QImage> pictures;
    // MD5 of each decoded RGB24 picture's rows, when asked for instead.
    std::vector<QByteArray> pictureDigests;
    // Audio.
    int audioStreams = 0;
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    int channels = 0;
    int sampleRate = 0;
    // Decoded samples inside the track's presentation, [0, start + duration):
    // the encoder's priming before 0 and the padding after the end, which
    // the edit list marks, are not counted.
    int64_t decodedSamples = 0;
    int64_t audioEnd = 0;

    double videoSeconds() const { return double(videoEnd) * av_q2d(videoTimeBase); }
};

// The digest of an RGB888 picture's rows, without the padding of each line.
inline QByteArray pictureDigest(const QImage& rgb)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int y = 0; y < rgb.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3));
    return hash.result();
}

enum class MovPictures { None, Images, Digests };

namespace movprobe_detail {


inline void drainVideo(AVCodecContext* decoder, AVFrame* frame, MovProbe& probe, MovPictures keep)
{
    while (avcodec_receive_frame(decoder, frame) >= 0) {
        if (keep != MovPictures::None && frame->format == AV_PIX_FMT_RGB24) {
            QImage picture(frame->width, frame->height, QImage::Format_RGB888);
            for (int y = 0; y < frame->height; ++y)
                std::memcpy(picture.scanLine(y), frame->data[0] + int64_t(y) * frame->linesize[0],
                            size_t(frame->width) * 3);
            if (keep == MovPictures::Images)
                probe.pictures.push_back(picture);
            else
                probe.pictureDigests.push_back(pictureDigest(picture));
        }
        av_frame_unref(frame);
    }
}

inline void drainAudio(AVCodecContext* decoder, AVFrame* frame, MovProbe& probe)
{
    while (avcodec_receive_frame(decoder, frame) >= 0) {
        const int64_t start = frame->best_effort_timestamp;
        const int64_t end = start + frame->nb_samples;
        probe.decodedSamples += std::max<int64_t>(0, std::min(end, probe.audioEnd) - std::max<int64_t>(start, 0));
        av_frame_unref(frame);
    }
}

inline AVCodecContext* openDecoder(const AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}

} // namespace movprobe_detail

// Reads every packet, decodes both streams and keeps the decoded pictures
// or their digests when asked.
inline MovProbe probeMov(const QString& path, MovPictures keepPictures = MovPictures::None)
{
    using namespace movprobe_detail;
    MovProbe probe;
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0) {
        probe.error = QStringLiteral("cannot open");
        return probe;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        probe.error = QStringLiteral("no stream info");
        return probe;
    }
    probe.opened = true;
    int videoIndex = -1;
    int audioIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* parameters = format->streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++probe.videoStreams;
            videoIndex = int(i);
            probe.videoCodec = parameters->codec_id;
            probe.videoFormat = AVPixelFormat(parameters->format);
            probe.width = parameters->width;
            probe.height = parameters->height;
            probe.videoTimeBase = format->streams[i]->time_base;
            probe.videoEnd = format->streams[i]->duration;
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++probe.audioStreams;
            audioIndex = int(i);
            probe.audioCodec = parameters->codec_id;
            probe.channels = parameters->ch_layout.nb_channels;
            probe.sampleRate = parameters->sample_rate;
            const AVStream* stream = format->streams[i];
            probe.audioEnd = (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time) + stream->duration;
        }
    }
    AVCodecContext* video = videoIndex >= 0 ? openDecoder(format->streams[videoIndex]) : nullptr;
    AVCodecContext* audio = audioIndex >= 0 ? openDecoder(format->streams[audioIndex]) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<int64_t> videoTimes;
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == videoIndex) {
            ++probe.videoPackets;
            videoTimes.push_back(packet->pts);
            if (video && avcodec_send_packet(video, packet) >= 0)
                drainVideo(video, frame, probe, keepPictures);
        } else if (packet->stream_index == audioIndex && audio) {
            if (avcodec_send_packet(audio, packet) >= 0)
                drainAudio(audio, frame, probe);
        }
        av_packet_unref(packet);
    }
    if (video && avcodec_send_packet(video, nullptr) >= 0)
        drainVideo(video, frame, probe, keepPictures);
    if (audio && avcodec_send_packet(audio, nullptr) >= 0)
        drainAudio(audio, frame, probe);
    std::sort(videoTimes.begin(), videoTimes.end());
    for (size_t i = 0; i < videoTimes.size(); ++i) {
        const int64_t duration = (i + 1 < videoTimes.size() ? videoTimes[i + 1] : probe.videoEnd) - videoTimes[i];
        if (duration <= 0)
            ++probe.zeroDurationPackets;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
    return probe;
}
