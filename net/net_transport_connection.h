#pragma once

#include "net/net_transport.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace vimo::net {

// One socket of the transport: its frame reader, where it stands in the
// handshake and the keys of its TLS answer.
struct NetTransport::Connection {
    Connection(QSslSocket* linkSocket, bool isAccepted, qint64 nowMs)
        : socket(linkSocket)
        , reader(nowMs)
        , accepted(isAccepted)
        , attachedAt(nowMs)
        , lastReceived(nowMs)
        , lastPing(nowMs)
    {
    }

    QPointer<QSslSocket> socket;
    FrameReader reader;
    quint64 peerId = 0;
    QString identity;
    bool accepted = false;
    bool authenticated = false;
    bool dropping = false;
    bool readScheduled = false;
    QString pendingReason;
    QString endCause;
    QByteArray nonce;
    QByteArray publicKey;
    QString nickname;
    QString claimedIdentity;
    QString source;
    qint64 attachedAt = 0;
    qint64 lastReceived = 0;
    qint64 lastPing = 0;
    qint64 pingSent = 0;
    bool pingOutstanding = false;
    // The key of this link's TLS answer, and the client's X25519 key C of a
    // link bound to the host key (host: as offered; client: its own pair).
    SecretBytes psk;
    QByteArray boundClientKey;
    X25519Pair clientPair;
    QTimer* heartbeatTimer = nullptr;
};

} // namespace vimo::net
