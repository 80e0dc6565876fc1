// Joining a host over PSK TLS: suites, host keys, wrong secrets and fake
// hosts, the roster and messages of every kind, real sockets on 127.0.0.1.
#include "hostile_peer.h"
#include "transport_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QProcess>
#include <QTcpServer>

namespace {

using namespace nettest;

// Starts a real host before each test and lets real clients join it over loopback. hostLog records
// the host's view, and each test keeps a log of its own for every client.
class TransportJoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        secret = generateSessionSecret();
        QString error;
        ASSERT_TRUE(host.host(hostOptions(secret), &error)) << error.toStdString();
        ASSERT_EQ(host.hostKey().size(), 32);
    }

    // The cipher override holds for the whole process, so it is removed even when a test stops at
    // a failed ASSERT; otherwise the next test would run with its single suite.
    void TearDown() override { setSupportedCiphersForTest({}); }

    // True only once the client is connected. Pass a log without lines from an earlier attempt,
    // since an old "connected" or "transportError" would end the wait at once. A reject ends in
    // "sessionEnded", for which this does not look, so a test that expects one waits by itself.
    bool join(NetTransport& client, SignalLog& log, int identity, bool bound = true,
              const QString& nickname = QStringLiteral("Player"))
    {
        QString error;
        if (!client.connectToHost(joinOptions(host, secret, identity, nickname, bound), &error))
            return false;
        return waitFor([&] { return log.startsWith(QStringLiteral("connected")) || log.startsWith(QStringLiteral("transportError")); })
               && log.startsWith(QStringLiteral("connected"));
    }

    SecretBytes secret;
    NetTransport host;
    SignalLog hostLog {host};
};

// The host gives this reason to a link without its key. Two tests compare with it, so it is kept
// in one place.
const QString kPlainRefused =
    QString::fromUtf8("Хост принимает только приглашения с ключом хоста: попросите у хоста новое приглашение.");

QList<QSslCipher> onlySuite(const QString& name)
{
    // Empty when the system does not offer the suite; the caller relies on that to skip it.
    QList<QSslCipher> kept;
    for (const QSslCipher& cipher : pskCiphers()) {
        if (cipher.name() == name)
            kept << cipher;
    }
    return kept;
}

TEST_F(TransportJoin, EverySuiteJoinsWithTheHostKeyAndRefusesALinkWithout)
{
    const QString suites[] = {QStringLiteral("DHE-PSK-AES256-GCM-SHA384"), QStringLiteral("ECDHE-PSK-CHACHA20-POLY1305"),
                              QStringLiteral("DHE-PSK-CHACHA20-POLY1305")};
    // The suites are collected before the first override, because after it pskCiphers() would see
    // only the suite chosen last.
    QList<QList<QSslCipher>> singles;
    for (const QString& suite : suites)
        singles << onlySuite(suite);
    // The system's TLS policy may leave some of the suites out (for example
    // every DHE suite); each one it offers must join.
    int joined = 0;
    for (int k = 0; k < 3; ++k) {
        const QString suite = suites[k];
        const QList<QSslCipher> one = singles.at(k);
        ASSERT_LE(one.size(), 1) << suite.toStdString();
        if (one.isEmpty()) {
            std::printf("%s is not offered by this system's TLS policy\n", qPrintable(suite));
            continue;
        }
        ++joined;
        // The list is captured by value: the override stays set after this round's "one" is gone,
        // until the next round or TearDown() replaces it.
        setSupportedCiphersForTest([one] { return one; });
        // The bound join comes first and proves that the suite works, so the refusal of the plain
        // link after it is due to the missing key.
        for (const bool bound : {true, false}) {
            NetTransport client;
            SignalLog log(client);
            if (!bound) {
                QString error;
                // The TLS link itself is set up, since the secret is right. The refusal comes as a
                // reject message, which is why the client logs "sessionEnded" and not a transport
                // error.
                ASSERT_TRUE(client.connectToHost(joinOptions(host, secret, 1, QStringLiteral("Plain"), false), &error));
                EXPECT_TRUE(waitFor([&] { return log.has(QStringLiteral("sessionEnded rejected ") + kPlainRefused); }))
                    << suite.toStdString() << log.text();
                EXPECT_FALSE(log.startsWith(QStringLiteral("connected")));
                continue;
            }
            ASSERT_TRUE(join(client, log, 1, bound)) << suite.toStdString() << bound << log.text();
            EXPECT_TRUE(client.hasAuthenticatedPeer());
            // From a client's side the host is peer 0.
            EXPECT_EQ(client.peerAddress(0), QHostAddress(QHostAddress::LocalHost));
            client.stop();
            // The id is 1 for every suite because the same identity returns each time. The host
            // must have noticed the departure before the next round starts.
            ASSERT_TRUE(hostLog.waitFor(QStringLiteral("peerLeft 1 Left session"))) << hostLog.text();
            // Without this the next round's wait would be satisfied by the old line.
            hostLog.lines.clear();
        }
    }
    // Without this check a system that offers none of the three suites would pass without a single
    // join.
    EXPECT_GT(joined, 0);
    EXPECT_EQ(QSslSocket::activeBackend(), QStringLiteral("openssl"));
}

