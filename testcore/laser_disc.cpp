/*
 * Loads a MegaLD image by finding its region and side count as text near the start or end, then
 * reading the BIOS for that region. The loaded flag is set only after every step has succeeded, so
 * after a failed load the side count is 0 and side selection is refused. Test controls can replace
 * the side count or change how a selection turns out.
 */
#include "testcore/laser_disc.h"

#include "testcore/core_files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vcstandin {

namespace {

// The text after `key` in the window, or empty.
std::string valueAfter(const std::vector<uint8_t>& window, const char* key)
{
    const size_t keyLength = std::strlen(key);
    // A plain byte search, so the key must match exactly, spacing included, and the first match
    // wins. The value ends at a quote, comma or brace, or after 8 characters.
    const auto at = std::search(window.begin(), window.end(), key, key + keyLength);
    if (at == window.end())
        return {};
    std::string value;
    for (auto it = at + std::ptrdiff_t(keyLength); it != window.end() && value.size() < 8; ++it) {
        if (*it == '"' || *it == ',' || *it == '}')
            break;
        value += char(*it);
    }
    return value;
}

bool readWindow(CoreFile& file, int64_t at, size_t length, std::vector<uint8_t>& out)
{
    out.resize(length);
    // A short read counts as failure, though `out` has already been resized.
    return file.seek(at) && file.read(out.data(), int64_t(length)) == int64_t(length);
}

} // namespace

bool LaserDisc::load(retro_vfs_interface* vfs, const std::string& path, const std::string& systemDirectory,
                     std::string& why)
{
    clear();
    const std::unique_ptr<CoreFile> image = CoreFile::open(vfs, path, m_log);
    const int64_t size = image ? image->size() : -1;
    if (size <= 0) {
        why = "MegaLD image unreadable";
        return false;
    }
    // An image smaller than the window is read whole both times, since the tail offset becomes 0.
    const size_t window = size_t(std::min<int64_t>(size, int64_t(kWindow)));
    std::vector<uint8_t> head, tail;
    if (!readWindow(*image, 0, window, head) || !readWindow(*image, size - int64_t(window), window, tail)) {
        why = "MegaLD image unreadable";
        return false;
    }
    // The head takes precedence; the tail is searched only if the head yields nothing.
    std::string region = valueAfter(head, "\"regionCode\":\"");
    if (region.empty())
        region = valueAfter(tail, "\"regionCode\":\"");
    if (region != "J" && region != "U") {
        why = "MegaLD region unknown";
        return false;
    }
    std::string sides = valueAfter(head, "\"vcstandinSides\":");
    if (sides.empty())
        sides = valueAfter(tail, "\"vcstandinSides\":");
    m_biosPath = systemDirectory + "/bios_LD_" + region + ".bin";
    // The size must match exactly, and on failure the bytes are dropped so no partial BIOS
    // remains.
    if (!readCoreFile(vfs, m_biosPath, m_log, kBiosSize, m_bios) || m_bios.size() != kBiosSize) {
        why = "no PAC-S BIOS " + m_biosPath;
        m_bios.clear();
        return false;
    }
    m_region = region[0];
    // Without a side count the disc has one side.
    m_sides = sides.empty() ? 1u : unsigned(std::strtoul(sides.c_str(), nullptr, 10));
    m_loaded = true;
    m_log.write("megald_load region %c sides %u", m_region, m_sides);
    return true;
}

void LaserDisc::clear()
{
    m_loaded = false;
    m_region = 0;
    m_sides = 0;
    m_side = 0;
    m_bios.clear();
    m_biosPath.clear();
}

unsigned LaserDisc::sides() const
{
    if (!m_loaded)
        return 0;
    // The override applies only to a loaded disc.
    return m_controls.active(ControlKey::MegaLdSides) ? unsigned(m_controls.number(ControlKey::MegaLdSides)) : m_sides;
}

bool LaserDisc::selectSide(unsigned index)
{
    // Sides count from 0, so a two-sided disc accepts 0 and 1. The fail control is consulted only
    // for a request that would otherwise succeed.
    bool done = m_loaded && index < sides() && !m_controls.take(ControlKey::MegaLdSelectFail);
    // With this control the call reports success while the current side stays as it was.
    if (done && !m_controls.take(ControlKey::MegaLdSideWrong))
        m_side = index;
    m_log.write("megald_select_side %u -> %d", index, done ? 1 : 0);
    return done;
}

} // namespace vcstandin
