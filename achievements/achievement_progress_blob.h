#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The achievement progress a saved state carries: "VCACT001", the SHA-256
// of the game hash and of the user name, the progress length n (32-bit
// little-endian), n bytes of rcheevos' progress and a 32-byte trailer: the
// SHA-256 of all bytes before it, or zeros when made without a digest.
namespace AchievementProgressBlob {

inline constexpr qsizetype kHeaderSize = 76;
inline constexpr qsizetype kTrailerSize = 32;
inline constexpr qsizetype kFrameSize = kHeaderSize + kTrailerSize;
inline constexpr qsizetype kProgressLimit = 2097044; // a blob is at most 2 MiB

// A blob of n zero progress bytes, already framed: the caller fills
// progress(blob) and then calls seal.
QByteArray frame(const QByteArray& gameDigest, const QByteArray& userDigest, qsizetype n);
// The same into blob, reusing its allocation when nobody else holds it.
void frameInto(QByteArray& blob, const QByteArray& gameDigest, const QByteArray& userDigest, qsizetype n);
char* progress(QByteArray& blob);
void seal(QByteArray& blob, bool withDigest);

// The progress bytes of a blob that belongs to the game and the user (and,
// unless trusted, whose digest holds); false for any other blob.
bool open(const QByteArray& blob, const QByteArray& gameDigest, const QByteArray& userDigest, bool trusted,
          QByteArrayView* progress);

} // namespace AchievementProgressBlob