TEST_F(TransportJoin, BothSeeTheRosterAndMessagesFlowBothWays)
{
    NetTransport first;
    NetTransport second;
    SignalLog firstLog(first);
    SignalLog secondLog(second);
    ASSERT_TRUE(join(first, firstLog, 1, true, QStringLiteral("Ann"))) << firstLog.text();
    // The nickname carries spaces on both sides, and the welcome must return it trimmed as "Bo".
    ASSERT_TRUE(join(second, secondLog, 2, true, QStringLiteral(" Bo "))) << secondLog.text();
    EXPECT_EQ(firstLog.selfInfo.id, 1u);
    EXPECT_EQ(secondLog.selfInfo.id, 2u);
    EXPECT_EQ(secondLog.selfInfo.nickname, QStringLiteral("Bo"));
    EXPECT_EQ(secondLog.selfInfo.identity, fingerprintOf(2));
    // The second learns of the first from its welcome, before "connected".
    ASSERT_GE(secondLog.lines.size(), 2);
    EXPECT_EQ(secondLog.lines.at(0), QStringLiteral("peerJoined 1 0"));
    EXPECT_EQ(secondLog.lines.at(1), QStringLiteral("connected 2"));
    ASSERT_TRUE(firstLog.waitFor(QStringLiteral("peerJoined 2 0")));
    EXPECT_EQ(host.peers().size(), 2);
    EXPECT_EQ(first.localPeerId(), 1u);
    // Two peers are present, yet this is false: on a client it tells whether the host is there,
    // and it does not count a host's own peers.
    EXPECT_FALSE(host.hasAuthenticatedPeer());

    for (int kind = 16; kind <= 23; ++kind) {
        // Each kind is sent at its full payload limit and filled with its own number, so a
        // mixed-up, cut or reordered message shows in the comparison below.
        const QByteArray payload(kindPayloadLimit(kind), char(kind));
        EXPECT_TRUE(host.sendTo(1, MessageKind(kind), payload)) << kind;
    }
    ASSERT_TRUE(waitFor([&] { return firstLog.messages.size() == 8; })) << firstLog.text();
    for (int kind = 16; kind <= 23; ++kind)
        EXPECT_EQ(firstLog.messages.at(kind - 16), QByteArray(kindPayloadLimit(kind), char(kind)));

    // The large message goes first and the small one second. Messages on one link arrive in order,
    // so waiting for the second is enough and the first can simply be looked up.
    EXPECT_TRUE(second.sendTo(0, MessageKind::CommandRequest, QByteArray(2097152, 'c')));
    EXPECT_TRUE(second.sendTo(0, MessageKind::SessionOp, "op"));
    ASSERT_TRUE(hostLog.waitFor(QStringLiteral("message 2 23 2"))) << hostLog.text();
    EXPECT_TRUE(hostLog.has(QStringLiteral("message 2 18 2097152")));

    // Both clients get it, and the sender is given as 0, the host.
    host.broadcast(MessageKind::Configuration, "config");
    ASSERT_TRUE(secondLog.waitFor(QStringLiteral("message 0 20 6")));
    ASSERT_TRUE(firstLog.waitFor(QStringLiteral("message 0 20 6")));

    // The kinds just outside the range 16 to 23, and 0; control messages cannot be sent by this
    // route.
    for (const int kind : {0, 15, 24})
        EXPECT_FALSE(host.sendTo(1, MessageKind(kind), "x"));
    // Refused in turn: a peer that does not exist, the host itself, and a payload of 16385 bytes,
    // too long for this kind although another kind took 2097152 above.
    EXPECT_FALSE(host.sendTo(7, MessageKind::SessionOp, "x"));
    EXPECT_FALSE(host.sendTo(0, MessageKind::SessionOp, "x"));
    EXPECT_FALSE(host.sendTo(1, MessageKind::SessionOp, QByteArray(16385, 'x')));
    // An empty queue gives 0, so an unknown peer is reported as -1 to keep the two apart.
    EXPECT_GE(host.bytesToWrite(1), 0);
    EXPECT_EQ(host.bytesToWrite(7), -1);

    // Both ends ping about two seconds after the welcome.
    ASSERT_TRUE(firstLog.waitFor(QStringLiteral("peerLatency 0"), 3500)) << firstLog.text();
    ASSERT_TRUE(hostLog.waitFor(QStringLiteral("peerLatency 1"), 3500));
    EXPECT_LT(firstLog.latencies.first(), 1000);

    // A role change reaches everybody: the peer concerned, the other client and the host's own
    // listeners.
    EXPECT_TRUE(host.setPeerRole(2, 3));
    ASSERT_TRUE(firstLog.waitFor(QStringLiteral("peerRoleChanged 2 3")));
    ASSERT_TRUE(secondLog.waitFor(QStringLiteral("peerRoleChanged 2 3")));
    EXPECT_TRUE(hostLog.has(QStringLiteral("peerRoleChanged 2 3")));
    // Refused in turn: a role out of range, an unknown peer, and a call on a client, since only a
    // host gives roles.
    EXPECT_FALSE(host.setPeerRole(2, 9));
    EXPECT_FALSE(host.setPeerRole(9, 1));
    EXPECT_FALSE(first.setPeerRole(2, 1));
}

