// Frames, liveness and the connection gate of a hosting transport, against
// peers written in the test, with a clock the test moves ahead.
#include "hostile_peer.h"
#include "transport_harness.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

namespace {

using namespace nettest;

// Each test gets its own host, clock and session secret. Time limits are reached by jumping the
// clock, while waitFor and settle give the host's sockets the real time they need to react.
class HostLink : public ::testing::Test {
protected:
    // Runs after the constructors, so a derived fixture can still change peerLimit there before
    // the host starts.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(host.host(hostOptions(secret, peerLimit), &error)) << error.toStdString();
    }

    // An authenticated hostile client; its id is the next one.
    std::unique_ptr<HostilePeer> joined(int identity = 1, const QString& source = QString())
    {
        // The peer is built with the running host's key. Ids follow the order of joining, not the
        // seed, so a test that needs id 2 must let another peer join first.
        auto hostile = std::make_unique<HostilePeer>(HostilePeer::bound(secret, host.hostKey()));
        hostile->connectTo(host.serverPort(), source);
        EXPECT_TRUE(hostile->join(seedOf(identity), QStringLiteral("H")));
        return hostile;
    }

    // Members are built in this order and destroyed in reverse. The host holds a pointer to the
    // clock and hostLog refers to the host, so the clock must come before the host and the log
    // after it.
    int peerLimit = 16;
    SecretBytes secret = generateSessionSecret();
    JumpClock clock;
    NetTransport host {nullptr, &clock};
    SignalLog hostLog {host};
};

// Each is the peer's fault, so the session gives its slot no reconnect wait.
TEST_F(HostLink, DropsFramesOutsideTheirLimitsOrDirection)
{
    struct Case {
        const char* name;
        quint8 kind;
        QByteArray payload;
        QString reason;
    };
    // The sizes are one byte past a limit: 16385 is 16384 + 1, 4097 is 4096 + 1 and 2097153 is
    // 2097152 + 1. The spaces would not parse as JSON either, so the expected reason also shows
    // that length is checked before content. The wrong-direction cases carry one byte, which
    // leaves size out of the question.
    const Case cases[] = {
        {"rewind preview from a client", 17, "p", QStringLiteral("Unexpected message")},
        {"snapshot from a client", 19, "s", QStringLiteral("Unexpected message")},
        {"configuration from a client", 20, "c", QStringLiteral("Unexpected message")},
        {"control payload of 16385 bytes", 0, QByteArray(16385, ' '), QStringLiteral("Invalid frame length")},
        {"reserved payload of 4097 bytes", 16, QByteArray(4097, 'r'), QStringLiteral("Invalid frame length")},
        {"kind 24", 24, {}, QStringLiteral("Invalid frame length")},
        {"command request one byte over", 18, QByteArray(2097153, 'c'), QStringLiteral("Invalid frame length")},
        {"not JSON", 0, "{", QStringLiteral("Invalid control message")},
        {"an unknown type", 0, "{\"type\":\"welcome\"}", QStringLiteral("Unauthorized control message")},
    };
    int identity = 1;
    for (const Case& item : cases) {
        // The host drops the peer in each round, so the next case needs a new one. Seed and
        // expected id move together: the first case uses seed 1 and waits for id 1, the second
        // uses 2 and 2.
        auto hostile = joined(identity);
        const quint64 id = quint64(identity++);
        hostile->sendFrame(item.kind, item.payload);
        const QString expected = QStringLiteral("peerLeft %1 %2").arg(id).arg(item.reason);
        ASSERT_TRUE(hostLog.waitFor(expected)) << item.name << "\n" << hostLog.text();
        EXPECT_TRUE(NetTransport::isFaultReason(item.reason)) << item.name << ": the session cuts such a peer at once";
    }
}

TEST_F(HostLink, TakesTheLargestFramesWhateverTheirFirstReadHeld)
{
    auto hostile = joined();
    // This is the largest payload kind 18 may carry; the table above has one byte more refused.
    const QByteArray payload(2097152, 'M');
    const QByteArray frame = encodeFrame(18, payload);
    // The flush and the pause let the first 2, 3 or 4 bytes reach the host before the rest, so it
    // has to keep a partial frame between reads.
    for (const int first : {2, 3, 4}) {
        hostile->socket.write(frame.left(first));
        hostile->socket.flush();
        settle(100);
        hostile->socket.write(frame.mid(first));
    }
    ASSERT_TRUE(waitFor([&] { return hostLog.messages.size() == 3; })) << hostLog.text();
    for (const QByteArray& received : hostLog.messages)
        EXPECT_EQ(received, payload);
    // A burst of them in one go, as fast as the socket takes them.
    for (int k = 0; k < 8; ++k)
        hostile->socket.write(frame);
    // Three split frames and eight whole ones make 11.
    ASSERT_TRUE(waitFor([&] { return hostLog.messages.size() == 11; })) << hostLog.text();
    EXPECT_FALSE(hostLog.startsWith(QStringLiteral("peerLeft")));
}

