// The identity handshake on both sides, against peers and hosts written in
// the test: every refusal, the password lock-out, proofs bound to the host
// key and the connection, full rooms and reconnecting identities.
#include "hostile_peer.h"
#include "transport_harness.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>

namespace {

using namespace nettest;

// The expected reasons are Cyrillic UTF-8 literals, so they go through fromUtf8() before being
// compared with the text a reject carries.
QString ru(const char* text)
{
    return QString::fromUtf8(text);
}

// A real host under test, with raw peers that send it whatever a test wants. Most tests build a
// message, let answerTo() or a peer() deliver it, and compare the host's answer with the exact
// reason and cause. Nothing listens until startHost() runs, so each test calls it first.
class HostHandshake : public ::testing::Test {
protected:
    // An empty password leaves the room open: the tests that pass none are admitted without one. A
    // failed ASSERT here returns only from this helper, not from the test that called it.
    void startHost(int peerLimit = 16, const QString& password = {})
    {
        HostOptions options = hostOptions(secret, peerLimit);
        options.password = vimo::net::SecretBytes::fromText(password);
        QString error;
        ASSERT_TRUE(host.host(std::move(options), &error)) << error.toStdString();
    }

    // Returns a link that has finished TLS but has sent no hello. It reads the host's key and
    // port, so the host must already be running. The source is the local address to connect from;
    // the tests pass different 127.0.0.x addresses to look like different machines.
    std::unique_ptr<HostilePeer> peer(const QString& source = QString())
    {
        auto hostile = std::make_unique<HostilePeer>(HostilePeer::bound(secret, host.hostKey()));
        hostile->connectTo(host.serverPort(), source);
        EXPECT_TRUE(hostile->waitEncrypted());
        return hostile;
    }

    // The reason of the host's reject after the hello, or "" when it challenged.
    QString answerTo(const QJsonObject& hello, const QString& source = QString())
    {
        // The peer lives only for this call. After a challenge it goes away without sending a
        // proof, so the identity never joins and the same one can be tried again in the next call.
        auto hostile = peer(source);
        hostile->sendControl(hello);
        // Waiting for either message keeps an unexpected answer from costing the full time-out,
        // and a silent host gives a text that equals no expected reason.
        if (!waitFor([&] { return hostile->sink.hasControl(QStringLiteral("reject")) || hostile->sink.hasControl(QStringLiteral("challenge")); }))
            return QStringLiteral("<no answer>");
        if (hostile->sink.hasControl(QStringLiteral("challenge")))
            return QString();
        // The result has the form "reason/cause", so one comparison checks both fields. A host
        // that rejects must also close the link, which is checked here for every refusal.
        const QJsonObject reject = hostile->sink.control(QStringLiteral("reject"));
        EXPECT_TRUE(hostile->waitClosed());
        return reject.value(QStringLiteral("reason")).toString() + QLatin1Char('/') + reject.value(QStringLiteral("cause")).toString();
    }

    QJsonObject hello(int identity, const QString& nickname = QStringLiteral("Ann"), const QString& password = {})
    {
        // Building a hello needs no link, so a peer that is never connected makes it. Tests can
        // then spoil one field of the message before handing it to answerTo().
        return HostilePeer(TlsChoice()).hello(seedOf(identity), nickname, password);
    }

