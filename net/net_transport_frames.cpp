// The frame layer of NetTransport: writing frames, draining a socket into
// frames within the per-call budget, and the binary branch of the dispatcher.
#include "net/net_transport.h"

#include "net/net_transport_connection.h"

#include <algorithm>

namespace vimo::net {

namespace {

// Moves frames between a connection and its socket. Outgoing payloads are checked against their
// size limit and the bytes still waiting before they are encoded and written. Incoming bytes go
// through the connection's FrameReader, and finished frames are passed to handleFrame, which sends
// control frames to the handshake code and emits the rest as messageReceived. One call does a
// bounded amount of work, and scheduleRead continues from the event loop, so a busy peer cannot
// hold up the others.
constexpr qint64 kSendQueueLimit = 4194300;
constexpr qint64 kPreviewQueueLimit = 65536;
constexpr qint64 kReadChunk = 65536;
constexpr qint64 kReadBudget = 2162688;
constexpr int kFramesPerCall = 32;

// Kinds a host does not take from its clients; a client still accepts them from the host.
bool hostRefuses(quint8 kind)
{
    return kind == quint8(MessageKind::RewindPreview) || kind == quint8(MessageKind::Snapshot)
           || kind == quint8(MessageKind::Configuration);
}

} // namespace

// False can mean that the frame was skipped or that the link was dropped and its record freed, so
// callers must check holds() or contains() before using the connection again.
bool NetTransport::sendFrame(Connection* connection, quint8 kind, QByteArrayView payload)
{
    if (!contains(connection) || !connection->socket)
        return false;
    const int limit = kind == quint8(MessageKind::Control) ? kControlPayloadLimit : kindPayloadLimit(kind);
    if (payload.size() > kMaxPayload || payload.size() > limit)
        return false;
    QSslSocket* socket = connection->socket;
    if (socket->state() != QAbstractSocket::ConnectedState || !socket->isEncrypted())
        return false;
    const qint64 waiting = socket->bytesToWrite();
    // Previews are skipped while the link is behind, without dropping it.
    if (kind == quint8(MessageKind::RewindPreview) && waiting > kPreviewQueueLimit)
        return false;
    // With 4194000 bytes waiting, a payload of 299 just fits, and one of 300 drops the link.
    if (waiting + payload.size() + 1 > kSendQueueLimit) {
        dropPeer(connection, QStringLiteral("Send queue limit exceeded"));
        return false;
    }
    const QByteArray frame = encodeFrame(kind, payload);
    if (socket->write(frame) != frame.size()) {
        dropPeer(connection, QStringLiteral("Send failed"));
        return false;
    }
    return true;
}

void NetTransport::readFrames(Connection* connection)
{
    if (!contains(connection) || connection->dropping || !connection->socket)
        return;
    const QPointer<NetTransport> self(this);
    QSslSocket* socket = connection->socket;
    int handled = 0;
    qint64 readInCall = 0;
    InboundFrame frame;
    QString reason;
    for (;;) {
        // Frames already buffered go first, so that what is held never
        // stands in the way of reading the rest of a frame.
        while (handled < kFramesPerCall) {
            const FrameReader::Step step = connection->reader.next(connection->authenticated, now(), frame, reason);
            if (step == FrameReader::Step::NeedMore)
                break;
            if (step == FrameReader::Step::Failed) {
                dropPeer(connection, reason);
                return;
            }
            connection->lastReceived = now();
            handleFrame(connection, frame);
            // Handling a frame may have freed the connection or the transport, so neither is
            // touched before this check.
            if (!self || !holds(connection, socket) || connection->dropping)
                return;
            ++handled;
        }
        // The budget is tested before a read, so a call can exceed it by one chunk: 2162688 +
        // 65536 = 2228224 bytes at most.
        if (handled >= kFramesPerCall || readInCall > kReadBudget)
            break;
        const qint64 want = std::min({socket->bytesAvailable(), kReadChunk, qint64(connection->reader.room())});
        if (want <= 0)
            break;
        char* tail = connection->reader.reserveTail(want);
        const qint64 got = socket->read(tail, want);
        connection->reader.commitTail(want, got);
        if (got <= 0)
            break;
        readInCall += got;
    }
    // Qt signals only newly arrived data, so what is left over needs its own wake-up.
    if (socket->bytesAvailable() > 0 || connection->reader.holdsCompleteFrame())
        scheduleRead(connection);
}

void NetTransport::scheduleRead(Connection* connection)
{
    if (connection->readScheduled)
        return;
    connection->readScheduled = true;
    // The socket is captured instead of the record, which may be freed before the timer fires.
    const QPointer<QSslSocket> socket = connection->socket;
    QTimer::singleShot(0, this, [this, socket] {
        Connection* record = connectionOf(socket);
        if (!socket || !record)
            return;
        // Cleared before reading, or readFrames could not schedule the next round.
        record->readScheduled = false;
        readFrames(record);
    });
}

void NetTransport::handleFrame(Connection* connection, InboundFrame& frame)
{
    if (frame.kind == quint8(MessageKind::Control)) {
        handleControl(connection, frame.payload);
        return;
    }
    const bool allowed = connection->authenticated && isBinaryKind(frame.kind)
                         && frame.payload.size() <= kindPayloadLimit(frame.kind)
                         && !(connection->accepted && hostRefuses(frame.kind));
    if (!allowed) {
        dropPeer(connection, QStringLiteral("Unexpected message"));
        return;
    }
    emit messageReceived(connection->peerId, MessageKind(frame.kind), std::move(frame.payload));
}

} // namespace vimo::net
