#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// The byte layout of ".vcm" movie files ("VCMOVIE1") and movie checkpoints
// ("VCMCHK01"); little-endian and packed, each ending in a SHA-256 of all
// the bytes before it.
namespace MovieFile {

constexpr char magic[] = "VCMOVIE1";
constexpr char checkpointMagic[] = "VCMCHK01";
constexpr qsizetype headerSize = 60;
constexpr qsizetype digestSize = 32;
constexpr qsizetype smallestFile = headerSize + digestSize;
constexpr qsizetype largestFile = 138'412'124;
constexpr qsizetype checkpointHeaderSize = 72;
constexpr qsizetype smallestCheckpoint = checkpointHeaderSize + digestSize;
constexpr qsizetype largestCheckpoint = 67'108'968;
constexpr qint64 runBytesLimit = 64 * 1024 * 1024;

// Bytes of one run in format version 1, 2 or 3; 0 for any other version.
qsizetype runSize(quint32 version);

// The header invariants, the exact size and the digest of a whole file.
bool checkHeader(QByteArrayView file);

} // namespace MovieFile

// At least 32 bytes whose last 32 are the SHA-256 of the rest.
bool hasValidDigestTrailer(QByteArrayView bytes);
