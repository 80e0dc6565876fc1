// One MOV file of a video recording, muxed by libavformat as it records.
#include "recording/mov_segment_writer.h"

#include "app/text_lookup.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kIoBufferSize = 65536;
// In microseconds, the unit of max_interleave_delta: half a second.
constexpr int kMaxInterleaveDelay = 500000;
constexpr int kPngCompressionLevel = 6;
constexpr int kAudioBitRate = 256000;
constexpr int kMaxAudioFrameSize = 8192;
constexpr int kBytesPerSamplePair = 4;
// Maps 16-bit samples to the encoder's float range: -32768 becomes -1.0 and 32767 just under 1.0.
constexpr float kSampleScale = 1.0f / 32768.0f;

// The write callbacks took a non-const buffer before libavformat 61.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using AvioWriteBuffer = const uint8_t*;
#else
using AvioWriteBuffer = uint8_t*;
#endif

// libavformat expects the number of bytes taken or a negative error code. MovSegmentFile::write
// takes all or fails, so there is no partial count to return.
int writeToFile(void* opaque, AvioWriteBuffer data, int length, bool startsFragment)
{
    auto* file = static_cast<MovSegmentFile*>(opaque);
    const int failure = file->write(reinterpret_cast<const char*>(data), length, startsFragment);
    return failure == 0 ? length : AVERROR(failure);
}

// The plain callback given to avio_alloc_context; once write_data_type is set, libavformat calls
// fileWriteData instead.
int fileWritePacket(void* opaque, AvioWriteBuffer data, int length)
{
    return writeToFile(opaque, data, length, false);
}

// The muxer marks the start of each fragment as a sync point: every PNG
// and AAC sample is one.
int fileWriteData(void* opaque, AvioWriteBuffer data, int length, AVIODataMarkerType type, int64_t)
{
    // A fragment larger than the I/O buffer arrives in several calls, and only the first carries
    // the sync type. Marking the later ones too would put the whole-bytes mark in the middle of a
    // fragment.
    return writeToFile(opaque, data, length, type == AVIO_DATA_MARKER_SYNC_POINT);
}

// AVSEEK_SIZE asks for the size without moving. AVSEEK_FORCE is a hint that lseek does not know,
// so it is stripped. The minus errno that the file returns is already the form AVERROR has here.
int64_t fileSeek(void* opaque, int64_t offset, int whence)
{
    auto* file = static_cast<MovSegmentFile*>(opaque);
    if (whence & AVSEEK_SIZE)
        return file->size();
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return AVERROR(EINVAL);
    return file->seek(offset, whence);
}

QString systemErrorText(int errorNumber)
{
    char buffer[64] = {};
    av_strerror(AVERROR(errorNumber), buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    return QString::fromUtf8(buffer);
}

// Returns false in each case, so that a caller can set the message and leave in one statement.
bool failWith(QString& error, const char* text)
{
    error = translateText(QString::fromUtf8(text));
    return false;
}

bool failWithCode(QString& error, const char* context, int code)
{
    error = formatAvError(QString::fromUtf8(context), code);
    return false;
}

// A rate of 30000/1001 frames per second becomes a tick of 1001/30000 seconds. One tick is then
// one frame, and a frame's timestamp is simply its number.
AVRational inverted(AVRational rate)
{
    return AVRational {rate.den, rate.num};
}

} // namespace

