/*
 * Tells the host which memory sources the loaded machine has, where a CPU address lies in them,
 * and which fetches and reads to report. One address decoder, locateAddress, serves both the
 * direct lookup in debugLocations and the machine's debug port, where coverageBind installs it as
 * a callback. Events go from the port through countCoverageEvent to the host's own callback. The
 * source ids tie these together, since the decoder yields ids that coverageSources lists. The
 * three entry points call syncFrame first and do nothing useful without a loaded game.
 */
#include "testcore/standin_core.h"

#include <cstring>

namespace vcstandin {

namespace {

constexpr uint32_t kSourceRom = 1;
constexpr uint32_t kSourceRam68000 = 2;
constexpr uint32_t kSourceRamZ80 = 3;
constexpr uint32_t kSourceCount = 6;
constexpr uint32_t kRecordSize = 76;

// The record is copied to the host byte for byte, so field order is the format: seven 32-bit
// fields (28 bytes) plus the 48-byte name make 76 with no padding.
struct SourceRecord {
    uint32_t id;
    uint32_t size;
    uint32_t execCpus;
    uint32_t readCpus;
    uint32_t flags;
    uint32_t inspectDomain;
    uint32_t inspectOffset;
    char name[48];
};
static_assert(sizeof(SourceRecord) == kRecordSize);

void setName(SourceRecord& record, const char* name)
{
    std::memset(record.name, 0, sizeof record.name);
    std::strncpy(record.name, name, sizeof record.name - 1);
}

// Where a CPU's logical address lies: ROM (through the bank window too),
// the 68000's RAM, or the Z80's; false for the ports and unmapped space.
bool locateAddress(const void* context, uint32_t cpu, uint32_t address, uint32_t& source, uint32_t& offset)
{
    const Machine& m = *static_cast<const Machine*>(context);
    const uint32_t romSize = uint32_t(m.rom().size());
    // Both outputs are set even when the address is past the image, so the result must be checked
    // before they are used.
    const auto rom = [&](uint32_t at) {
        source = kSourceRom;
        offset = at;
        return at < romSize;
    };
    // The bank picks a window-sized piece of ROM and the sum wraps at the ROM size: bank 3, window
    // 0x4000, at 0x10 in a 0x8000-byte ROM gives 0xC010, then 0x4010. The product is 64-bit so
    // that a large bank cannot overflow, and an empty ROM skips the division.
    const auto banked = [&](uint32_t at, uint32_t window) {
        source = kSourceRom;
        offset = romSize ? uint32_t((uint64_t(m.io.bank) * window + at) % romSize) : 0;
        return romSize != 0;
    };
    // The sound Z80 has its own map, so it is handled before the main CPU's. Its 8 KB of RAM
    // repeats below 0x4000: 0x2005 gives offset 5.
    if (cpu == kCpuZ80 && m.traits().hasSoundZ80) {
        source = kSourceRamZ80;
        offset = address & 0x1FFF;
        return (address & 0xFFFF) < 0x4000;
    }
    if (!m.traits().mainIs68000) {
        address &= 0xFFFF;
        if (address < 0x8000)
            return rom(address);
        if (address < 0xC000)
            return banked(address - 0x8000, 0x4000);
        source = kSourceRamZ80;
        offset = address & 0x1FFF;
        return true;
    }
    address &= 0xFFFFFF;
    // The bank window must be tested before plain ROM, because its addresses are also below
    // 0x400000.
    if (address >= 0x300000 && address < 0x380000)
        return banked(address - 0x300000, 0x80000);
    if (address < 0x400000)
        return rom(address);
    // The 64 KB of RAM repeats through the top of the 24-bit space, so 0xE00010 and 0xFF0010 both
    // give offset 0x10.
    if (address >= 0xE00000) {
        source = kSourceRam68000;
        offset = address & 0xFFFF;
        return true;
    }
    return false;
}

} // namespace

uint32_t StandInCore::coverageSources(uint32_t version, void* records, uint32_t capacity)
{
    syncFrame();
    if (version != 1 || !gameLoaded())
        return 0;
    if (m_controls.textIs(ControlKey::CoverageSources, "0"))
        return 0;
    const FamilyTraits& traits = m_machine->traits();
    const bool md = traits.mainIs68000;
    const bool with32x = traits.family == Family::Mega32x;
    const uint32_t sh2 = with32x ? kCpuSh2Master | kCpuSh2Slave : 0;
    SourceRecord list[kSourceCount] = {
        {kSourceRom, uint32_t(m_machine->rom().size()), md ? kCpuMain68000 | kCpuSvp | sh2 : uint32_t(kCpuZ80),
         md ? kCpuMain68000 | kCpuZ80 | kCpuSvp | sh2 : uint32_t(kCpuZ80), 0, 8, 0, {}},
        {kSourceRam68000, m_coverageResized ? 32768u : 65536u, kCpuMain68000, kCpuMain68000, 0, 2, 0, {}},
        {kSourceRamZ80, 8192, kCpuZ80, kCpuZ80, 0, 3, 0, {}},
        {4, 131072, kCpuSub68000, kCpuMain68000 | kCpuSub68000, 0, 10, 0, {}},
        {5, 65536, kCpuSh2Master | kCpuSh2Slave, kCpuSh2Master | kCpuSh2Slave, 4, 12, 0, {}},
        {6, 16, 0, md ? uint32_t(kCpuMain68000) : uint32_t(kCpuZ80), 0, 0, 0, {}},
    };
    const char* names[kSourceCount] = {"ROM", "68000 RAM", "Z80 RAM", "PRG-RAM", "SH-2 SDRAM", "Mapper registers"};
    for (uint32_t i = 0; i < kSourceCount; ++i)
        setName(list[i], names[i]);
    if (m_controls.active(ControlKey::CoverageHuge))
        list[0].size = 0x10000000;
    if (m_controls.textIs(ControlKey::CoverageBadSource, "id0"))
        list[1].id = 0;
    else if (m_controls.textIs(ControlKey::CoverageBadSource, "id64"))
        list[1].id = 64;
    else if (m_controls.textIs(ControlKey::CoverageBadSource, "size0"))
        list[1].size = 0;
    else if (m_controls.textIs(ControlKey::CoverageBadSource, "duplicate"))
        list[2].id = kSourceRam68000;
    const uint32_t total = m_controls.textIs(ControlKey::CoverageSources, "65") ? 65 : kSourceCount;
    auto* out = static_cast<uint8_t*>(records);
    for (uint32_t i = 0; i < total && i < capacity && out; ++i) {
        SourceRecord record = list[i % kSourceCount];
        // With a total of 65 the six rows repeat under fresh ids: entry 6 is the ROM row again
        // with id 13, and entry 64 gets id 71.
        if (i >= kSourceCount)
            record.id = 7 + i;
        std::memcpy(out + i * kRecordSize, &record, kRecordSize);
    }
    // The total is returned whatever the capacity, so a call with null records still learns how
    // many there are.
    return total;
}

bool StandInCore::coverageBind(uint32_t version, uint32_t execCpus, uint32_t readCpus, vcore_coverage_event_t callback,
                               void* user)
{
    syncFrame();
    // Null callback and empty masks together mean release. A null callback with any mask set is
    // neither a release nor a binding and is turned down.
    const bool release = execCpus == 0 && readCpus == 0 && !callback;
    const bool accepted = version == 1 && gameLoaded() && (release || callback)
        && (release || !m_controls.active(ControlKey::CoverageBindRefuse));
    if (accepted) {
        DebugPort& port = m_machine->debugPort;
        m_hostCoverage = release ? nullptr : callback;
        m_hostCoverageUser = release ? nullptr : user;
        port.coverage = release ? nullptr : &StandInCore::countCoverageEvent;
        port.coverageUser = release ? nullptr : this;
        port.coverageExec = release ? 0 : execCpus;
        port.coverageRead = release ? 0 : readCpus;
        // The decoder is installed on a release as well. A call that is turned down leaves the
        // previous binding untouched.
        port.locate = &locateAddress;
        port.locateContext = m_machine.get();
    }
    m_log.write("retro_vimocorvisio_coverage_bind_v1 %u 0x%X 0x%X -> %d", version, execCpus, readCpus,
                accepted ? 1 : 0);
    return accepted;
}

void StandInCore::countCoverageEvent(void* core, const void* event)
{
    auto* self = static_cast<StandInCore*>(core);
    self->m_log.count(Counter::CoverageEvents);
    // No null test is needed here as long as coverageBind sets and clears the host's callback
    // together with the port's.
    self->m_hostCoverage(self->m_hostCoverageUser, event);
}

uint32_t StandInCore::debugLocations(uint32_t version, uint32_t cpu, const uint32_t* addresses, void* records,
                                     uint32_t count)
{
    syncFrame();
    if (version != 1 || !gameLoaded() || !addresses || !records)
        return 0;
    auto* out = static_cast<uint32_t*>(records);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t source = 0;
        uint32_t offset = 0;
        if (!locateAddress(m_machine.get(), cpu, addresses[i], source, offset))
            source = 0;
        // Each address takes two words, so addresses[3] fills words 6 and 7. An address without a
        // location still counts in the result, and only its zero source marks it.
        out[2 * i] = source;
        out[2 * i + 1] = offset;
    }
    return count;
}

} // namespace vcstandin
