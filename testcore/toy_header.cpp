/*
 * Translates the content's header between its big-endian bytes and a ToyHeader. Reading and
 * writing use the same offsets, so a change to one must be made in the other. Zero fields are kept
 * as zero; the resolved methods turn some of them into defaults.
 */
#include "testcore/toy_header.h"

#include <cstring>

namespace vcstandin {

namespace {

uint32_t get32(const uint8_t* p)
{
    // Each byte is widened before the shift, as 0x80 << 24 doesn't fit a signed int.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t get16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

void put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

} // namespace

uint32_t ToyHeader::resolvedSaveRamSize(bool masterSystem) const
{
    // Flash comes first and ignores both the save flag and saveRamSize.
    if (masterSystem && has(kIrataFlash))
        return 32768;
    if (!has(kSaveRam))
        return 0;
    return saveRamSize ? saveRamSize : 8192;
}

unsigned ToyHeader::resolvedLagPeriod() const
{
    if (lagPeriod)
        return lagPeriod;
    return has(kLagPattern) ? 4 : 0;
}

ToyHeader readToyHeader(const uint8_t* image, size_t size)
{
    ToyHeader header;
    // The header ends at 0x1C0 + 48 = 0x1F0, so an image needs at least 496 bytes.
    if (!image || size < ToyHeader::kOffset + ToyHeader::kSize)
        return header;
    const uint8_t* p = image + ToyHeader::kOffset;
    if (std::memcmp(p, ToyHeader::kMagic, 8) != 0)
        return header;
    header.present = true;
    header.family = p[0x08];
    header.systemHw = p[0x09];
    header.videoMode = p[0x0A];
    header.timing = p[0x0B];
    header.flags = get32(p + 0x0C);
    header.saveRamSize = get32(p + 0x10);
    header.sampleRate = get32(p + 0x14);
    header.picoPages = p[0x18];
    header.videoKind = p[0x19];
    header.lagPeriod = get16(p + 0x1A);
    header.entry = get32(p + 0x1C);
    header.statePadding = get32(p + 0x20);
    return header;
}

void writeToyHeader(uint8_t* image, size_t size, const ToyHeader& header)
{
    if (!image || size < ToyHeader::kOffset + ToyHeader::kSize)
        return;
    uint8_t* p = image + ToyHeader::kOffset;
    // The fields end at 0x24; clearing first leaves the last 12 bytes zero.
    std::memset(p, 0, ToyHeader::kSize);
    std::memcpy(p, ToyHeader::kMagic, 8);
    p[0x08] = header.family;
    p[0x09] = header.systemHw;
    p[0x0A] = header.videoMode;
    p[0x0B] = header.timing;
    put32(p + 0x0C, header.flags);
    put32(p + 0x10, header.saveRamSize);
    put32(p + 0x14, header.sampleRate);
    p[0x18] = header.picoPages;
    p[0x19] = header.videoKind;
    put16(p + 0x1A, header.lagPeriod);
    put32(p + 0x1C, header.entry);
    put32(p + 0x20, header.statePadding);
}

} // namespace vcstandin
