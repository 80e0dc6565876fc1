#pragma once

#include <QByteArray>

// The Sega CD header of a data track's first sector, from its first 544
// bytes: cooked (2048-byte sectors, at 0) or raw (2352, behind 16 bytes).
constexpr int kCdHeaderProbeSize = 544;

// 0 no Sega CD header, 1 Japan, 2 USA, 3 Europe.
int cdHeaderRegion(const QByteArray& sector);
bool cdHeaderIs32x(const QByteArray& sector);
