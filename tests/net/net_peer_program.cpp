// One end of a netplay link in its own process, for the two-process test.
//   net_peer host <password>          prints "LINK <invitation>" on stdout
//   net_peer join <data folder> <password>   reads the invitation from stdin
// Every signal goes to stderr as the program would report it; the exchange:
// each side sends 1000 session operations, in batches of 50 that the other
// acknowledges, the client also ten 2 MiB command requests, each after the
// host acknowledged the one before, so that what waits to be written stays
// under the send limit; then the host changes the client's role and kicks it.
#include "app/startup_steps.h"
#include "net/identity_key.h"
#include "net/invitation_link.h"
#include "net/net_transport.h"
#include "net/session_secret.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using namespace vimo::net;

namespace {

// Exercises a TCP netplay link from both ends and gives the result as an exit code: 0 passed, 1
// failed, 2 wrong arguments, 3 timed out. Message contents are computed from their number, so a
// receiver checks them without having been sent a reference. Each side pairs an OperationSender
// with an OperationReceiver, and the acknowledgements of one drive the batches of the other. When
// the host has everything and has sent everything, it changes the role and kicks, and each process
// then judges its own part.
QByteArray operation(int n)
{
    // Lengths jump about between 1 and 16384 letters, followed by the number. For n = 442 there
    // are 16355 letters, while for n = 443 the product 16391 wraps to 7 and leaves 8 letters b
    // before "443".
    return QByteArray(1 + (n * 37) % 16384, char('a' + n % 26)) + QByteArray::number(n);
}

constexpr int kOperations = 1000;
// Sender and receiver must agree on this: the next batch waits for an acknowledgement that comes
// only after 50 operations have arrived.
constexpr int kBatch = 50;

// Sends the operations a batch at a time, the next batch on each "ack-op".
struct OperationSender {
    int next = 0;

    // next stays between calls, so a call goes on where the last one stopped. After the twentieth
    // batch it is 1000, and the final acknowledgement sends nothing more.
    void sendBatch(NetTransport& transport, quint64 peerId)
    {
        for (int end = qMin(next + kBatch, kOperations); next < end; ++next)
            transport.sendTo(peerId, MessageKind::SessionOp, operation(next));
    }
};

// Counts the operations that arrive in order and acknowledges each batch.
struct OperationReceiver {
    int received = 0;

