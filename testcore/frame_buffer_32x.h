#pragma once

#include <cstdint>
#include <vector>

namespace vcstandin {

// The 32X side's power-on picture: each frame buffer holds a line table (the
// big-endian word address of every line) and 240 lines of packed pixels, the
// palette a ramp of 256 colours; the inspection reports it through the
// "32X VDP" state fields.
class FrameBuffer32x {
public:
    static constexpr uint32_t kLines = 240;
    static constexpr uint32_t kWidth = 320;
    static constexpr uint32_t kFirstLineWord = 0x100; // line data after the table

    // Fills buffers and palette that the machine has just zeroed.
    static void powerOn(std::vector<uint8_t>& buffer0, std::vector<uint8_t>& buffer1, std::vector<uint8_t>& palette);
    // Palette index of pixel (x, line) of buffer 0 or 1.
    static uint8_t pixel(int buffer, uint32_t x, uint32_t line);
    // The 15-bit colour word of a palette entry.
    static uint16_t colour(uint32_t entry);
    // Writes the "32X VDP" fields ("Mode" 1 packed pixel, "Pixel shift" 0,
    // "Height", "Displayed framebuffer" 0) as 96-byte state fields; returns
    // how many it wrote.
    static uint32_t putFields(uint8_t* firstField, uint32_t activeHeight);
};

} // namespace vcstandin