TEST_F(TransportJoin, AReturningIdentityKeepsItsIdAndRole)
{
    {
        // The inner scope destroys the client, and that alone must make the host report "Left
        // session".
        NetTransport client;
        SignalLog log(client);
        ASSERT_TRUE(join(client, log, 1));
        ASSERT_TRUE(host.setPeerRole(1, 2));
    }
    ASSERT_TRUE(hostLog.waitFor(QStringLiteral("peerLeft 1 Left session"))) << hostLog.text();
    // peers() lists only those present, while the entry with id and role lives on, as the next
    // line shows.
    EXPECT_TRUE(host.peers().isEmpty());
    EXPECT_TRUE(host.setPeerRole(1, 4)) << "a departed participant keeps its entry";
    NetTransport other;
    SignalLog otherLog(other);
    // A different identity joins while the first is away and gets id 2, so the id of a departed
    // participant is not given out again.
    ASSERT_TRUE(join(other, otherLog, 2));
    EXPECT_EQ(otherLog.selfInfo.id, 2u);
    NetTransport again;
    SignalLog againLog(again);
    ASSERT_TRUE(join(again, againLog, 1));
    EXPECT_EQ(againLog.selfInfo.id, 1u);
    // The role is 4, set while the identity was away, and not the 2 it had when it left.
    EXPECT_EQ(againLog.selfInfo.role, 4);

    // A new run starts the ids again.
    QString error;
    // Calling host() on a running transport starts a new run that forgets its participants.
    // Identity 2 had id 2 before and is now the first to join, so it gets 1. The port and host key
    // may have changed, which is why join() reads them again.
    ASSERT_TRUE(host.host(hostOptions(secret), &error));
    NetTransport fresh;
    SignalLog freshLog(fresh);
    ASSERT_TRUE(join(fresh, freshLog, 2));
    EXPECT_EQ(freshLog.selfInfo.id, 1u);
}

