#pragma once

#include "debug/ui/vdp_tiles.h"

#include <QtGlobal>

struct VdpView;

// Where a name table lies and how it is walked.
struct PlaneGeometry {
    quint32 base = 0; // address of cell 0
    quint32 rowMask = 0; // when non-zero, ANDed with the row offset
    quint32 addressMask = 0xFFFFFFFF; // ANDed with each cell address
    quint32 widthCells = 32;
    quint32 heightCells = 24;
    quint32 rowStride = 0; // bytes from one row to the next
    quint32 paletteOffset = 0; // 0 or 4, added to each cell's palette
    quint8 wideCells = 1; // 1: two-byte cells, 0: one-byte cells

    bool operator==(const PlaneGeometry&) const = default;
};

// The name table of plane 0 (A), 1 (B) or 2 (window); Mode 4 and TMS have
// one table whatever the plane.
PlaneGeometry planeGeometry(const VdpView& view, int plane);
// The address of cell (column, row).
quint32 planeCellAddress(const PlaneGeometry& geometry, quint32 column, quint32 row);
// The cell at address: tile, palette and flags.
TileEntry decodeNameCell(const VdpView& view, const PlaneGeometry& geometry, quint32 address);