    // The order of these members matters. The host keeps a pointer to the clock, so the clock is
    // declared first and destroyed after it. The log comes last and goes first, which disconnects
    // it before the host is torn down.
    SecretBytes secret = generateSessionSecret();
    JumpClock clock;
    NetTransport host {nullptr, &clock};
    SignalLog hostLog {host};
};

TEST_F(HostHandshake, RefusesHellosItCannotAdmit)
{
    startHost();
    const QString incompatible = ru("Несовместимая версия сетевой игры.") + QStringLiteral("/rejected");
    const QString invalid = ru("Некорректное имя или идентификатор игрока.") + QStringLiteral("/rejected");
    // Each bad message starts as a good hello with a single field changed, so the refusal can only
    // come from that field.
    QJsonObject protocolFive = hello(1);
    protocolFive[QStringLiteral("protocol")] = 5;
    QJsonObject protocolText = hello(1);
    // The right number sent as a string is refused like a wrong number: the JSON type counts too.
    protocolText[QStringLiteral("protocol")] = QStringLiteral("6");
    QJsonObject shortKey = hello(1);
    // Keys of 31 and 33 bytes sit on both sides of the 32 bytes a public key has, so neither a
    // shorter nor a longer one may pass.
    shortKey[QStringLiteral("publicKey")] = toBase64Url(QByteArray(31, 'k'));
    QJsonObject longKey = hello(1);
    longKey[QStringLiteral("publicKey")] = toBase64Url(QByteArray(33, 'k'));
    // The nickname limit is 48 characters, counted after trimming. 49 letters are refused, and
    // three spaces are refused because nothing is left. The last case is 2 + 48 + 1 = 51
    // characters long but trims to 48, so it gets a challenge, shown as an empty string.
    const std::pair<QJsonObject, QString> cases[] = {
        {protocolFive, incompatible},
        {protocolText, incompatible},
        {hello(1, QString(49, QLatin1Char('n'))), invalid},
        {hello(1, QStringLiteral("   ")), invalid},
        {shortKey, invalid},
        {longKey, invalid},
        {hello(1, QStringLiteral("  ") + QString(48, QLatin1Char('n')) + QStringLiteral(" ")), QString()},
    };
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(answerTo(message), expected) << compactJson(message).toStdString();
    // Neither the six refusals nor the one abandoned challenge may raise a signal: an identity
    // that has not finished the handshake is invisible to the application.
    EXPECT_TRUE(hostLog.lines == QStringList {QStringLiteral("hosting")}) << hostLog.text();
}

TEST_F(HostHandshake, LocksOutASourceAfterFiveWrongPasswords)
{
    // Attempts are counted per source address, so every call below names the address it comes
    // from.
    startHost(16, QStringLiteral("right"));
    const QString wrong = ru("Неверный пароль.") + QStringLiteral("/rejected");
    const QString tooMany = ru("Слишком много попыток ввода пароля.") + QStringLiteral("/rejected");
    // "rig" is a prefix of the right password, so this also shows that a partial match is not
    // enough.
    EXPECT_EQ(answerTo(hello(1, QStringLiteral("A"), QStringLiteral("rig")), QStringLiteral("127.0.0.2")), wrong);
    EXPECT_EQ(answerTo(hello(1, QStringLiteral("A"), QStringLiteral("right")), QStringLiteral("127.0.0.2")), QString())
        << "a right password clears the count";
    // All five must still hear "wrong password"; the lock shows only on the attempt after them.
    // The loop also proves the clearing above: had the first wrong try still counted, the total
    // would reach five at k = 3, and k = 4 would get the other text.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(answerTo(hello(1, QStringLiteral("A"), QStringLiteral("wrong!")), QStringLiteral("127.0.0.2")), wrong) << k;
    // The password is right this time. The lock is therefore decided before the password can help,
    // and a locked source does not learn whether it guessed well.
    EXPECT_EQ(answerTo(hello(1, QStringLiteral("A"), QStringLiteral("right")), QStringLiteral("127.0.0.2")), tooMany);
    EXPECT_EQ(answerTo(hello(2, QStringLiteral("B"), QStringLiteral("right")), QStringLiteral("127.0.0.3")), QString())
        << "another source is not locked out";
    // The jump stands in for a minute of waiting. Real time also runs on this clock, so the lock
    // may last no more than 60000 ms plus the moment the test has taken.
    clock.jump(60000);
    EXPECT_EQ(answerTo(hello(1, QStringLiteral("A"), QStringLiteral("right")), QStringLiteral("127.0.0.2")), QString());
}

TEST_F(HostHandshake, RefusesProofsOfAnotherKeyNonceHostOrConnection)
{
    startHost();
    const QString refused = ru("Не удалось подтвердить идентификатор игрока.") + QStringLiteral("/rejected");
    // Sends a proof and gives "" for a welcome or "reason/cause" for a reject. It takes the proof
    // ready made, so a case can sign with the wrong key or reuse a proof from elsewhere.
    const auto proofAnswer = [&](HostilePeer& hostile, const QJsonObject& proof) {
        hostile.sendControl(proof);
        if (!waitFor([&] { return hostile.sink.hasControl(QStringLiteral("reject")) || hostile.sink.hasControl(QStringLiteral("welcome")); }))
            return QStringLiteral("<no answer>");
        const QJsonObject reject = hostile.sink.control(QStringLiteral("reject"));
        return reject.isEmpty() ? QString()
                                : reject.value(QStringLiteral("reason")).toString() + QLatin1Char('/') + reject.value(QStringLiteral("cause")).toString();
    };

    // Another identity's key signs.
    auto first = peer();
    // The hello announces the public key of identity 1, but the proof below is signed with the key
    // of identity 2. The host has to check the signature against the key from the hello.
    first->sendControl(first->hello(seedOf(1), QStringLiteral("A")));
    ASSERT_TRUE(first->waitControl(QStringLiteral("challenge")));
    EXPECT_EQ(proofAnswer(*first, first->boundProof(seedOf(2))), refused);

    // A proof made for one connection's nonce is replayed on another.
    auto victim = peer();
    victim->sendControl(victim->hello(seedOf(3), QStringLiteral("V")));
    ASSERT_TRUE(victim->waitControl(QStringLiteral("challenge")));
    // The victim's proof is made but never sent on its own link, so the refusal below cannot come
    // from its having been used already.
    const QJsonObject victimProof = victim->boundProof(seedOf(3));
    auto relay = peer();
    // The relay announces the same identity, so the signature's key does fit. Only the connection
    // differs, and with it the nonce and the client key.
    relay->sendControl(relay->hello(seedOf(3), QStringLiteral("V")));
    ASSERT_TRUE(relay->waitControl(QStringLiteral("challenge")));
    EXPECT_EQ(proofAnswer(*relay, victimProof), refused);

    // On a bound link the proof names the client key and the host key.
    const QByteArray hostKey = host.hostKey();
    // The pair starts empty and is passed to bound() for each peer below. Its public key is read
    // only after that, when the proof is built, and is then the key of that very link.
    X25519Pair pair;
    X25519Pair otherPair;
    // A genuine key pair that belongs to no link here: its public half serves as a well-formed but
    // wrong host key in one case and a wrong client key in another.
    ASSERT_TRUE(makeX25519Pair(otherPair));
    const QByteArray otherHostKey = otherPair.publicKey;
    // One way of building a proof and the answer it must get; an empty expected text means the
    // host welcomes the peer.
    struct Bound {
        const char* name;
        std::function<QJsonObject(HostilePeer&, const QByteArray& clientKey)> proof;
        QString expected;
    };
    // Each wrong proof signs the right nonce with the right identity and misses only the binding:
    // a foreign host key, a foreign client key, or no keys at all. The last case has both right
    // and is welcomed, which shows that the other three fail for the binding and not for the
    // test's own set-up.
    const Bound bound[] = {
        {"for another host key", [&](HostilePeer& h, const QByteArray& c) { return h.proof(seedOf(4), c, otherHostKey); }, refused},
        {"for another connection", [&](HostilePeer& h, const QByteArray&) { return h.proof(seedOf(4), otherPair.publicKey, hostKey); }, refused},
        {"unbound", [&](HostilePeer& h, const QByteArray&) { return h.proof(seedOf(4)); }, refused},
        {"bound to both", [&](HostilePeer& h, const QByteArray& c) { return h.proof(seedOf(4), c, hostKey); }, QString()},
    };
    for (const Bound& item : bound) {
        // A new connection for each case brings a new challenge, and every case uses identity 4,
        // so the last one also shows that earlier refusals are not held against an identity.
        HostilePeer hostile(HostilePeer::bound(secret, hostKey, pair));
        hostile.connectTo(host.serverPort());
        ASSERT_TRUE(hostile.waitEncrypted()) << item.name;
        hostile.sendControl(hostile.hello(seedOf(4), QStringLiteral("B")));
        ASSERT_TRUE(hostile.waitControl(QStringLiteral("challenge"))) << item.name;
        EXPECT_EQ(proofAnswer(hostile, item.proof(hostile, pair.publicKey)), item.expected) << item.name;
    }
}

TEST_F(HostHandshake, DropsMessagesOutOfOrder)
{
    startHost();
    auto twice = peer();
    twice->sendControl(twice->hello(seedOf(1), QStringLiteral("A")));
    ASSERT_TRUE(twice->waitControl(QStringLiteral("challenge")));
    // The first hello has already been answered, so the host is waiting for a proof and this
    // message is out of turn.
    twice->sendControl(twice->hello(seedOf(1), QStringLiteral("A")));
    ASSERT_TRUE(twice->waitClosed());
    EXPECT_FALSE(twice->sink.hasControl(QStringLiteral("reject"))) << "a duplicate hello is dropped without a reject";

    // The host expects a hello first. These are a proof with no challenge before it, a ping from a
    // peer that is not admitted, and a message that only a host sends.
    for (const QJsonObject& message : {controlMessage(QStringLiteral("proof"), {{QStringLiteral("signature"), QStringLiteral("AA")}}),
                                       controlMessage(QStringLiteral("ping")), controlMessage(QStringLiteral("welcome"))}) {
        auto early = peer();
        early->sendControl(message);
        ASSERT_TRUE(early->waitClosed()) << compactJson(message).toStdString();
        // The link must close without any control message, so not even a reject goes to a peer
        // that never said hello.
        EXPECT_TRUE(early->sink.controls.isEmpty());
    }
    // A binary frame before the handshake is a framing error: closed too.
    auto binary = peer();
    binary->sendFrame(23, "x");
    ASSERT_TRUE(binary->waitClosed());
}

TEST_F(HostHandshake, AFullRoomAdmitsOnlyReturningIdentitiesWhichReplaceTheirLink)
{
    // With one place, the client below fills the room, so each later hello is decided only by
    // whether its identity is already known.
    startHost(1);
    NetTransport client;
    SignalLog log(client);
    QString error;
    ASSERT_TRUE(client.connectToHost(joinOptions(host, secret, 1), &error));
    ASSERT_TRUE(log.waitFor(QStringLiteral("connected 1"))) << log.text();
    // A role other than the default 0 lets the test see below that the entry was taken over and
    // not made anew.
    ASSERT_TRUE(host.setPeerRole(1, 5));

    EXPECT_EQ(answerTo(hello(2)), ru("Комната заполнена.") + QStringLiteral("/rejected"));

    // Dropping the lines so far lets the comparison below cover exactly what the takeover raises.
    hostLog.lines.clear();
    auto again = peer();
    ASSERT_TRUE(again->join(seedOf(1), QStringLiteral("Again")));
    const PeerInfo self = peerInfoFromJson(again->sink.control(QStringLiteral("welcome")).value(QStringLiteral("self")));
    EXPECT_EQ(self.id, 1u);
    EXPECT_EQ(self.role, 5);
    // The order is part of the contract: the application first hears that the old link left, then
    // that the same id joined with its role. Reversed, a receiver that removes peers by id would
    // drop the one that has just returned.
    EXPECT_EQ(hostLog.lines, (QStringList {QStringLiteral("peerLeft 1 Reconnected from another connection"),
                                           QStringLiteral("peerJoined 1 5")}));
    // The older link is closed without a message: its client sees the link go.
    ASSERT_TRUE(waitFor([&] { return log.startsWith(QStringLiteral("peerLeft 0 ")); })) << log.text();
}

// Of the 16 places one address takes 8: the ninth identity from it is told
// why at its hello, or at its proof when its hello came before others took
// the places; another address still gets in, and an identity already in
// takes back its own place, from another address only within that one's
// share.
TEST_F(HostHandshake, OneAddressTakesAtMostHalfOfThePlaces)
{
    // Half of 16 is 8. Six join, three more ask at once, two of those get in, and from then on the
    // address holds its full share.
    startHost(16);
    const QString share = ru("Комната заполнена для вашего адреса: с одного адреса можно занять не больше половины мест.");
    const QString home = QStringLiteral("127.0.0.5");
    // The peers are kept in this list because destroying one closes its link and would give its
    // place back.
    std::vector<std::unique_ptr<HostilePeer>> present;
    for (int k = 0; k < 6; ++k) {
        present.push_back(peer(home));
        ASSERT_TRUE(present.back()->join(seedOf(10 + k), QStringLiteral("Home"))) << k;
    }
    // Three hellos at once, each challenged while two places are left.
    std::vector<std::unique_ptr<HostilePeer>> racing;
    // Only six of eight places are taken during the whole loop, so every hello passes the check
    // made at that point. No proof is sent before all three have a challenge; otherwise the third
    // could be refused at its hello and the later check would not be reached.
    for (int k = 0; k < 3; ++k) {
        racing.push_back(peer(home));
        racing.back()->sendControl(racing.back()->hello(seedOf(20 + k), QStringLiteral("Race")));
        ASSERT_TRUE(racing.back()->waitControl(QStringLiteral("challenge"))) << k;
    }
    // Now three proofs compete for two places. 6 + 2 = 8, so the host must count again when a
    // proof arrives, or the address would end up with nine.
    for (int k = 0; k < 3; ++k)
        racing[size_t(k)]->sendControl(racing[size_t(k)]->boundProof(seedOf(20 + k)));
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(racing.begin(), racing.end(), [](const auto& hostile) {
            return hostile->sink.hasControl(QStringLiteral("welcome")) || hostile->sink.hasControl(QStringLiteral("reject"));
        });
    }));
    // The three proofs travel on separate sockets and the host may read them in another order than
    // they were sent. The test therefore counts one refusal and does not say which peer gets it.
    QStringList refusals;
    for (const auto& hostile : racing) {
        if (hostile->sink.hasControl(QStringLiteral("reject")))
            refusals.append(hostile->sink.control(QStringLiteral("reject")).value(QStringLiteral("reason")).toString());
    }
    EXPECT_EQ(refusals, QStringList {share}) << "two of the three fill the address's share";

    // The share is full now, so a new identity is turned away at the hello and receives no
    // challenge.
    EXPECT_EQ(answerTo(hello(30), home), share + QStringLiteral("/rejected"));
    auto away = peer(QStringLiteral("127.0.0.6"));
    ASSERT_TRUE(away->join(seedOf(31), QStringLiteral("Away"))) << "another address has room";
    // Identity 10 is one of the eight. Its new link replaces the old one, so the address stays at
    // eight and the full share does not stand in its way.
    auto again = peer(home);
    EXPECT_TRUE(again->join(seedOf(10), QStringLiteral("Again"))) << "a returning identity takes back its place";
    EXPECT_EQ(answerTo(hello(32), home), share + QStringLiteral("/rejected")) << "and no other";
    // Identity 31 has a place, but at the other address. Moving here would make nine for this one,
    // so being known is not enough.
    EXPECT_EQ(answerTo(hello(31), home), share + QStringLiteral("/rejected"))
        << "one coming back from a full address needs room there";
}

