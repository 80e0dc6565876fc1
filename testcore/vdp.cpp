/*
 * Holds the memories and registers of a video chip in four variants, fills them with a ready-made
 * picture and takes writes through register and data ports. powerOn must come first: it stores the
 * setup that the later methods switch on and sizes VRAM and CRAM. Registers and power-on tables
 * have to agree, since spriteYAddress and spriteXAddress work out positions from register 5. The
 * write address and target also live in the register array, so writeData continues from where
 * setAddress or the last write left it.
 */
#include "testcore/vdp.h"

#include <cstring>

namespace vcstandin {

namespace {

constexpr uint32_t kPlaneA = 0xC000;
constexpr uint32_t kWindow = 0xB000;
constexpr uint32_t kPlaneB = 0xE000;
constexpr uint32_t kSpritesH40 = 0xF800;
constexpr uint32_t kSpritesH32 = 0xF000;
constexpr uint32_t kMode4Names = 0x3800;
constexpr uint32_t kMode4Sprites = 0x3F00;
constexpr int kSpriteCount = 8;

// TMS9918 colours 0-15 (0 transparent shown as black).
constexpr uint32_t kTmsPalette[16] = {
    0x000000, 0x000000, 0x21C842, 0x5EDC78, 0x5455ED, 0x7D76FC, 0xD4524D, 0x42EBF5,
    0xFC5554, 0xFF7978, 0xD4C154, 0xE6CE80, 0x21B03B, 0xC95BBA, 0xCCCCCC, 0xFFFFFF,
};

// A calm palette for the Mode 5 families: dark blue backdrop, then ramps.
uint16_t mode5Colour(unsigned entry)
{
    if (entry == 0)
        return 0x0400; // B = 2
    // Bits 1-3 hold red, 5-7 green and 9-11 blue, as colour() unpacks them. Entry 13 has level 5
    // in the green ramp and gives 5 << 5 | 2 << 9 = 0x04A0.
    const unsigned level = entry % 8;
    switch ((entry / 8) % 4) {
    case 0:
        return uint16_t(level << 1 | level << 5);        // yellow ramp
    case 1:
        return uint16_t(level << 5 | (level / 2) << 9);  // green
    case 2:
        return uint16_t(level << 9 | (level / 2) << 5);  // blue
    default:
        return uint16_t(level << 1 | level << 5 | level << 9); // grey
    }
}

} // namespace

void Vdp::powerOn(const Setup& setup)
{
    // Stored before anything else because the initial methods below read it.
    m_setup = setup;
    vram.assign(setup.vramSize, 0);
    cram.assign(setup.cramSize, 0);
    std::memset(vsram, 0, sizeof vsram);
    initialRegisters(setup.h32);
    switch (setup.kind) {
    case VideoKind::Mode5:
        initialMode5();
        break;
    case VideoKind::Mode4:
        initialMode4();
        break;
    case VideoKind::Tms:
        initialTms();
        break;
    case VideoKind::Firecore:
        // The Firecore step goes second: its colours and raster overwrite part of what
        // initialMode5 wrote.
        initialMode5();
        initialFirecore();
        break;
    }
}

void Vdp::resetRegisters()
{
    // h32() is evaluated before initialRegisters clears the registers, so the current width
    // survives the reset. VRAM, CRAM and VSRAM keep their contents.
    initialRegisters(h32());
}

bool Vdp::h32() const
{
    const bool mode5 = m_setup.kind == VideoKind::Mode5 || m_setup.kind == VideoKind::Firecore;
    return mode5 && !(regs[12] & 0x01);
}

void Vdp::initialRegisters(bool h32)
{
    std::memset(regs, 0, sizeof regs);
    switch (m_setup.kind) {
    case VideoKind::Mode5:
    case VideoKind::Firecore:
        regs[0] = 0x04;
        regs[1] = 0x74;
        regs[2] = 0x30;
        regs[3] = 0x2C;
        regs[4] = 0x07;
        // This value times 0x200 is the sprite table: 0x78 gives 0xF000 and 0x7C gives 0xF800,
        // matching kSpritesH32 and kSpritesH40.
        regs[5] = h32 ? 0x78 : 0x7C;
        regs[12] = h32 ? 0x00 : 0x81;
        regs[15] = 0x02;
        regs[16] = 0x01;
        if (m_setup.kind == VideoKind::Firecore)
            regs[24] = m_setup.sixBitTiles ? 0x80 : 0x00;
        break;
    case VideoKind::Mode4:
        regs[0] = 0x06;
        regs[1] = 0xE0;
        regs[2] = 0xFF; // names at 0x3800
        regs[5] = 0xFF; // sprites at 0x3F00
        regs[6] = 0xFB;
        regs[10] = 0xFF;
        break;
    case VideoKind::Tms:
        regs[1] = 0xE0;
        regs[2] = 0x0E; // names at 0x3800
        regs[3] = 0x80; // colours at 0x2000
        regs[4] = 0x00; // patterns at 0x0000
        regs[5] = 0x76; // sprites at 0x3B00
        regs[6] = 0x03; // sprite patterns at 0x1800
        regs[7] = 0x04;
        break;
    }
}

// Tiles 0-255 hold pixel value (x + y + n) & 15; the name tables show tile
// (col + row) & 0xFF with palette row & 3; eight linked sprites.
void Vdp::initialMode5()
{
    for (unsigned n = 0; n < 256; ++n) {
        for (unsigned y = 0; y < 8; ++y) {
            for (unsigned x = 0; x < 8; x += 2) {
                // Two pixels share a byte, the left one in the high half, and a tile takes 32
                // bytes. Tile 1 starts with 0x12, 0x34, 0x56, 0x78.
                const uint8_t left = uint8_t((x + y + n) & 15);
                const uint8_t right = uint8_t((x + 1 + y + n) & 15);
                vram[n * 32 + y * 4 + x / 2] = uint8_t(left << 4 | right);
            }
        }
    }
    for (uint32_t table : {kPlaneA, kPlaneB, kWindow}) {
        for (unsigned row = 0; row < 32; ++row) {
            for (unsigned col = 0; col < 64; ++col) {
                const uint16_t cell = uint16_t(((col + row) & 0xFF) | (row & 3) << 13);
                // A table has 64 × 32 cells of 2 bytes, or 0x1000 bytes, so the window table fills
                // 0xB000 to 0xBFFF and ends where plane A begins.
                const uint32_t at = table + (row * 64 + col) * 2;
                if (at + 1 < vram.size() && (table != kWindow || at + 1 < kPlaneA)) {
                    vram[at] = uint8_t(cell >> 8);
                    vram[at + 1] = uint8_t(cell);
                }
            }
        }
    }
    const uint32_t sprites = m_setup.h32 ? kSpritesH32 : kSpritesH40;
    for (int i = 0; i < kSpriteCount; ++i) {
        const uint32_t at = sprites + uint32_t(i) * 8;
        const uint16_t y = uint16_t(128 + 40 + 16 * i);
        const uint16_t x = uint16_t(128 + 24 + 32 * i);
        // Link 0 ends the list. With spriteListCycle the last sprite points back to sprite 1
        // instead, so following the links never reaches an end.
        int link = i + 1 < kSpriteCount ? i + 1 : 0;
        if (i == kSpriteCount - 1 && m_setup.spriteListCycle)
            link = 1;
        vram[at] = uint8_t(y >> 8);
        vram[at + 1] = uint8_t(y);
        vram[at + 2] = 0x05; // 2 × 2 cells
        vram[at + 3] = uint8_t(link);
        vram[at + 4] = 0x00;
        // A sprite of 2 × 2 cells uses four tiles, hence the step of 4.
        vram[at + 5] = uint8_t(i * 4);
        vram[at + 6] = uint8_t(x >> 8);
        vram[at + 7] = uint8_t(x);
    }
    for (unsigned entry = 0; entry < 64 && entry * 2 + 1 < cram.size(); ++entry) {
        const uint16_t value = mode5Colour(entry);
        cram[entry * 2] = uint8_t(value >> 8);
        cram[entry * 2 + 1] = uint8_t(value);
    }
}

// Mode 4: planar 4-bit tiles, a 32 × 28 name table and the sprite table.
void Vdp::initialMode4()
{
    for (unsigned n = 0; n < 256; ++n) {
        for (unsigned y = 0; y < 8; ++y) {
            // Bit b of each pixel goes to plane b, with the leftmost pixel in bit 7. Row 0 of tile
            // 0 holds pixels 0 to 7 and becomes 0x55, 0x33, 0x0F, 0x00.
            uint8_t planes[4] = {};
            for (unsigned x = 0; x < 8; ++x) {
                const unsigned value = (x + y + n) & 15;
                for (unsigned b = 0; b < 4; ++b) {
                    if (value & (1u << b))
                        planes[b] = uint8_t(planes[b] | 0x80 >> x);
                }
            }
            std::memcpy(&vram[n * 32 + y * 4], planes, 4);
        }
    }
    for (unsigned row = 0; row < 28; ++row) {
        for (unsigned col = 0; col < 32; ++col) {
            const uint32_t at = kMode4Names + (row * 32 + col) * 2;
            vram[at] = uint8_t((col + row) & 0xFF);
            vram[at + 1] = uint8_t((row & 1) << 3);
        }
    }
    for (int i = 0; i < kSpriteCount; ++i) {
        // The Y bytes stand together at the start of the table, while the X and tile bytes are in
        // pairs from offset 0x80.
        vram[kMode4Sprites + uint32_t(i)] = uint8_t(40 + 16 * i);
        vram[kMode4Sprites + 0x80 + uint32_t(i) * 2] = uint8_t(24 + 24 * i);
        vram[kMode4Sprites + 0x81 + uint32_t(i) * 2] = uint8_t(i);
    }
    vram[kMode4Sprites + kSpriteCount] = 0xD0; // end of the list
    // 32 bytes of CRAM mean one byte per colour; otherwise a colour takes two bytes and CRAM must
    // hold at least 64.
    if (cram.size() == 32) {
        cram[0] = 0x10; // --BBGGRR: dark blue
        for (unsigned entry = 1; entry < 32; ++entry)
            cram[entry] = uint8_t(entry * 7 & 0x3F);
    } else {
        cram[0] = 0x00;
        cram[1] = 0x04; // ----BBBB GGGGRRRR, little-endian: dark blue
        for (unsigned entry = 1; entry < 32; ++entry) {
            const uint16_t value = uint16_t((entry * 0x111) & 0x0FFF);
            cram[entry * 2] = uint8_t(value);
            cram[entry * 2 + 1] = uint8_t(value >> 8);
        }
    }
}

// Graphics I: patterns, colours, names and sprites of the TMS9918.
void Vdp::initialTms()
{
    for (unsigned n = 0; n < 256; ++n) {
        // Each row is a run of set pixels whose left edge moves by one per line: n + y = 3 gives
        // 0x1F.
        for (unsigned y = 0; y < 8; ++y)
            vram[n * 8 + y] = uint8_t(0xFF >> ((n + y) & 7));
    }
    // One colour byte serves eight patterns. The high half runs from 2 to 15 and starts over at
    // group 14, so it is never 0 or 1; the low half is the background, 4.
    for (unsigned group = 0; group < 32; ++group)
        vram[0x2000 + group] = uint8_t((group % 14 + 2) << 4 | 0x04);
    for (unsigned cell = 0; cell < 768; ++cell)
        vram[0x3800 + cell] = uint8_t((cell % 32 + cell / 32) & 0xFF);
    for (int i = 0; i < kSpriteCount; ++i) {
        const uint32_t at = 0x3B00 + uint32_t(i) * 4;
        vram[at] = uint8_t(40 + 16 * i);
        vram[at + 1] = uint8_t(24 + 24 * i);
        vram[at + 2] = uint8_t(i);
        vram[at + 3] = uint8_t(2 + i);
    }
    // A Y value of 0xD0 ends the sprite list, right after the eight entries.
    vram[0x3B00 + kSpriteCount * 4] = 0xD0;
    for (unsigned entry = 0; entry < cram.size(); ++entry)
        cram[entry] = uint8_t(entry & 15);
    // Set after the loop, which gave entry 0 the value 0; colour(0) now yields palette colour 4.
    cram[0] = 4;
}

// Firecore: 4-byte colour entries (G, R, unused, B) and the YUV raster.
void Vdp::initialFirecore()
{
    for (unsigned entry = 0; entry * 4 + 3 < cram.size(); ++entry) {
        const uint16_t value = mode5Colour(entry % 64);
        // The factor 36 spreads the 3-bit levels over 0 to 252.
        cram[entry * 4] = uint8_t(((value >> 5) & 7) * 36);
        cram[entry * 4 + 1] = uint8_t(((value >> 1) & 7) * 36);
        cram[entry * 4 + 2] = 0;
        cram[entry * 4 + 3] = uint8_t(((value >> 9) & 7) * 36);
    }
    const uint32_t raster = 0x4E00;
    // 111 rows of 640 bytes plus 640 for the last one make 71,680 bytes; the loop also stops at
    // the end of a smaller VRAM.
    const uint32_t size = (224 / 2 - 1) * 640 + (320 / 2) * 4;
    for (uint32_t i = 0; i < size && raster + i < vram.size(); ++i)
        vram[raster + i] = uint8_t(i * 3 + (i >> 8));
}

void Vdp::writeRegisterPort(uint32_t value)
{
    // Bits 8-12 select the register and the low byte is its value: 0x8F02 puts 0x02 in register
    // 15.
    regs[(value >> 8) & 31] = uint8_t(value);
}

void Vdp::setDataAddress(uint32_t address)
{
    regs[kAddressHighRegister] = uint8_t(address >> 8);
    regs[kAddressLowRegister] = uint8_t(address);
}

void Vdp::setAddress(uint32_t address)
{
    setDataAddress(address & 0xFFFF);
}

void Vdp::setTarget(uint32_t target)
{
    // Target 0 is VRAM and 1 is CRAM; writeDataByte treats both 2 and 3 as VSRAM.
    regs[kTargetRegister] = uint8_t(target & 3);
}

void Vdp::writeDataByte(uint32_t target, uint32_t address, uint8_t value)
{
    switch (target) {
    case 0:
        // An address past the end wraps round. The check for an empty memory prevents a modulo by
        // zero.
        if (!vram.empty())
            vram[address % vram.size()] = value;
        break;
    case 1:
        if (!cram.empty())
            cram[address % cram.size()] = value;
        break;
    default:
        vsram[address % sizeof vsram] = value;
        break;
    }
}

void Vdp::writeData(uint32_t value)
{
    const uint32_t target = regs[kTargetRegister];
    const uint32_t address = dataAddress();
    if (byteWide()) {
        writeDataByte(target, address, uint8_t(value));
        setDataAddress((address + 1) & 0xFFFF);
        return;
    }
    // A word is stored high byte first: 0x1234 at address 0x10 puts 0x12 at 0x10 and 0x34 at 0x11,
    // then the address becomes 0x12.
    writeDataByte(target, address, uint8_t(value >> 8));
    writeDataByte(target, address + 1, uint8_t(value));
    setDataAddress((address + 2) & 0xFFFF);
}

void Vdp::dma(const uint8_t* source256)
{
    // Writes to VRAM whatever the target register says and leaves the address where it was. The
    // source must hold kDmaLength bytes, and VRAM must not be empty.
    const uint32_t address = dataAddress();
    for (uint32_t i = 0; i < kDmaLength; ++i)
        vram[(address + i) % vram.size()] = source256[i];
}

void Vdp::setH32(bool h32)
{
    if (m_setup.kind != VideoKind::Mode5 && m_setup.kind != VideoKind::Firecore)
        return;
    // The same pair of values as in initialRegisters. Only registers change; the sprite table in
    // VRAM isn't moved.
    regs[5] = h32 ? 0x78 : 0x7C;
    regs[12] = h32 ? 0x00 : 0x81;
}

uint32_t Vdp::spriteYAddress() const
{
    switch (m_setup.kind) {
    case VideoKind::Mode4:
        return (uint32_t(regs[5]) << 7) & 0x3F00;
    case VideoKind::Tms:
        return (uint32_t(regs[5]) & 0x7F) * 0x80;
    default:
        // In H40 the lowest address bit is ignored, so the table starts on a 1 KiB boundary: 0x7D
        // and 0x7C both give 0xF800.
        return (uint32_t(regs[5]) & (h32() ? 0x7F : 0x7E)) << 9;
    }
}

uint32_t Vdp::spriteXAddress() const
{
    switch (m_setup.kind) {
    case VideoKind::Mode4:
        return spriteYAddress() + 0x80;
    case VideoKind::Tms:
        return spriteYAddress() + 1;
    default:
        // The horizontal position is the last of the four words in a sprite entry; this is the
        // address of its high byte.
        return spriteYAddress() + 6;
    }
}

uint32_t Vdp::colour(unsigned entry) const
{
    switch (m_setup.kind) {
    case VideoKind::Mode5: {
        // The modulo makes entries past the end repeat the palette; CRAM must not be empty.
        const unsigned at = (entry * 2) % cram.size();
        const unsigned w = unsigned(cram[at]) << 8 | cram[at + 1];
        const uint32_t r = ((w >> 1) & 7) * 36, g = ((w >> 5) & 7) * 36, b = ((w >> 9) & 7) * 36;
        return r << 16 | g << 8 | b;
    }
    case VideoKind::Mode4:
        if (cram.size() == 32) {
            const unsigned v = cram[entry % 32];
            // Two bits per channel times 85 reach the full 255, as do the four bits times 17
            // below.
            return uint32_t(v & 3) * 85 << 16 | uint32_t((v >> 2) & 3) * 85 << 8 | uint32_t((v >> 4) & 3) * 85;
        } else {
            const unsigned at = (entry * 2) % cram.size();
            const unsigned w = unsigned(cram[at + 1]) << 8 | cram[at];
            return uint32_t(w & 15) * 17 << 16 | uint32_t((w >> 4) & 15) * 17 << 8 | uint32_t((w >> 8) & 15) * 17;
        }
    case VideoKind::Tms:
        return kTmsPalette[cram[entry % cram.size()] & 15];
    case VideoKind::Firecore: {
        const unsigned at = (entry * 4) % cram.size();
        return uint32_t(cram[at + 1]) << 16 | uint32_t(cram[at]) << 8 | cram[at + 3];
    }
    }
    return 0;
}

} // namespace vcstandin
