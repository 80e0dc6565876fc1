#pragma once

#include "core/abi/vcore_abi.h"
#include "testcore/call_log.h"
#include "testcore/controls.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vcstandin {

// The MegaLD side of the stand-in: an ".mmi" image read through the host's
// file system only at its first and last 64 KiB, where the region
// ("regionCode":"J" or "U") and the fixture's side count ("vcstandinSides":N,
// 1 when absent) are found; the region's PAC-S BIOS "bios_LD_<J|U>.bin"
// (131072 bytes) is required and runs as the machine's program. Controls:
// megald_sides=N reports N sides, megald_side_wrong makes a selection answer
// true without turning the disc, megald_select_fail makes it answer false.
class LaserDisc {
public:
    static constexpr size_t kBiosSize = 131072;
    static constexpr size_t kWindow = 65536;

    LaserDisc(CallLog& log, Controls& controls) : m_log(log), m_controls(controls) {}

    // False with the reason in `why`.
    bool load(retro_vfs_interface* vfs, const std::string& path, const std::string& systemDirectory, std::string& why);
    void clear();
    bool loaded() const { return m_loaded; }
    char regionLetter() const { return m_region; }
    const std::vector<uint8_t>& bios() const { return m_bios; }
    const std::string& biosPath() const { return m_biosPath; }

    unsigned sides() const;
    unsigned side() const { return m_side; }
    bool selectSide(unsigned index);

private:
    CallLog& m_log;
    Controls& m_controls;
    bool m_loaded = false;
    char m_region = 0;
    unsigned m_sides = 0;
    unsigned m_side = 0;
    std::vector<uint8_t> m_bios;
    std::string m_biosPath;
};

} // namespace vcstandin
