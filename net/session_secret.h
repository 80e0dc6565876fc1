#pragma once

#include "net/secret_bytes.h"

#include <QByteArray>
#include <QString>

namespace vimo::net {

constexpr qsizetype kSecretSize = 32;

// 32 fresh bytes of the crypto library's secure generator; empty when the
// generator fails. Every random value of the network layer comes from here.
SecretBytes generateSessionSecret();

// Base64url without padding, as Latin-1 text.
QString toBase64Url(QByteArrayView bytes);
// Lenient: padding is optional and characters outside the alphabet are skipped.
QByteArray fromBase64Url(const QString& text);
// The text decoded into secret bytes, when it is the canonical unpadded form
// of exactly 32 bytes; empty otherwise.
SecretBytes canonicalKeyFromBase64Url(const QString& text);

// Trims white space and removes the brackets of a bracketed IPv6 literal,
// trimming what they held too.
QString normalizeHost(const QString& text);

} // namespace vimo::net