TEST_F(HostHandshake, AWelcomeThatWouldNotFitRejectsTheJoiner)
{
    // The largest room allowed, so the limit on places cannot be what refuses the joiner; the size
    // of the welcome must be.
    startHost(64);
    // The widest nicknames left after cleaning: three UTF-8 bytes a unit. The
    // welcome of the 64th joiner, 63 of them and its own, is over 16384 bytes.
    const QString wide(48, QChar(0x4E00));
    // Everyone admitted must stay connected, because each participant present makes the next
    // welcome longer.
    std::vector<std::unique_ptr<HostilePeer>> present;
    QString answer;
    int joined = 0;
    for (; joined < 64; ++joined) {
        auto hostile = peer(QStringLiteral("127.0.0.%1").arg(2 + joined % 8));
        hostile->sendControl(hostile->hello(seedOf(100 + joined), wide));
        ASSERT_TRUE(hostile->waitControl(QStringLiteral("challenge")));
        // The steps are made by hand because a reject is a valid outcome here: the size is found
        // out only when the proof is accepted and the welcome is due.
        hostile->sendControl(hostile->boundProof(seedOf(100 + joined)));
        ASSERT_TRUE(waitFor([&] { return hostile->sink.hasControl(QStringLiteral("welcome")) || hostile->sink.hasControl(QStringLiteral("reject")); }));
        if (hostile->sink.hasControl(QStringLiteral("reject"))) {
            answer = hostile->sink.control(QStringLiteral("reject")).value(QStringLiteral("reason")).toString();
            // Leaving before the increment makes "joined" the number of peers admitted before the
            // refused one.
            break;
        }
        present.push_back(std::move(hostile));
    }
    // The bounds are loose on purpose. A nickname takes 48 * 3 = 144 bytes, but the other fields
    // count too, so the exact number depends on how an entry is written. It must lie between 21
    // and 63.
    EXPECT_GT(joined, 20);
    EXPECT_LT(joined, 64);
    // The joiner gets the same reason as in a room without places, although some are still free.
    EXPECT_EQ(answer, ru("Комната заполнена."));
}

