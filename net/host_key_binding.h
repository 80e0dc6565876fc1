#pragma once

#include "net/secret_bytes.h"

#include <QByteArray>

namespace vimo::net {

// Binds the pre-shared key of a connection to the host's per-run X25519 key,
// so that only the host that made the invitation can finish the handshake and
// a proof made for one host and connection is worth nothing elsewhere. The
// client sends "VimoCorvisio-v1:" + base64url(C) as its PSK identity and both
// sides use HKDF-SHA-256(salt: secret, key: X25519(c, hostKey) = X25519(h, C),
// info: label ‖ C ‖ hostKey). Peers without the binding send the plain
// identity and use the secret itself.

QByteArray plainPskIdentity();

struct X25519Pair {
    SecretBytes privateKey;
    QByteArray publicKey;
};

// A fresh pair; false when the random generator or the key code fails.
bool makeX25519Pair(X25519Pair& pair);

QByteArray boundPskIdentity(QByteArrayView clientPublic);

// The bound key from one side's private key and the other's public key;
// empty when the exchange fails (a low-order point, a wrong length).
SecretBytes deriveBoundPsk(const SecretBytes& secret, const SecretBytes& ownPrivate, QByteArrayView peerPublic,
                           QByteArrayView clientPublic, QByteArrayView hostKey);

// The host's answer to a client's PSK identity: the secret for the plain
// identity, the bound key for a bound one (whose C is then written to
// clientPublic), empty for anything else.
SecretBytes hostPskForIdentity(const QByteArray& identity, const SecretBytes& secret, const X25519Pair& hostPair,
                               QByteArray& clientPublic);

} // namespace vimo::net