TEST_F(TransportJoin, AWrongSecretOrForeignSuiteNeverReachesTheHandshake)
{
    {
        NetTransport client;
        SignalLog log(client);
        QString error;
        // The options are right except for the secret, so the client reaches the host and fails at
        // TLS.
        NetJoinOptions options = joinOptions(host, generateSessionSecret(), 1);
        ASSERT_TRUE(client.connectToHost(std::move(options), &error));
        ASSERT_TRUE(waitFor([&] { return log.startsWith(QStringLiteral("transportError ")); })) << log.text();
        EXPECT_FALSE(log.startsWith(QStringLiteral("connected")));
        // The error must come from the TLS failure itself and not from the step after it, whose
        // errors would begin with "Authentication".
        EXPECT_FALSE(log.startsWith(QStringLiteral("transportError Authentication")));
    }
    struct Foreign {
        const char* name;
        TlsChoice tls;
    };
    // Each foreign peer starts from a plain one with the right secret and differs in one respect,
    // so a correct secret does not make up for the wrong suite, version or identity.
    TlsChoice otherSuite = HostilePeer::plain(secret);
    otherSuite.ciphers.clear();
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers()) {
        if (cipher.name() == QLatin1String("PSK-AES128-GCM-SHA256"))
            otherSuite.ciphers << cipher;
    }
    // The case would prove nothing with an empty cipher list, so the test demands that the system
    // knows this suite.
    ASSERT_FALSE(otherSuite.ciphers.isEmpty());
    TlsChoice tls13 = HostilePeer::plain(secret);
    tls13.protocol = QSsl::TlsV1_3;
    tls13.ciphers = QSslConfiguration::supportedCiphers();
    TlsChoice tls11 = HostilePeer::plain(secret);
    // Qt marks the old protocol value as deprecated; the warning is turned off for this one use.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    tls11.protocol = QSsl::TlsV1_1;
    QT_WARNING_POP
    tls11.ciphers = QSslConfiguration::supportedCiphers();
    TlsChoice unknownIdentity = HostilePeer::plain(secret);
    // Clients with a plain link offer the name ending in "v1", so this one is well formed but
    // unknown to the host.
    unknownIdentity.identity = "VimoCorvisio-v2";
    const Foreign foreign[] = {{"another PSK suite", otherSuite}, {"TLS 1.3 only", tls13}, {"TLS 1.1 only", tls11},
                               {"an unknown identity", unknownIdentity}};
    for (const Foreign& item : foreign) {
        HostilePeer peer(item.tls);
        peer.connectTo(host.serverPort());
        ASSERT_TRUE(peer.waitClosed()) << item.name;
        // The link must close before TLS is complete, not after a reject, so these peers never get
        // to send or receive a control message.
        EXPECT_FALSE(peer.socket.isEncrypted()) << item.name;
        EXPECT_TRUE(peer.sink.controls.isEmpty()) << item.name;
    }
    // Failed TLS attempts raise no signal, so strangers cannot fill the application's log or peer
    // list.
    EXPECT_TRUE(hostLog.lines == QStringList {QStringLiteral("hosting")}) << hostLog.text();
}