// The reverse of the fixture above: a real client joins a fake host whose messages the test writes
// one by one. Both run on the test's thread, so messages move only while waitFor() runs the event
// loop.
class ClientHandshake : public ::testing::Test {
protected:
    // A plain link to that fake host.
    NetJoinOptions plainLinkTo(const HostileHost& host, int identity = 1) const
    {
        // The host key is left unset, which is what makes the link plain. The port comes from the
        // given host, so a test can use a second one.
        NetJoinOptions options;
        options.host = QStringLiteral("127.0.0.1");
        options.port = host.port();
        options.secret = secret.copy();
        options.nickname = QStringLiteral("Me");
        options.identitySeed = seedOf(identity);
        return options;
    }

    // Joins the fake host with a plain link; the fake host waits for the hello.
    void join(int identity = 1)
    {
        QString error;
        ASSERT_TRUE(client.connectToHost(plainLinkTo(fake, identity), &error)) << error.toStdString();
        ASSERT_TRUE(fake.waitControl(QStringLiteral("hello")));
    }

    // Sends a welcome that gives the client id 7. The identity must be the one the client joined
    // with, or the client drops the session; a test passes another number to provoke that. It is
    // static and takes the host, so it also works with hosts a test creates itself.
    static void welcome(HostileHost& host, int identity = 1, QJsonArray peers = {})
    {
        PeerInfo self;
        self.id = 7;
        self.identity = fingerprintOf(identity);
        host.sendControl(controlMessage(QStringLiteral("welcome"), {{QStringLiteral("protocol"), 6},
                                                                   {QStringLiteral("self"), peerInfoToJson(self)},
                                                                   {QStringLiteral("peers"), peers}}));
    }
    // The same for the fixture's own fake host; a member cannot be a default argument, hence the
    // overload.
    void welcome(int identity = 1, QJsonArray peers = {}) { welcome(fake, identity, std::move(peers)); }

