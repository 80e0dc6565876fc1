#pragma once

#include "debug/ui/vdp_tiles.h"

#include <QImage>
#include <QList>

struct VdpView;

// The sprites in the order the hardware walks its table (a Mode 5 link cycle
// ends the walk); entries beyond VRAM read as 0 and are still listed.
QList<TileEntry> decodeSprites(const VdpView& view);
// One sprite, unmagnified, as an ARGB32 image; value 0 is transparent.
QImage renderSprite(const VdpView& view, const TileEntry& sprite);
