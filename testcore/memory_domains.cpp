/*
 * Builds a table of a machine's memories on demand and serves the info record, reads and writes
 * from it. domains() lists what the machine has at that moment, find() rebuilds that list and
 * picks one entry by id, and the public methods work from the entry's pointer, size and access
 * kind. Nothing is cached between calls, so pointers and sizes follow the machine's current
 * buffers. Reads and writes are clipped to the domain's size before a byte is touched.
 */
#include "testcore/memory_domains.h"

#include "testcore/frame_buffer_32x.h"
#include "testcore/machine.h"

#include <algorithm>
#include <cstring>

namespace vcstandin {

namespace {

constexpr uint32_t kHeaderSize = 112;
constexpr uint32_t kDomainSize = 64;
constexpr uint32_t kDomainNameSize = 48;
constexpr uint32_t kSystemNameSize = 48;
constexpr uint32_t kIoDomainSize = 300;

// Domain ids the host and its tests rely on.
enum DomainId : uint32_t {
    kRam68000 = 2,
    kRamZ80 = 3,
    kVram = 4,
    kCram = 5,
    kVsram = 6,
    kVdpRegisters = 7,
    kRom = 8,
    kSaveRam = 9,
    kSdram = 12,
    kSvpDram = 13,
    kFrameBuffer0 = 14,
    kFrameBuffer1 = 15,
    kPalette32x = 16,
    kIo = 18,
};

// Stores the low byte first whatever the host's byte order: 0xFF0000 becomes 00 00 FF 00.
void put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// Copies at most capacity - 1 characters and adds no terminator when the name fills them, so the
// field must be zeroed beforehand, as fillInfo() does. A 48-byte field holds 47 characters.
void putName(uint8_t* at, const char* name, size_t capacity)
{
    std::strncpy(reinterpret_cast<char*>(at), name, capacity - 1);
}

// Becomes the size of the register domain, which bounds its reads and writes. A kind outside the
// enum gives 0: the domain is then listed but has no readable byte.
uint32_t validVdpRegisters(VideoKind kind)
{
    switch (kind) {
    case VideoKind::Mode5:
        return 24;
    case VideoKind::Firecore:
        return 25;
    case VideoKind::Mode4:
        return 11;
    case VideoKind::Tms:
        return 8;
    }
    return 0;
}

} // namespace

// How a domain's bytes are reached.
struct Inspection::Domain {
    enum class Access { Plain, SwappedWords, Io };