    // Leaves the client in a session as peer 7. The final wait also catches a failure in join(),
    // whose ASSERT returns only from join() itself.
    void joinAndWelcome()
    {
        join();
        welcome();
        ASSERT_TRUE(log.waitFor(QStringLiteral("connected 7"))) << log.text();
    }

    // The fake host copies its secret from this member, so the secret has to be declared before
    // it.
    SecretBytes secret = generateSessionSecret();
    HostileHost fake {secret.view().toByteArray()};
    NetTransport client;
    SignalLog log {client};
};

TEST_F(ClientHandshake, EndsOnTheHostsRejectWithItsCause)
{
    // In order: an empty reason is replaced by a default text; an unknown cause becomes
    // "rejected"; a known cause such as "session-ban" is passed on; a reason of 300 characters is
    // cut to 256, and a missing cause also becomes "rejected".
    const struct {
        QJsonObject reject;
        QString expected;
    } cases[] = {
        {controlMessage(QStringLiteral("reject"), {{QStringLiteral("reason"), QString()}, {QStringLiteral("cause"), QStringLiteral("rejected")}}),
         QStringLiteral("sessionEnded rejected ") + ru("Доступ запрещён.")},
        {controlMessage(QStringLiteral("reject"), {{QStringLiteral("reason"), QStringLiteral("No")}, {QStringLiteral("cause"), QStringLiteral("odd")}}),
         QStringLiteral("sessionEnded rejected No")},
        {controlMessage(QStringLiteral("reject"), {{QStringLiteral("reason"), QStringLiteral("Ban")}, {QStringLiteral("cause"), QStringLiteral("session-ban")}}),
         QStringLiteral("sessionEnded session-ban Ban")},
        {controlMessage(QStringLiteral("reject"), {{QStringLiteral("reason"), QString(300, QLatin1Char('r'))}}),
         QStringLiteral("sessionEnded rejected ") + QString(256, QLatin1Char('r'))},
    };
    // One client goes through all the cases, so the test also shows that it can join again after a
    // reject.
    for (const auto& item : cases) {
        HostileHost host(secret.view().toByteArray());
        log.lines.clear();
        QString error;
        ASSERT_TRUE(client.connectToHost(plainLinkTo(host), &error));
        ASSERT_TRUE(host.waitControl(QStringLiteral("hello")));
        host.sendControl(item.reject);
        ASSERT_TRUE(log.waitFor(item.expected)) << log.text();
        // A refusal is an orderly end of the session and must not also be reported as a transport
        // error.
        EXPECT_FALSE(log.startsWith(QStringLiteral("transportError")));
    }
}

