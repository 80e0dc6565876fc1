/*
 * Maps a machine's memory and registers to one flat buffer and back. The work hangs on a list of
 * pointer and length pairs that attach builds; write copies the blocks out in list order and read
 * copies them back in the same order, so that order is the format. The state header is the first
 * block, which lets validate judge the start of a buffer before read overwrites the machine.
 */
#include "testcore/state_codec.h"

#include "testcore/machine.h"

#include <cstring>

namespace vcstandin {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the state layout is the machine's little-endian memory");

namespace {

template <typename T>
uint8_t* bytesOf(T& value)
{
    return reinterpret_cast<uint8_t*>(&value);
}

} // namespace

void StateCodec::attach(Machine& machine)
{
    m_machine = &machine;
    m_blocks.clear();
    auto add = [this](uint8_t* data, size_t size) {
        // Empty memories take no room, so the layout depends on which ones the machine has. The
        // stored pointers go stale when a vector reallocates.
        if (size)
            m_blocks.push_back({data, size});
    };
    add(bytesOf(machine.header), sizeof machine.header);
    add(bytesOf(machine.cpu), sizeof machine.cpu);
    add(machine.ram.data(), machine.ram.size());
    add(machine.soundRam.data(), machine.soundRam.size());
    add(machine.vdp.vram.data(), machine.vdp.vram.size());
    add(machine.vdp.cram.data(), machine.vdp.cram.size());
    add(machine.vdp.vsram, sizeof machine.vdp.vsram);
    add(machine.vdp.regs, sizeof machine.vdp.regs);
    add(bytesOf(machine.io), sizeof machine.io);
    add(bytesOf(machine.sound), sizeof machine.sound);
    add(bytesOf(machine.pico), sizeof machine.pico);
    add(machine.sdram.data(), machine.sdram.size());
    add(machine.frameBuffer0.data(), machine.frameBuffer0.size());
    add(machine.frameBuffer1.data(), machine.frameBuffer1.size());
    add(machine.palette32x.data(), machine.palette32x.size());
    add(machine.svpDram.data(), machine.svpDram.size());
    add(bytesOf(machine.link), sizeof machine.link);
    m_blockSize = 0;
    for (const Block& block : m_blocks)
        m_blockSize += block.size;
}

void StateCodec::detach()
{
    m_machine = nullptr;
    m_blocks.clear();
    m_blockSize = 0;
}

bool StateCodec::write(uint8_t* out, size_t size) const
{
    if (!m_machine || size < m_blockSize)
        return false;
    // Set in the live header before the copy, since that header is the first block and validate
    // later compares the field with the buffer's size.
    m_machine->header.totalSize = uint32_t(size);
    size_t at = 0;
    for (const Block& block : m_blocks) {
        std::memcpy(out + at, block.data, block.size);
        at += block.size;
    }
    std::memset(out + at, 0, size - at);
    return true;
}

bool StateCodec::validate(const uint8_t* in, size_t size) const
{
    if (!m_machine || !in || size < sizeof(StateHeader) || size < m_blockSize)
        return false;
    // Copied out because the buffer may not be aligned for a StateHeader.
    StateHeader header;
    std::memcpy(&header, in, sizeof header);
    const StateHeader& own = m_machine->header;
    return std::memcmp(header.magic, own.magic, sizeof header.magic) == 0 && header.version == kVersion
        && header.family == own.family && header.contentHash == own.contentHash && header.totalSize == size;
}

// Checks nothing itself: validate must have returned true for this buffer first, which guarantees
// blockSize() bytes to copy.
void StateCodec::read(const uint8_t* in)
{
    size_t at = 0;
    for (const Block& block : m_blocks) {
        std::memcpy(block.data, in + at, block.size);
        at += block.size;
    }
}

} // namespace vcstandin
