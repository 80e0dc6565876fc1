#pragma once

#include <QImage>
#include <QtGlobal>

struct VdpView;

// One tile reference: a name-table cell, a tile of the sheet or a sprite. A
// cell or sheet tile uses only tile, palette and the flags.
struct TileEntry {
    qint32 tile = 0; // pattern index
    quint32 palette = 0; // for TMS sprites the colour 0..15
    quint8 hflip = 0;
    quint8 vflip = 0;
    quint8 priority = 0;
    quint32 entryAddress = 0; // VRAM address of a sprite's table entry
    quint32 patternAddress = 0; // VRAM address of a sprite's first pattern byte
    quint32 index = 0; // sprite number in the table
    qint32 x = 0; // position with the hardware offset removed
    qint32 y = 0;
    quint32 widthCells = 0; // size in tiles
    quint32 heightCells = 0;
    qint32 zoom = 0; // 1 or 2 for sprites
};

// Whether the view's format has a tile sheet that can be decoded.
bool tilesViewable(const VdpView& view);
// Tiles in the sheet: 256 for TMS, else what the VRAM holds (at most 2048 in
// Mode 5, 512 otherwise).
int tileCount(const VdpView& view);
// VRAM address of a tile's first pattern byte; row is the name-table row of
// the cell in tiles (only its Graphics II section matters).
quint32 tilePatternAddress(const VdpView& view, qint32 tile, int row);
// Draws the entry's tile, opaque and flipped as the entry says, with its top
// left at (x, y) of a 32-bit image; pixels outside the image are skipped.
void drawTile(QImage& image, const VdpView& view, const TileEntry& entry, int x, int y, int row);