TEST_F(TransportJoin, AFakeHostWithTheLinkButNotTheHostKeyIsNeverTrusted)
{
    // It holds the secret and answers with it, as a host without the run's
    // private key can.
    HostileHost fake(secret.view().toByteArray());
    NetTransport client;
    SignalLog log(client);
    // The link carries the real host's key and the right secret; only the port is changed, so the
    // client reaches the fake host instead.
    NetJoinOptions options = joinOptions(host, secret, 1);
    options.port = fake.port();
    QString error;
    ASSERT_TRUE(client.connectToHost(std::move(options), &error));
    ASSERT_TRUE(waitFor([&] { return log.startsWith(QStringLiteral("transportError ")); })) << log.text();
    // A bound link adds a colon and more data to the identity it offers; the plain link further
    // down offers the bare name.
    EXPECT_TRUE(fake.offeredIdentity.startsWith("VimoCorvisio-v1:"));
    EXPECT_TRUE(fake.sink.controls.isEmpty()) << "no hello left the client";

    // A plain link meets the same fake host and speaks: the binding is what
    // kept the secret from being enough.
    NetTransport plainClient;
    SignalLog plainLog(plainClient);
    HostileHost plainFake(secret.view().toByteArray());
    // The same secret and the same kind of fake host, but no host key in the link: this client
    // does send its hello.
    NetJoinOptions plainOptions = joinOptions(host, secret, 1, QStringLiteral("P"), false);
    plainOptions.port = plainFake.port();
    ASSERT_TRUE(plainClient.connectToHost(std::move(plainOptions), &error));
    ASSERT_TRUE(plainFake.waitControl(QStringLiteral("hello")));
    EXPECT_EQ(plainFake.offeredIdentity, QByteArray("VimoCorvisio-v1"));
}

// A host the player joined passes on the challenge of another host, and the
// player's answer back to it: the other host admits nobody, and a plain link
// gets no challenge to pass on.
TEST_F(TransportJoin, AProofRelayedFromAnotherHostIsRefused)
{
    struct Case {
        const char* name;
        TlsChoice tls;
        QString expected;
    };
    // Over a plain link the host refuses at the hello. Over a bound link it does send a challenge,
    // and the relayed proof must fail there instead.
    const Case cases[] = {
        {"over a plain link", HostilePeer::plain(secret), kPlainRefused + QStringLiteral("/rejected")},
        {"over a bound link", HostilePeer::bound(secret, host.hostKey()),
         QString::fromUtf8("Не удалось подтвердить идентификатор игрока.") + QStringLiteral("/rejected")},
    };
    for (const Case& item : cases) {
        hostLog.lines.clear();
        // The relaying host has a secret of its own, which the player knows. It is a host the
        // player joined on purpose.
        const SecretBytes relaySecret = generateSessionSecret();
        HostileHost relayHost(relaySecret.view().toByteArray());
        NetTransport player;
        SignalLog playerLog(player);
        // The player has no host key for the relaying host, so its proof will cover the nonce
        // alone.
        NetJoinOptions options = joinOptions(host, relaySecret, 7, QStringLiteral("Player"), false);
        options.port = relayHost.port();
        QString error;
        ASSERT_TRUE(player.connectToHost(std::move(options), &error));
        ASSERT_TRUE(relayHost.waitControl(QStringLiteral("hello"))) << item.name;

        HostilePeer relay(item.tls);
        relay.connectTo(host.serverPort());
        ASSERT_TRUE(relay.waitEncrypted()) << item.name;
        relay.sendControl(relay.hello(seedOf(7), QStringLiteral("Player"))); // the public key is all it needs
        // Waits for a reject or the given type, so the plain case goes on as soon as it is
        // refused.
        const auto answered = [&](const char* type) {
            return waitFor([&] { return relay.sink.hasControl(QStringLiteral("reject")) || relay.sink.hasControl(QLatin1String(type)); });
        };
        ASSERT_TRUE(answered("challenge")) << item.name;
        // Skipped in the plain case, where the reject has already come and there is no nonce to
        // pass on.
        if (relay.sink.hasControl(QStringLiteral("challenge"))) {
            const QJsonValue nonce = relay.sink.control(QStringLiteral("challenge")).value(QStringLiteral("nonce"));
            relayHost.sendControl(controlMessage(QStringLiteral("challenge"), {{QStringLiteral("nonce"), nonce}}));
            ASSERT_TRUE(relayHost.waitControl(QStringLiteral("proof"))) << item.name;
            // The proof is passed on unchanged. The nonce and the identity are right, but the host
            // also expects its own key and the client key of this link in the signed message, so
            // the signature does not match.
            relay.sendControl(relayHost.sink.control(QStringLiteral("proof")));
            ASSERT_TRUE(answered("welcome")) << item.name;
        }
        const QJsonObject reject = relay.sink.control(QStringLiteral("reject"));
        EXPECT_EQ(reject.value(QStringLiteral("reason")).toString() + QLatin1Char('/') + reject.value(QStringLiteral("cause")).toString(),
                  item.expected)
            << item.name;
        EXPECT_FALSE(relay.sink.hasControl(QStringLiteral("welcome"))) << item.name;
        // The application on the host must not hear of the player at all, not even for a moment.
        EXPECT_FALSE(hostLog.startsWith(QStringLiteral("peerJoined"))) << item.name << hostLog.text();
    }
}