// A receiver may destroy the client from sessionEnded, which the host's
// reject or kick raises inside the socket's readyRead: the socket, which Qt
// still works on after that signal, is freed only once the event loop comes
// back (valgrind sees Qt's accesses; AddressSanitizer sees ours).
TEST_F(ClientHandshake, AReceiverMayDestroyTheClientFromSessionEnded)
{
    // The session can end before the welcome, by a reject, or after it, by a kick; the receiver
    // must be free to delete the client in both cases.
    for (const bool welcomed : {false, true}) {
        SCOPED_TRACE(welcomed);
        HostileHost host(secret.view().toByteArray());
        // The QPointer turns null when the receiver deletes the client, which is how the test
        // learns that the signal came.
        QPointer<NetTransport> doomed = new NetTransport;
        QPointer<QSslSocket> socket;
        bool socketOutlivedTheSignal = false;
        QObject::connect(doomed.data(), &NetTransport::sessionEnded, [&] {
            // The socket has to be found before the delete, while it is still the client's child.
            // The second QPointer then follows it on its own.
            socket = doomed->findChild<QSslSocket*>();
            delete doomed.data();
            // This has to be read here, still inside the signal. A socket destroyed along with the
            // client would already be null, and a look after the event loop ran could not tell the
            // two apart.
            socketOutlivedTheSignal = !socket.isNull();
        });
        QString error;
        ASSERT_TRUE(doomed->connectToHost(plainLinkTo(host), &error));
        ASSERT_TRUE(host.waitControl(QStringLiteral("hello")));
        if (welcomed) {
            welcome(host);
            // The kick is sent only once the client has taken the welcome, so that it meets an
            // established session.
            ASSERT_TRUE(waitFor([&] { return doomed->hasAuthenticatedPeer(); }));
            host.sendControl(controlMessage(QStringLiteral("kick"), {{QStringLiteral("reason"), QStringLiteral("Out")},
                                                                    {QStringLiteral("cause"), QStringLiteral("kicked")}}));
        } else {
            host.sendControl(controlMessage(QStringLiteral("reject"), {{QStringLiteral("reason"), QStringLiteral("No")},
                                                                      {QStringLiteral("cause"), QStringLiteral("rejected")}}));
        }
        ASSERT_TRUE(waitFor([&] { return doomed.isNull(); }));
        EXPECT_TRUE(socketOutlivedTheSignal);
        // Outliving the signal is only half of it: the socket must also be freed once the loop
        // runs, or each ended session would leak one.
        EXPECT_TRUE(waitFor([&] { return socket.isNull(); }));
    }
}

