#pragma once

#include "net/datagram_format.h"
#include "net/net_clock.h"
#include "net/secret_bytes.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>

class QUdpSocket;

namespace vimo::net {

// Authenticated, replay-checked UDP datagrams between the host and its
// clients; clients reach each other through the host, which seals every
// relayed datagram again under the receiver's key. The host learns a client's
// address only from that client's verified datagrams. Inbound faults are
// dropped without a signal or reply. A receiver of packet or ready may
// destroy the channel: the socket that is emitting readyRead then outlives
// it until the event loop frees it. Runs on the GUI thread.
class NetDatagramChannel : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeerLimit = 64;
    static constexpr qint64 kUnwrittenLimit = 262144;

    explicit NetDatagramChannel(QObject* parent = nullptr, const NetClock& clock = NetClock::steady());
    ~NetDatagramChannel() override;

    bool startHost(quint16 port, QString* error = nullptr);
    bool startClient(const QHostAddress& host, quint16 port, quint64 ownId, const SecretBytes& key, QString* error = nullptr);
    bool addPeer(quint64 peerId, const SecretBytes& key);
    void removePeer(quint64 peerId);
    bool sendTo(quint64 peerId, QByteArrayView payload);
    void stop();
    quint16 localPort() const;
    // The socket's error behind the last refused start.
    QAbstractSocket::SocketError lastSocketError() const { return m_lastSocketError; }

    // Seams for tests: the bytes the socket holds unwritten (Qt's UDP socket
    // holds none) and the tick interval (250 ms).
    void setUnwrittenBytesProbe(std::function<qint64()> probe) { m_unwrittenBytes = std::move(probe); }
    void setTickInterval(int ms) { m_timer.setInterval(ms); }
    // Host: told of every data datagram of an established client that it
    // takes (target 0) or passes on to an established target, before that.
    using DataWatcher = std::function<void(quint64 source, quint64 target, QByteArrayView payload)>;
    void setDataWatcher(DataWatcher watcher) { m_dataWatcher = std::move(watcher); }

signals:
    void packet(quint64 sourceId, const QByteArray& payload);
    void ready(quint64 peerId);
    void error(const QString& message);

private:
    enum class Mode { Idle, Host, Client };

    struct Link {
        SecretBytes key;
        QHostAddress address;
        quint16 port = 0;
        quint64 sendSequence = 0;
        qint64 lastSent = 0;
        ReplayWindow replay;
        RateWindow rate;
        bool established = false;
    };

    qint64 channelNow() const { return m_clock.nowMs() - m_startedAt; }
    bool fail(const QString& message, QString* error);
    bool bindSocket(const QHostAddress& address, quint16 port, QString* error);
    void startRunning(Mode mode);

    bool seal(Link& link, quint64 source, quint64 target, DatagramType type, QByteArrayView payload);
    void readPending();
    void readBatch(const QPointer<NetDatagramChannel>& self);
    void handleDatagram(QByteArrayView bytes, const QHostAddress& sender, quint16 senderPort);
    Link* hostLinkFor(const DatagramHeader& header);
    Link* clientLinkFor(const DatagramHeader& header);
    void handleAtHost(Link& link, const DatagramHeader& header, QByteArrayView payload);
    void handleAtClient(const DatagramHeader& header, QByteArrayView payload);
    void tick();
    bool sendKeepaliveIfIdle(Link& link, quint64 source, quint64 target);
    void resetHostLink();

    const NetClock& m_clock;
    QUdpSocket* m_socket = nullptr;
    QAbstractSocket::SocketError m_lastSocketError = QAbstractSocket::UnknownSocketError;
    // How deep the channel is inside the socket's readyRead.
    int m_readDepth = 0;
    QTimer m_timer;
    Mode m_mode = Mode::Idle;
    qint64 m_startedAt = 0;
    quint64 m_ownId = 0;
    Link m_hostLink;
    std::map<quint64, Link> m_peers;
    RateWindow m_channelRate;
    QByteArray m_receiveBuffer;
    QByteArray m_sendBuffer;
    std::function<qint64()> m_unwrittenBytes;
    DataWatcher m_dataWatcher;
};

} // namespace vimo::net
