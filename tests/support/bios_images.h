#pragma once

#include "core/bios_known_digests.h"
#include "testcore/fixture/bios_writer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Synthetic BIOS images for tests: Sega CD images that pass the header
// rules, and 32X parts that the host accepts once their digest is seamed in.

inline QByteArray toBytes(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

inline QByteArray segaCdBiosImage(char region, uint32_t seed = 1)
{
    vcstandin::SegaCdBiosRecipe recipe;
    recipe.region = region;
    recipe.seed = seed;
    return toBytes(vcstandin::buildSegaCdBios(recipe));
}

inline bool writeBiosFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline bool writeSegaCdBios(const QString& path, char region, uint32_t seed = 1)
{
    return writeBiosFile(path, segaCdBiosImage(region, seed));
}

// The part's synthetic bytes, accepted as genuine from now on in this process.
inline QByteArray seamed32xPart(int kind, uint32_t seed = 1)
{
    const QByteArray bytes = toBytes(vcstandin::build32xBiosPart(kind, seed));
    BiosManager::addKnownBiosDigest(BiosManager::BiosTable::X32, kind, BiosManager::sha256Hex(bytes));
    return bytes;
}

// A 131072-byte PAC-S stand-in of region 1 or 2, accepted as the genuine
// image of the region from now on in this process.
inline QByteArray seamedMegaLdBios(int region, uint32_t seed = 1)
{
    QByteArray bytes(131072, char(0x5A));
    bytes[0] = char(region);
    bytes[1] = char(seed);
    bytes.replace(0x100, 6, "PAC-S ");
    BiosManager::addKnownBiosDigest(BiosManager::BiosTable::MegaLd, region, BiosManager::sha256Hex(bytes));
    return bytes;
}
