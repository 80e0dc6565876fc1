/*
 * Connects a console to a netplay host: transport messages come in, are answered with session ops,
 * and a completed snapshot starts an epoch on the console. Datagrams take a separate path, from
 * the channel into the console's inbox and back through its send callback. The link's state has no
 * lock, because the console thread does not touch it directly but posts its sends to the channel's
 * thread. Peer 0 is the host throughout.
 */
#include "bench/support/guest_link.h"

#include "bench/support/guest_console.h"
#include "net/invitation_link.h"
#include "netplay/media_manifest.h"
#include "netplay/session_ops.h"
#include "netplay/snapshot_transfer.h"
#include "platform/monotonic_clock.h"

#include <QJsonArray>
#include <QJsonObject>

using vimo::net::MessageKind;

namespace {

// Failures are collected on this timer too, so a resync can be asked for up to 250 ms after the
// session failed.
constexpr int kReportIntervalMs = 250;
// What a session op may hold; the host's are far smaller.
constexpr qsizetype kOpLimit = 65536;

// The identity key of a guest number: the same number, the same identity.
vimo::net::SecretBytes identitySeed(int identity)
{
    vimo::net::SecretBytes seed(32);
    // The first four bytes hold the number, lowest byte first, and the other 28 are fixed:
    // identity 258 gives 02 01 00 00, then A4 up to BF.
    for (int k = 0; k < 32; ++k)
        seed.data()[k] = static_cast<unsigned char>(k < 4 ? quint32(identity) >> (8 * k) : 0xA0 + k);
    return seed;
}

} // namespace

GuestLink::GuestLink(GuestConsole& console, std::function<void(const QByteArray&)> say)
    : m_console(console)
    , m_say(std::move(say))
{
    connect(&m_transport, &vimo::net::NetTransport::connected, this, [this](const vimo::net::PeerInfo& self) {
        m_id = self.id;
        m_say("joined " + QByteArray::number(m_id));
    });
    connect(&m_transport, &vimo::net::NetTransport::sessionEnded, this, [this](const QString& cause) {
        m_say("ended " + cause.toUtf8());
        if (ended)
            ended();
    });
    connect(&m_transport, &vimo::net::NetTransport::messageReceived, this, &GuestLink::receive);
    connect(&m_channel, &vimo::net::NetDatagramChannel::packet, this,
            [this](quint64 source, const QByteArray& datagram) { m_console.receive(source, datagram); });
    // Runs on the console thread, so the send is queued to the channel's own thread with the
    // datagram captured by value. The callback keeps a pointer to this link: the console has to
    // stop sending before the link is destroyed.
    m_console.send = [this](quint64 peer, const QByteArray& datagram) {
        QMetaObject::invokeMethod(
            &m_channel, [this, peer, datagram] { m_channel.sendTo(peer, datagram); }, Qt::QueuedConnection);
    };
    m_reports.setInterval(kReportIntervalMs);
    connect(&m_reports, &QTimer::timeout, this, &GuestLink::report);
}

bool GuestLink::join(const QString& invite, int identity, const QString& nickname, QString& error)
{
    vimo::net::NetJoinOptions options;
    if (!vimo::net::parseInvitationLink(invite, &options.host, &options.port, &options.secret, &options.hostKey,
                                        &error))
        return false;
    options.identitySeed = identitySeed(identity);
    options.nickname = nickname;
    if (!m_transport.connectToHost(std::move(options), &error))
        return false;
    m_reports.start();
    return true;
}

void GuestLink::leave()
{
    // The timer stops first, since a report may send a resync through the transport.
    m_reports.stop();
    m_channel.stop();
    m_transport.stop();
}

void GuestLink::receive(quint64, MessageKind kind, const QByteArray& payload)
{
    if (kind == MessageKind::Configuration) {
        const std::optional<SessionOps::SessionConfiguration> configuration = SessionOps::readConfiguration(payload);
        if (!configuration || configuration->manifest.isEmpty())
            return;
        const QString signature = manifestSignature(configuration->manifest);
        // A configuration repeated with the same manifest gets no second answer; only a changed
        // signature does.
        if (signature != m_signature) {
            m_signature = signature;
            sendOp(SessionOps::contentMatchOp(m_signature, true));
        }
    } else if (kind == MessageKind::SessionOp) {
        receiveOp(payload);
    } else if (kind == MessageKind::Snapshot) {
        takeSnapshot(payload);
    }
}

