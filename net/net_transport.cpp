/*
 * Runs the TCP and TLS side of a session: a host listens and takes in sockets, a client opens one,
 * and both wrap each socket in a connection record with its own heartbeat timer. The records share
 * one list, where the accepted flag tells a host's connections from a client's. Socket handlers
 * capture the socket and look its record up on each call, so a late signal finds nothing. Sending
 * or dropping may remove records or destroy the transport, so loops walk a snapshot and check
 * both. Starting ends any earlier session, and stopping says goodbye to authenticated peers before
 * it resets the state.
 */
#include "net/net_transport.h"

#include "net/control_message.h"
#include "net/identity_key.h"
#include "net/net_transport_connection.h"
#include "net/psk_tls.h"
#include "net/session_secret.h"
#include "net/source_address.h"

#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QSslPreSharedKeyAuthenticator>
#include <QTcpSocket>

#include <algorithm>

namespace vimo::net {

namespace {

constexpr int kExtraPlaces = 8;
constexpr int kUnauthenticatedPerSource = 4;
constexpr int kHeartbeatMs = 1000;
constexpr int kGracefulCloseMs = 1000;

// An empty password gives a full 32-byte digest as well, so an empty digest does not mean an empty
// password.
SecretBytes passwordDigest(const SecretBytes& password)
{
    QByteArray digest = QCryptographicHash::hash(password.view(), QCryptographicHash::Sha256);
    return SecretBytes::takeFrom(digest);
}

} // namespace

// Counts the transport as inside a signal of one of its sockets for as long
// as the handler runs; the handler may destroy the transport.
class NetTransport::SignalScope {
public:
    explicit SignalScope(NetTransport& transport)
        : m_transport(&transport)
    {
        ++transport.m_signalDepth;
    }
    ~SignalScope()
    {
        // Null once the handler has destroyed the transport; the counter has gone with it.
        if (m_transport)
            --m_transport->m_signalDepth;
    }
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;

private:
    QPointer<NetTransport> m_transport;
};

void NetTransport::Server::incomingConnection(qintptr descriptor)
{
    if (onConnection)
        onConnection(descriptor);
}

NetTransport::NetTransport(QObject* parent, const NetClock* clock)
    : QObject(parent)
    , m_clock(clock ? clock : &NetClock::steady())
{
    qRegisterMetaType<PeerInfo>();
    qRegisterMetaType<Role>("vimo::net::Role");
    qRegisterMetaType<MessageKind>();
}

NetTransport::~NetTransport()
{
    stop();
    // Inside a signal the emitting socket is still on the call stack, and as a child it would be
    // deleted with the transport.
    if (m_signalDepth > 0)
        releaseSocketsLater();
}

// Sockets still owned (dropped ones wait for their deferred delete) go with
// the event loop instead of with the transport.
void NetTransport::releaseSocketsLater()
{
    // Sockets under a graceful close have no parent any more, so they are not found here and keep
    // their own timing.
    for (QSslSocket* socket : findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly)) {
        socket->disconnect(this);
        socket->setParent(nullptr);
        socket->deleteLater();
    }
}

// A refused call still ends an earlier session, because stop runs before the options are checked.
// The key pair is new for each hosting.
bool NetTransport::host(HostOptions options, QString* error)
{
    stop();
    m_lastSocketError = QAbstractSocket::UnknownSocketError;
    if (options.secret.size() != kSecretSize || options.peerLimit < 1 || options.peerLimit > 64) {
        if (error)
            *error = QStringLiteral("Invalid invitation secret or peer limit");
        return false;
    }
    if (!ensurePskTlsAvailable(error))
        return false;
    X25519Pair pair;
    if (!makeX25519Pair(pair)) {
        if (error)
            *error = QStringLiteral("Random generator unavailable");
        return false;
    }
    m_hostPair = std::move(pair);
    m_passwordDigest = passwordDigest(options.password);
    // The password is cleared before the options move into the member, so the digest is what the
    // transport keeps.
    options.password.clear();
    m_hostOptions = std::move(options);
    loadBans();
    m_server = std::make_unique<Server>();
    m_server->setProxy(QNetworkProxy::NoProxy);
    m_server->onConnection = [this](qintptr descriptor) { acceptConnection(descriptor); };
    connect(m_server.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        emit transportError(m_server ? m_server->errorString() : QString());
    });
    if (!m_server->listen(m_hostOptions.bindAddress, m_hostOptions.port)) {
        m_lastSocketError = m_server->serverError();
        if (error)
            *error = m_server->errorString();
        m_server.reset();
        m_hostPair = X25519Pair();
        return false;
    }
    m_hostingActive = true;
    reportBanFileLater();
    emit hosting(m_server->serverPort());
    return true;
}

