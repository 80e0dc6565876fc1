// One end of a datagram channel beside its TCP link, for the two-process test.
//   net_datagram_peer host <password>   prints "LINK <invitation>" on stdout
//   net_datagram_peer join <data folder> <password>   reads the invitation from stdin
// The host hands each client its key and the channel's port in a session
// operation {"op":"udp","port","key"}; once both clients are ready it sends
// {"op":"go","peer":<other id>}. Then the host and each client send 10,000
// 64-byte datagrams each way and each client 1000 to the other through the
// host, paced at 2000 a second; every receiver counts each number once.
// Loopback drops datagrams when a receiver is starved of CPU long enough for
// its socket buffer to fill, so a receiver also ends after two quiet seconds
// once the senders are done, and a run passes with half of every stream
// arrived (a stall of a second loses about a tenth), none repeated and none
// malformed.
#include "app/startup_steps.h"
#include "net/identity_key.h"
#include "net/invitation_link.h"
#include "net/net_datagram_channel.h"
#include "net/net_transport.h"
#include "net/session_secret.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace vimo::net;

namespace {

// Plays the host or a client of a datagram test and gives the verdict as its exit code: 0 passed,
// 1 failed, 2 wrong arguments, 3 timed out. The TCP link carries the control messages: a key and
// port for the datagram channel, then the start signal, then the clients' reports. Numbered
// datagrams flow from sendPaced on one side into a Tally on the other. The state lives in locals
// of runHost and runClient, which the signal handlers capture by reference; it lasts because both
// functions stay in the event loop until the run ends.
constexpr int kDirect = 10000;
constexpr int kRelayed = 1000;
// Counted from the last datagram, or from the start signal if none has come.
constexpr qint64 kQuietMs = 2000;

// Goes to stderr because the other process reads the LINK line from stdout; flushed so that the
// log is complete if the process is killed.
void report(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// The payload follows from n alone, so a receiver can rebuild it and compare all 64 bytes. For n =
// 27 it is "27", a space and 61 times the letter b.
QByteArray numbered(int n)
{
    QByteArray bytes(64, char('a' + n % 26));
    const QByteArray text = QByteArray::number(n);
    bytes.replace(0, text.size(), text);
    bytes[text.size()] = ' ';
    return bytes;
}

// Numbers that arrived once each; a repeat or a malformed payload counts as a fault.
struct Tally {
    std::vector<bool> seen;
    int count = 0;
    int faults = 0;

    explicit Tally(int size) : seen(size_t(size), false) {}
    // Faults count towards the end too, so a stream with damaged datagrams does not wait for
    // numbers that will not come.
    bool complete() const { return count + faults >= int(seen.size()); }
    // Of 10,000 datagrams 5,000 are enough and 4,999 are not; a single fault fails the stream
    // whatever the count. The sum is done in 64 bits so that doubling cannot overflow.
    bool enough() const { return faults == 0 && qint64(count) * 2 >= qint64(seen.size()); }
    void take(const QByteArray& payload)
    {
        bool ok = false;
        const int n = payload.left(payload.indexOf(' ')).toInt(&ok);
        // The order matters: n is checked against the range before it indexes seen. The last
        // comparison catches what still parses as a number, such as "007 ", which reads as 7 but
        // is not the payload of 7.
        if (!ok || n < 0 || n >= int(seen.size()) || seen[size_t(n)] || payload != numbered(n)) {
            ++faults;
            return;
        }
        seen[size_t(n)] = true;
        ++count;
    }
};

// Sends count numbered datagrams to one peer, 20 every 10 ms; the number sent so far.
std::shared_ptr<const int> sendPaced(QObject* context, NetDatagramChannel& channel, quint64 peerId, int count)
{
    auto* timer = new QTimer(context);
    // Shared between the timer's handler and the caller, who can watch the progress but not change
    // it.
    auto next = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, context, [&channel, peerId, count, timer, next] {
        for (int k = 0; k < 20 && *next < count; ++k) {
            // A refused datagram does not advance the number, so it is tried again at the next
            // tick. Gaps at the receiver therefore come from loss on the way, not from the sender
            // skipping.
            if (!channel.sendTo(peerId, numbered(*next)))
                break;
            ++*next;
        }
        if (*next == count)
            timer->stop();
    });
    // 20 datagrams every 10 ms make 2000 a second, so 10,000 take about five seconds and 1000 half
    // a second.
    timer->start(10);
    return next;
}

QByteArray sessionOp(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

int runHost(const QString& password)
{
    NetTransport transport;
    NetDatagramChannel channel;
    QObject::connect(&transport, &NetTransport::transportError, [](const QString& m) { report(QStringLiteral("transportError ") + m); });
    QObject::connect(&channel, &NetDatagramChannel::error, [](const QString& m) { report(QStringLiteral("channel error ") + m); });
    HostOptions options;
    options.bindAddress = QHostAddress(QHostAddress::LocalHost);
    options.secret = generateSessionSecret();
    options.password = SecretBytes::fromText(password);
    // The options are moved into the transport below, but the link still needs the secret.
    const SecretBytes secret = options.secret.copy();
    QString error;
    // The channel is started only after the transport listens, because it is given the transport's
    // port.
    if (!transport.host(std::move(options), &error) || !channel.startHost(transport.serverPort(), &error)) {
        report(error);
        return 1;
    }
    std::printf("LINK %s\n", makeInvitationLink(QStringLiteral("127.0.0.1"), transport.serverPort(), secret, transport.hostKey()).toUtf8().constData());
    // Output to a pipe is buffered, and the process that waits for the link would not see it
    // without this.
    std::fflush(stdout);
    std::map<quint64, Tally> tallies;
    std::vector<quint64> ready;
    int done = 0;
    bool clientsOk = true;
    QObject::connect(&transport, &NetTransport::peerJoined, [&](const PeerInfo& peer) {
        report(QStringLiteral("peerJoined %1").arg(peer.id));
        const SecretBytes key = generateSessionSecret();
        // The channel must know the client's key before the client does, since the client may send
        // datagrams as soon as it has read the operation.
        if (!channel.addPeer(peer.id, key)) {
            report(QStringLiteral("addPeer refused"));
            QCoreApplication::exit(1);
            return;
        }
        tallies.emplace(peer.id, Tally(kDirect));
        transport.sendTo(peer.id, MessageKind::SessionOp,
                         sessionOp({{"op", "udp"}, {"port", channel.localPort()}, {"key", toBase64Url(key.view())}}));
    });
    QObject::connect(&channel, &NetDatagramChannel::ready, [&](quint64 id) {
        ready.push_back(id);
        // Nothing is sent until the second client is ready, as each of the two needs the other's
        // id.
        if (ready.size() != 2)
            return;
        for (int k = 0; k < 2; ++k) {
            // With k = 0 the first client is told the id of the second, and the other way round.
            // The id travels as text because a JSON number is a double and exact only up to 2^53.
            transport.sendTo(ready[size_t(k)], MessageKind::SessionOp, sessionOp({{"op", "go"}, {"peer", QString::number(ready[size_t(1 - k)])}}));
            sendPaced(&channel, channel, ready[size_t(k)], kDirect);
        }
    });
    QObject::connect(&channel, &NetDatagramChannel::packet, [&](quint64 source, const QByteArray& payload) {
        // Datagrams from an id without a tally are passed over.
        const auto found = tallies.find(source);
        if (found != tallies.end())
            found->second.take(payload);
    });
    QObject::connect(&transport, &NetTransport::messageReceived, [&](quint64, MessageKind, const QByteArray& payload) {
        // A prefix is compared because the number of faults follows: a good report reads "done
        // ok0", a bad one for example "done faults 3".
        if (!payload.startsWith("done ok")) {
            report(QStringLiteral("client: ") + QString::fromUtf8(payload));
            clientsOk = false;
        }
        if (++done < 2)
            return;
        // Leaves half a second for datagrams still on their way, since the reports come over TCP
        // and can overtake them.
        QTimer::singleShot(500, [&] {
            bool ok = clientsOk;
            for (const auto& [id, tally] : tallies) {
                report(QStringLiteral("from %1: %2 once, %3 faults").arg(id).arg(tally.count).arg(tally.faults));
                ok = ok && tally.enough();
            }
            transport.stop();
            QCoreApplication::exit(ok ? 0 : 1);
        });
    });
    // Ends a stalled run after two minutes, with a code of its own to tell it from a failed one.
    QTimer::singleShot(120000, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

int runClient(const QString& dataFolder, const QString& password)
{
    QTextStream input(stdin);
    const QString link = input.readLine().trimmed();
    NetJoinOptions options;
    QString error;
    if (!parseInvitationLink(link, &options.host, &options.port, &options.secret, &options.hostKey, &error)) {
        report(error);
        return 1;
    }
    options.identitySeed = loadOrCreateIdentityKey(QDir(dataFolder).filePath(QStringLiteral("netplay-identity.key")), &error);
    options.password = SecretBytes::fromText(password);
    options.nickname = QStringLiteral("Client");
    NetTransport transport;
    NetDatagramChannel channel;
    quint64 ownId = 0;
    Tally fromHost(kDirect);
    Tally fromPeer(kRelayed);
    quint64 otherId = 0;
    bool reported = false;
    // Null until the start signal arrives; checkDone reads that as not yet sent.
    std::shared_ptr<const int> sentToHost;
    std::shared_ptr<const int> sentToPeer;
    QElapsedTimer sinceLastPacket;
    QObject::connect(&channel, &NetDatagramChannel::error, [](const QString& m) { report(QStringLiteral("channel error ") + m); });
    QObject::connect(&transport, &NetTransport::connected, [&](const PeerInfo& self) {
        ownId = self.id;
        report(QStringLiteral("connected %1").arg(ownId));
    });
    QObject::connect(&transport, &NetTransport::transportError, [](const QString& m) { report(QStringLiteral("transportError ") + m); });
    QObject::connect(&channel, &NetDatagramChannel::ready, [](quint64) { report(QStringLiteral("channel ready")); });
    auto checkDone = [&] {
        // Both pointers are set in the same handler, so testing the first covers the second.
        const bool sent = sentToHost && *sentToHost == kDirect && *sentToPeer == kRelayed;
        const bool quiet = sinceLastPacket.isValid() && sinceLastPacket.elapsed() >= kQuietMs;
        // Reports once, and not before its own sending is finished. If 9,990 of 10,000 arrive, the
        // tally stays incomplete and the quiet time ends the wait.
        if (reported || !sent || (!(fromHost.complete() && fromPeer.complete()) && !quiet))
            return;
        reported = true;
        // Losses are left out here; they are judged by enough() when the run ends.
        const bool ok = fromHost.faults == 0 && fromPeer.faults == 0;
        transport.sendTo(0, MessageKind::SessionOp, QByteArray(ok ? "done ok" : "done faults ") + QByteArray::number(fromHost.faults + fromPeer.faults));
    };
    QObject::connect(&channel, &NetDatagramChannel::packet, [&](quint64 source, const QByteArray& payload) {
        (source == 0 ? fromHost : fromPeer).take(payload);
        sinceLastPacket.start();
        checkDone();
    });
    // When datagrams stop coming, no packet signal calls checkDone any more, so a timer has to
    // notice the silence.
    QTimer quietCheck;
    QObject::connect(&quietCheck, &QTimer::timeout, checkDone);
    quietCheck.start(200);
    QObject::connect(&transport, &NetTransport::messageReceived, [&](quint64, MessageKind kind, const QByteArray& payload) {
        const QJsonObject op = QJsonDocument::fromJson(payload).object();
        if (kind != MessageKind::SessionOp)
            return;
        if (op.value(QStringLiteral("op")).toString() == QLatin1String("udp")) {
            QByteArray decoded = fromBase64Url(op.value(QStringLiteral("key")).toString());
            const SecretBytes key = SecretBytes::takeFrom(decoded);
            QString failure;
            // Uses the host's address as the TCP link knows it, and ownId, which stays 0 until the
            // connected signal has come.
            if (!channel.startClient(transport.peerAddress(0), quint16(op.value(QStringLiteral("port")).toInt()), ownId, key, &failure))
                report(QStringLiteral("startClient: ") + failure);
        } else if (op.value(QStringLiteral("op")).toString() == QLatin1String("go")) {
            otherId = op.value(QStringLiteral("peer")).toString().toULongLong();
            sentToHost = sendPaced(&channel, channel, 0, kDirect);
            sentToPeer = sendPaced(&channel, channel, otherId, kRelayed);
            // Started here as well, so the quiet time also runs out when not one datagram arrives.
            sinceLastPacket.start();
        }
    });
    // The host may exit before its end message leaves: its link dropping ends the run too.
    const auto finish = [&] {
        report(QStringLiteral("from host %1, from peer %2").arg(fromHost.count).arg(fromPeer.count));
        // Needs at least 5,000 from the host and 500 from the other client, both without faults.
        QCoreApplication::exit(fromHost.enough() && fromPeer.enough() ? 0 : 1);
    };
    QObject::connect(&transport, &NetTransport::sessionEnded, finish);
    QObject::connect(&transport, &NetTransport::peerLeft, [&](quint64 peerId, const QString&) {
        // The other client leaving must not end this run.
        if (peerId == 0)
            finish();
    });
    // Started after the handlers are connected, so no signal is missed.
    if (!transport.connectToHost(std::move(options), &error)) {
        report(error);
        return 1;
    }
    QTimer::singleShot(120000, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Chosen before runHost or runClient creates a transport.
    selectTlsBackend();
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("host"))
        return runHost(arguments.at(2));
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("join"))
        return runClient(arguments.at(2), arguments.at(3));
    std::fprintf(stderr, "Usage: net_datagram_peer host <password> | join <data folder> <password>\n");
    return 2;
}
