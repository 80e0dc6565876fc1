#pragma once

#include "net/secret_bytes.h"

#include <QList>
#include <QSslCipher>
#include <QString>

#include <functional>

class QSslSocket;

namespace vimo::net {

// TLS 1.2 with a pre-shared key: the three suites, the back-end check and the
// settings every connection socket gets before its handshake.

// The active back-end's TLS 1.2 suites among DHE-PSK-AES256-GCM-SHA384,
// ECDHE-PSK-CHACHA20-POLY1305 and DHE-PSK-CHACHA20-POLY1305, in its order.
QList<QSslCipher> pskCiphers();

// Switches to the "openssl" back-end when needed and checks that PSK suites
// remain; else the message that names what to install.
bool ensurePskTlsAvailable(QString* error);

// Test seam: replaces the back-end's cipher list (an empty function restores it).
void setSupportedCiphersForTest(std::function<QList<QSslCipher>()> source);

// TLS 1.2 only, the PSK suites (or the one given), no peer verification, the
// read buffer limit and no proxy; accepted sockets also get RFC 7919 ffdhe2048
// parameters, without which the DHE-PSK suites find no shared cipher.
void configurePskSocket(QSslSocket& socket, bool accepted, const QList<QSslCipher>& ciphers);

} // namespace vimo::net
