/*
 * Finds the Sega CD header in a cooked or raw first sector and reads the region and the 32X mark
 * relative to where it starts.
 */
#include "media/cd_header.h"

namespace {

constexpr char kDiscMagic[] = "SEGADISCSYSTEM";
constexpr int kMagicSize = 14;
constexpr int kRawSectorHeader = 16;
constexpr int kRegionOffset = 0x20B;
constexpr int k32xOffset = 256;

// Where the header starts, or -1.
int headerBase(const QByteArray& sector)
{
    if (sector.startsWith(QByteArray::fromRawData(kDiscMagic, kMagicSize)))
        return 0;
    if (sector.mid(kRawSectorHeader, kMagicSize) == QByteArray::fromRawData(kDiscMagic, kMagicSize))
        return kRawSectorHeader;
    return -1;
}

} // namespace

int cdHeaderRegion(const QByteArray& sector)
{
    const int base = headerBase(sector);
    // The region byte lies at 523 in a cooked sector and at 539 in a raw one, both within the
    // 544-byte probe; a shorter one gives 0.
    if (base < 0 || base + kRegionOffset >= sector.size())
        return 0;
    switch (static_cast<unsigned char>(sector.at(base + kRegionOffset))) {
    case 0x64:
        return 3;
    case 0xA1:
        return 1;
    // Any other byte counts as USA, so 0 is left to mean that no header was found.
    default:
        return 2;
    }
}

bool cdHeaderIs32x(const QByteArray& sector)
{
    const int base = headerBase(sector);
    return base >= 0 && sector.mid(base + k32xOffset, 8) == QByteArrayLiteral("SEGA 32X");
}
