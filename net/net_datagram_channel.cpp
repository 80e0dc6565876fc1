/*
 * Carries sealed datagrams over one UDP socket, as a host with a map of peer links or as a client
 * with a single link. Starting ends any earlier run, binds the socket, sets the mode and starts
 * the timer that drives hellos and keepalives. Incoming bytes pass size, rate, header, tag and
 * replay checks before a link's address or established state changes. Outgoing datagrams leave
 * through one sealing step, which advances the link's sequence number. A hello and its
 * acknowledgement establish the two sides, and data is refused or dropped before that.
 */
#include "net/net_datagram_channel.h"

#include "net/source_address.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QUdpSocket>

#include <limits>

namespace vimo::net {

namespace {

constexpr int kTickMs = 250;
// Bounds the work of one readyRead call, so a steady flow of datagrams cannot keep the event loop
// from its timers and other sockets.
constexpr int kReadsPerTurn = 64;
constexpr qint64 kKeepaliveAfterMs = 2000;
// With exact 250 ms ticks the client repeats its hello 39 times, up to 9750 ms, and the tick at
// 10000 ms is the first past the window.
constexpr qint64 kHelloWindowMs = 9999;
constexpr int kChannelDatagramsPerSecond = 32768;
constexpr qint64 kChannelBytesPerSecond = 268435456;
constexpr int kLinkDatagramsPerSecond = 8192;
constexpr qint64 kLinkBytesPerSecond = 67108864;

const QString kInvalidClientArguments = QStringLiteral("Invalid UDP host, peer ID or session key");

bool isUsableHost(const QHostAddress& host)
{
    if (host.isNull() || host.isMulticast() || host.isBroadcast())
        return false;
    return host != QHostAddress(QHostAddress::Any) && host != QHostAddress(QHostAddress::AnyIPv4)
           && host != QHostAddress(QHostAddress::AnyIPv6);
}

quint8 typeByte(DatagramType type)
{
    return quint8(type);
}

} // namespace

NetDatagramChannel::NetDatagramChannel(QObject* parent, const NetClock& clock)
    : QObject(parent)
    , m_clock(clock)
    , m_socket(new QUdpSocket(this))
{
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QUdpSocket::readyRead, this, &NetDatagramChannel::readPending);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &NetDatagramChannel::tick);
    m_receiveBuffer.resize(kDatagramSizeLimit);
    m_sendBuffer.reserve(kDatagramSizeLimit);
}

NetDatagramChannel::~NetDatagramChannel()
{
    stop();
    // Qt still works on the socket after its readyRead returns.
    if (m_readDepth > 0) {
        m_socket->disconnect(this);
        // The socket is a child of the channel, so with its parent kept the QObject destructor
        // would delete it while it is still emitting.
        m_socket->setParent(nullptr);
        m_socket->deleteLater();
    }
}

bool NetDatagramChannel::fail(const QString& message, QString* error)
{
    if (error)
        *error = message;
    emit this->error(message);
    return false;
}

bool NetDatagramChannel::bindSocket(const QHostAddress& address, quint16 port, QString* error)
{
    m_lastSocketError = QAbstractSocket::UnknownSocketError;
    if (m_socket->bind(address, port))
        return true;
    m_lastSocketError = m_socket->error();
    const QString message = m_socket->errorString();
    m_socket->close();
    return fail(message, error);
}

// Has to run before the first seal, which refuses an idle channel and takes the direction from the
// mode. channelNow counts from the start time set here.
void NetDatagramChannel::startRunning(Mode mode)
{
    m_mode = mode;
    m_startedAt = m_clock.nowMs();
    m_channelRate = RateWindow {};
}

bool NetDatagramChannel::startHost(quint16 port, QString* error)
{
    stop();
    if (!bindSocket(QHostAddress(QHostAddress::Any), port, error))
        return false;
    startRunning(Mode::Host);
    m_timer.start();
    return true;
}