    uint32_t id = 0;
    const char* name = "";
    uint32_t size = 0;
    uint32_t base = 0;
    bool bigEndian = false;
    bool writable = true;
    Access access = Access::Plain;
    const uint8_t* bytes = nullptr; // Plain, SwappedWords
    uint8_t* mutableBytes = nullptr; // null for read-only memories
};

// Fills out from the front and returns the count. At most 14 entries arise here, within
// kMaxDomains, and no id is added twice.
int Inspection::domains(Domain* out) const
{
    Machine& m = m_machine;
    const FamilyTraits& traits = m.traits();
    const bool md = isMegaDriveFamily(m.setup().family);
    int count = 0;
    auto add = [&](uint32_t id, const char* name, std::vector<uint8_t>& memory, uint32_t base, bool bigEndian) {
        // A memory the machine lacks is an empty vector and gets no entry, so find() does not know
        // its id.
        if (memory.empty())
            return;
        Domain& d = out[count++];
        d.id = id;
        d.name = name;
        d.size = uint32_t(memory.size());
        d.base = base;
        d.bigEndian = bigEndian;
        d.bytes = memory.data();
        d.mutableBytes = memory.data();
    };
    if (md) {
        add(kRam68000, "68000 RAM", m.ram, 0xFF0000, true);
        // count - 1 is the RAM entry just added, which holds only while m.ram is not empty.
        out[count - 1].access = Domain::Access::SwappedWords;
        add(kRamZ80, "Z80 RAM", m.soundRam, 0, false);
    } else {
        add(kRamZ80, "Z80 RAM", m.ram, 0xC000, false);
    }
    const bool mode5 = traits.videoKind == VideoKind::Mode5;
    add(kVram, "VRAM", m.vdp.vram, 0, mode5);
    add(kCram, "CRAM", m.vdp.cram, 0, mode5);
    if (traits.hasVsram) {
        Domain& d = out[count++];
        d = Domain {kVsram, "VSRAM", uint32_t(sizeof m.vdp.vsram), 0, true};
        d.bytes = m.vdp.vsram;
        d.mutableBytes = m.vdp.vsram;
    }
    {
        Domain& d = out[count++];
        d = Domain {kVdpRegisters, "VDP registers", validVdpRegisters(traits.videoKind), 0, false};
        d.bytes = m.vdp.regs;
        d.mutableBytes = m.vdp.regs;
    }
    if (!m.rom().empty()) {
        Domain& d = out[count++];
        d = Domain {kRom, "ROM", uint32_t(m.rom().size()), 0, md, false};
        d.bytes = m.rom().data();
    }
    add(kSaveRam, "Save RAM", m.saveRam, md ? 0x200000 : 0x8000, false);
    add(kSdram, "SH-2 SDRAM", m.sdram, 0x06000000, true);
    add(kSvpDram, "SVP DRAM", m.svpDram, 0, true);
    add(kFrameBuffer0, "32X frame buffer 0", m.frameBuffer0, 0, true);
    add(kFrameBuffer1, "32X frame buffer 1", m.frameBuffer1, 0, true);
    add(kPalette32x, "32X palette", m.palette32x, 0, true);
    {
        Domain& d = out[count++];
        d = Domain {kIo, "I/O", kIoDomainSize, 0xA10000, true, false, Domain::Access::Io};
    }
    return count;
}

bool Inspection::find(uint32_t id, Domain& out) const
{
    Domain table[kMaxDomains];
    const int count = domains(table);
    for (int i = 0; i < count; ++i) {
        if (table[i].id == id) {
            out = table[i];
            return true;
        }
    }
    return false;
}

void Inspection::fillInfo(const Identity& identity, uint8_t* record) const
{
    const Machine& m = m_machine;
    std::memset(record, 0, kRecordSize);
    put32(record + 0, kVersion);
    put32(record + 4, kRecordSize);
    put32(record + 8, identity.hardwareFlags);
    const uint8_t kind = m.setup().header.videoKind;
    // A header value from 1 to 4 takes precedence over the family's own video kind; 0 or 5 falls
    // back to it.
    put32(record + 12, kind >= 1 && kind <= 4 ? kind : uint32_t(m.traits().videoKind));
    put32(record + 16, m.activeWidth());
    put32(record + 20, m.activeHeight());
    putName(record + 32, identity.systemName, kSystemNameSize);
    std::memcpy(record + 80, m.vdp.regs, sizeof m.vdp.regs);

    Domain table[kMaxDomains];
    const int count = domains(table);
    for (int i = 0; i < count; ++i) {
        uint8_t* at = record + kHeaderSize + uint32_t(i) * kDomainSize;
        put32(at + 0, table[i].id);
        put32(at + 4, table[i].size);
        put32(at + 8, table[i].base);
        put32(at + 12, table[i].bigEndian ? 1 : 0);
        putName(at + 16, table[i].name, kDomainNameSize);
    }
    // An override changes only the reported number; the slots above still hold the real entries.
    put32(record + 24, identity.domainCountOverride ? identity.domainCountOverride : uint32_t(count));
    if (m.setup().x32Active) {
        // The 32X fields start at 112 + 32 * 64 = 2160, after all slots, used or not. Without an
        // active 32X the word at 28 keeps its zero.
        uint8_t* fields = record + kHeaderSize + kMaxDomains * kDomainSize;
        put32(record + 28, FrameBuffer32x::putFields(fields, m.activeHeight()));
    }
}

uint32_t Inspection::read(uint32_t id, uint32_t offset, uint8_t* data, uint32_t length) const
{
    Domain d;
    if (!data || !find(id, d) || offset >= d.size)
        return 0;
    // offset is below the size by now, so the subtraction cannot wrap. Offset 290 with length 20
    // in the 300-byte I/O domain gives 10.
    const uint32_t n = std::min(length, d.size - offset);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = offset + i;
        switch (d.access) {
        case Domain::Access::Plain:
            data[i] = d.bytes[at];
            break;
        case Domain::Access::SwappedWords:
            // Words are stored byte-swapped, so logical offset 0 is at index 1 and offset 1 at
            // index 0.
            data[i] = d.bytes[at ^ 1];
            break;
        case Domain::Access::Io: {
            const uint8_t* io = reinterpret_cast<const uint8_t*>(&m_machine.io);
            // The domain keeps its 300 bytes even if the io object is smaller; the rest reads as
            // zero.
            data[i] = at < sizeof m_machine.io ? io[at] : 0;
            break;
        }
        }
    }
    return n;
}

bool Inspection::writable(uint32_t id) const
{
    Domain d;
    return find(id, d) && d.writable && d.mutableBytes;
}

uint32_t Inspection::write(uint32_t id, uint32_t offset, const uint8_t* data, uint32_t length)
{
    Domain d;
    if (!data || !find(id, d) || !d.writable || !d.mutableBytes || offset >= d.size)
        return 0;
    const uint32_t n = std::min(length, d.size - offset);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = offset + i;
        // The same swap as in read(), so a byte written at an offset reads back there. Io does not
        // get here because its entry is not writable.
        d.mutableBytes[d.access == Domain::Access::SwappedWords ? at ^ 1 : at] = data[i];
    }
    return n;
}

} // namespace vcstandin
