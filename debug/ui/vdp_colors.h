#pragma once

#include <QByteArray>
#include <QRgb>
#include <QtGlobal>

struct VdpView;

// Colour expansion for every console family; results are ARGB 0xAARRGGBB.

// Mode 5: the big-endian 9-bit colour word at byte 2 * index, opaque black
// when the CRAM is shorter.
QRgb mode5Colour(const QByteArray& cram, quint32 index);
// Mode 4: a 64-byte CRAM holds 32 Game Gear words (12-bit colour), any other
// length one Master System byte (6-bit colour) per entry; opaque black beyond.
QRgb mode4Colour(const QByteArray& cram, quint32 index);
// Firecore: four bytes per entry (green, red, unused, blue), 0 beyond.
QRgb firecoreColour(const QByteArray& cram, quint32 index);
// The fixed TMS9918 palette, index taken modulo 16.
QRgb tmsPalette(quint32 index);

// bits per channel, red in the low bits; opaque black for bits outside 1..16.
QRgb expandRgb(quint32 value, int bits);
// A 5-bit luma and 6-bit chroma pair (BT.601 studio range), clamped.
QRgb yuvToRgb(int y, int u, int v);

// The palette entry of the view's family.
QRgb paletteColor(const VdpView& view, quint32 index);
// How many entries the VDP palette, or with palette32x the 32X palette, holds.
quint32 paletteEntryCount(const VdpView& view, bool palette32x);
