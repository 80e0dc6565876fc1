#pragma once

#include "debug/debug_capture_types.h"

#include <QImage>
#include <QtGlobal>

struct VdpView;

// A range of the view's VRAM bytes; an empty span has size 0 and no data.
struct RasterSpan {
    quint64 size = 0;
    const quint8* data = nullptr;
};

// The Firecore YUV raster at VRAM 0x4E00 (kind 4, 256 or 320 pixels wide, an
// even height of 2 to 240 lines, all of it inside VRAM), else empty.
RasterSpan firecoreRaster(const VdpView& view);
// The VRAM address of the raster's 2 x 2-pixel block at blockX, blockY.
quint32 firecoreRasterAddress(int blockX, int blockY);
// The raster as an activeWidth x activeHeight RGB32 image; null for an empty span.
QImage renderFirecoreRaster(const VdpView& view);

// Why render32xFrame gave no image.
enum class Frame32xFailure {
    None,
    OutputOff, // the "32X VDP" mode is 0
    NoData, // another mode, or no usable buffer or palette
};

// 32X frame buffer 0 or 1 (domain 14 or 15) with the 32X palette (domain 16)
// as a 320-pixel-wide RGB32 image; null with the reason in failure.
QImage render32xFrame(const DebugInspectionSnapshot& snapshot, int buffer, Frame32xFailure* failure = nullptr);
