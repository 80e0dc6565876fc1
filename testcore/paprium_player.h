#pragma once

#include "core/abi/vcore_abi.h"
#include "testcore/call_log.h"

#include <cstdint>
#include <vector>

namespace vcstandin {

// The Paprium cartridge's music as the stand-in plays it: the host's music
// callback gives the length and rate of the current track (57 at the start,
// asked on the first frame and logged "paprium_track <n> length <L> rate
// <R>") and its frames, mixed into channel 37 each frame from where the last
// frame stopped. Pad C (its press) moves to the next track.
class PapriumPlayer {
public:
    static constexpr int kChannel = 37;
    static constexpr int kFirstTrack = 57;

    explicit PapriumPlayer(CallLog& log) : m_log(log) {}

    void setCallback(vcore_paprium_music_t callback, void* player);
    // A flagged cartridge starts at the first track; reset() stops playing.
    void start();
    void reset();
    bool playing() const { return m_playing; }

    void mix(int16_t* out, unsigned frames, uint64_t muted, const uint8_t* gains, bool padC);

private:
    void selectTrack(int track);

    CallLog& m_log;
    vcore_paprium_music_t m_callback = nullptr;
    void* m_player = nullptr;
    bool m_playing = false;
    bool m_asked = false;
    bool m_padC = false;
    int m_track = kFirstTrack;
    int64_t m_length = 0;
    int64_t m_position = 0;
    std::vector<int16_t> m_buffer;
};

} // namespace vcstandin