bool NetDatagramChannel::startClient(const QHostAddress& host, quint16 port, quint64 ownId, const SecretBytes& key,
                                     QString* error)
{
    stop();
    const QHostAddress target = normaliseAddress(host);
    // Id 0 stands for the host in the source and target fields, so no client may take it.
    if (ownId == 0 || port == 0 || key.size() != kDatagramKeySize || !isUsableHost(target))
        return fail(kInvalidClientArguments, error);
    const bool ipv4 = target.protocol() == QAbstractSocket::IPv4Protocol;
    if (!bindSocket(QHostAddress(ipv4 ? QHostAddress::AnyIPv4 : QHostAddress::AnyIPv6), 0, error))
        return false;
    startRunning(Mode::Client);
    m_ownId = ownId;
    m_hostLink.key = key.copy();
    m_hostLink.address = target;
    m_hostLink.port = port;
    seal(m_hostLink, m_ownId, 0, DatagramType::Hello, {});
    m_timer.start();
    return true;
}

bool NetDatagramChannel::addPeer(quint64 peerId, const SecretBytes& key)
{
    if (m_mode != Mode::Host || peerId == 0 || key.size() != kDatagramKeySize)
        return false;
    const bool known = m_peers.count(peerId) != 0;
    // Replacing a known peer is still allowed at the limit: with 64 peers a new key for one of
    // them is taken, but a 65th id is refused.
    if (!known && int(m_peers.size()) >= kPeerLimit)
        return false;
    // The claimed source id selects the key that checks a datagram. Two peers sharing a key could
    // each seal datagrams that pass as the other's.
    for (const auto& [id, link] : m_peers) {
        if (id != peerId && link.key.equals(key))
            return false;
    }
    // emplace keeps an existing entry, so the old link is erased first. The new one cannot send
    // until the peer's next hello.
    m_peers.erase(peerId);
    Link link;
    link.key = key.copy();
    m_peers.emplace(peerId, std::move(link));
    return true;
}

void NetDatagramChannel::removePeer(quint64 peerId)
{
    m_peers.erase(peerId);
}

// For a client, id 0 reaches the host and another id is relayed. True means that the socket took
// the datagram, not that it arrived.
bool NetDatagramChannel::sendTo(quint64 peerId, QByteArrayView payload)
{
    if (payload.size() > kDatagramPayloadLimit)
        return false;
    if (m_mode == Mode::Client) {
        if (peerId == m_ownId || !m_hostLink.established)
            return false;
        return seal(m_hostLink, m_ownId, peerId, DatagramType::Data, payload);
    }
    if (m_mode == Mode::Host) {
        const auto found = m_peers.find(peerId);
        if (found == m_peers.end() || !found->second.established)
            return false;
        return seal(found->second, 0, peerId, DatagramType::Data, payload);
    }
    return false;
}

void NetDatagramChannel::resetHostLink()
{
    m_hostLink = Link {};
}

// Emits no signal and may run on an idle channel. m_readDepth is left alone, since readyRead may
// still be on the call stack.
void NetDatagramChannel::stop()
{
    m_timer.stop();
    m_socket->close();
    m_peers.clear();
    resetHostLink();
    m_mode = Mode::Idle;
    m_ownId = 0;
    m_channelRate = RateWindow {};
    m_startedAt = 0;
}

quint16 NetDatagramChannel::localPort() const
{
    return m_socket->localPort();
}

