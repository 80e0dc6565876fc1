#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>

// Bytes per pixel of a core pixel format: 4 for XRGB8888, else 2.
unsigned corePixelBytes(unsigned pixelFormat);

// Converts one frame of the core into a fresh 32-bit RGB image (alpha 0xFF).
// XRGB8888 pixels are copied with their top byte forced; 0RGB1555 and RGB565
// are widened as QImage widens RGB555 and RGB16. The caller checks the sizes
// and the pitch; a null image means its memory was not available.
QImage convertCoreFrame(const void* data, unsigned width, unsigned height, size_t pitch, unsigned pixelFormat);
// The same into an RGB32 image of the frame's size, whose pixels it replaces.
void convertCoreFrameInto(QImage& image, const void* data, size_t pitch, unsigned pixelFormat);

// Text keys under which a frame image carries its native, unfiltered size.
const QString& nativeWidthTextKey();
const QString& nativeHeightTextKey();

// Writes the size under the two keys when both sides are 1..4096 and the
// image is not null; otherwise does nothing.
void setImageNativeSize(QImage& image, QSize size);

// The size under the two keys when both parse as 1..4096, else the image's own.
QSize readImageNativeSize(const QImage& image);
