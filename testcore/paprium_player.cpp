/*
 * Pulls music frames from the host's callback and adds them to the output, with mix() doing the
 * track choice, the fetch and the mixing in that order.
 */
#include "testcore/paprium_player.h"

#include <algorithm>

namespace vcstandin {

void PapriumPlayer::setCallback(vcore_paprium_music_t callback, void* player)
{
    m_callback = callback;
    m_player = player;
    m_log.write("retro_vimocorvisio_set_paprium_music %s", callback ? "set" : "null");
}

void PapriumPlayer::start()
{
    reset();
    m_playing = true;
}

void PapriumPlayer::reset()
{
    m_playing = false;
    m_asked = false;
    m_padC = false;
    m_track = kFirstTrack;
    m_length = 0;
    m_position = 0;
}

void PapriumPlayer::selectTrack(int track)
{
    m_track = track;
    m_position = 0;
    // A null buffer makes the call a query: position 0 asks for the length, position 1 for the
    // rate.
    m_length = m_callback ? m_callback(m_player, track, 0, nullptr, 0) : 0;
    const int64_t rate = m_callback ? m_callback(m_player, track, 1, nullptr, 0) : 0;
    m_log.write("paprium_track %d length %lld rate %lld", track, static_cast<long long>(m_length),
                static_cast<long long>(rate));
}

void PapriumPlayer::mix(int16_t* out, unsigned frames, uint64_t muted, const uint8_t* gains, bool padC)
{
    if (!m_playing)
        return;
    if (!m_asked) {
        m_asked = true;
        selectTrack(kFirstTrack);
    }
    // Track 57 gives 58 and 62 gives 1, so the numbers run from 1 to 62.
    if (padC && !m_padC)
        selectTrack(m_track % 62 + 1);
    m_padC = padC;
    if (!m_callback || m_position >= m_length)
        return;
    m_buffer.resize(size_t(frames) * 2);
    const int64_t got = m_callback(m_player, m_track, m_position, m_buffer.data(), int64_t(frames));
    if (got <= 0)
        return;
    // Advanced before the mute test, so a muted channel keeps its place in time and resumes
    // further on.
    m_position += got;
    if (!out || (muted >> kChannel & 1))
        return;
    for (size_t i = 0; i < size_t(std::min<int64_t>(got, frames)) * 2; ++i)
        out[i] = int16_t(std::clamp(out[i] + m_buffer[i] * gains[kChannel] / 100, -32768, 32767));
}

} // namespace vcstandin
