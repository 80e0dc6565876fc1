#pragma once

// The stand-in's test pattern as the host should show it after the core
// delivered it in a pixel format: worked out from the pattern's definition,
// not by the host's converter.
#include "core/abi/vcore_abi.h"
#include "testcore/test_pattern.h"

#include <QImage>

#include <cstdint>

inline uint32_t widenedChannel(uint32_t value, int bits)
{
    return bits == 5 ? (value << 3 | value >> 2) : (value << 2 | value >> 4);
}

inline uint32_t expectedPatternPixel(unsigned x, unsigned y, unsigned format)
{
    const uint32_t p = vcstandin::testPatternPixel(x, y);
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    switch (format) {
    case VCORE_PIXEL_FORMAT_XRGB8888:
        return 0xFF000000u | (p & 0xFFFFFF);
    case VCORE_PIXEL_FORMAT_RGB565:
        return 0xFF000000u | widenedChannel(r >> 3, 5) << 16 | widenedChannel(g >> 2, 6) << 8
            | widenedChannel(b >> 3, 5);
    default:
        return 0xFF000000u | widenedChannel(r >> 3, 5) << 16 | widenedChannel(g >> 3, 5) << 8
            | widenedChannel(b >> 3, 5);
    }
}

// Pixels of an RGB32 image that differ from the pattern.
inline int mismatchedPatternPixels(const QImage& image, unsigned format)
{
    int mismatches = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            mismatches += row[x] != expectedPatternPixel(unsigned(x), unsigned(y), format) ? 1 : 0;
    }
    return mismatches;
}
