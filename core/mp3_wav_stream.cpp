/*
 * Serves an MP3 as the bytes of a WAV file without ever holding it decoded as a whole. Opening
 * scans the stream for its PCM length, which fixes the header and the total size. A read then
 * takes header bytes from memory and PCM from one cached run, refilled whenever the position
 * leaves it. Seeking only moves the byte position; the decoder follows at the next read that
 * misses the cache. Position, cache window and decoder frame are one shared state, so calls on the
 * same object must not overlap.
 */
#include "core/mp3_wav_stream.h"

#include "app/text_lookup.h"

#include <mpg123.h>

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// At 48 kHz this is 576,000,000 samples or 1,152,000,000 bytes of PCM, which the header's 32-bit
// size fields can hold.
constexpr qint64 kMaximumMinutes = 100;

// Decoder input: a failed read is 0 bytes.
mpg123_ssize_t mp3ReadCallback(void* file, void* buffer, size_t size)
{
    const qint64 got = static_cast<QFile*>(file)->read(static_cast<char*>(buffer), qint64(size));
    return got < 0 ? 0 : mpg123_ssize_t(got);
}

// Answers like lseek: the new absolute offset, or -1 for an unknown whence or a target before the
// file's start. In a 1000-byte file, offset -128 from SEEK_END lands on 872.
off_t mp3SeekCallback(void* file, off_t offset, int whence)
{
    QFile* f = static_cast<QFile*>(file);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = f->pos();
    else if (whence == SEEK_END)
        base = f->size();
    else if (whence != SEEK_SET)
        return -1;
    const qint64 target = base + qint64(offset);
    if (target < 0 || !f->seek(target))
        return -1;
    return off_t(target);
}

void ensureLibraryInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

void putU32(char* at, quint32 value)
{
    qToLittleEndian(value, at);
}

void putU16(char* at, quint16 value)
{
    qToLittleEndian(value, at);
}

} // namespace

Mp3WavStream::Mp3WavStream() = default;

Mp3WavStream::~Mp3WavStream()
{
    close();
}

// Works on an unopened or half-opened stream too. The decoder goes before m_file is closed because
// its callbacks hold a pointer to that file.
void Mp3WavStream::close()
{
    if (m_decoder) {
        mpg123_close(m_decoder);
        mpg123_delete(m_decoder);
        m_decoder = nullptr;
    }
    m_file.close();
    m_position = 0;
    m_size = 0;
    m_cacheStart = -1;
    m_cacheLength = 0;
    m_nextFrame = 0;
    m_rate = 0;
    m_open = false;
}

bool Mp3WavStream::open(const QString& path, QString* error, int requiredRate)
{
    if (error)
        error->clear();
    close();
    m_file.setFileName(path);
    const bool opened = m_file.open(QIODevice::ReadOnly);
    const qint64 bytes = opened ? m_file.size() : 0;
    if (!opened || bytes < 1 || bytes > kMaximumFileSize) {
        close();
        if (error)
            *error = translateText(QStringLiteral("Не удалось открыть MP3-дорожку или она слишком велика: %1")).arg(path);
        return false;
    }
    if (!openDecoder(requiredRate)) {
        close();
        if (error) {
            *error = requiredRate == 0
                ? translateText(QStringLiteral(
                      "MP3-дорожка должна быть корректной записью 44,1 или 48 кГц, стерео, не длиннее 100 минут: %1"))
                : translateText(QStringLiteral(
                      "MP3-дорожка должна быть корректной записью 44,1 кГц, стерео, не длиннее 100 минут: %1"));
            *error = error->arg(path);
        }
        return false;
    }
    m_open = true;
    return true;
}