bool NetDatagramChannel::seal(Link& link, quint64 source, quint64 target, DatagramType type, QByteArrayView payload)
{
    // A host link has no address until its peer's first verified datagram. A counter at its
    // maximum refuses to send, because the increment below would wrap to 0.
    if (m_mode == Mode::Idle || link.key.size() != kDatagramKeySize || link.address.isNull() || link.port == 0
        || payload.size() > kDatagramPayloadLimit || link.sendSequence == std::numeric_limits<quint64>::max())
        return false;
    const qint64 unwritten = m_unwrittenBytes ? m_unwrittenBytes() : m_socket->bytesToWrite();
    if (unwritten > kUnwrittenLimit)
        return false;
    DatagramHeader header;
    header.direction = quint8(m_mode == Mode::Client ? DatagramDirection::ClientToHost : DatagramDirection::HostToClient);
    header.type = typeByte(type);
    header.source = source;
    header.target = target;
    // The first datagram carries 1. The number stays used if sealing or writing fails, so a retry
    // does not put other content under the same number.
    header.sequence = ++link.sendSequence;
    if (!sealDatagramInto(m_sendBuffer, header, payload, link.key))
        return false;
    const qint64 written = m_socket->writeDatagram(m_sendBuffer.constData(), m_sendBuffer.size(), link.address, link.port);
    if (written != m_sendBuffer.size())
        return false;
    link.lastSent = channelNow();
    return true;
}

void NetDatagramChannel::readPending()
{
    // A receiver of packet or ready may destroy the channel.
    const QPointer<NetDatagramChannel> self(this);
    ++m_readDepth;
    readBatch(self);
    if (self)
        --m_readDepth;
}

void NetDatagramChannel::readBatch(const QPointer<NetDatagramChannel>& self)
{
    for (int read = 0; read < kReadsPerTurn; ++read) {
        // Tested on every pass, because handling the previous datagram may have stopped or
        // destroyed the channel; self comes first, as the other tests read members.
        if (!self || m_mode == Mode::Idle || !m_socket->hasPendingDatagrams())
            return;
        const qint64 size = m_socket->pendingDatagramSize();
        if (size < kDatagramOverhead || size > kDatagramSizeLimit) {
            // A zero-length read discards the datagram. Left in place, it would stay at the head
            // and stop later ones from being read.
            m_socket->readDatagram(nullptr, 0);
            continue;
        }
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 got = m_socket->readDatagram(m_receiveBuffer.data(), kDatagramSizeLimit, &sender, &senderPort);
        if (got != size)
            continue;
        handleDatagram(QByteArrayView(m_receiveBuffer.constData(), got), normaliseAddress(sender), senderPort);
    }
    // Datagrams left over wake the socket's notifier again on the next turn:
    // it is level-triggered. A deferred read of our own instead lost the
    // notifier under the GLib event dispatcher, and the socket went deaf.
}

void NetDatagramChannel::handleDatagram(QByteArrayView bytes, const QHostAddress& sender, quint16 senderPort)
{
    if (senderPort == 0)
        return;
    // Counted before the tag is checked, so forged datagrams use this allowance too and the number
    // of tag checks per second stays bounded.
    if (!m_channelRate.admit(channelNow(), bytes.size(), kChannelDatagramsPerSecond, kChannelBytesPerSecond))
        return;
    DatagramHeader header;
    if (!readDatagramHeader(bytes, header))
        return;
    Link* link = m_mode == Mode::Host ? hostLinkFor(header) : clientLinkFor(header);
    if (!link || !verifyDatagramTag(bytes, header, link->key))
        return;
    // Counted after the tag check, so a datagram that merely claims a peer's id cannot use up that
    // peer's allowance.
    if (!link->rate.admit(channelNow(), bytes.size(), kLinkDatagramsPerSecond, kLinkBytesPerSecond))
        return;
    // Needs a verified header: a forged high sequence could otherwise make the window refuse the
    // peer's real datagrams.
    if (!link->replay.accept(header.sequence))
        return;
    // Follows the sender of each accepted datagram, so a link survives a change of address or
    // port. Replays have been refused by then and cannot redirect it.
    link->address = sender;
    link->port = senderPort;
    const QByteArrayView payload = bytes.sliced(kDatagramHeaderSize, header.length);
    if (m_mode == Mode::Host)
        handleAtHost(*link, header, payload);
    else
        handleAtClient(header, payload);
}

