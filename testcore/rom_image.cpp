/*
 * Recognises how a Mega Drive cartridge image is stored, converts between that layout and the
 * plain one, and computes checksums and hashes over the bytes. detectRomLayout picks the layout,
 * normaliseRom undoes it and storeRom applies it, so both conversions must agree on the same byte
 * positions. The checksum functions expect plain layout, because they read fixed header offsets
 * and big-endian words. Nothing here keeps state, and the conversions return new vectors, so the
 * caller's bytes stay as they were.
 */
#include "testcore/rom_image.h"

#include <cstring>
#include <utility>

namespace vcstandin {

namespace {

constexpr size_t kSmdHeader = 0x200;
constexpr size_t kSmdBlock = 0x4000;

// Compares at `offset`, not only at the start. The length test comes first, so memcmp never reads
// past a short image.
bool startsWith(const uint8_t* data, size_t size, size_t offset, const char* text)
{
    const size_t length = std::strlen(text);
    return size >= offset + length && std::memcmp(data + offset, text, length) == 0;
}

} // namespace

RomLayout detectRomLayout(const uint8_t* data, size_t size)
{
    // The name test comes before the size test: a plain image of 0x8200 bytes would otherwise pass
    // for a header and two interleaved blocks.
    if (size >= 512 && startsWith(data, size, 0x100, "SEGA"))
        return RomLayout::Plain;
    if (size % 2 == 0
        && (startsWith(data, size, 0x100, "ESAGM GE ARDVI E") || startsWith(data, size, 0x100, "ESAGG NESESI")))
        return RomLayout::ByteSwapped;
    // An image of exactly 0x200 bytes has no block after the header and falls through to plain.
    if (size > kSmdHeader && (size - kSmdHeader) % kSmdBlock == 0)
        return RomLayout::Interleaved;
    return RomLayout::Plain;
}

// For Interleaved, `size` must be 0x200 plus a multiple of 0x4000, as detectRomLayout makes sure;
// the loop reads whole blocks.
std::vector<uint8_t> normaliseRom(const uint8_t* data, size_t size, RomLayout layout)
{
    switch (layout) {
    case RomLayout::Plain:
        return std::vector<uint8_t>(data, data + size);
    case RomLayout::ByteSwapped: {
        std::vector<uint8_t> out(data, data + size);
        // With an odd size the last byte has no partner and keeps its place.
        for (size_t i = 0; i + 1 < size; i += 2)
            std::swap(out[i], out[i + 1]);
        return out;
    }
    case RomLayout::Interleaved: {
        std::vector<uint8_t> out(size - kSmdHeader);
        for (size_t block = kSmdHeader; block < size; block += kSmdBlock) {
            uint8_t* target = out.data() + (block - kSmdHeader);
            for (size_t i = 0; i < kSmdBlock / 2; ++i) {
                // The second half of a block holds the even bytes: block offset 0x2000 becomes
                // plain byte 0, and block offset 0 becomes plain byte 1.
                target[2 * i] = data[block + kSmdBlock / 2 + i];
                target[2 * i + 1] = data[block + i];
            }
        }
        return out;
    }
    }
    return {};
}

std::vector<uint8_t> storeRom(const std::vector<uint8_t>& plain, RomLayout layout)
{
    switch (layout) {
    case RomLayout::Plain:
        return plain;
    case RomLayout::ByteSwapped: {
        std::vector<uint8_t> out = plain;
        for (size_t i = 0; i + 1 < out.size(); i += 2)
            std::swap(out[i], out[i + 1]);
        return out;
    }
    case RomLayout::Interleaved: {
        // Rounds up to whole blocks: 0x5000 bytes need two, giving 0x8200 with the header. The gap
        // is filled with zeros, so normaliseRom then returns 0x8000 bytes, not 0x5000.
        const size_t blocks = (plain.size() + kSmdBlock - 1) / kSmdBlock;
        std::vector<uint8_t> out(kSmdHeader + blocks * kSmdBlock, 0);
        // Keeps the low eight bits of the count. normaliseRom doesn't read it; it works from the
        // size.
        out[0] = uint8_t(blocks);
        out[1] = 3;    // copier header: 16 KiB block count and type
        out[8] = 0xAA;
        out[9] = 0xBB;
        for (size_t b = 0; b < blocks; ++b) {
            uint8_t* block = out.data() + kSmdHeader + b * kSmdBlock;
            for (size_t i = 0; i < kSmdBlock / 2; ++i) {
                const size_t even = b * kSmdBlock + 2 * i;
                block[kSmdBlock / 2 + i] = even < plain.size() ? plain[even] : 0;
                block[i] = even + 1 < plain.size() ? plain[even + 1] : 0;
            }
        }
        return out;
    }
    }
    return {};
}

uint16_t romChecksum(const std::vector<uint8_t>& plain)
{
    uint16_t sum = 0;
    for (size_t i = 0x200; i < plain.size(); i += 2) {
        const uint16_t high = plain[i];
        // An odd last byte counts as the high half of a word whose low half is zero.
        const uint16_t low = i + 1 < plain.size() ? plain[i + 1] : 0;
        // The cast makes the sum wrap at 16 bits: 0xFFFF plus 0x0002 gives 0x0001.
        sum = uint16_t(sum + (high << 8 | low));
    }
    return sum;
}

bool romChecksumMatches(const std::vector<uint8_t>& plain)
{
    if (plain.size() < 0x200)
        return false;
    const uint16_t stored = uint16_t(plain[0x18E] << 8 | plain[0x18F]);
    return stored == romChecksum(plain);
}

// Passing an earlier result as `hash` continues it over the next piece of data; zero bytes return
// `hash` unchanged.
uint64_t fnv1a64(const uint8_t* data, size_t size, uint64_t hash)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

uint32_t fnv1a32(const uint8_t* data, size_t size, uint32_t hash)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x01000193u;
    }
    return hash;
}

} // namespace vcstandin