// Only the context goes through translation; the library's own description is appended as it
// comes.
QString formatAvError(const QString& context, int code)
{
    char buffer[64] = {};
    av_strerror(code, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    return translateText(context) + QStringLiteral(": ") + QString::fromUtf8(buffer);
}

// A null file is replaced by a plain one, so the other methods use m_file without a check.
MovSegmentWriter::MovSegmentWriter(std::unique_ptr<MovSegmentFile> file)
    : m_file(file ? std::move(file) : std::make_unique<MovSegmentFile>())
{
}

// Does not finish the recording: without an earlier finish(), frames still held by the encoders or
// the muxer are lost and the file keeps the fragments already whole.
MovSegmentWriter::~MovSegmentWriter()
{
    close();
}

// Size and rates are fixed by the encoders once open() has run. writeFrame copies m_frameSize rows
// without comparing the image, so a frame refused here must not be passed to it.
bool MovSegmentWriter::accepts(const QueuedVideoFrame& frame) const
{
    return frame.image.size() == m_frameSize && frame.sampleRate == m_sampleRate
        && sameRational(frame.frameRate, m_frameRate);
}

// Sets up file, muxer, I/O, encoders and header in that order, each step needing the ones before.
// A failure returns at once and leaves what was made so far in the members, for close() to free.
bool MovSegmentWriter::open(const QString& path, const QueuedVideoFrame& first, QString& error)
{
    m_path = path;
    m_frameSize = first.image.size();
    m_sampleRate = first.sampleRate;
    m_frameRate = first.frameRate;

    if (const int failure = m_file->create(path); failure != 0) {
        error = translateText(QStringLiteral("Не удалось создать видеофайл: %1")).arg(systemErrorText(failure));
        return false;
    }

    int code = avformat_alloc_output_context2(&m_format, nullptr, "mov", nullptr);
    if (!m_format)
        return failWithCode(error, "Не удалось создать средство записи MOV", code < 0 ? code : AVERROR(ENOMEM));
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return failWith(error, "Не удалось выделить буфер записи видео.");
    m_io = avio_alloc_context(buffer, kIoBufferSize, 1, m_file.get(), nullptr, fileWritePacket, fileSeek);
    if (!m_io) {
        // The context takes over the buffer only when it is created, so on failure it is freed by
        // hand.
        av_free(buffer);
        return failWith(error, "Не удалось создать устройство записи видео.");
    }
    // Must be set before the header is written, or the file would not learn where fragments start
    // and close() would remove it.
    m_io->write_data_type = fileWriteData;
    // Tells libavformat that pb belongs to the caller; close() frees it.
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_format->pb = m_io;
    m_format->max_interleave_delta = kMaxInterleaveDelay;

    if (!openVideoEncoder(first, error) || !openAudioEncoder(first, error))
        return false;
    m_packet = av_packet_alloc();
    if (!m_packet)
        return failWith(error, "Не удалось выделить пакет записи видео.");
    return writeHeader(error);
}

bool MovSegmentWriter::openVideoEncoder(const QueuedVideoFrame& first, QString& error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec)
        return failWith(error, "Кодировщик видео PNG без потерь недоступен.");
    m_videoCodec = avcodec_alloc_context3(codec);
    m_videoStream = m_videoCodec ? avformat_new_stream(m_format, nullptr) : nullptr;
    if (!m_videoCodec || !m_videoStream)
        return failWith(error, "Не удалось создать кодировщик видео.");
    m_videoCodec->pix_fmt = AV_PIX_FMT_RGB24;
    m_videoCodec->width = m_frameSize.width();
    m_videoCodec->height = m_frameSize.height();
    m_videoCodec->time_base = inverted(first.frameRate);
    m_videoCodec->framerate = first.frameRate;
    m_videoCodec->sample_aspect_ratio = AVRational {1, 1};
    // With several threads the encoder could hold frames back before returning packets.
    m_videoCodec->thread_count = 1;
    m_videoCodec->compression_level = kPngCompressionLevel;
    // MOV keeps codec setup data in its header and not in the packets; the flag works only if set
    // before avcodec_open2.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_videoCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(m_videoCodec, codec, nullptr);
    if (code < 0)
        return failWithCode(error, "Не удалось открыть кодировщик PNG без потерь", code);
    // Only a wish: writing the header may change the stream's time base, which is why
    // encodeAndWrite rescales each packet.
    m_videoStream->time_base = m_videoCodec->time_base;
    code = avcodec_parameters_from_context(m_videoStream->codecpar, m_videoCodec);
    if (code < 0)
        return failWithCode(error, "Не удалось скопировать параметры записи", code);
    m_videoStream->sample_aspect_ratio = AVRational {1, 1};
    m_videoStream->avg_frame_rate = first.frameRate;

    m_videoFrame = av_frame_alloc();
    if (!m_videoFrame)
        return failWith(error, "Не удалось выделить кадр записи видео.");
    m_videoFrame->format = AV_PIX_FMT_RGB24;
    m_videoFrame->width = m_frameSize.width();
    m_videoFrame->height = m_frameSize.height();
    // Rows are padded for alignment, so linesize can exceed width * 3.
    code = av_frame_get_buffer(m_videoFrame, 32);
    if (code < 0)
        return failWithCode(error, "Не удалось выделить исходные пиксели видео", code);
    return true;
}

