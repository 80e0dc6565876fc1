#pragma once

#include "core/abi/vcore_abi.h"
#include "testcore/call_log.h"
#include "testcore/core_files.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vcstandin {

// The CD side of the stand-in: a disc's sheet (CUE, or the first entry of
// an M3U; an ISO is its own data track, a CHD has no readable header), the
// data track's region and 32X mark, the region's 131072-byte BIOS, and the
// first WAVE track of the sheet played as CDDA on channels 32 and 33. Every
// file is read through CoreFile.
class DiscMedia {
public:
    static constexpr size_t kBiosSize = 131072;
    static constexpr int kCddaLeft = 32;
    static constexpr int kCddaRight = 33;

    // False with the reason in `why`.
    // forcedRegion (1..3) is the console's region option; 0 follows the disc.
    bool load(retro_vfs_interface* vfs, const std::string& path, const std::string& systemDirectory, int forcedRegion,
              CallLog& log, std::string& why);
    void clear();
    bool loaded() const { return m_loaded; }
    int region() const { return m_region; } // 0 none, 1 Japan, 2 USA, 3 Europe
    bool is32x() const { return m_is32x; }
    const std::vector<uint8_t>& bios() const { return m_bios; }
    // Up to 512 bytes of the data track's header (none for a CHD).
    const std::vector<uint8_t>& header() const { return m_header; }
    const std::vector<std::string>& audioTracks() const { return m_audioTracks; }

    // Adds the next `frames` stereo frames of the CDDA track to `out`, on the
    // channels that are not muted; opens the track on its first use.
    void mixCdda(int16_t* out, unsigned frames, uint64_t muted, const uint8_t* gains);
    // Opens every audio track once, as a drive checks the disc it closes on.
    void probeAudioTracks();

private:
    bool loadSheet(const std::string& path, std::string& why);
    void openCdda();

    retro_vfs_interface* m_vfs = nullptr;
    CallLog* m_log = nullptr;
    bool m_loaded = false;
    int m_region = 0;
    bool m_is32x = false;
    std::string m_dataTrack;
    std::vector<std::string> m_audioTracks;
    std::vector<uint8_t> m_bios;
    std::vector<uint8_t> m_header;
    std::unique_ptr<CoreFile> m_cdda;
    bool m_cddaTried = false;
    int64_t m_cddaEnd = 0; // end of the PCM data in the track file
    int64_t m_cddaAt = 0;
    std::vector<int16_t> m_cddaBuffer;
};

} // namespace vcstandin
