#pragma once

#include <QFile>
#include <QString>

#include <array>
#include <cstdint>

struct mpg123_handle_struct;

// One MP3 file presented as a read-only, seekable WAV file: a 44-byte RIFF
// header and 16-bit stereo PCM decoded on demand, one run of 4096 samples at
// a time around the bytes read. Samples count both channels.
class Mp3WavStream {
public:
    Mp3WavStream();
    ~Mp3WavStream();
    Mp3WavStream(const Mp3WavStream&) = delete;
    Mp3WavStream& operator=(const Mp3WavStream&) = delete;

    static constexpr qint64 kHeaderSize = 44;
    static constexpr qint64 kMaximumFileSize = qint64(256) << 20;
    static constexpr int kCacheSamples = 4096;

    // requiredRate 0 accepts 44100 and 48000, any other value only itself.
    bool open(const QString& path, QString* error, int requiredRate);
    qint64 size() const { return m_size; }
    qint64 position() const { return m_position; }
    int sampleRate() const { return m_open ? m_rate : 0; }
    bool seek(qint64 position);
    // Bytes read, 0 at the end, -1 on error.
    qint64 read(char* buffer, qint64 length);

private:
    void close();
    bool openDecoder(int requiredRate);
    enum class Fill { Filled, End, Failed };
    Fill fillCache(qint64 pcmOffset);
    void buildHeader(qint64 samples);

    QFile m_file;
    mpg123_handle_struct* m_decoder = nullptr;
    std::array<char, kHeaderSize> m_header {};
    std::array<int16_t, kCacheSamples> m_cache {};
    qint64 m_position = 0;
    qint64 m_size = 0;
    qint64 m_cacheStart = -1;
    qint64 m_cacheLength = 0;
    qint64 m_nextFrame = 0; // the stereo frame the decoder gives next
    int m_rate = 0;
    bool m_open = false;
};