void GuestLink::receiveOp(const QByteArray& payload)
{
    const QJsonObject op = SessionOps::readObject(payload, kOpLimit);
    const QString name = SessionOps::opName(op);
    if (name == QLatin1String("udp")) {
        if (const std::optional<SessionOps::UdpOp> udp = SessionOps::readUdpOp(op)) {
            QString error;
            if (!m_channel.startClient(m_transport.peerAddress(0), udp->port, m_id, udp->key, &error))
                m_say("failed " + error.toUtf8());
        }
    }
}

void GuestLink::takeSnapshot(const QByteArray& payload)
{
    // A header may come at any time and drops a partly received snapshot. The transfer then goes
    // one request at a time: for a total of 100 bytes in chunks of 40, offsets 0, 40 and 80 are
    // asked for, and the last 20 bytes complete it.
    if (const std::optional<SnapshotTransfer::Header> header = SnapshotTransfer::readHeader(payload)) {
        m_epoch = header->epoch;
        m_total = header->total;
        m_snapshot.clear();
        m_snapshot.reserve(m_total);
        sendOp(SessionOps::snapshotOffsetOp(0, m_epoch));
        return;
    }
    const std::optional<SnapshotTransfer::Chunk> chunk = SnapshotTransfer::readChunk(payload);
    // Only the chunk that continues the buffer exactly is taken. One of another epoch, a repeat, a
    // gap or an overrun is dropped without a new request.
    if (!chunk || chunk->epoch != m_epoch || chunk->offset != m_snapshot.size()
        || m_snapshot.size() + chunk->data.size() > m_total)
        return;
    m_snapshot += chunk->data;
    if (m_snapshot.size() < m_total)
        sendOp(SessionOps::snapshotOffsetOp(m_snapshot.size(), m_epoch));
    else
        confirmSnapshot();
}

// The whole snapshot: confirmed at once and its epoch started on the
// console when its roster holds the host and this guest, else a resync is
// asked for, as a client's checks do.
void GuestLink::confirmSnapshot()
{
    const QJsonArray roster =
        SnapshotTransfer::readLengthPrefixedJson(m_snapshot).value(QStringLiteral("roster")).toArray();
    m_snapshot.clear();
    bool hostListed = false;
    // Stays -1 when this guest is not listed or its entry has no numeric role; both lead to a
    // resync.
    int role = -1;
    for (const QJsonValue& entry : roster) {
        const QJsonObject object = entry.toObject();
        const quint64 id = object.value(QStringLiteral("id")).toString().toULongLong();
        hostListed = hostListed || id == 0;
        if (id == m_id)
            role = object.value(QStringLiteral("role")).toInt(-1);
    }
    if (!hostListed || role < 0) {
        m_say("resync " + QByteArray::number(m_epoch) + " the roster does not hold this guest");
        sendOp(SessionOps::bareOp(QStringLiteral("resync")));
        return;
    }
    // Unlike m_epoch, which moves on with each snapshot header, this changes only when an epoch is
    // handed to the console. The epoch is thus already pending there when the host reads
    // snapshot-ready.
    m_playedEpoch = m_epoch;
    m_console.play(m_epoch, roster, m_id);
    sendOp(SessionOps::epochOp(QStringLiteral("snapshot-ready"), m_epoch));
    m_say("epoch " + QByteArray::number(m_epoch) + " role " + QByteArray::number(role));
}

void GuestLink::report()
{
    // A failure of an epoch that a newer snapshot replaced needs no resync.
    const std::optional<GuestConsole::Failure> failure = m_console.takeFailure();
    // If epoch 5 fails but 6 has been started by now, the failure is ignored. If only the header
    // of 6 has arrived, 5 is still the played epoch and the resync goes out.
    if (failure && failure->epoch == m_playedEpoch) {
        m_say("resync " + QByteArray::number(failure->epoch) + ' ' + failure->text.toUtf8());
        sendOp(SessionOps::bareOp(QStringLiteral("resync")));
    }
    // The two counters are read separately, so a frame may finish between them. The epoch is 0
    // until a first frame has run.
    m_say("frames " + QByteArray::number(m_console.frames()) + ' ' + QByteArray::number(m_console.playingEpoch())
          + ' ' + QByteArray::number(vc::platform::monotonicMilliseconds()));
}

void GuestLink::sendOp(const QByteArray& op)
{
    m_transport.sendTo(0, MessageKind::SessionOp, op);
}
