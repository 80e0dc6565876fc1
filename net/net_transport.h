#pragma once

#include "net/ban_file.h"
#include "net/host_key_binding.h"
#include "net/net_clock.h"
#include "net/password_attempts.h"
#include "net/peer_info.h"
#include "net/secret_bytes.h"
#include "net/transport_frame.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <vector>

class QSslPreSharedKeyAuthenticator;
class QSslSocket;
class QTimer;

namespace vimo::net {

struct HostOptions {
    QHostAddress bindAddress = QHostAddress(QHostAddress::Any);
    quint16 port = 0;
    SecretBytes secret;
    // UTF-8; wiped once its digest is taken.
    SecretBytes password;
    QString banFilePath;
    int peerLimit = 16;
};

struct NetJoinOptions {
    QString host;
    quint16 port = 0;
    SecretBytes secret;
    // The host's per-run key from the invitation; empty for a plain link.
    QByteArray hostKey;
    // UTF-8.
    SecretBytes password;
    QString nickname;
    SecretBytes identitySeed;
    // The local address to connect from; the system's choice when null.
    QHostAddress sourceAddress;
};

// The netplay TCP link: hosting (a server whose clients join over PSK TLS,
// prove their identity keys and get ids and roles) or one client link to a
// host. Frames of kinds 16..23 flow within their size, rate and direction
// limits; links are kept alive by pings; the host kicks and bans. Driven by
// the event loop on the GUI thread; signals are direct, and a receiver may
// call back into the transport or destroy it: a transport destroyed inside a
// signal of one of its sockets leaves its sockets to the event loop, since Qt
// still works on the emitter after the signal returns.
//
// Invariant: a host admits at most peerLimit clients, and those of one
// source address (sourceKey) to at most half of those places, rounded up
// (8 of 16): one address cannot fill the room, while a household behind one
// router fits. An identity already admitted takes back its own place.
class NetTransport : public QObject {
    Q_OBJECT

public:
    explicit NetTransport(QObject* parent = nullptr, const NetClock* clock = nullptr);
    ~NetTransport() override;

    bool host(HostOptions options, QString* error);
    bool connectToHost(NetJoinOptions options, QString* error);
    void stop();

    bool sendTo(quint64 peerId, MessageKind kind, const QByteArray& payload);
    void broadcast(MessageKind kind, const QByteArray& payload);
    bool setPeerRole(quint64 peerId, Role role);
    // Bytes waiting to be written to that peer's authenticated connection, or
    // -1 without one: senders of large data wait for it to drain, since a
    // frame that would take it over 4194300 bytes drops the link.
    qint64 bytesToWrite(quint64 peerId) const;

    // The kick's reason tells the peer why (at most 256 UTF-16 units go);
    // "Kicked by host" when empty.
    bool kickPeer(quint64 peerId, bool permanent, bool sessionBan, const QString& reason = {});
    // Host: asked about each identity that proved itself and is not banned;
    // a non-empty answer refuses it with that reason (cause "rejected").
    void setAdmissionCheck(std::function<QString(const QString& identity)> check) { m_admissionCheck = std::move(check); }
    QJsonArray banList() const;
    bool unban(const QString& fingerprint);

    bool hasAuthenticatedPeer() const;
    quint16 serverPort() const;
    QHostAddress peerAddress(quint64 peerId) const;
    bool isHosting() const { return m_hostingActive; }
    quint64 localPeerId() const { return m_localPeerId; }
    QList<PeerInfo> peers() const;
    // The public half of this hosting run's key; empty when not hosting.
    QByteArray hostKey() const;
    // The socket's error behind the last refused host(), or behind the
    // client link's end before it was authenticated; UnknownSocketError
    // when no socket error was behind it.
    QAbstractSocket::SocketError lastSocketError() const { return m_lastSocketError; }