TEST_F(HostLink, CountsEachWindowAndOpensTheNextAfterASecond)
{
    auto hostile = joined();
    const QByteArray frame = encodeFrame(23, QByteArray(1024, 'k'));
    QByteArray burst;
    for (int k = 0; k < 2500; ++k)
        burst += frame;
    hostile->socket.write(burst);
    // The whole burst must be counted before the clock moves. Frames still unread at the jump
    // would fall into the next window and blur what each window took.
    ASSERT_TRUE(waitFor([&] { return hostLog.messages.size() == 2500; })) << hostLog.messages.size();
    clock.jump(1000);
    hostile->socket.write(burst);
    ASSERT_TRUE(waitFor([&] { return hostLog.messages.size() == 5000; })) << hostLog.messages.size();
    EXPECT_FALSE(hostLog.startsWith(QStringLiteral("peerLeft")));

    // A new window, so the earlier 2500 frames cannot be what uses up the allowance for the
    // commands.
    clock.jump(1000);
    QByteArray commands;
    for (int k = 0; k < 61; ++k)
        commands += encodeFrame(18, "c");
    hostile->socket.write(commands);
    ASSERT_TRUE(hostLog.waitFor(QStringLiteral("peerLeft 1 Incoming rate limit exceeded"))) << hostLog.text();
    // The 60 commands ahead of the excess one are still delivered: 2500 + 2500 + 60 = 5060. The
    // 61st ends the link.
    EXPECT_EQ(hostLog.messages.size(), 5060);
}

TEST_F(HostLink, HandlesFortySmallFramesOfOneRead)
{
    auto hostile = joined();
    QByteArray forty;
    for (int k = 0; k < 40; ++k)
        forty += encodeFrame(23, QByteArray::number(k));
    // One write makes it likely that a single read holds many frames. The host must go on parsing
    // until its buffer is used up, as no further data will arrive to wake it, and must keep the
    // order 0 to 39.
    hostile->socket.write(forty);
    ASSERT_TRUE(waitFor([&] { return hostLog.messages.size() == 40; }));
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(hostLog.messages.at(k), QByteArray::number(k));
}

TEST_F(HostLink, BoundsWhatWaitsToBeWritten)
{
    auto hostile = joined();
    const QByteArray large(2097152, 'L');
    // No wait stands between these sends, so the large frame is still queued when the later ones
    // are judged.
    EXPECT_TRUE(host.sendTo(1, MessageKind::CommandRequest, large));
    EXPECT_FALSE(host.sendTo(1, MessageKind::RewindPreview, "preview")) << "held back, not dropped";
    // Session operations still get through while the queue is too full for a preview.
    EXPECT_TRUE(host.sendTo(1, MessageKind::SessionOp, "op"));
    // Here false means that the link has ended, unlike the refused preview above. A second 2 MiB
    // frame on top of the first passes the bound, and peerLeft is already logged when the call
    // returns.
    EXPECT_FALSE(host.sendTo(1, MessageKind::CommandRequest, large));
    EXPECT_TRUE(hostLog.has(QStringLiteral("peerLeft 1 Send queue limit exceeded"))) << hostLog.text();
}

TEST_F(HostLink, TimesOutSilentAndTricklingPeers)
{
    auto silent = joined(1);
    // One millisecond past five seconds without a word from the peer.
    clock.jump(5001);
    ASSERT_TRUE(hostLog.waitFor(QStringLiteral("peerLeft 1 Connection timed out"), 5000)) << hostLog.text();

    auto trickling = joined(2);
    const QByteArray frame = encodeFrame(23, "slow");
    // One byte goes out per second of clock time, so the gap between bytes never nears five
    // seconds. The timeout still comes, which shows that bytes of an unfinished frame do not count
    // as a sign of life.
    for (int k = 0; k < 6 && !hostLog.startsWith(QStringLiteral("peerLeft 2")); ++k) {
        trickling->socket.write(frame.mid(k, 1));
        clock.jump(1000);
        settle(50);
    }
    ASSERT_TRUE(hostLog.waitFor(QStringLiteral("peerLeft 2 Connection timed out"), 5000)) << hostLog.text();
    EXPECT_TRUE(hostLog.messages.isEmpty());

    // A link that never finishes TLS is closed at ten seconds.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, host.serverPort());
    ASSERT_TRUE(raw.waitForConnected(5000));
    // Still being connected after this pause shows that the later close comes from the clock jump
    // and not from the connection itself.
    settle(200);
    EXPECT_EQ(raw.state(), QAbstractSocket::ConnectedState);
    clock.jump(10000);
    ASSERT_TRUE(waitFor([&] { return raw.state() == QAbstractSocket::UnconnectedState; }, 5000));
}

