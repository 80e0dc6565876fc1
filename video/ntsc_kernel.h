#pragma once

// The NTSC composite-video filter on the CPU: one kernel table per preset
// and variant, and the row filter that sums its entries. The Mega Drive
// variant doubles the width; the Master System variant turns three input
// pixels into seven.
#include <cstddef>
#include <cstdint>
#include <vector>

// 65,536 groups (one per RGB565 colour) of 32 (Mega Drive) or 42 (Master
// System) entries. An entry packs three 10-bit fields: red in bits 21-30,
// green in 11-20, blue in 1-10; the entries of one output pixel sum to its
// channels plus a bias of 512 per field.
struct NtscKernel {
    std::vector<uint32_t> entries;
    bool megaDrive = false;

    bool isEmpty() const { return entries.empty(); }
    int entrySize() const { return megaDrive ? 32 : 42; }
    const uint32_t* group(int colour) const { return entries.data() + size_t(colour) * size_t(entrySize()); }
};

constexpr int kNtscGroups = 65536;
constexpr int kNtscWidestSmallFrame = 299;

// Presets 1 monochrome, 2 composite, 3 S-Video, 4 RGB; any other number
// gives an empty kernel.
NtscKernel buildNtscKernel(int preset, bool megaDrive);

// Filters width 0xAARRGGBB pixels into ntscOutputWidth(width, megaDrive)
// 0xFFRRGGBB pixels. Writes nothing for null pointers, an empty kernel, a
// kernel of the other variant or a width below 1.
void ntscFilterRow(const NtscKernel& kernel, bool megaDrive, const uint32_t* input, int width, uint32_t* output);

int ntscOutputWidth(int width, bool megaDrive);
// The width rule of the callers: wider than 299 is the Mega Drive variant.
inline bool ntscUsesMegaDrive(int width) { return width > kNtscWidestSmallFrame; }

// The group of a 0xAARRGGBB pixel: red5 * 2048 + green6 * 32 + blue5.
int ntscColourGroup(uint32_t pixel);
// Turns a sum of entries into a 0xFFRRGGBB pixel (saturating each field).
uint32_t ntscDecode(uint32_t sum);