// Rate and channels are judged from the stream itself; the output is then
// fixed to signed 16-bit stereo at that rate, with gapless trimming.
bool Mp3WavStream::openDecoder(int requiredRate)
{
    ensureLibraryInitialised();
    int result = MPG123_OK;
    m_decoder = mpg123_new(nullptr, &result);
    if (!m_decoder)
        return false;
    mpg123_param(m_decoder, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    if (mpg123_replace_reader_handle(m_decoder, mp3ReadCallback, mp3SeekCallback, nullptr) != MPG123_OK
        || mpg123_open_handle(m_decoder, &m_file) != MPG123_OK)
        return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    mpg123_frameinfo info {};
    if (mpg123_getformat(m_decoder, &rate, &channels, &encoding) != MPG123_OK
        || mpg123_info(m_decoder, &info) != MPG123_OK)
        return false;
    const long streamRate = info.rate;
    const bool stereo = info.mode != MPG123_M_MONO;
    const bool rateAccepted = requiredRate == 0 ? (streamRate == 44100 || streamRate == 48000) : streamRate == requiredRate;
    if (!stereo || !rateAccepted)
        return false;
    // A single output format keeps each frame at the 4 bytes the header promises. The scan walks
    // the whole file, so the length below is counted, not estimated from the bit rate.
    if (mpg123_format_none(m_decoder) != MPG123_OK
        || mpg123_format(m_decoder, streamRate, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK
        || mpg123_scan(m_decoder) != MPG123_OK)
        return false;
    const off_t frames = mpg123_length(m_decoder);
    const qint64 samples = frames > 0 ? qint64(frames) * 2 : 0;
    if (samples == 0 || samples > qint64(streamRate) * 2 * 60 * kMaximumMinutes)
        return false;
    // fillCache() skips its seek when the wanted frame equals m_nextFrame, so the decoder must
    // really stand at frame 0 here.
    if (mpg123_seek(m_decoder, 0, SEEK_SET) != 0)
        return false;
    m_rate = int(streamRate);
    m_nextFrame = 0;
    buildHeader(samples);
    m_size = kHeaderSize + 2 * samples;
    return true;
}

void Mp3WavStream::buildHeader(qint64 samples)
{
    char* h = m_header.data();
    const quint32 dataBytes = quint32(2 * samples);
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    putU32(h + 4, dataBytes + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putU32(h + 16, 16);
    putU16(h + 20, 1);
    putU16(h + 22, 2);
    putU32(h + 24, quint32(m_rate));
    putU32(h + 28, quint32(m_rate) * 4);
    putU16(h + 32, 4);
    putU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putU32(h + 40, dataBytes);
}

// The end itself is a valid position, where read() gives 0. A refused seek leaves the position as
// it was.
bool Mp3WavStream::seek(qint64 position)
{
    if (!m_open || position < 0 || position > m_size)
        return false;
    m_position = position;
    return true;
}

// Decodes the run that holds the PCM byte offset. The decoder seeks by
// stereo frame, so a run asked for at an odd sample starts one sample early.
Mp3WavStream::Fill Mp3WavStream::fillCache(qint64 pcmOffset)
{
    const qint64 frame = pcmOffset / 4;
    m_cacheStart = -1;
    m_cacheLength = 0;
    // Reading straight on needs no decoder seek. For byte 10 the frame is 2, so the run starts at
    // byte 8 and read() skips its first 2 bytes.
    if (frame != m_nextFrame) {
        if (mpg123_seek(m_decoder, off_t(frame), SEEK_SET) != off_t(frame))
            return Fill::Failed;
        m_nextFrame = frame;
    }
    unsigned char* out = reinterpret_cast<unsigned char*>(m_cache.data());
    const size_t capacity = sizeof m_cache;
    size_t filled = 0;
    int result = MPG123_OK;
    while (filled < capacity) {
        size_t done = 0;
        result = mpg123_read(m_decoder, out + filled, capacity - filled, &done);
        filled += done;
        // A format notice may come with no data and is not the end; MPG123_OK without data leaves
        // the loop, which would otherwise spin.
        if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0))
            continue;
        break;
    }
    filled -= filled % 4;
    m_nextFrame = frame + qint64(filled / 4);
    // An error after some decoded data still yields that run and shows up only when a later call
    // gets nothing.
    if (filled == 0)
        return result == MPG123_DONE || result == MPG123_OK ? Fill::End : Fill::Failed;
    m_cacheStart = frame * 4;
    m_cacheLength = qint64(filled);
    return Fill::Filled;
}

qint64 Mp3WavStream::read(char* buffer, qint64 length)
{
    if (!m_open || !buffer || length < 0)
        return -1;
    length = std::min(length, m_size - m_position);
    qint64 copied = 0;
    while (copied < length) {
        qint64 step = 0;
        if (m_position < kHeaderSize) {
            // A read across the border takes two rounds: from position 40, 100 bytes are 4 of the
            // header and then 96 of PCM.
            step = std::min(length - copied, kHeaderSize - m_position);
            std::memcpy(buffer + copied, m_header.data() + m_position, size_t(step));
        } else {
            const qint64 c = m_position - kHeaderSize;
            if (m_cacheStart < 0 || c < m_cacheStart || c >= m_cacheStart + m_cacheLength) {
                const Fill fill = fillCache(c);
                // Bytes already copied are reported before any failure; the position stands behind
                // them, so the next read tries the same spot again.
                if (fill != Fill::Filled)
                    return copied > 0 ? copied : (fill == Fill::Failed ? -1 : 0);
            }
            const qint64 inCache = c - m_cacheStart;
            step = std::min(length - copied, m_cacheLength - inCache);
            std::memcpy(buffer + copied, reinterpret_cast<const char*>(m_cache.data()) + inCache, size_t(step));
        }
        m_position += step;
        copied += step;
    }
    return copied;
}