TEST_F(TransportJoin, RefusesUnusableOptions)
{
    NetTransport client;
    QString error;
    // Each case changes one field of options that would otherwise be accepted. The error is
    // cleared first, so its text must come from this very call.
    const auto refused = [&](const std::function<void(NetJoinOptions&)>& change) {
        NetJoinOptions options = joinOptions(host, secret, 1);
        change(options);
        error.clear();
        return !client.connectToHost(std::move(options), &error)
               && error == QStringLiteral("Invalid host, invitation, nickname, or identity");
    };
    EXPECT_TRUE(refused([](NetJoinOptions& o) { o.host = QStringLiteral("  "); }));
    EXPECT_TRUE(refused([](NetJoinOptions& o) { o.port = 0; }));
    EXPECT_TRUE(refused([](NetJoinOptions& o) { o.secret = SecretBytes(31); }));
    EXPECT_TRUE(refused([](NetJoinOptions& o) { o.identitySeed = SecretBytes(33); }));
    EXPECT_TRUE(refused([](NetJoinOptions& o) { o.nickname = QStringLiteral("   "); }));
    // 48 letters and a space are refused: the client counts the characters before trimming, unlike
    // the host, which accepts a padded name that trims to 48.
    EXPECT_TRUE(refused([](NetJoinOptions& o) { o.nickname = QString(48, QLatin1Char('n')) + QLatin1Char(' '); }));
    EXPECT_TRUE(refused([](NetJoinOptions& o) { o.hostKey = QByteArray(31, 'k'); }));
    NetJoinOptions longest = joinOptions(host, secret, 1, QString(48, QLatin1Char('n')));
    // Spaces and square brackets around an address are accepted, and so is a nickname of exactly
    // 48 characters.
    longest.host = QStringLiteral(" [127.0.0.1] ");
    EXPECT_TRUE(client.connectToHost(std::move(longest), &error)) << error.toStdString();

    // Nothing listens: the attempt starts and fails later with the socket's text.
    QTcpServer probe;
    // Listening briefly makes the system choose a free port; once it is closed again, a connection
    // to it finds nobody.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // The log starts here, so it misses the beginning of the attempt above and records only how it
    // ends.
    SignalLog log(client);
    NetJoinOptions nowhere = joinOptions(host, secret, 1);
    nowhere.port = closedPort;
    ASSERT_TRUE(client.connectToHost(std::move(nowhere), &error));
    EXPECT_TRUE(log.has(QStringLiteral("transportError Session stopped"))) << "the earlier attempt ends first";
    ASSERT_TRUE(waitFor([&] { return log.lines.size() >= 3; })) << log.text();
    // The text depends on the system, so only the prefix is checked.
    EXPECT_TRUE(log.lines.last().startsWith(QStringLiteral("transportError "))) << log.text();
}

