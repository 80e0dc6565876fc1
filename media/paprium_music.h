#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class Mp3WavStream;

// The Paprium cartridge's soundtrack: the 52 MP3 files kept beside the
// cartridge (or in its "paprium" folder) served to the core as 16-bit
// stereo frames, one track decoded at a time, opened when first asked for.
// Missing or undecodable tracks are silent; nothing is reported. Used on
// the emulation thread only.
class PapriumMusic {
public:
    static constexpr int kSlots = 63;

    PapriumMusic();
    ~PapriumMusic();
    PapriumMusic(const PapriumMusic&) = delete;
    PapriumMusic& operator=(const PapriumMusic&) = delete;

    // Closes, then finds the tracks of the game.
    void open(const QString& gamePath);
    void close();

    // Stereo frames of the track; 0 when unavailable.
    qint64 trackLength(int track);
    int trackSampleRate(int track);
    // Frames written from the frame position on; 0 at the end, on failure
    // and for a negative position or count.
    qint64 readFrames(int track, qint64 position, int16_t* buffer, qint64 count);

private:
    bool openTrack(int track);
    void failTrack(int track);

    std::array<QString, kSlots> m_paths;
    std::array<qint64, kSlots> m_lengths {};
    std::array<int, kSlots> m_sampleRates {};
    std::array<bool, kSlots> m_opened {};
    std::array<bool, kSlots> m_failed {};
    std::unique_ptr<Mp3WavStream> m_decoder;
    int m_currentTrack = 0;
};

// The tracks' files beside a game: the "paprium" folder's first, then the
// game folder's; an empty path where none was found.
std::array<QString, PapriumMusic::kSlots> findPapriumTracks(const QString& gamePath);
bool isPapriumTrackFile(const QString& fileName);
