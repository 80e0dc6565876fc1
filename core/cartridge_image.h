#pragma once

#include "media/rom_archive.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Reading a cartridge image for the loader and the rules it must meet.

inline constexpr qint64 kMinCartridgeSize = 512;
inline constexpr qint64 kMaxCartridgeSize = 134217728; // 128 MiB

// What the loader found out about a cartridge before it touches the console.
struct CartridgeFacts {
    QString displayFileName; // of the file, or the archive entry's name
    QString suffix;          // lower-case suffix of displayFileName
    QStringList appliedPatches;
    QByteArray contentDigest; // SHA-256 of the (patched) image
    quint32 picoProfile = 0;
    bool isPico = false;
    bool isFirecore = false;
    bool is32x = false;
    bool fromArchive = false;
};

// One of the eleven cartridge suffixes, given in lower case.
bool isCartridgeSuffix(const QString& suffix);

// A cartridge suffix and a size of 512 bytes to 128 MiB.
bool isCartridgeImage(const QString& suffix, qint64 size);

// Master System, Game Gear and SG-1000 suffixes.
bool isEightBitSuffix(const QString& suffix);

// A MegaLD image (".mmi"), in any letter case.
bool isMegaLdPath(const QString& path);

// A Sega CD image (".cue", ".iso", ".chd", ".m3u"), in any letter case.
bool isCdImagePath(const QString& path);

// The SHA-256 of an image (32 bytes), computed with OpenSSL's accelerated
// code: a whole cartridge is hashed at every open.
QByteArray cartridgeDigest(const QByteArray& image);

// The whole of a plain file of 512 bytes to 128 MiB, read in one pass.
// Empty with the message in error when it cannot be opened, has a size out
// of range, or changed while it was read.
QByteArray readCartridgeFile(const QString& path, QString* error);

// The bytes of one archive entry: the given entry, else the candidate whose
// index is archiveIndex, else (archiveIndex negative) the only candidate.
// entryName receives the entry's name. Empty with the message in error on
// failure.
QByteArray readArchiveCartridge(const QString& archivePath, qint32 archiveIndex,
                                const std::optional<ArchiveRomEntry>& archiveEntry, QString* entryName,
                                QString* error);