TEST(TransportHosting, ChecksItsOptionsAndReportsThePort)
{
    NetTransport host;
    SignalLog log(host);
    QString error;
    // The secret must have exactly 32 bytes, and the peer limit must lie between 1 and 64; the
    // cases sit just outside.
    for (const int size : {31, 33}) {
        EXPECT_FALSE(host.host(hostOptions(SecretBytes(size)), &error));
        EXPECT_EQ(error, QStringLiteral("Invalid invitation secret or peer limit"));
    }
    for (const int limit : {0, 65}) {
        EXPECT_FALSE(host.host(hostOptions(generateSessionSecret(), limit), &error));
        EXPECT_EQ(error, QStringLiteral("Invalid invitation secret or peer limit"));
    }
    // A refused call only returns false and sets the error; it raises no signal.
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_TRUE(host.host(hostOptions(generateSessionSecret(), 64), &error));
    quint16 reported = 0;
    QObject::connect(&host, &NetTransport::hosting, [&](quint16 port) { reported = port; });
    // The transport is already hosting, so this ends the first run, which accounts for the one
    // "stopped" below, and reports the port of the second.
    ASSERT_TRUE(host.host(hostOptions(generateSessionSecret(), 1), &error));
    EXPECT_NE(reported, 0);
    EXPECT_EQ(reported, host.serverPort());
    EXPECT_EQ(log.count(QStringLiteral("stopped")), 1);

    NetTransport second;
    HostOptions taken = hostOptions(generateSessionSecret());
    // The port is in use by the first transport, so listening fails. The second must be left as if
    // never started, with no port and no key.
    taken.port = host.serverPort();
    EXPECT_FALSE(second.host(std::move(taken), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(second.isHosting());
    EXPECT_EQ(second.serverPort(), 0);
    EXPECT_TRUE(second.hostKey().isEmpty());

    host.stop();
    EXPECT_EQ(log.count(QStringLiteral("stopped")), 2);
    // Stopping twice is allowed, and the second call raises no signal because there is no run to
    // end.
    host.stop();
    EXPECT_EQ(log.count(QStringLiteral("stopped")), 2);
    EXPECT_TRUE(host.hostKey().isEmpty());
}

TEST(TransportTls, WithoutSuitesNothingStarts)
{
    // Taken before the override, to check at the end that removing it brings back the full list.
    const qsizetype offered = pskCiphers().size();
    ASSERT_GT(offered, 0);
    setSupportedCiphersForTest([] { return QList<QSslCipher>(); });
    NetTransport transport;
    QString error;
    EXPECT_FALSE(transport.host(hostOptions(generateSessionSecret()), &error));
    EXPECT_EQ(error, QStringLiteral("TLS with PSK ciphers is unavailable. Install the Qt OpenSSL TLS backend and OpenSSL runtime."));
    // This is a plain TEST without the fixture's TearDown(), so the override has to be removed
    // here.
    setSupportedCiphersForTest({});
    EXPECT_EQ(pskCiphers().size(), offered);
}

// Run in a process of its own: the back-end is chosen once per process.
TEST(TransportTls, SwitchesFromAnotherBackEnd)
{
    // The test plays two parts. With the variable set it is the child, which does the real check;
    // without it, it is the parent, which starts the child.
    if (qEnvironmentVariableIsSet("VC_NET_CERT_ONLY_CHILD")) {
        ASSERT_TRUE(QSslSocket::setActiveBackend(QStringLiteral("cert-only")));
        ASSERT_EQ(QSslSocket::activeBackend(), QStringLiteral("cert-only"));
        QString error;
        // The child begins on a back-end that cannot do PSK, and this call must move it to OpenSSL
        // before any socket is used.
        ASSERT_TRUE(ensurePskTlsAvailable(&error)) << error.toStdString();
        ASSERT_EQ(QSslSocket::activeBackend(), QStringLiteral("openssl"));
        // Without this return the child would go on to start a child of its own.
        return;
    }
    // Where Qt was built without this back-end there is nothing to switch from.
    if (!QSslSocket::availableBackends().contains(QStringLiteral("cert-only")))
        GTEST_SKIP() << "no cert-only back-end";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VC_NET_CERT_ONLY_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Runs this same program again, with a filter that selects only this test; the name in the
    // filter must be changed along with the test's.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TransportTls.SwitchesFromAnotherBackEnd")});
    ASSERT_TRUE(child.waitForFinished(60000));
    // RUN_ALL_TESTS() returns 0 only on success, so the exit code carries the child's result, and
    // its output is shown if it failed.
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // Created before the tests because sockets, the event loop and applicationFilePath() depend on
    // it; the child process comes through here too.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
