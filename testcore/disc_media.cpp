/*
 * Turns a disc path into everything the CD side needs: a playlist or cue sheet is resolved to a
 * data track and audio tracks, the region and 32X mark come from the data track's first bytes, and
 * the region picks a BIOS. load starts from a cleared object and keeps the file-system table and
 * log it was given; later audio calls use both again, so they must outlive the loaded disc. The
 * first audio track is opened only when mixCdda first needs it and is then read forward in step
 * with the frames mixed. A failed load leaves m_loaded false, which turns mixing off.
 */
#include "testcore/disc_media.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vcstandin {

namespace {

// Bounds cue sheets and playlists alike; a larger one counts as unreadable and fails the load.
constexpr size_t kSheetLimit = 65536;
// Enough for the farthest byte readHeader looks at: a header at offset 16 has its region byte at
// 16 + 523 = 539.
constexpr size_t kHeaderProbe = 544;
// Counted in stereo frames, so the buffer holds twice as many samples.
constexpr size_t kCddaBufferFrames = 4096;

std::string lowerSuffix(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/disc" has no suffix, while
    // "a.b/Disc.CUE" gives "cue".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string suffix = path.substr(dot + 1);
    for (char& c : suffix)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return suffix;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // A bare file name gives ".", and "/disc.cue" gives an empty folder, from which joined still
    // builds "/name".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string joined(const std::string& folder, const std::string& name)
{
    return !name.empty() && name[0] == '/' ? name : folder + "/" + name;
}

std::string trimmed(const std::string& line)
{
    // Dropping '\r' lets sheets with CRLF line ends parse like those with plain newlines.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

std::vector<std::string> linesOf(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t b : bytes) {
        if (b == '\n') {
            lines.push_back(trimmed(line));
            line.clear();
        } else {
            line += char(b);
        }
    }
    // Keeps a last line that has no newline. Text ending in a newline yields one extra empty line,
    // which both callers skip.
    lines.push_back(trimmed(line));
    return lines;
}

// "FILE <name or "name"> TYPE": the name and the upper-case type.
bool parseFileLine(const std::string& line, std::string& name, std::string& type)
{
    // The length test comes first because the comparison reads five characters. The keyword
    // matches in any letter case.
    if (line.size() < 5 || !std::equal(line.begin(), line.begin() + 5, "FILE ", [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == b;
        }))
        return false;
    std::string rest = trimmed(line.substr(5));
    if (!rest.empty() && rest[0] == '"') {
        const size_t close = rest.find('"', 1);
        if (close == std::string::npos)
            return false;
        name = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
    } else {
        // An unquoted name ends at its first space, so a name with spaces needs quotes: FILE
        // "Track 01.bin" BINARY.
        const size_t space = rest.find(' ');
        if (space == std::string::npos)
            return false;
        name = rest.substr(0, space);
        rest = rest.substr(space);
    }
    type = trimmed(rest);
    for (char& c : type)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return !name.empty() && !type.empty();
}

uint32_t le32(const uint8_t* p)
{
    // Assembled byte by byte, so the result depends neither on the host's byte order nor on the
    // pointer's alignment.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Region and 32X mark of a data track's first 544 bytes, as the host reads them.
void readHeader(const std::vector<uint8_t>& probe, int& region, bool& is32x)
{
    region = 0;
    is32x = false;
    auto magicAt = [&](size_t at) {
        return probe.size() >= at + 14 && std::memcmp(probe.data() + at, "SEGADISCSYSTEM", 14) == 0;
    };
    // The header starts at 0 in a track of plain 2048-byte sectors, and at 16 in a raw one, after
    // the sector's sync and address bytes.
    const int base = magicAt(0) ? 0 : magicAt(16) ? 16 : -1;
    if (base < 0)
        return;
    // A probe too short to hold the region byte leaves the region at 0, so load goes on to try
    // every BIOS.
    if (probe.size() > size_t(base) + 0x20B) {
        const uint8_t byte = probe[size_t(base) + 0x20B];
        region = byte == 0x64 ? 3 : byte == 0xA1 ? 1 : 2;
    }
    is32x = probe.size() >= size_t(base) + 264 && std::memcmp(probe.data() + base + 256, "SEGA 32X", 8) == 0;
}

// The 512 header bytes from "SEGADISCSYSTEM" on, as far as the probe holds them.
std::vector<uint8_t> headerOf(const std::vector<uint8_t>& probe)
{
    // Without the mark at 16 the copy starts at 0, whether or not the mark is there; an empty
    // probe gives an empty header.
    const size_t base = probe.size() >= 30 && std::memcmp(probe.data() + 16, "SEGADISCSYSTEM", 14) == 0 ? 16 : 0;
    const size_t end = std::min(probe.size(), base + 512);
    return std::vector<uint8_t>(probe.begin() + std::ptrdiff_t(std::min(base, end)), probe.begin() + std::ptrdiff_t(end));
}

} // namespace

void DiscMedia::clear()
{
    m_header.clear();
    m_loaded = false;
    m_region = 0;
    m_is32x = false;
    m_dataTrack.clear();
    m_audioTracks.clear();
    m_bios.clear();
    m_cdda.reset();
    m_cddaTried = false;
    m_cddaEnd = m_cddaAt = 0;
}

bool DiscMedia::loadSheet(const std::string& path, std::string& why)
{
    std::vector<uint8_t> sheet;
    if (!readCoreFile(m_vfs, path, *m_log, kSheetLimit, sheet)) {
        why = "sheet unreadable";
        return false;
    }
    const std::string folder = folderOf(path);
    for (const std::string& line : linesOf(sheet)) {
        std::string name, type;
        if (!parseFileLine(line, name, type))
            continue;
        // The first FILE line becomes the data track whatever its type; only WAVE lines after it
        // count as audio, and other later files are ignored.
        if (m_dataTrack.empty())
            m_dataTrack = joined(folder, name);
        else if (type == "WAVE")
            m_audioTracks.push_back(joined(folder, name));
    }
    if (m_dataTrack.empty()) {
        why = "no data track";
        return false;
    }
    return true;
}

bool DiscMedia::load(retro_vfs_interface* vfs, const std::string& path, const std::string& systemDirectory,
                     int forcedRegion, CallLog& log, std::string& why)
{
    clear();
    m_vfs = vfs;
    m_log = &log;
    std::string disc = path;
    const std::string suffix = lowerSuffix(path);
    if (suffix == "m3u") {
        std::vector<uint8_t> list;
        if (!readCoreFile(vfs, path, log, kSheetLimit, list)) {
            why = "list unreadable";
            return false;
        }
        // Emptied so that a playlist holding nothing but blank and '#' lines is noticed below.
        disc.clear();
        for (const std::string& line : linesOf(list)) {
            if (!line.empty() && line[0] != '#') {
                disc = joined(folderOf(path), line);
                break;
            }
        }
        if (disc.empty()) {
            why = "empty list";
            return false;
        }
    }
    const std::string discSuffix = lowerSuffix(disc);
    if (discSuffix == "cue") {
        if (!loadSheet(disc, why))
            return false;
    } else {
        m_dataTrack = disc;
    }
    // A CHD skips the probe, so its region stays 0 and its header empty.
    if (discSuffix != "chd") {
        std::unique_ptr<CoreFile> data = CoreFile::open(vfs, m_dataTrack, log);
        if (!data) {
            why = "data track unreadable";
            return false;
        }
        std::vector<uint8_t> probe(kHeaderProbe);
        const int64_t got = data->read(probe.data(), int64_t(probe.size()));
        // A failed read returns -1 and becomes an empty probe; a short one shrinks it, so the
        // header checks see only bytes that were read.
        probe.resize(size_t(std::max<int64_t>(got, 0)));
        readHeader(probe, m_region, m_is32x);
        m_header = headerOf(probe);
    }
    // The forced region, else the disc's, else the first region whose BIOS opens.
    static const char kRegionLetters[] = {'-', 'J', 'U', 'E'};
    const int region = forcedRegion >= 1 && forcedRegion <= 3 ? forcedRegion : m_region;
    bool found = false;
    for (int candidate = 1; candidate <= 3 && !found; ++candidate) {
        // Region 3 tries only the E file; region 0 tries J, U and E in that order.
        if (region != 0 && candidate != region)
            continue;
        const std::string bios = systemDirectory + "/bios_CD_" + kRegionLetters[candidate] + ".bin";
        // The limit rejects a larger file and the comparison a shorter one, so only exactly 131072
        // bytes count as found.
        found = readCoreFile(vfs, bios, log, kBiosSize, m_bios) && m_bios.size() == kBiosSize;
    }
    if (!found) {
        why = "no Sega CD BIOS";
        // A BIOS file of the wrong length may have filled the buffer.
        m_bios.clear();
        return false;
    }
    m_cddaBuffer.assign(kCddaBufferFrames * 2, 0);
    m_loaded = true;
    return true;
}

void DiscMedia::probeAudioTracks()
{
    // The returned file is dropped at once; what remains of each open is its log entry and count.
    for (const std::string& track : m_audioTracks)
        CoreFile::open(m_vfs, track, *m_log);
}

// The track's RIFF header names the PCM data: 16-bit stereo after "data".
void DiscMedia::openCdda()
{
    // Set before any attempt, so a missing or malformed track is not tried again at every mix
    // until clear resets it.
    m_cddaTried = true;
    if (m_audioTracks.empty())
        return;
    std::unique_ptr<CoreFile> track = CoreFile::open(m_vfs, m_audioTracks.front(), *m_log);
    uint8_t header[12];
    if (!track || track->read(header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0
        || std::memcmp(header + 8, "WAVE", 4) != 0)
        return;
    int64_t at = 12;
    for (;;) {
        uint8_t chunk[8];
        if (!track->seek(at) || track->read(chunk, 8) != 8)
            return;
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            m_cddaAt = at + 8;
            m_cddaEnd = m_cddaAt + size;
            break;
        }
        // RIFF pads odd chunks to an even length: a chunk of 5 bytes moves the position by 8 + 5 +
        // 1 = 14. Without a "data" chunk the walk ends when a chunk header can no longer be read.
        at += 8 + int64_t(size) + (size & 1);
    }
    if (!track->seek(m_cddaAt))
        return;
    m_log->write("cdda %s", m_audioTracks.front().c_str());
    // Handed over only after every check passed, so a non-null m_cdda stands at the first PCM
    // byte.
    m_cdda = std::move(track);
}

void DiscMedia::mixCdda(int16_t* out, unsigned frames, uint64_t muted, const uint8_t* gains)
{
    if (!m_loaded)
        return;
    if (!m_cddaTried)
        openCdda();
    if (!m_cdda || !out)
        return;
    // The shift binds tighter than the mask, so this tests bit 32 of `muted`; a set bit silences
    // the channel.
    const bool left = !(muted >> kCddaLeft & 1);
    const bool right = !(muted >> kCddaRight & 1);
    while (frames > 0 && m_cddaAt < m_cddaEnd) {
        // The smallest of the frames wanted, the buffer's room and the whole frames left at 4
        // bytes each. One to three stray bytes at the end give 0 and stop the loop.
        const unsigned chunk = unsigned(std::min<int64_t>(
            {int64_t(frames), int64_t(kCddaBufferFrames), (m_cddaEnd - m_cddaAt) / 4}));
        if (chunk == 0)
            break;
        const int64_t got = m_cdda->read(m_cddaBuffer.data(), int64_t(chunk) * 4);
        if (got <= 0)
            break;
        const unsigned got_frames = unsigned(got / 4);
        for (unsigned i = 0; i < got_frames; ++i) {
            // Gains are percentages: 30000 in `out` plus a sample of 10000 at gain 50 makes 35000,
            // clamped to 32767.
            if (left)
                out[2 * i] = int16_t(std::clamp(out[2 * i] + m_cddaBuffer[2 * i] * gains[kCddaLeft] / 100, -32768, 32767));
            if (right)
                out[2 * i + 1] =
                    int16_t(std::clamp(out[2 * i + 1] + m_cddaBuffer[2 * i + 1] * gains[kCddaRight] / 100, -32768, 32767));
        }
        // Advances for muted channels too, so unmuting resumes where the track would have been.
        m_cddaAt += int64_t(got_frames) * 4;
        out += 2 * got_frames;
        frames -= got_frames;
        if (got % 4) // a partial frame left behind: keep the file position in step
            m_cdda->seek(m_cddaAt);
    }
}

} // namespace vcstandin