bool MovSegmentWriter::openAudioEncoder(const QueuedVideoFrame& first, QString& error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return failWith(error, "Кодировщик звука AAC недоступен.");
    m_audioCodec = avcodec_alloc_context3(codec);
    m_audioStream = m_audioCodec ? avformat_new_stream(m_format, nullptr) : nullptr;
    if (!m_audioCodec || !m_audioStream)
        return failWith(error, "Не удалось создать кодировщик звука.");
    m_audioCodec->bit_rate = kAudioBitRate;
    m_audioCodec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_audioCodec->sample_rate = first.sampleRate;
    // One tick per sample, so audio timestamps are plain sample counts.
    m_audioCodec->time_base = AVRational {1, first.sampleRate};
    av_channel_layout_default(&m_audioCodec->ch_layout, 2);
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_audioCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(m_audioCodec, codec, nullptr);
    if (code < 0)
        return failWithCode(error, "Не удалось открыть кодировщик AAC", code);
    // A frame size of 0 would keep the loop in writeFrame from ever advancing.
    if (m_audioCodec->frame_size < 1 || m_audioCodec->frame_size > kMaxAudioFrameSize)
        return failWith(error, "Кодировщик AAC вернул неверный размер звукового кадра.");
    m_audioStream->time_base = m_audioCodec->time_base;
    code = avcodec_parameters_from_context(m_audioStream->codecpar, m_audioCodec);
    if (code < 0)
        return failWithCode(error, "Не удалось скопировать параметры записи", code);

    m_audioFrame = av_frame_alloc();
    if (!m_audioFrame)
        return failWith(error, "Не удалось выделить звуковой кадр.");
    m_audioFrame->sample_rate = first.sampleRate;
    // Format, sample count and channel layout must all be set before av_frame_get_buffer, which
    // sizes the buffers from them.
    m_audioFrame->nb_samples = m_audioCodec->frame_size;
    m_audioFrame->format = AV_SAMPLE_FMT_FLTP;
    code = av_channel_layout_copy(&m_audioFrame->ch_layout, &m_audioCodec->ch_layout);
    if (code >= 0)
        code = av_frame_get_buffer(m_audioFrame, 0);
    if (code < 0)
        return failWithCode(error, "Не удалось выделить звуковые данные", code);
    return true;
}

// Fragments every second of media or 4 MiB, the movie box delayed to the
// first fragment, fragment-relative offsets and no fragment index at the end.
bool MovSegmentWriter::writeHeader(QString& error)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "delay_moov+default_base_moof+skip_trailer", 0);
    // In microseconds, so one second; frag_size below is in bytes, 4 * 1024 * 1024.
    av_dict_set(&options, "frag_duration", "1000000", 0);
    av_dict_set(&options, "frag_size", "4194304", 0);
    // Common rates fall on whole ticks: 25 fps takes 2400 per frame, 30 fps 2000 and 30000/1001
    // fps 2002.
    av_dict_set(&options, "video_track_timescale", "60000", 0);
    // The edit list lets players skip the priming samples the AAC encoder puts before the sound.
    av_dict_set(&options, "use_editlist", "1", 0);
    const int code = avformat_write_header(m_format, &options);
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed on
    // both paths.
    av_dict_free(&options);
    if (code < 0)
        return failWithCode(error, "Не удалось записать заголовок MOV", code);
    // From here on finish() may write a trailer, which is allowed only after a successful header.
    m_opened = true;
    return true;
}

