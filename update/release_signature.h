#pragma once

#include <QByteArray>
#include <QString>

// The Ed25519 signature that a release carries beside its descriptor
// ("update.json.sig": 64 bytes over the exact bytes of "update.json").

inline constexpr qsizetype kReleaseSignatureSize = 64;
inline constexpr qsizetype kReleasePublicKeySize = 32;

// The 32-byte key written as 64 hex digits (either case, nothing else);
// empty for any other text.
QByteArray releasePublicKeyFromHex(const QString& text);

// True only for a 32-byte key that is not of small order, a 64-byte
// signature and a match.
bool verifyReleaseSignature(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);
