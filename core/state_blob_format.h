#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>
#include <QtGlobal>

#include <cstring>

// Limits and byte helpers shared by the state blobs of a console: core
// states, rewind states, state files and recording start states. All
// lengths are big-endian.

inline constexpr qint64 kCoreStateLimit = 67108864; // 64 MiB
inline constexpr qint64 kTimingTrailerSize = 24;
inline constexpr qint64 kBlobMagicSize = 8;
inline constexpr const char kTimingTrailerMagic[] = "VCTIMER1";

inline void putBigEndian32(char* at, quint32 value)
{
    qToBigEndian(value, at);
}

inline void putBigEndian64(char* at, quint64 value)
{
    qToBigEndian(value, at);
}

inline quint32 bigEndian32(const char* at)
{
    return qFromBigEndian<quint32>(at);
}

inline quint64 bigEndian64(const char* at)
{
    return qFromBigEndian<quint64>(at);
}

inline bool hasMagic(const char* at, const char* magic)
{
    return std::memcmp(at, magic, size_t(kBlobMagicSize)) == 0;
}

inline void appendBigEndian32(QByteArray& out, quint32 value)
{
    char bytes[4];
    putBigEndian32(bytes, value);
    out.append(bytes, 4);
}

// SHA-256 of a blob of up to 128 MiB.
QByteArray blobSha256(QByteArrayView bytes);
