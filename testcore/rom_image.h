#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcstandin {

// How a Mega Drive cartridge image is stored.
enum class RomLayout {
    Plain,
    ByteSwapped, // every 16-bit word's bytes exchanged
    Interleaved, // SMD: a 512-byte header, then 16 KiB blocks of odd, then even bytes
};

// Finds the layout the way the host's checksum repair does: "SEGA" at 0x100
// is plain, the swapped system names are byte-swapped, 0x200 + n × 0x4000
// bytes is interleaved, anything else is taken as plain.
RomLayout detectRomLayout(const uint8_t* data, size_t size);
// The image in plain layout.
std::vector<uint8_t> normaliseRom(const uint8_t* data, size_t size, RomLayout layout);
// Plain to the given layout (the fixture tool writes the other layouts).
std::vector<uint8_t> storeRom(const std::vector<uint8_t>& plain, RomLayout layout);

// The 16-bit sum of the big-endian words from 0x200 to the end.
uint16_t romChecksum(const std::vector<uint8_t>& plain);
// The header word at 0x18E equals the sum (0 for images without a header).
bool romChecksumMatches(const std::vector<uint8_t>& plain);

uint64_t fnv1a64(const uint8_t* data, size_t size, uint64_t hash = 0xCBF29CE484222325ull);
uint32_t fnv1a32(const uint8_t* data, size_t size, uint32_t hash = 0x811C9DC5u);

} // namespace vcstandin