NetDatagramChannel::Link* NetDatagramChannel::hostLinkFor(const DatagramHeader& header)
{
    if (header.direction != quint8(DatagramDirection::ClientToHost) || header.source == 0)
        return nullptr;
    const auto found = m_peers.find(header.source);
    if (found == m_peers.end())
        return nullptr;
    switch (DatagramType(header.type)) {
    case DatagramType::Hello:
    case DatagramType::Keepalive:
        if (header.target != 0 || header.length != 0)
            return nullptr;
        break;
    case DatagramType::Data:
        break;
    default:
        return nullptr;
    }
    return &found->second;
}

NetDatagramChannel::Link* NetDatagramChannel::clientLinkFor(const DatagramHeader& header)
{
    if (header.direction != quint8(DatagramDirection::HostToClient) || header.target != m_ownId)
        return nullptr;
    switch (DatagramType(header.type)) {
    case DatagramType::Acknowledgement:
    case DatagramType::Keepalive:
        if (header.source != 0 || header.length != 0)
            return nullptr;
        break;
    case DatagramType::Data:
        break;
    default:
        return nullptr;
    }
    return &m_hostLink;
}

void NetDatagramChannel::handleAtHost(Link& link, const DatagramHeader& header, QByteArrayView payload)
{
    const quint64 source = header.source;
    if (header.type == typeByte(DatagramType::Hello)) {
        const bool wasEstablished = link.established;
        link.established = true;
        // Answered on repeats too, since an earlier acknowledgement may be lost. It goes out
        // before ready, because the client drops data that reaches it ahead of the
        // acknowledgement.
        seal(link, 0, source, DatagramType::Acknowledgement, {});
        if (!wasEstablished)
            emit ready(source);
        return;
    }
    if (header.type != typeByte(DatagramType::Data) || !link.established)
        return;
    if (header.target == 0) {
        if (m_dataWatcher)
            m_dataWatcher(source, 0, payload);
        emit packet(source, payload.toByteArray());
        return;
    }
    if (header.target == source)
        return;
    const auto target = m_peers.find(header.target);
    if (target == m_peers.end() || !target->second.established)
        return;
    // The watcher must not remove the target peer, because the iterator is used again after it
    // returns.
    if (m_dataWatcher)
        m_dataWatcher(source, header.target, payload);
    seal(target->second, source, header.target, DatagramType::Data, payload);
}

void NetDatagramChannel::handleAtClient(const DatagramHeader& header, QByteArrayView payload)
{
    if (header.type == typeByte(DatagramType::Acknowledgement)) {
        if (!m_hostLink.established) {
            m_hostLink.established = true;
            emit ready(0);
        }
        return;
    }
    if (header.type == typeByte(DatagramType::Data) && m_hostLink.established)
        emit packet(header.source, payload.toByteArray());
}

bool NetDatagramChannel::sendKeepaliveIfIdle(Link& link, quint64 source, quint64 target)
{
    // After a send at 5000 ms, a tick at 6999 does nothing and one at 7000 sends.
    if (channelNow() - link.lastSent < kKeepaliveAfterMs)
        return false;
    return seal(link, source, target, DatagramType::Keepalive, {});
}

void NetDatagramChannel::tick()
{
    if (m_mode == Mode::Client) {
        if (m_hostLink.established) {
            sendKeepaliveIfIdle(m_hostLink, m_ownId, 0);
        } else if (channelNow() <= kHelloWindowMs) {
            seal(m_hostLink, m_ownId, 0, DatagramType::Hello, {});
        } else {
            // Stopped before the signal, so a receiver finds an idle channel and can start it
            // again at once.
            stop();
            emit error(QStringLiteral("Не удалось подключить игровой UDP-канал. Проверьте доступ к UDP-порту хоста."));
        }
        return;
    }
    if (m_mode == Mode::Host) {
        for (auto& [id, link] : m_peers) {
            if (link.established)
                sendKeepaliveIfIdle(link, 0, id);
        }
    }
}

} // namespace vimo::net