TEST_F(HostLink, PingsAndKeepsAnsweringPeersAlive)
{
    auto hostile = joined();
    // Two seconds of quiet bring a ping, well before the five-second timeout.
    clock.jump(2000);
    ASSERT_TRUE(hostile->waitControl(QStringLiteral("ping"), 5000));
    hostile->sendControl(controlMessage(QStringLiteral("pong")));
    ASSERT_TRUE(hostLog.waitFor(QStringLiteral("peerLatency 1"), 5000));
    hostile->sendControl(controlMessage(QStringLiteral("pong")));
    // This ping also serves as a marker. Frames are handled in order, so once its pong is back the
    // host has dealt with the unasked pong before it, and the latency count below is final.
    hostile->sendControl(controlMessage(QStringLiteral("ping")));
    ASSERT_TRUE(waitFor([&] { return hostile->sink.controls.count(controlMessage(QStringLiteral("pong"))) == 1; }));
    EXPECT_EQ(hostLog.count(QStringLiteral("peerLatency 1")), 1) << "a pong without a ping counts for nothing";
    EXPECT_FALSE(hostLog.startsWith(QStringLiteral("peerLeft")));
}

class HostGate : public HostLink {
protected:
    // The base class has already set 16 by now, and SetUp has yet to read the value.
    HostGate() { peerLimit = 2; }

    // A bare TCP socket that never starts TLS, so the host keeps counting it as unfinished. The
    // bound loopback address is the source the host sees.
    std::unique_ptr<QTcpSocket> raw(const QString& source)
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(QHostAddress(source));
        socket->connectToHost(QHostAddress::LocalHost, host.serverPort());
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    }

    static bool closedAtOnce(QTcpSocket& socket)
    {
        // A refused connection still completes at TCP level, so the refusal shows as a close soon
        // after connecting and has to be waited for.
        return waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    }
};

TEST_F(HostGate, RefusesTheEleventhUnfinishedConnectionAndTakesOneAfterADrop)
{
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    for (int k = 0; k < 10; ++k)
        waiting.push_back(raw(QStringLiteral("127.0.0.%1").arg(2 + k / 4)));
    settle(300);
    for (const auto& socket : waiting)
        ASSERT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    // A source not used before, so only the total can be the reason for refusal.
    auto eleventh = raw(QStringLiteral("127.0.0.6"));
    EXPECT_TRUE(closedAtOnce(*eleventh));

    // Once the host has seen the drop, a new connection is taken; until then
    // one may still be refused, so the attempt is repeated.
    waiting.front()->abort();
    bool taken = false;
    // Each attempt's peer is destroyed at the end of its round, so failed attempts do not pile up
    // as open connections.
    for (int attempt = 0; attempt < 20 && !taken; ++attempt) {
        HostilePeer next(HostilePeer::plain(secret));
        next.connectTo(host.serverPort(), QStringLiteral("127.0.0.7"));
        taken = next.waitEncrypted();
    }
    EXPECT_TRUE(taken);
}

