#pragma once

#include <cstdint>

namespace vcstandin {

// The picture of the test_pattern control, as 0xAARRGGBB before conversion
// to the pixel format: red follows x, green follows y, blue both, and the
// top byte, which a host must not take for alpha, is never 0xFF.
inline uint32_t testPatternPixel(unsigned x, unsigned y)
{
    const uint32_t junk = (x ^ y) % 0xFF;
    const uint32_t red = (x * 5u) & 0xFF;
    const uint32_t green = (y * 3u) & 0xFF;
    const uint32_t blue = ((x + y) * 7u) & 0xFF;
    return junk << 24 | red << 16 | green << 8 | blue;
}

} // namespace vcstandin