// True means that connecting has begun; later failures arrive through the socket's signals. As
// with hosting, a refused call still ends an earlier session.
bool NetTransport::connectToHost(NetJoinOptions options, QString* error)
{
    stop();
    m_lastSocketError = QAbstractSocket::UnknownSocketError;
    const QString host = normalizeHost(options.host);
    // The host key may be empty, which selects the plain key in answerPsk. Nickname length counts
    // UTF-16 units before trimming: 47 letters and two spaces make 49 and are refused.
    const bool valid = !host.isEmpty() && options.port != 0 && options.secret.size() == kSecretSize
                       && (options.hostKey.isEmpty() || options.hostKey.size() == kSecretSize)
                       && publicKeyFromSeed(options.identitySeed).size() == kSecretSize
                       && !options.nickname.trimmed().isEmpty() && options.nickname.size() <= 48;
    if (!valid) {
        if (error)
            *error = QStringLiteral("Invalid host, invitation, nickname, or identity");
        return false;
    }
    if (!ensurePskTlsAvailable(error))
        return false;
    X25519Pair clientPair;
    if (!options.hostKey.isEmpty() && !makeX25519Pair(clientPair)) {
        if (error)
            *error = QStringLiteral("Random generator unavailable");
        return false;
    }
    m_joinOptions = std::move(options);
    auto* socket = new QSslSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    if (!m_joinOptions.sourceAddress.isNull() && !socket->bind(m_joinOptions.sourceAddress)) {
        m_lastSocketError = socket->error();
        if (error)
            *error = socket->errorString();
        delete socket;
        return false;
    }
    Connection* connection = attachSocket(socket, false);
    connection->clientPair = std::move(clientPair);
    connection->boundClientKey = connection->clientPair.publicKey;
    socket->connectToHostEncrypted(host, m_joinOptions.port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    return true;
}

void NetTransport::stop()
{
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    // Read before the flag is cleared; on an idle transport it is false and no stopped signal
    // follows.
    const bool wasActive = m_hostingActive || !m_connections.empty();
    m_hostingActive = false;
    const QPointer<NetTransport> self(this);
    for (Connection* connection : snapshot()) {
        // An earlier pass may have removed this record, whose pointer must then not be read.
        if (!contains(connection))
            continue;
        if (!connection->authenticated) {
            dropPeer(connection, QStringLiteral("Session stopped"));
            if (!self)
                return;
            continue;
        }
        const QPointer<QSslSocket> socket = connection->socket;
        connection->pendingReason = connection->accepted ? QStringLiteral("Session stopped") : QStringLiteral("Left session");
        connection->dropping = true;
        sendControl(connection, controlMessage(connection->accepted ? QStringLiteral("stop") : QStringLiteral("leave")));
        if (!self)
            return;
        // A record freed during the send may have its address reused by a new one, so the socket
        // is compared as well.
        if (holds(connection, socket))
            closeGracefully(connection);
    }
    resetState();
    // Comes last, since a receiver may destroy the transport or start a new session.
    if (wasActive)
        emit stopped();
}

// Detaches the socket from the transport so that the farewell can still be written after the
// record is gone. The connection must be in the list, since the released record is used without a
// null test.
void NetTransport::closeGracefully(Connection* connection)
{
    std::unique_ptr<Connection> record = release(connection);
    QSslSocket* socket = record->socket;
    record->heartbeatTimer->disconnect(this);
    record->heartbeatTimer->stop();
    socket->disconnect(this);
    socket->setParent(nullptr);
    // Connected before disconnectFromHost, which may emit disconnected at once when nothing is
    // left to write.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    // Cuts off a peer that does not complete the close within 1000 ms. With the socket as context,
    // the call is dropped if the socket is deleted sooner.
    QTimer::singleShot(kGracefulCloseMs, Qt::PreciseTimer, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

void NetTransport::resetState()
{
    m_roster.clear();
    m_persistentBans.clear();
    m_banFileReports.clear();
    m_sessionBans.clear();
    m_passwordAttempts.clear();
    m_hostOptions = HostOptions();
    m_passwordDigest.clear();
    m_hostPair = X25519Pair();
    m_joinOptions = NetJoinOptions();
    m_nextPeerId = 1;
    m_localPeerId = 0;
}

bool NetTransport::sendTo(quint64 peerId, MessageKind kind, const QByteArray& payload)
{
    if (!isBinaryKind(int(kind)))
        return false;
    return sendFrame(findConnection(peerId), quint8(kind), payload);
}

void NetTransport::broadcast(MessageKind kind, const QByteArray& payload)
{
    if (!isBinaryKind(int(kind)))
        return;
    const QPointer<NetTransport> self(this);
    for (Connection* connection : snapshot()) {
        if (!self)
            return;
        // contains compares addresses without reading the record, so it has to come before
        // authenticated: an earlier send may have freed this one.
        if (contains(connection) && connection->authenticated)
            sendFrame(connection, quint8(kind), payload);
    }
}

bool NetTransport::setPeerRole(quint64 peerId, Role role)
{
    if (!m_hostingActive || role > 8)
        return false;
    auto entry = std::find_if(m_roster.begin(), m_roster.end(), [peerId](const PeerInfo& peer) { return peer.id == peerId; });
    if (entry == m_roster.end())
        return false;
    // Changed before anything is sent, so code that reads the roster during the sends sees the new
    // role.
    entry->role = role;
    // The id travels as text, because JSON numbers are commonly read as doubles: 9007199254740993,
    // which is 2^53 + 1, would become 9007199254740992.
    const QJsonObject message = controlMessage(
        QStringLiteral("role"), {{QStringLiteral("id"), QString::number(peerId)}, {QStringLiteral("role"), int(role)}});
    const QPointer<NetTransport> self(this);
    for (Connection* connection : snapshot()) {
        if (!self)
            return true;
        if (contains(connection) && connection->authenticated)
            sendControl(connection, message);
    }
    emit peerRoleChanged(peerId, role);
    return true;
}

// Answers for the client side: a host with authenticated peers still gets false, as its
// connections are accepted ones.
bool NetTransport::hasAuthenticatedPeer() const
{
    return std::any_of(m_connections.begin(), m_connections.end(),
                       [](const auto& connection) { return !connection->accepted && connection->authenticated; });
}

// The result -1 tells an unknown or unauthenticated peer from one with nothing left to write,
// which gives 0.
qint64 NetTransport::bytesToWrite(quint64 peerId) const
{
    const Connection* connection = findConnection(peerId);
    return connection && connection->socket ? connection->socket->bytesToWrite() : -1;
}

quint16 NetTransport::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

QHostAddress NetTransport::peerAddress(quint64 peerId) const
{
    const Connection* connection = findConnection(peerId);
    return connection && connection->socket ? connection->socket->peerAddress() : QHostAddress();
}

QList<PeerInfo> NetTransport::peers() const
{
    QList<PeerInfo> present;
    for (const PeerInfo& peer : m_roster) {
        if (peer.connected)
            present.append(peer);
    }
    return present;
}

QByteArray NetTransport::hostKey() const
{
    return m_hostingActive ? m_hostPair.publicKey : QByteArray();
}

// The reasons of the frame reader and of the message checks.
bool NetTransport::isFaultReason(const QString& reason)
{
    // Matched by exact text, so a reason reworded where it is raised has to be reworded here too,
    // or it stops counting as a fault.
    static const QStringList faults {QStringLiteral("Invalid frame length"), QStringLiteral("Incoming rate limit exceeded"),
                                     QStringLiteral("Invalid control message"), QStringLiteral("Control message too large"),
                                     QStringLiteral("Unauthorized control message"), QStringLiteral("Unexpected message"),
                                     QStringLiteral("Unexpected authentication message")};
    return faults.contains(reason);
}

bool NetTransport::contains(const Connection* connection) const
{
    return connection && std::any_of(m_connections.begin(), m_connections.end(),
                                      [connection](const auto& held) { return held.get() == connection; });
}

// The record is read only after contains has found it. A socket pointer that has become null gives
// false.
bool NetTransport::holds(const Connection* connection, const QSslSocket* socket) const
{
    return socket && contains(connection) && connection->socket == socket;
}

NetTransport::Connection* NetTransport::connectionOf(const QSslSocket* socket) const
{
    for (const auto& connection : m_connections) {
        if (socket && connection->socket == socket)
            return connection.get();
    }
    return nullptr;
}

NetTransport::Connection* NetTransport::findConnection(quint64 peerId) const
{
    for (const auto& connection : m_connections) {
        if (connection->authenticated && connection->peerId == peerId)
            return connection.get();
    }
    return nullptr;
}

// The pointers own nothing. They let a loop go on while records are added or removed, provided
// each is checked with contains before use.
std::vector<NetTransport::Connection*> NetTransport::snapshot() const
{
    std::vector<Connection*> records;
    records.reserve(m_connections.size());
    for (const auto& connection : m_connections)
        records.push_back(connection.get());
    return records;
}

std::unique_ptr<NetTransport::Connection> NetTransport::release(Connection* connection)
{
    auto held = std::find_if(m_connections.begin(), m_connections.end(),
                             [connection](const auto& record) { return record.get() == connection; });
    if (held == m_connections.end())
        return nullptr;
    std::unique_ptr<Connection> record = std::move(*held);
    m_connections.erase(held);
    return record;
}

bool NetTransport::gateAdmits(const QString& source) const
{
    // All records count, authenticated or not: with a peer limit of 4, twelve are held and a
    // thirteenth is refused.
    if (!m_hostingActive || qsizetype(m_connections.size()) >= m_hostOptions.peerLimit + kExtraPlaces)
        return false;
    // Authenticated connections no longer count against their source, so several finished peers
    // can share one. The fifth unfinished connection from a source is refused.
    const auto unfinished = std::count_if(m_connections.begin(), m_connections.end(), [&source](const auto& connection) {
        return connection->accepted && !connection->authenticated && connection->source == source;
    });
    return unfinished < kUnauthenticatedPerSource;
}

void NetTransport::acceptConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    socket->setProxy(QNetworkProxy::NoProxy);
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        socket->deleteLater();
        return;
    }
    const QString source = sourceKey(socket->peerAddress());
    if (!gateAdmits(source)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    Connection* connection = attachSocket(socket, true);
    // gateAdmits counts by this value, so it has to be set before the next connection is judged.
    connection->source = source;
    socket->startServerEncryption();
}

NetTransport::Connection* NetTransport::attachSocket(QSslSocket* socket, bool accepted)
{
    m_connections.push_back(std::make_unique<Connection>(socket, accepted, now()));
    // Stays valid while the list grows, because the vector holds pointers to the records and not
    // the records themselves.
    Connection* connection = m_connections.back().get();
    configurePskSocket(*socket, accepted, pskCiphers());
    connect(socket, &QSslSocket::preSharedKeyAuthenticationRequired, this,
            [this, socket](QSslPreSharedKeyAuthenticator* authenticator) { answerPsk(socket, authenticator); });
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        const SignalScope scope(*this);
        Connection* record = connectionOf(socket);
        if (!record)
            return;
        // The key has done its work once the handshake ends, so it is cleared. The client then
        // speaks first.
        record->psk.clear();
        if (!record->accepted)
            sendHello(record);
    });
    connect(socket, &QIODevice::readyRead, this, [this, socket] {
        const SignalScope scope(*this);
        readFrames(connectionOf(socket));
    });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        const SignalScope scope(*this);
        onDisconnected(socket);
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
        const SignalScope scope(*this);
        onSocketError(socket);
    });
    // As a child of the socket the timer dies with it. It starts before the handshake ends, so
    // unauthenticated connections are checked as well.
    auto* timer = new QTimer(socket);
    timer->setInterval(kHeartbeatMs);
    connect(timer, &QTimer::timeout, this, [this, socket] {
        const SignalScope scope(*this);
        heartbeat(socket);
    });
    timer->start();
    connection->heartbeatTimer = timer;
    return connection;
}