TEST_F(HostGate, RefusesAFifthUnfinishedConnectionFromOneSource)
{
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    for (int k = 0; k < 4; ++k)
        waiting.push_back(raw(QStringLiteral("127.0.0.2")));
    settle(300);
    // With five connections the total of ten is far off, so this refusal comes from the source.
    // The four before it must survive, and another address must still get through TLS.
    auto fifth = raw(QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(closedAtOnce(*fifth));
    for (const auto& socket : waiting)
        EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    HostilePeer other(HostilePeer::plain(secret));
    other.connectTo(host.serverPort(), QStringLiteral("127.0.0.3"));
    EXPECT_TRUE(other.waitEncrypted());
}

TEST(TransportClient, GivesUpOnAHostThatNeverFinishesTls)
{
    // Accepts at TCP level and never answers the TLS handshake.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    JumpClock clock;
    NetTransport client(nullptr, &clock);
    SignalLog log(client);
    NetJoinOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = silent.serverPort();
    options.secret = generateSessionSecret();
    options.nickname = QStringLiteral("Me");
    options.identitySeed = seedOf(1);
    QString error;
    ASSERT_TRUE(client.connectToHost(std::move(options), &error));
    ASSERT_TRUE(silent.waitForNewConnection(5000));
    settle(200);
    // Nothing may be reported before the clock moves, or the error below could have some other
    // cause.
    EXPECT_TRUE(log.lines.isEmpty()) << log.text();
    clock.jump(10000);
    ASSERT_TRUE(log.waitFor(QStringLiteral("transportError Authentication timed out"), 5000)) << log.text();
}

TEST(TransportStop, EndsEveryLinkWithItsSignals)
{
    const SecretBytes secret = generateSessionSecret();
    NetTransport host;
    SignalLog hostLog(host);
    QString error;
    ASSERT_TRUE(host.host(hostOptions(secret), &error));
    NetTransport client;
    SignalLog log(client);
    ASSERT_TRUE(client.connectToHost(joinOptions(host, secret, 1), &error));
    ASSERT_TRUE(log.waitFor(QStringLiteral("connected 1")));
    // Drops the lines from joining, so the comparison sees just what stop() emits. It is made
    // without waiting: "stopped" comes before stop() returns, with no peerLeft for the client.
    hostLog.lines.clear();
    host.stop();
    EXPECT_EQ(hostLog.lines, QStringList {QStringLiteral("stopped")});
    ASSERT_TRUE(log.waitFor(QStringLiteral("peerLeft 0 Session stopped"))) << log.text();
    // The order matters to receivers: the reason for the end arrives before the peer is reported
    // gone.
    EXPECT_EQ(log.lines.mid(log.lines.size() - 2),
              (QStringList {QStringLiteral("sessionEnded host-stopped Session stopped"), QStringLiteral("peerLeft 0 Session stopped")}));
    EXPECT_FALSE(client.hasAuthenticatedPeer());

    // Hosting while a client link is up leaves that host first.
    ASSERT_TRUE(host.host(hostOptions(secret), &error));
    NetTransport both;
    SignalLog bothLog(both);
    ASSERT_TRUE(both.connectToHost(joinOptions(host, secret, 2), &error));
    ASSERT_TRUE(bothLog.waitFor(QStringLiteral("connected 1")));
    EXPECT_EQ(bothLog.selfInfo.id, 1u) << "ids start again with a new run";
    // The call ends the client link itself, with "stopped" logged by the time it returns. The old
    // host hears a proper leave and not a timeout.
    ASSERT_TRUE(both.host(hostOptions(secret), &error));
    EXPECT_TRUE(bothLog.has(QStringLiteral("stopped")));
    ASSERT_TRUE(hostLog.waitFor(QStringLiteral("peerLeft 1 Left session"))) << hostLog.text();
}

TEST(TransportStop, DestroyingAHostSendsStop)
{
    const SecretBytes secret = generateSessionSecret();
    auto host = std::make_unique<NetTransport>();
    QString error;
    ASSERT_TRUE(host->host(hostOptions(secret), &error));
    NetTransport client;
    SignalLog log(client);
    ASSERT_TRUE(client.connectToHost(joinOptions(*host, secret, 1), &error));
    ASSERT_TRUE(log.waitFor(QStringLiteral("connected 1")));
    // No stop() is called here; the destructor alone must get the message out to the client before
    // the link goes.
    host.reset();
    ASSERT_TRUE(log.waitFor(QStringLiteral("sessionEnded host-stopped Session stopped"))) << log.text();
}

TEST(TransportStop, AReceiverMayStopOrDestroyTheTransportFromASignal)
{
    const SecretBytes secret = generateSessionSecret();
    NetTransport host;
    QString error;
    ASSERT_TRUE(host.host(hostOptions(secret), &error));
    // A plain pointer, because the handler below deletes the object itself.
    auto client = new NetTransport;
    bool ended = false;
    // The handler runs inside the transport's own emission. After it returns, the code that
    // emitted the signal must not touch the object again.
    QObject::connect(client, &NetTransport::sessionEnded, client, [&] {
        ended = true;
        client->stop();
        delete client;
    });
    bool connected = false;
    QObject::connect(client, &NetTransport::connected, client, [&] { connected = true; });
    ASSERT_TRUE(client->connectToHost(joinOptions(host, secret, 1), &error));
    ASSERT_TRUE(waitFor([&] { return connected; }));
    // The kick is what makes the client emit sessionEnded. From here on the test must not use
    // client.
    ASSERT_TRUE(host.kickPeer(1, false, false));
    ASSERT_TRUE(waitFor([&] { return ended; }));
    // Gives events left over for the deleted transport time to turn up while the test still runs.
    settle(100);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt's sockets and timers need the application object, so it is created before any test runs
    // and outlives them.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