    // Whether a peerLeft reason says the link was cut for a fault of the
    // peer's messages rather than lost.
    static bool isFaultReason(const QString& reason);

signals:
    void hosting(quint16 port);
    void connected(vimo::net::PeerInfo self);
    void peerJoined(vimo::net::PeerInfo peer);
    void peerLeft(quint64 peerId, QString reason);
    void sessionEnded(QString cause, QString detail);
    void peerRoleChanged(quint64 peerId, vimo::net::Role role);
    void peerLatency(quint64 peerId, int milliseconds);
    void messageReceived(quint64 peerId, vimo::net::MessageKind kind, QByteArray payload);
    void transportError(QString message);
    void stopped();

private:
    class Server : public QTcpServer {
    public:
        using QTcpServer::QTcpServer;
        std::function<void(qintptr)> onConnection;

    protected:
        void incomingConnection(qintptr descriptor) override;
    };

    struct Connection;
    class SignalScope;

    // Object
    qint64 now() const { return m_clock->nowMs(); }
    bool contains(const Connection* connection) const;
    bool holds(const Connection* connection, const QSslSocket* socket) const;
    Connection* connectionOf(const QSslSocket* socket) const;
    Connection* findConnection(quint64 peerId) const;
    std::vector<Connection*> snapshot() const;
    void acceptConnection(qintptr descriptor);
    bool gateAdmits(const QString& source) const;
    Connection* attachSocket(QSslSocket* socket, bool accepted);
    void answerPsk(QSslSocket* socket, QSslPreSharedKeyAuthenticator* authenticator);
    void closeGracefully(Connection* connection);
    void releaseSocketsLater();
    void resetState();
    std::unique_ptr<Connection> release(Connection* connection);

    // Frames
    bool sendFrame(Connection* connection, quint8 kind, QByteArrayView payload);
    void readFrames(Connection* connection);
    void scheduleRead(Connection* connection);
    void handleFrame(Connection* connection, InboundFrame& frame);

    // Handshake and control
    bool sendControl(Connection* connection, const QJsonObject& message);
    void handleControl(Connection* connection, const QByteArray& payload);
    void handleClientControl(Connection* connection, const QString& type, const QJsonObject& message);
    void sendHello(Connection* connection);
    void handleHello(Connection* connection, const QJsonObject& message);
    bool passwordMatches(const QString& offered) const;
    void answerChallenge(Connection* connection, const QJsonObject& message);
    void verifyProof(Connection* connection, const QJsonObject& message);
    // Why the room has no place for the identity, or empty.
    QString roomRefusal(const Connection* connection, const QString& identity) const;
    int placesPerSource() const { return (m_hostOptions.peerLimit + 1) / 2; }
    bool rejectBanned(Connection* connection, const QString& identity);
    PeerInfo takeRosterEntry(const QString& identity);
    bool admit(Connection* connection, PeerInfo entry);
    void acceptWelcome(Connection* connection, const QJsonObject& message);
    bool addToClientRoster(const PeerInfo& peer);
    void handleReject(Connection* connection, const QJsonObject& message);
    void rejectPeer(Connection* connection, const QString& reason, const QString& cause);
    void closeAfterWriting(Connection* connection, const QString& reason);
    void dropPeer(Connection* connection, const QString& reason);
    void heartbeat(QSslSocket* socket);
    void onDisconnected(QSslSocket* socket);
    void onSocketError(QSslSocket* socket);
    void insertRosterEntry(const PeerInfo& peer);

    // Bans
    void loadBans();
    void reportBanFileLater();
    bool saveBans();

    const NetClock* m_clock;
    std::unique_ptr<Server> m_server;
    std::vector<std::unique_ptr<Connection>> m_connections;
    HostOptions m_hostOptions;
    SecretBytes m_passwordDigest;
    X25519Pair m_hostPair;
    NetJoinOptions m_joinOptions;
    BanTable m_persistentBans;
    // What the ban file's load found, until it is reported.
    QStringList m_banFileReports;
    QSet<QString> m_sessionBans;
    PasswordAttempts m_passwordAttempts;
    std::function<QString(const QString&)> m_admissionCheck;
    QMap<QString, PeerInfo> m_roster;
    quint64 m_nextPeerId = 1;
    quint64 m_localPeerId = 0;
    bool m_hostingActive = false;
    QAbstractSocket::SocketError m_lastSocketError = QAbstractSocket::UnknownSocketError;
    // How deep the transport is inside signals of its sockets.
    int m_signalDepth = 0;
};

} // namespace vimo::net
