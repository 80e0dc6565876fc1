#pragma once

#include <cstdint>
#include <string>

namespace rbk {

// One frame's input: up to 224 bytes of bits (bit i is bit i mod 8 of byte
// i / 8) under a frame number.
struct GameInput {
    static constexpr int NullFrame = -1;
    static constexpr int kMaxTotalBytes = 224;
    static constexpr int kMaxPlayerBytes = 39;

    int frame = NullFrame;
    int size = 0;
    uint8_t bits[kMaxTotalBytes] {};

    // size 1..224; zeroes the bits and copies size bytes from data when given.
    void init(int frameNumber, const void* data, int inputSize);
    // One player's bytes at offset player * inputSize (at most 39 bytes each).
    void init(int frameNumber, const void* data, int inputSize, int player);

    bool value(int i) const { return (bits[i / 8] & (1 << (i % 8))) != 0; }
    void set(int i) { bits[i / 8] |= uint8_t(1 << (i % 8)); }
    void clear(int i) { bits[i / 8] &= uint8_t(~(1 << (i % 8))); }
    void erase();
    // Same size and bytes, and the same frame unless bitsOnly.
    bool equal(const GameInput& other, bool bitsOnly = false) const;
    std::string describe(bool showFrame = true) const;
};

} // namespace rbk