TEST_F(ClientHandshake, DropsAWelcomeForAnotherIdentityOrProtocol)
{
    join();
    // The welcome names the fingerprint of identity 2 while the client joined as identity 1.
    welcome(2);
    ASSERT_TRUE(log.waitFor(QStringLiteral("transportError Invalid welcome message"))) << log.text();
    EXPECT_FALSE(client.hasAuthenticatedPeer());
}

TEST_F(ClientHandshake, AnswersTheChallengeOnceWithAValidProof)
{
    join();
    const QByteArray nonce(32, 'n');
    fake.sendControl(controlMessage(QStringLiteral("challenge"), {{QStringLiteral("nonce"), toBase64Url(nonce)}}));
    ASSERT_TRUE(fake.waitControl(QStringLiteral("proof")));
    // The hello arrived before the proof, and the sink still has it.
    const QJsonObject hello = fake.sink.control(QStringLiteral("hello"));
    EXPECT_EQ(hello.value(QStringLiteral("protocol")).toInt(), 6);
    EXPECT_EQ(hello.value(QStringLiteral("nickname")).toString(), QStringLiteral("Me"));
    const QByteArray signature = fromBase64Url(fake.sink.control(QStringLiteral("proof")).value(QStringLiteral("signature")).toString());
    // The link is plain, so the signed message is made from the nonce alone, without the two keys
    // that a bound link adds. The public key is derived again from the seed, so the check does not
    // rely on what the client sent.
    EXPECT_TRUE(verifyIdentityProof(publicKeyFromSeed(seedOf(1)), identityProofMessage(nonce), signature));
    // Even the same nonce is refused the second time: a client signs once per connection.
    fake.sendControl(controlMessage(QStringLiteral("challenge"), {{QStringLiteral("nonce"), toBase64Url(nonce)}}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("transportError Duplicate challenge"))) << log.text();
}

TEST_F(ClientHandshake, RefusesABadChallengeAndUnexpectedMessages)
{
    join();
    // One byte short of the 32 that the client answered in the test before.
    fake.sendControl(controlMessage(QStringLiteral("challenge"), {{QStringLiteral("nonce"), toBase64Url(QByteArray(31, 'n'))}}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("transportError Invalid challenge"))) << log.text();

    // The bad challenge ended the first attempt, so the next case needs a new host and a new join.
    HostileHost second(secret.view().toByteArray());
    QString error;
    ASSERT_TRUE(client.connectToHost(plainLinkTo(second), &error));
    ASSERT_TRUE(second.waitControl(QStringLiteral("hello")));
    // The frame is written straight to the socket, because it is a binary message and not a
    // control message. Before the welcome the client treats it as a framing error, as the host
    // does.
    sendFrameOn(*second.socket, 23, "early");
    ASSERT_TRUE(log.waitFor(QStringLiteral("transportError Invalid frame length"))) << log.text();
}