// Writes one picture, then as many full AAC frames as the collected sound allows; the rest waits
// for the next call or for finish(). The image must have three bytes per pixel in RGB order, and
// the sound must be interleaved 16-bit stereo.
bool MovSegmentWriter::writeFrame(const QImage& image, const QByteArray& sound, QString& error)
{
    // The encoder may still hold a reference to the last picture; this gives the frame its own
    // buffer before it is overwritten.
    int code = av_frame_make_writable(m_videoFrame);
    if (code < 0)
        return failWithCode(error, "Не удалось подготовить видеокадр", code);
    const size_t rowBytes = size_t(m_frameSize.width()) * 3;
    // Copied row by row because image and frame may pad their rows differently.
    for (int y = 0; y < m_frameSize.height(); ++y)
        std::memcpy(m_videoFrame->data[0] + qint64(y) * m_videoFrame->linesize[0], image.constScanLine(y), rowBytes);
    m_videoFrame->pts = m_videoFramesWritten;
    if (!encodeAndWrite(m_videoCodec, m_videoStream, m_videoFrame, error))
        return false;
    ++m_videoFramesWritten;

    m_pendingAudio.append(sound);
    const int frameSize = m_audioCodec->frame_size;
    const qsizetype frameBytes = qsizetype(frameSize) * kBytesPerSamplePair;
    qsizetype consumed = 0;
    bool ok = true;
    // With 1024 pairs per AAC frame, frameBytes is 4096. At 48000 Hz and 30 fps a picture brings
    // 6400 bytes: the first call encodes one frame and keeps 2304, the second has 8704, encodes
    // two and keeps 512.
    while (ok && m_pendingAudio.size() - consumed >= frameBytes) {
        ok = encodeSound(m_pendingAudio.constData() + consumed, frameSize, error);
        consumed += frameBytes;
    }
    // Removed once after the loop, so the remainder is moved only one time. A block that failed to
    // encode is dropped as well.
    m_pendingAudio.remove(0, consumed);
    return ok;
}

bool MovSegmentWriter::encodeSound(const char* pcm, int samplePairs, QString& error)
{
    // The full count is restored first, since a new buffer made by av_frame_make_writable is sized
    // from it. samplePairs may not exceed this count.
    m_audioFrame->nb_samples = m_audioCodec->frame_size;
    const int code = av_frame_make_writable(m_audioFrame);
    if (code < 0)
        return failWithCode(error, "Не удалось подготовить звуковой кадр", code);
    auto* left = reinterpret_cast<float*>(m_audioFrame->data[0]);
    auto* right = reinterpret_cast<float*>(m_audioFrame->data[1]);
    for (int i = 0; i < samplePairs; ++i) {
        qint16 pair[2];
        // The bytes may not be aligned for qint16, so each pair is copied out. The encoder takes
        // planar sound, one buffer per channel.
        std::memcpy(pair, pcm + qsizetype(i) * kBytesPerSamplePair, sizeof pair);
        left[i] = float(pair[0]) * kSampleScale;
        right[i] = float(pair[1]) * kSampleScale;
    }
    // Fewer than a full frame only for the last block, which finish() sends.
    m_audioFrame->nb_samples = samplePairs;
    m_audioFrame->pts = m_audioSamplesWritten;
    m_audioSamplesWritten += samplePairs;
    return encodeAndWrite(m_audioCodec, m_audioStream, m_audioFrame, error);
}

