#pragma once

#include <QImage>

// What the stand-in's built-in picture shows in its top rows.

// The frame number: 32 cells across the width in the top rows, most
// significant bit first, light for a set bit.
inline quint32 drawnFrameCounter(const QImage& frame)
{
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    quint32 value = 0;
    for (int cell = 0; cell < 32; ++cell) {
        const int x = (2 * cell + 1) * image.width() / 64;
        value = value << 1 | (qRed(image.pixel(x, 4)) > 128 ? 1u : 0u);
    }
    return value;
}

// Rows 8 to 15 show the eight pad words the stand-in reads: 16 cells per
// port, most significant bit first, light for a set bit.
inline bool drawnPadBit(const QImage& frame, int port, int bit)
{
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    const int cell = port * 16 + 15 - bit;
    const int x = (2 * cell + 1) * image.width() / 256;
    return qGreen(image.pixel(x, 12)) > 150;
}