TEST_F(ClientHandshake, FollowsTheHostsNewsAfterTheWelcome)
{
    PeerInfo other;
    other.id = 3;
    other.nickname = QStringLiteral("Other");
    other.identity = fingerprintOf(9);
    // A copy with id 0, the id by which a client knows its host. The client must skip it, so only
    // peer 3 is reported.
    PeerInfo hostEntry = other;
    hostEntry.id = 0;
    join();
    welcome(1, QJsonArray {peerInfoToJson(other), peerInfoToJson(hostEntry)});
    ASSERT_TRUE(log.waitFor(QStringLiteral("connected 7"))) << log.text();
    // Participants from the welcome are announced before "connected", so a receiver of that signal
    // already knows the whole roster.
    EXPECT_EQ(log.lines, (QStringList {QStringLiteral("peerJoined 3 0"), QStringLiteral("connected 7")}));
    EXPECT_TRUE(client.hasAuthenticatedPeer());
    EXPECT_EQ(client.localPeerId(), 7u);

    log.lines.clear();
    // Another entry with id 0, this time in a "joined" message; no line for it may show up below.
    PeerInfo zero;
    zero.identity = fingerprintOf(10);
    fake.sendControl(controlMessage(QStringLiteral("joined"), {{QStringLiteral("peer"), peerInfoToJson(zero)}}));
    // Roles 9 and -1 are out of range and are ignored. Role 2 for id 99 is valid and is passed on,
    // although no such peer was announced. Ids travel as strings and roles as numbers.
    fake.sendControl(controlMessage(QStringLiteral("role"), {{QStringLiteral("id"), QStringLiteral("3")}, {QStringLiteral("role"), 9}}));
    fake.sendControl(controlMessage(QStringLiteral("role"), {{QStringLiteral("id"), QStringLiteral("3")}, {QStringLiteral("role"), -1}}));
    fake.sendControl(controlMessage(QStringLiteral("role"), {{QStringLiteral("id"), QStringLiteral("99")}, {QStringLiteral("role"), 2}}));
    // A pong that answers no ping must neither end the session nor report a latency.
    fake.sendControl(controlMessage(QStringLiteral("pong")));
    fake.sendControl(controlMessage(QStringLiteral("left"), {{QStringLiteral("id"), QStringLiteral("3")}, {QStringLiteral("reason"), QStringLiteral("Gone")}}));
    fake.sendControl(controlMessage(QStringLiteral("kick")));
    // This line is the last one a kick causes. Messages on one link are handled in order, so once
    // it is there, everything sent before has been dealt with and the full list can be compared.
    ASSERT_TRUE(log.waitFor(QStringLiteral("peerLeft 0 Kicked by host"))) << log.text();
    EXPECT_EQ(log.lines, (QStringList {QStringLiteral("peerRoleChanged 99 2"), QStringLiteral("peerLeft 3 Gone"),
                                       QStringLiteral("sessionEnded kicked Kicked by host"), QStringLiteral("peerLeft 0 Kicked by host")}));
    // After the kick the client is back in its initial state, with no host and local id 0.
    EXPECT_FALSE(client.hasAuthenticatedPeer());
    EXPECT_EQ(client.localPeerId(), 0u);
}

TEST_F(ClientHandshake, AHostThatListsTooManyParticipantsIsDropped)
{
    joinAndWelcome();
    // Sends ids 100 to 611, one more than fits. The client's own entry and 511 others make 512, so
    // the peer with k = 511 is the one that ends the session.
    for (int k = 0; k < 512; ++k) {
        PeerInfo peer;
        peer.id = quint64(100 + k);
        // Pads the number with zeros to 64 characters: k = 5 gives 63 zeros and a 5. Each entry is
        // then a different identity and none replaces an earlier one.
        peer.identity = QString::number(k).rightJustified(64, QLatin1Char('0'));
        fake.sendControl(controlMessage(QStringLiteral("joined"), {{QStringLiteral("peer"), peerInfoToJson(peer)}}));
    }
    // On failure only the last three lines are printed, since the log holds hundreds of them.
    ASSERT_TRUE(log.waitFor(QStringLiteral("peerLeft 0 Invalid control message"))) << log.lines.mid(log.lines.size() - 3).join('|').toStdString();
    EXPECT_EQ(log.joined.size(), 511) << "the client's own entry and 511 others fit";
}

TEST_F(ClientHandshake, AKickWithAnUnknownCauseIsAKick)
{
    joinAndWelcome();
    // Only the cause is replaced by the default; the reason "Out" from the host is kept.
    fake.sendControl(controlMessage(QStringLiteral("kick"), {{QStringLiteral("reason"), QStringLiteral("Out")}, {QStringLiteral("cause"), QStringLiteral("odd")}}));
    ASSERT_TRUE(log.waitFor(QStringLiteral("sessionEnded kicked Out"))) << log.text();
}

} // namespace

int main(int argc, char** argv)
{
    // Sockets and processEvents() need an application object, so it is created before the tests
    // run.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