// Sends one frame and writes each packet the encoder has ready. A null frame starts draining: the
// loop then runs until AVERROR_EOF, and the encoder takes no more frames. EAGAIN only means that
// it wants more input.
bool MovSegmentWriter::encodeAndWrite(AVCodecContext* encoder, AVStream* stream, AVFrame* frame, QString& error)
{
    int code = avcodec_send_frame(encoder, frame);
    if (code < 0)
        return failWithCode(error, "Не удалось передать кадр на запись", code);
    const bool video = encoder == m_videoCodec;
    for (;;) {
        code = avcodec_receive_packet(encoder, m_packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return failWithCode(error, "Не удалось сжать пакет записи", code);
        if (video && m_packet->duration <= 0)
            m_packet->duration = 1;
        // Kept in encoder ticks, since the rescaling below rounds start and duration separately.
        // At 144 fps a frame is 416.67 ticks of 1/60000: frame 1 starts at 417 and frame 2 at 833,
        // so frame 1 must last 416, while its rounded duration would be 417.
        const int64_t pts = m_packet->pts;
        const int64_t duration = m_packet->duration;
        av_packet_rescale_ts(m_packet, encoder->time_base, stream->time_base);
        // Each video packet ends exactly where its frame ends.
        if (video && pts != AV_NOPTS_VALUE)
            m_packet->duration = av_rescale_q(pts + duration, encoder->time_base, stream->time_base) - m_packet->pts;
        m_packet->stream_index = stream->index;
        code = av_interleaved_write_frame(m_format, m_packet);
        // m_packet is used again for the next packet and has to be empty by then.
        av_packet_unref(m_packet);
        if (code < 0)
            return failWithCode(error, "Не удалось записать пакет видео", code);
    }
}

// Ends the file after an encoder error, so that the media already handed to the muxer is kept. The
// trailer's result is ignored because the caller already holds the first error.
void MovSegmentWriter::completeAfterFailure()
{
    av_write_trailer(m_format);
    flushAllWhole();
}

void MovSegmentWriter::flushAllWhole()
{
    // The flush has to come first: markAllWhole takes the file's position, which does not count
    // bytes still in the I/O buffer.
    avio_flush(m_io);
    m_file->markAllWhole();
}

// Encodes the leftover sound, drains video and then audio, and writes the trailer, which also
// writes out the last fragment.
bool MovSegmentWriter::finish(QString& error)
{
    if (!m_opened || m_finished)
        return true;
    // Set before the work, so that a failed finish is not run again and no second trailer is
    // written; later calls return true.
    m_finished = true;

    if (!m_pendingAudio.isEmpty()) {
        // After a successful writeFrame less than one AAC frame is left: 2304 bytes make 576
        // pairs. Bytes that do not fill a pair are dropped.
        const int pairs = int(m_pendingAudio.size() / kBytesPerSamplePair);
        const bool ok = pairs == 0 || encodeSound(m_pendingAudio.constData(), pairs, error);
        m_pendingAudio.clear();
        if (!ok) {
            completeAfterFailure();
            return false;
        }
    }
    if (!encodeAndWrite(m_videoCodec, m_videoStream, nullptr, error)) {
        completeAfterFailure();
        return false;
    }
    // The result is held back until the trailer is written, so a failure here still leaves a
    // completed file.
    const bool audioDrained = encodeAndWrite(m_audioCodec, m_audioStream, nullptr, error);
    const int trailer = av_write_trailer(m_format);
    flushAllWhole();
    if (!audioDrained)
        return false;
    if (trailer < 0)
        return failWithCode(error, "Не удалось завершить файл MOV", trailer);
    // The context remembers a failed write, including one in the last flush, which the trailer's
    // result cannot show.
    if (m_io->error < 0)
        return failWithCode(error, "Не удалось записать видеофайл", m_io->error);
    return true;
}

// Frees whatever open() got as far as making, and can run again since the pointers are reset. The
// file is closed last, when nothing can write to it any more, and is then cut or removed.
void MovSegmentWriter::close()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_videoFrame);
    av_frame_free(&m_audioFrame);
    avcodec_free_context(&m_videoCodec);
    avcodec_free_context(&m_audioCodec);
    if (m_format) {
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    // The streams belonged to the format context and were freed with it.
    m_videoStream = nullptr;
    m_audioStream = nullptr;
    if (m_io) {
        // Freed through the context, because libavformat may have replaced the buffer that open()
        // allocated.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    m_file->close();
}