void NetTransport::answerPsk(QSslSocket* socket, QSslPreSharedKeyAuthenticator* authenticator)
{
    Connection* connection = connectionOf(socket);
    if (!connection)
        return;
    if (connection->accepted) {
        connection->psk = hostPskForIdentity(authenticator->identity(), m_hostOptions.secret, m_hostPair,
                                             connection->boundClientKey);
    } else if (!m_joinOptions.hostKey.isEmpty()) {
        // With a known host key, the key is derived from the secret and the X25519 keys, and the
        // identity carries the client's public key so that the host can derive the same one.
        const X25519Pair& pair = connection->clientPair;
        connection->psk = deriveBoundPsk(m_joinOptions.secret, pair.privateKey, m_joinOptions.hostKey, pair.publicKey,
                                         m_joinOptions.hostKey);
        authenticator->setIdentity(boundPskIdentity(pair.publicKey));
    } else {
        // A copy, because the record's key is cleared after the handshake while the options keep
        // the secret.
        connection->psk = m_joinOptions.secret.copy();
        authenticator->setIdentity(plainPskIdentity());
    }
    // The authenticator refers to the record's key without copying it; the
    // TLS code copies it before this signal's emission returns.
    if (!connection->psk.isEmpty())
        authenticator->setPreSharedKey(
            QByteArray::fromRawData(reinterpret_cast<const char*>(connection->psk.data()), connection->psk.size()));
}

} // namespace vimo::net