    bool take(NetTransport& transport, quint64 peerId, const QByteArray& payload)
    {
        // Only the exact next operation is taken. After a lost or swapped one the counter stands
        // still, so the following ones are refused too and the run cannot pass.
        if (payload != operation(received))
            return false;
        // Counts first, so the acknowledgements go out at 50, 100 and so on up to 1000.
        if (++received % kBatch == 0)
            transport.sendTo(peerId, MessageKind::SessionOp, "ack-op");
        return true;
    }
};

QByteArray command(int n)
{
    QByteArray bytes(2097152, '\0');
    // The number shifts the pattern, so two commands are not alike: byte 1 is 13 >> 3 = 1 in
    // command 0 and 20 >> 3 = 2 in command 1. The largest product, about 27 million, fits an int.
    for (int k = 0; k < bytes.size(); ++k)
        bytes[k] = char((k * 13 + n * 7) >> 3);
    return bytes;
}

void report(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// Called before the run connects its own handlers. Qt calls handlers in the order of connection,
// so a signal is logged before the run acts on it or exits.
void logSignals(NetTransport& transport)
{
    QObject::connect(&transport, &NetTransport::hosting, [](quint16 port) { report(QStringLiteral("hosting %1").arg(port)); });
    QObject::connect(&transport, &NetTransport::connected, [](const PeerInfo& self) {
        // Both texts are filled in by one call, so a nickname that contains %3 is not taken for a
        // placeholder.
        report(QStringLiteral("connected %1 %2 %3").arg(self.id).arg(self.nickname, self.identity));
    });
    QObject::connect(&transport, &NetTransport::peerJoined, [](const PeerInfo& peer) {
        report(QStringLiteral("peerJoined %1 %2 %3").arg(peer.id).arg(peer.nickname, peer.identity));
    });
    QObject::connect(&transport, &NetTransport::peerLeft,
                     [](quint64 id, const QString& reason) { report(QStringLiteral("peerLeft %1 %2").arg(id).arg(reason)); });
    QObject::connect(&transport, &NetTransport::sessionEnded, [](const QString& cause, const QString& detail) {
        report(QStringLiteral("sessionEnded %1 %2").arg(cause, detail));
    });
    QObject::connect(&transport, &NetTransport::peerRoleChanged,
                     [](quint64 id, Role role) { report(QStringLiteral("peerRoleChanged %1 %2").arg(id).arg(role)); });
    QObject::connect(&transport, &NetTransport::transportError,
                     [](const QString& message) { report(QStringLiteral("transportError %1").arg(message)); });
}

int runHost(const QString& password)
{
    NetTransport transport;
    logSignals(transport);
    HostOptions options;
    options.bindAddress = QHostAddress(QHostAddress::LocalHost);
    options.secret = generateSessionSecret();
    options.password = SecretBytes::fromText(password);
    // Kept for the link, because the options are moved into the transport.
    const SecretBytes secret = options.secret.copy();
    QString error;
    if (!transport.host(std::move(options), &error)) {
        report(error);
        return 1;
    }
    std::printf("LINK %s\n", makeInvitationLink(QStringLiteral("127.0.0.1"), transport.serverPort(), secret, transport.hostKey())
                                   .toUtf8()
                                   .constData());
    // Without the flush the line could stay in the buffer while the client waits for it.
    std::fflush(stdout);
    OperationSender sender;
    OperationReceiver operations;
    int commands = 0;
    // Stays a failure until peerLeft has checked the whole exchange.
    int exitCode = 1;
    QObject::connect(&transport, &NetTransport::peerJoined, [&](const PeerInfo& peer) { sender.sendBatch(transport, peer.id); });
    QObject::connect(&transport, &NetTransport::messageReceived, [&](quint64 id, MessageKind kind, const QByteArray& payload) {
        // Operations end in a digit, so none can be mistaken for an acknowledgement.
        if (kind == MessageKind::SessionOp && payload == "ack-op")
            sender.sendBatch(transport, id);
        else if (kind == MessageKind::CommandRequest && payload == command(commands))
            transport.sendTo(id, MessageKind::SessionOp, "ack-cmd");
        else if (!(kind == MessageKind::SessionOp && operations.take(transport, id, payload)))
            report(QStringLiteral("unexpected message"));
        // Raised after the comparison above, where commands still has to be the number of the
        // command expected.
        if (kind == MessageKind::CommandRequest)
            ++commands;
        // Checked after each message, as either direction may finish last. sender.next at 1000
        // means that the last batch was handed to the transport, not that the client has
        // acknowledged it.
        if (operations.received == kOperations && commands == 10 && sender.next == kOperations) {
            report(QStringLiteral("received all"));
            // The role goes before the kick, since the client passes only if it has seen role 2 by
            // the time its session ends.
            transport.setPeerRole(id, 2);
            transport.kickPeer(id, false, false);
        }
    });
    QObject::connect(&transport, &NetTransport::peerLeft, [&](quint64, const QString& reason) {
        // The reason is compared as text, so a dropped connection fails even when all messages had
        // arrived.
        exitCode = operations.received == kOperations && commands == 10 && reason == QLatin1String("Kicked by host") ? 0 : 1;
        QCoreApplication::exit(exitCode);
    });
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
    // Stops here with the reason from the key file instead of joining without an identity.
    if (options.identitySeed.isEmpty()) {
        report(error);
        return 1;
    }
    options.password = SecretBytes::fromText(password);
    options.nickname = QStringLiteral("Client");
    NetTransport transport;
    logSignals(transport);
    OperationSender sender;
    OperationReceiver operations;
    int sentCommands = 0;
    bool roleSeen = false;
    QObject::connect(&transport, &NetTransport::connected, [&] {
        // Operations and commands start together, so large and small messages share the link in
        // both directions.
        sender.sendBatch(transport, 0);
        // The number is used and then raised, so the first command is 0 and sentCommands is the
        // number of the next.
        transport.sendTo(0, MessageKind::CommandRequest, command(sentCommands++));
    });
    QObject::connect(&transport, &NetTransport::messageReceived, [&](quint64, MessageKind, const QByteArray& payload) {
        if (payload == "ack-cmd") {
            // The tenth acknowledgement finds sentCommands at 10 and sends nothing.
            if (sentCommands < 10)
                transport.sendTo(0, MessageKind::CommandRequest, command(sentCommands++));
        } else if (payload == "ack-op") {
            sender.sendBatch(transport, 0);
        } else if (!operations.take(transport, 0, payload)) {
            report(QStringLiteral("unexpected message"));
        }
    });
    // Set anew at each change, so the last role counts.
    QObject::connect(&transport, &NetTransport::peerRoleChanged, [&](quint64, Role role) { roleSeen = role == 2; });
    QObject::connect(&transport, &NetTransport::sessionEnded, [&](const QString& cause, const QString&) {
        report(QStringLiteral("received %1").arg(operations.received));
        // The client asks for three things: the cause "kicked", role 2 seen before it and all 1000
        // operations received in order.
        QCoreApplication::exit(cause == QLatin1String("kicked") && roleSeen && operations.received == kOperations ? 0 : 1);
    });
    if (!transport.connectToHost(std::move(options), &error)) {
        report(error);
        return 1;
    }
    // Keeps a client from waiting for ever if the host stops answering without closing the link.
    QTimer::singleShot(120000, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Must come before the transport is created in runHost or runClient.
    selectTlsBackend();
    const QStringList arguments = application.arguments();
    // The program name counts as an argument, so host takes three entries and join four.
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("host"))
        return runHost(arguments.at(2));
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("join"))
        return runClient(arguments.at(2), arguments.at(3));
    std::fprintf(stderr, "usage: net_peer host <password> | join <data folder> <password>\n");
    return 2;
}
