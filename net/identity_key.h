#pragma once

#include "net/secret_bytes.h"

#include <QByteArray>
#include <QString>

namespace vimo::net {

// The long-lived Ed25519 identity of a participant: the 32-byte seed in
// "netplay-identity.key" (exactly 32 raw bytes, owner-only), its public key,
// the fingerprint (lower-case hex SHA-256 of the public key) and the proof
// that the client holds the key.

// The seed, created when the file is missing; empty with a message on failure
// (a file of another length is left as it is).
SecretBytes loadOrCreateIdentityKey(const QString& path, QString* error);

// The 32-byte public key; empty unless the seed has 32 bytes.
QByteArray publicKeyFromSeed(const SecretBytes& seed);

QString identityFingerprint(QByteArrayView publicKey);

// The signed message: a 31-byte context label and the challenge nonce, then,
// on links bound to a host key, the client's X25519 key and the host key.
QByteArray identityProofMessage(QByteArrayView nonce, QByteArrayView clientKey = {}, QByteArrayView hostKey = {});

// A 64-byte Ed25519 signature, or empty when signing fails.
QByteArray signIdentityProof(const SecretBytes& seed, const QByteArray& message);
bool verifyIdentityProof(QByteArrayView publicKey, const QByteArray& message, QByteArrayView signature);

} // namespace vimo::net
