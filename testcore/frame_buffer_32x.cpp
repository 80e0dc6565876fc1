/*
 * Builds a picture from fixed formulas, so any pixel or colour can be recomputed without reading
 * the buffers. Power-on writes both buffers through the pixel formula and the palette through the
 * colour formula. The state fields are written separately, and nothing is stored between calls.
 */
#include "testcore/frame_buffer_32x.h"

#include <algorithm>
#include <cstring>

namespace vcstandin {

namespace {

constexpr uint32_t kFieldSize = 96;
constexpr uint32_t kVideoGroup = 2; // shown with the video registers

void putWord(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}

void fillBuffer(std::vector<uint8_t>& buffer, int number)
{
    // The picture needs 2 * (256 + 240 * 160) = 77312 bytes; a smaller buffer is left wholly
    // untouched.
    if (buffer.size() < 2 * (FrameBuffer32x::kFirstLineWord + FrameBuffer32x::kLines * FrameBuffer32x::kWidth / 2))
        return;
    for (uint32_t line = 0; line < FrameBuffer32x::kLines; ++line) {
        const uint32_t word = FrameBuffer32x::kFirstLineWord + line * FrameBuffer32x::kWidth / 2;
        putWord(&buffer[2 * line], uint16_t(word));
        for (uint32_t x = 0; x < FrameBuffer32x::kWidth; ++x)
            buffer[2 * word + x] = FrameBuffer32x::pixel(number, x, line);
    }
}

void putField(uint8_t* at, const char* name, uint32_t value)
{
    std::memset(at, 0, kFieldSize);
    for (int i = 0; i < 4; ++i) {
        at[i] = uint8_t(kVideoGroup >> (8 * i));
        at[8 + i] = uint8_t(value >> (8 * i));
    }
    std::memcpy(at + 16, "32X VDP", 8);
    // Copying at most 47 characters leaves byte 95 zero from the memset, so the name stays
    // terminated.
    std::strncpy(reinterpret_cast<char*>(at + 48), name, 47);
}

} // namespace

void FrameBuffer32x::powerOn(std::vector<uint8_t>& buffer0, std::vector<uint8_t>& buffer1,
                             std::vector<uint8_t>& palette)
{
    fillBuffer(buffer0, 0);
    fillBuffer(buffer1, 1);
    for (uint32_t entry = 0; entry < 256 && 2 * entry + 1 < palette.size(); ++entry)
        putWord(&palette[2 * entry], colour(entry));
}

// Diagonal bands of 8 pixels; buffer 1 runs them the other way.
uint8_t FrameBuffer32x::pixel(int buffer, uint32_t x, uint32_t line)
{
    const uint32_t band = buffer == 0 ? x / 8 + line / 8 : x / 8 + (kLines - 1 - line) / 8;
    return uint8_t(band * 5 + 1);
}

uint16_t FrameBuffer32x::colour(uint32_t entry)
{
    const uint32_t red = entry & 31;
    const uint32_t green = (entry >> 3) & 31;
    const uint32_t blue = 31 - (entry & 31);
    // Entry 33 has red 1, green 4 and blue 30, giving 0x7881; bit 15 stays clear.
    return uint16_t(red | green << 5 | blue << 10);
}

uint32_t FrameBuffer32x::putFields(uint8_t* firstField, uint32_t activeHeight)
{
    // The caller provides room for four fields, 384 bytes.
    putField(firstField, "Mode", 1);
    putField(firstField + kFieldSize, "Pixel shift", 0);
    putField(firstField + 2 * kFieldSize, "Height", std::min(activeHeight, kLines));
    putField(firstField + 3 * kFieldSize, "Displayed framebuffer", 0);
    return 4;
}

} // namespace vcstandin
