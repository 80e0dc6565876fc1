#include "tests/netplay/netplay_controller_fixture.h"

#include "net/ban_file.h"
#include "netplay/handoff_requests.h"
#include "netplay/invitation_texts.h"
#include "netplay/session_ops.h"
#include "support/file_bytes.h"
#include "support/lock_holder.h"
#include "tests/netplay/netplay_test_files.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {

using nettest::waitFor;
using vimo::net::MessageKind;

TEST_F(ControllerFixture, HostingPostsTheSessionCallsOnceAndLeavingUndoesThem)
{
    host(QStringLiteral("127.0.0.1"), QStringLiteral("a b&ц"));
    const QString id = access->sessionId();
    ASSERT_EQ(id.size(), 32);
    const QString states = controller->sessionFolder() + QStringLiteral("/states");
    EXPECT_EQ(link->calls.mid(0, 6),
              (QStringList {QStringLiteral("setLocalPeerId(0)"), QStringLiteral("setNetworkRole(1)"),
                            QStringLiteral("setNetworkStateFolder(%1)").arg(states),
                            QStringLiteral("startNetplaySession(1, %1)").arg(id),
                            QStringLiteral("setNetworkWaiting(false)"),
                            QStringLiteral("applyNetworkRoster([{\"id\":\"0\",\"role\":1}])")}));
    EXPECT_TRUE(controller->sessionFolder().startsWith(dataDir.filePath(QStringLiteral("netplay/sessions/"))));
    EXPECT_TRUE(controller->downloadFolder().startsWith(dataDir.filePath(QStringLiteral("netplay/downloads/v2-"))));
    EXPECT_EQ(activeChanges, QList<bool> {true});

    const QJsonObject state = lobbyState();
    EXPECT_TRUE(state.value(QStringLiteral("active")).toBool());
    EXPECT_TRUE(state.value(QStringLiteral("host")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("status")).toString(), QStringLiteral("Лобби создано."));
    const QJsonArray participants = state.value(QStringLiteral("participants")).toArray();
    ASSERT_EQ(participants.size(), 1);
    EXPECT_EQ(participants[0].toObject().value(QStringLiteral("nickname")).toString(), QStringLiteral("Host"));
    EXPECT_EQ(participants[0].toObject().value(QStringLiteral("readiness")).toString(), QStringLiteral("waiting"));

    // The password survives the link, and the link is the transport's own.
    EXPECT_EQ(InvitationTexts::passwordOf(access->inviteWithPassword()), QStringLiteral("a b&ц"));
    QString hostText;
    quint16 port = 0;
    vimo::net::SecretBytes secret;
    QByteArray hostKey;
    ASSERT_TRUE(vimo::net::parseInvitationLink(access->invite(), &hostText, &port, &secret, &hostKey, nullptr));
    EXPECT_EQ(hostText, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port, access->transport().serverPort());
    EXPECT_EQ(hostKey, access->transport().hostKey());
    EXPECT_TRUE(state.value(QStringLiteral("inviteReady")).toBool());
    EXPECT_TRUE(state.value(QStringLiteral("invitePassword")).toBool());

    // Another create request and a repeated tick change nothing.
    const int before = int(link->calls.size());
    emit controller->lobbyWindow()->createRequested(0, QString(), QString(), QString());
    access->tick();
    EXPECT_EQ(link->count(QStringLiteral("startNetplaySession")), 1);
    EXPECT_EQ(link->count(QStringLiteral("applyNetworkRoster")), 1);
    EXPECT_EQ(link->calls.mid(before), QStringList {QStringLiteral("setNetworkWaiting(false)")});

    controller->leaveSession();
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(link->callsNamed(QStringLiteral("startNetplaySession")).last(), QStringLiteral("startNetplaySession(0, )"));
    EXPECT_EQ(activeChanges, (QList<bool> {true, false}));
    EXPECT_EQ(lobbyState().value(QStringLiteral("status")).toString(), QStringLiteral("Онлайн-сессия завершена"));
    EXPECT_FALSE(lobbyState().value(QStringLiteral("inviteReady")).toBool());
    EXPECT_TRUE(lobbyState().value(QStringLiteral("participants")).toArray().isEmpty());
    EXPECT_EQ(access->transport().serverPort(), 0);
}

// The lobby state never carries the password or the secret: the copy
// buttons build the invitations, and the session's end wipes what they
// are built from.
TEST_F(ControllerFixture, TheInvitationsAreBuiltWhenCopiedAndGoWithTheSession)
{
    const QString password = QStringLiteral("pw&Zq81 ц");
    host(QStringLiteral("127.0.0.1"), password);
    vimo::net::SecretBytes secret;
    ASSERT_TRUE(vimo::net::parseInvitationLink(access->invite(), nullptr, nullptr, &secret, nullptr, nullptr));
    const QString secretText = vimo::net::toBase64Url(secret.view());
    const auto stateText = [&] { return QString::fromUtf8(QJsonDocument(lobbyState()).toJson(QJsonDocument::Compact)); };
    for (const QString& hidden : {password, QString::fromLatin1(QUrl::toPercentEncoding(password)), secretText})
        EXPECT_FALSE(stateText().contains(hidden)) << hidden.toStdString();

    NetplayLobby* lobby = controller->lobbyWindow();
    lobby->show();
    const struct {
        const char* button;
        QString host;
        bool password;
    } cases[] = {
        {"netplayCopyInvite", QStringLiteral("127.0.0.1"), false},
        {"netplayCopyWithPassword", QStringLiteral("127.0.0.1"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = lobby->findChild<QPushButton*>(QLatin1String(c.button));
        ASSERT_TRUE(button && button->isEnabled());
        QGuiApplication::clipboard()->clear();
        button->click();
        const QString copied = QGuiApplication::clipboard()->text();
        QString hostText;
        vimo::net::SecretBytes copiedSecret;
        ASSERT_TRUE(vimo::net::parseInvitationLink(copied, &hostText, nullptr, &copiedSecret, nullptr, nullptr));
        EXPECT_EQ(hostText, c.host);
        EXPECT_TRUE(copiedSecret.equals(secret));
        EXPECT_EQ(InvitationTexts::passwordOf(copied), c.password ? password : QString());
    }
    EXPECT_EQ(lobby->findChild<QLineEdit*>(QStringLiteral("netplayInvite"))->text(), access->invite());

    controller->leaveSession();
    EXPECT_FALSE(access->holdsSessionSecrets());
    for (const InvitationKind kind : {InvitationKind::Plain, InvitationKind::WithPassword, InvitationKind::Lan})
        EXPECT_TRUE(lobby->invitation(kind).isEmpty());
    EXPECT_TRUE(lobby->findChild<QLineEdit*>(QStringLiteral("netplayInvite"))->text().isEmpty());
}

// A port free for TCP whose UDP side `taken` holds. Other processes' outgoing
// connections take ephemeral TCP ports too, so an ephemeral UDP port alone
// may already be busy for TCP.
quint16 tcpPortWithUdpTaken(QUdpSocket& taken)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, 0) && taken.bind(QHostAddress::Any, probe.serverPort()))
            return probe.serverPort();
    }
    return 0;
}

TEST_F(ControllerFixture, AHostingWhoseUdpPortIsTakenStopsTheTcpSideAndStaysIdle)
{
    QUdpSocket taken;
    const quint16 port = tcpPortWithUdpTaken(taken);
    ASSERT_NE(port, 0);
    emit controller->lobbyWindow()->createRequested(port, QStringLiteral("127.0.0.1"), QString(), QString());

    EXPECT_FALSE(controller->isActive());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Онлайн: ")));
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(link->calls.isEmpty());
    // Refused: nothing listens on the port any more. (Listening on it again
    // could fail for another process's outgoing connection.)
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(probe.waitForConnected(2000)) << "the transport's listener was closed";
    EXPECT_EQ(probe.error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_FALSE(QDir(dataDir.filePath(QStringLiteral("netplay/sessions"))).exists());
}

// Hosting on any port: the system's first pick, free for TCP, is taken for
// UDP, so the host takes another pick rather than failing.
TEST_F(ControllerFixture, AHostingOnAnyPortWhosePickIsTakenForUdpTakesAnother)
{
    QUdpSocket taken;
    QList<quint16> picks;
    QObject::connect(&access->transport(), &vimo::net::NetTransport::hosting, [&](quint16 pick) {
        if (picks.isEmpty())
            taken.bind(QHostAddress::Any, pick);
        picks << pick;
    });
    host();
    ASSERT_GE(picks.size(), 2);
    EXPECT_NE(access->serverPort(), picks.first());
    EXPECT_EQ(access->serverPort(), picks.last());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ControllerFixture, AnOutOfRangeTopologyHostsWithTwoPlayersAndBadReportsAreIgnored)
{
    link->topology = {9, 0};
    host();
    EXPECT_EQ(access->adapter(), 0);
    EXPECT_EQ(access->playerCount(), 2);
    controller->leaveSession();

    for (const auto& [adapter, count] : {std::pair {8, 2u}, {1, 0u}, {1, 9u}}) {
        emit emulation.controllerTopologyChanged(adapter, count);
        EXPECT_EQ(access->adapter(), 0);
        EXPECT_EQ(access->playerCount(), 2);
    }
    emit emulation.controllerTopologyChanged(3, 4);
    EXPECT_EQ(access->adapter(), 3);
    EXPECT_EQ(access->playerCount(), 4);
}

// A peer joining over the real transport gets its datagram key and the
// configuration; its commands run only once it is ready and a player.
TEST_F(ControllerFixture, AJoinedPeerGetsItsKeyAndRunsNothingUntilReady)
{
    host();
    QString hostText;
    quint16 port = 0;
    vimo::net::SecretBytes secret;
    QByteArray hostKey;
    ASSERT_TRUE(vimo::net::parseInvitationLink(access->invite(), &hostText, &port, &secret, &hostKey, nullptr));
    vimo::net::NetTransport guest;
    nettest::SignalLog guestLog(guest);
    vimo::net::NetJoinOptions options;
    options.host = hostText;
    options.port = port;
    options.secret = std::move(secret);
    options.hostKey = hostKey;
    options.nickname = QStringLiteral("Guest\u200b");
    options.identitySeed = nettest::seedOf(7);
    QString error;
    ASSERT_TRUE(guest.connectToHost(std::move(options), &error)) << error.toStdString();
    ASSERT_TRUE(waitFor([&] { return guestLog.messages.size() >= 3; }));

    const quint64 guestId = guestLog.selfInfo.id;
    ASSERT_NE(guestId, 0u);
    QJsonObject udp;
    QJsonObject configuration;
    for (const QByteArray& message : guestLog.messages) {
        const QJsonObject object = QJsonDocument::fromJson(message).object();
        if (object.value(QStringLiteral("op")) == QStringLiteral("udp"))
            udp = object;
        else if (object.contains(QStringLiteral("playerCount")) && !object.contains(QStringLiteral("op")))
            configuration = object;
    }
    ASSERT_TRUE(SessionOps::readUdpOp(udp).has_value());
    EXPECT_EQ(udp.value(QStringLiteral("port")).toInt(), access->datagramChannel().localPort());
    EXPECT_EQ(configuration.value(QStringLiteral("downloads")), QJsonValue(true));
    const ParticipantRecord* record = access->participant(guestId);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->nickname, QStringLiteral("Guest")) << "format characters are dropped";
    EXPECT_EQ(record->readiness, QStringLiteral("rom-missing"));
    EXPECT_EQ(record->pingMs, -1);

    // A refresh that changes nothing sends no second lobby op.
    auto lobbyOps = [&] {
        int count = 0;
        for (const QByteArray& message : guestLog.messages)
            count += QJsonDocument::fromJson(message).object().value(QStringLiteral("op")) == QStringLiteral("lobby");
        return count;
    };
    const int ops = lobbyOps();
    access->setAllowCommands(true);
    access->setAllowCommands(true);
    nettest::settle(200);
    EXPECT_EQ(lobbyOps(), ops);
    access->setAllowCommands(false);
    ASSERT_TRUE(waitFor([&] { return lobbyOps() == ops + 1; }));
    access->setAllowCommands(true);

    // A crafted client's commands before it is ready run nothing; the
    // release of a hold it never had runs nothing either.
    guest.sendTo(0, MessageKind::CommandRequest, command(3, 1));
    guest.sendTo(0, MessageKind::CommandRequest, command(38, 1));
    guest.sendTo(0, MessageKind::CommandRequest, command(38, 0));
    nettest::settle(400);
    EXPECT_EQ(link->count(QStringLiteral("runNetworkCommand")), 0);

    // Kinds only clients take are ignored by the host's own dispatch too (the
    // transport drops a peer that sends them).
    for (const MessageKind kind : {MessageKind::Reserved, MessageKind::RewindPreview, MessageKind::Snapshot,
                                   MessageKind::Configuration, MessageKind::MediaChunk})
        access->deliver(guestId, kind, command(3, 1));
    EXPECT_EQ(link->count(QStringLiteral("applyNetworkRewindPreview")), 0);
    EXPECT_EQ(link->count(QStringLiteral("applyNetworkConfiguration")), 0);

    // Once ready as a player, the same link's command runs.
    access->makeReadyPlayer(guestId, 2);
    guest.sendTo(0, MessageKind::CommandRequest, command(3, 1));
    ASSERT_TRUE(waitFor([&] { return link->count(QStringLiteral("runNetworkCommand")) == 1; }));
    EXPECT_EQ(link->commands, QList<QByteArray> {command(3, 1)});

    guest.stop();
    ASSERT_TRUE(waitFor([&] { return !access->hasParticipant(guestId); }));
    EXPECT_FALSE(access->isWaitingFor(guestId)) << "a voluntary leave is not waited for";
}

TEST_F(ControllerFixture, ADroppedPlayerHoldsTheGameUntilTheFirstTickPastFifteenSeconds)
{
    host();
    access->addPeer(5, 2, true);
    access->addPeer(6, 0, false);
    access->peerLeft(6, QStringLiteral("Connection lost"));
    EXPECT_FALSE(access->hasParticipant(6)) << "a spectator whose link drops goes at once";

    access->peerLeft(5, QStringLiteral("Connection lost"));
    ASSERT_TRUE(access->hasParticipant(5));
    EXPECT_EQ(access->participant(5)->readiness, QStringLiteral("reconnecting"));
    EXPECT_TRUE(lobbyState().value(QStringLiteral("connectionWaiting")).toBool());
    EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkWaiting")).last(), QStringLiteral("setNetworkWaiting(true)"));

    clock.advance(15000);
    access->tick();
    EXPECT_TRUE(access->hasParticipant(5)) << "15000 ms is still within the wait";
    clock.advance(1);
    access->tick();
    EXPECT_FALSE(access->hasParticipant(5));
    EXPECT_FALSE(access->isWaitingFor(5));
    EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkWaiting")).last(), QStringLiteral("setNetworkWaiting(false)"));
    EXPECT_FALSE(lobbyState().value(QStringLiteral("connectionWaiting")).toBool());

    access->addPeer(7, 2, true);
    access->peerLeft(7, QStringLiteral("Kicked by host"));
    EXPECT_FALSE(access->hasParticipant(7)) << "a kick is no broken link";
}

// Only a lost link is waited for: a link the transport cut for a fault of the
// player's messages ends its slot at once.
TEST_F(ControllerFixture, APlayerCutOffForAProtocolFaultIsGoneAtOnce)
{
    host();
    const std::pair<QString, bool> reasons[] = {
        {QStringLiteral("Connection lost"), true},
        {QStringLiteral("Disconnected"), true},
        {QStringLiteral("Connection timed out"), true},
        {QStringLiteral("Invalid frame length"), false},
        {QStringLiteral("Incoming rate limit exceeded"), false},
        {QStringLiteral("Invalid control message"), false},
        {QStringLiteral("Control message too large"), false},
        {QStringLiteral("Unexpected message"), false},
        {QStringLiteral("Unauthorized control message"), false},
    };
    quint64 id = 20;
    for (const auto& [reason, waited] : reasons) {
        access->addPeer(++id, 2, true);
        access->peerLeft(id, reason);
        EXPECT_EQ(access->isWaitingFor(id), waited) << reason.toStdString();
        EXPECT_EQ(access->hasParticipant(id), waited) << reason.toStdString();
    }
}

// A participant, player or spectator, that takes its snapshot and never
// confirms it holds the game for 20 s at most, a new snapshot meanwhile
// included; then it is cut off and the lobby says why.
TEST_F(ControllerFixture, AParticipantThatNeverConfirmsItsSnapshotIsCutAfterTwentySeconds)
{
    host();
    quint64 id = 4;
    for (const int role : {2, 0}) {
        SCOPED_TRACE(role);
        access->addPeer(++id, role, true);
        access->sendSnapshot(id, QByteArray(16, 's'));
        access->tick();
        EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkWaiting")).last(), QStringLiteral("setNetworkWaiting(true)"));
        clock.advance(10000);
        access->tick();
        access->sendSnapshot(id, QByteArray(16, 't'));
        clock.advance(10000);
        access->tick();
        ASSERT_TRUE(access->hasParticipant(id)) << "20000 ms is still within the limit";
        clock.advance(1);
        access->tick();
        EXPECT_FALSE(access->hasParticipant(id));
        const QString said = QStringLiteral("Участник peer%1 задерживал игру 20 с подряд и отключён.").arg(id);
        EXPECT_EQ(access->statusText(), said);
        EXPECT_EQ(lobbyState().value(QStringLiteral("status")).toString(), said);
        EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkWaiting")).last(), QStringLiteral("setNetworkWaiting(false)"));
        clock.advance(300000);
    }
}

// A participant asking for hand-offs again and again, by "resync" or by a
// content match that comes and goes, gets one per quiet window, and is cut
// off when it keeps asking; another participant's request waits only for
// the hand-off that runs.
TEST_F(ControllerFixture, HandOffRequestsAreBoundedPerParticipant)
{
    host();
    link->gameLoaded = true;
    access->setHostManifest("manifest");
    const QString matching = access->hostSignature();
    access->addPeer(5, 2, true);
    access->markMatched(5);
    access->addPeer(6, 2, true);
    access->markMatched(6);
    const auto requested = [&] {
        const int count = link->count(QStringLiteral("requestNetworkSnapshot"));
        access->snapshotTaken();
        return count;
    };
    const QByteArray floods[] = {SessionOps::bareOp(QStringLiteral("resync")), SessionOps::contentMatchOp(matching, true),
                                 SessionOps::contentMatchOp(QStringLiteral("other"), false)};
    access->sessionOpFrom(5, floods[0]);
    EXPECT_EQ(requested(), 1) << "the first request is served";
    for (int k = 0; k < 12 && access->hasParticipant(5) && !access->statusText().contains(QStringLiteral("peer5")); ++k)
        access->sessionOpFrom(5, floods[k % 3]);
    EXPECT_EQ(requested(), 1) << "repeats within the window start nothing";
    EXPECT_EQ(access->statusText(), QStringLiteral("Участник peer5 слишком часто просил синхронизацию и отключён."));

    access->sessionOpFrom(6, floods[0]);
    EXPECT_EQ(requested(), 1) << "the other participant waits for its turn while the cut's hand-off runs";
    EXPECT_TRUE(access->waitsForTurn(6));
    access->qualityReport(QJsonObject {{QStringLiteral("active"), true}});
    EXPECT_EQ(requested(), 2) << "and is served once the new epoch reported";
    access->sessionOpFrom(6, floods[0]);
    EXPECT_EQ(requested(), 2);
    clock.advance(HandOffRequests::quietMs);
    access->tick();
    EXPECT_EQ(requested(), 3) << "its early repeat is served when the window ends";
}

// On a core without the network state, Create session refuses at once; a
// guest on such a core says so when its game loads and reports no content.
TEST_F(ControllerFixture, ACoreWithoutTheNetworkStateTakesNoPartInOnlinePlay)
{
    const QString said = QStringLiteral("Загруженное ядро не поддерживает онлайн-игру.");
    link->lacksNetworkState = true;
    emit controller->lobbyWindow()->createRequested(0, QStringLiteral("127.0.0.1"), QString(), QString());
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(link->count(QStringLiteral("startNetplaySession")), 0);
    EXPECT_TRUE(warnings.join(u'\n').contains(said)) << warnings.join(u'\n').toStdString();

    access->becomeClient(5);
    access->setHostManifest("manifest");
    emit emulation.networkGameSource(dataDir.filePath(QStringLiteral("game.md")), -1, {});
    EXPECT_EQ(access->statusText(), said);
    EXPECT_EQ(notices.count(said), 2);
}

// A player the host cannot send a snapshot to (no content match, another
// game, no datagram path) does not hold the game and is shown not ready;
// once it matches and is reachable, its hand-off holds the game.
TEST_F(ControllerFixture, APlayerNeverSentASnapshotHoldsNothing)
{
    host();
    link->gameLoaded = true;
    access->setHostManifest("manifest");
    const struct {
        const char* name;
        bool datagramReady;
        const char* report;
        bool held;
    } cases[] = {
        {"no content report", true, nullptr, false},
        {"another game", true, "other", false},
        {"no datagram path", false, "match", false},
        {"matched and reachable", true, "match", true},
    };
    quint64 id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        access->addPeer(++id, 2, false, c.datagramReady);
        if (c.report) {
            const bool match = QByteArray(c.report) == "match";
            access->sessionOpFrom(id, SessionOps::contentMatchOp(match ? access->hostSignature() : QStringLiteral("x"), match));
        }
        access->tick();
        EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkWaiting")).last(),
                  c.held ? QStringLiteral("setNetworkWaiting(true)") : QStringLiteral("setNetworkWaiting(false)"));
        EXPECT_NE(access->participant(id)->readiness, QStringLiteral("ready"));
    }
}

// A reconnect does not forget a participant's refused requests: asking
// again after coming back within the window cuts it off as if it had stayed.
TEST_F(ControllerFixture, AReconnectKeepsTheRefusedHandOffRequests)
{
    host();
    link->gameLoaded = true;
    access->addPeer(5, 2, true);
    access->markMatched(5);
    const QByteArray resync = SessionOps::bareOp(QStringLiteral("resync"));
    for (int k = 0; k < 3; ++k)
        access->sessionOpFrom(5, resync);
    access->peerLeft(5, QStringLiteral("Connection lost"));
    ASSERT_TRUE(access->isWaitingFor(5));
    access->addPeer(5, 2, true);
    access->markMatched(5);
    for (int k = 0; k < 3 && access->hasParticipant(5); ++k)
        access->sessionOpFrom(5, resync);
    EXPECT_FALSE(access->hasParticipant(5));
    EXPECT_EQ(access->statusText(), QStringLiteral("Участник peer5 слишком часто просил синхронизацию и отключён."));
}

// Players that each keep within their request bound but ask one after
// another, and a spectator that asks too: the spectator starts no hand-off,
// and the players' hand-offs, one at a time in turn, hold the host's game
// for less than half of its time while hand-offs still happen. Each player
// answers only for the hand-offs it asked for, so none of them, all taking
// every snapshot in 1.5 s, is cut off.
TEST_F(ControllerFixture, HandOffsHoldTheHostsGameForAtMostHalfOfItsTime)
{
    host();
    access->stopTicks();
    link->gameLoaded = true;
    access->setHostManifest("manifest");
    const QString matching = access->hostSignature();
    const QList<quint64> players {5, 6, 7, 8};
    const quint64 spectator = 9;
    for (const quint64 id : players + QList<quint64> {spectator}) {
        access->addPeer(id, id == spectator ? 0 : 2, true);
        access->markMatched(id);
    }
    constexpr qint64 stepMs = 100;
    constexpr qint64 buildMs = 200;
    constexpr qint64 takeMs = 1500;
    quint64 epoch = 1;
    int requests = 0;
    qint64 snapshotDue = -1;
    QHash<quint64, qint64> sentAt;
    // One step of the host's time: the session builds a snapshot asked for,
    // every recipient confirms its snapshot takeMs after it went out; whether
    // the game ran in the step.
    const auto step = [&](qint64 t) {
        if (link->count(QStringLiteral("requestNetworkSnapshot")) > requests) {
            requests = link->count(QStringLiteral("requestNetworkSnapshot"));
            snapshotDue = t + buildMs;
        }
        if (snapshotDue == t) {
            access->snapshotReady(snapshotOf(++epoch, roster({0, 5, 6, 7, 8, 9})));
            sentAt.clear();
        }
        for (const quint64 id : players + QList<quint64> {spectator}) {
            if (!access->snapshotInFlightTo(id))
                continue;
            const qint64 since = sentAt.value(id, -1) < 0 ? sentAt[id] = t : sentAt[id];
            if (t - since >= takeMs)
                access->confirmSnapshot(id);
        }
        // The session's report, once a second.
        if (t % 1000 == 0)
            access->qualityReport(QJsonObject {{QStringLiteral("active"), true}});
        access->tick();
        clock.advance(stepMs);
        return link->callsNamed(QStringLiteral("setNetworkWaiting")).last() == QStringLiteral("setNetworkWaiting(false)");
    };

    // The spectator asks once per quiet window, by "resync" and by a match.
    const QByteArray spectatorAsks[] = {SessionOps::bareOp(QStringLiteral("resync")),
                                        SessionOps::contentMatchOp(matching, true)};
    for (qint64 t = 0; t < 20000; t += stepMs) {
        if (t % HandOffRequests::quietMs == 0)
            access->sessionOpFrom(spectator, spectatorAsks[(t / HandOffRequests::quietMs) % 2]);
        EXPECT_TRUE(step(t)) << t;
    }
    EXPECT_EQ(requests, 0) << "a spectator starts no hand-off";
    EXPECT_TRUE(access->hasParticipant(spectator));

    // Each player asks once per quiet window, a quarter window after the last.
    int running = 0;
    constexpr qint64 runMs = 60000;
    for (qint64 t = 0; t < runMs; t += stepMs) {
        for (int k = 0; k < players.size(); ++k) {
            if (t % HandOffRequests::quietMs == k * HandOffRequests::quietMs / players.size())
                access->sessionOpFrom(players[k], SessionOps::bareOp(QStringLiteral("resync")));
        }
        running += step(t);
    }
    EXPECT_GE(running, runMs / stepMs / 2) << "the host's game ran " << running << " of " << runMs / stepMs << " steps";
    EXPECT_GE(requests, 10) << "hand-offs still happen";
    for (const quint64 id : players) {
        EXPECT_TRUE(access->hasParticipant(id)) << id << ": " << access->statusText().toStdString();
        EXPECT_LE(access->heldInWindow(id), access->gameHeldInWindow() * 3 / 4) << id << " answers for its own hand-offs only";
    }
    EXPECT_FALSE(access->statusText().contains(QStringLiteral("задерживал"))) << access->statusText().toStdString();
}

TEST_F(ControllerFixture, StopWaitingGivesUpEveryHeldSlot)
{
    host();
    access->addPeer(5, 2, true);
    access->peerLeft(5, QStringLiteral("Connection lost"));
    emit controller->lobbyWindow()->stopWaitingRequested();
    EXPECT_FALSE(access->hasParticipant(5));
    EXPECT_FALSE(lobbyState().value(QStringLiteral("connectionWaiting")).toBool());
}

TEST_F(ControllerFixture, TheAddressLookupGivesTheInvitationOrTheRetry)
{
    host(QString());
    const QJsonObject failed = lobbyState();
    EXPECT_EQ(failed.value(QStringLiteral("addressStatus")).toString(), InvitationTexts::addressNotFoundText());
    EXPECT_TRUE(failed.value(QStringLiteral("addressRetry")).toBool());
    EXPECT_FALSE(failed.value(QStringLiteral("addressSearching")).toBool());
    EXPECT_FALSE(failed.value(QStringLiteral("inviteReady")).toBool());
    EXPECT_TRUE(access->invite().isEmpty());

    // A retry while a lookup runs does nothing; its answer makes the links.
    access->beginLookup();
    emit controller->lobbyWindow()->retryAddressRequested();
    EXPECT_EQ(lobbyState().value(QStringLiteral("addressStatus")).toString(), InvitationTexts::addressNotFoundText());
    access->addressFound(QStringLiteral("203.0.113.7"));
    const QJsonObject found = lobbyState();
    EXPECT_EQ(found.value(QStringLiteral("addressStatus")).toString(),
              InvitationTexts::addressFoundText(QString(), access->serverPort()));
    EXPECT_FALSE(found.value(QStringLiteral("addressRetry")).toBool());
    EXPECT_TRUE(found.value(QStringLiteral("inviteReady")).toBool());
    const QString invite = access->invite();
    QString hostText;
    ASSERT_TRUE(vimo::net::parseInvitationLink(invite, &hostText, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(hostText, QStringLiteral("203.0.113.7"));
    access->addressFound(QStringLiteral("198.51.100.1"));
    EXPECT_EQ(access->invite(), invite) << "an answer nobody waits for is dropped";
}

// Outside hosting the ban file is read and rewritten through the
// transport's own reader and writer only.
TEST_F(ControllerFixture, UnbanningWithoutASessionRewritesOnlyWhatTheTransportReads)
{
    const QString path = dataDir.filePath(QStringLiteral("netplay-bans.json"));
    const QString kept = QString(64, QLatin1Char('a'));
    const QString dropped = QString(64, QLatin1Char('b'));
    QString error;
    ASSERT_TRUE(vimo::net::writeBanFile(path, {{kept, QStringLiteral("Keep")}, {dropped, QStringLiteral("Drop")}}, &error));
    ASSERT_EQ(controller->banList().size(), 2);

    const QByteArray before = fileBytes(path);
    controller->unban(QString(64, QLatin1Char('c')));
    EXPECT_EQ(fileBytes(path), before) << "an unknown fingerprint leaves the file as it is";

    controller->unban(dropped);
    const QJsonArray list = controller->banList();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("fingerprint")).toString(), kept);
    EXPECT_TRUE(list[0].toObject().value(QStringLiteral("persistent")).toBool());
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    // An upper-case key is no ban; a file over the reader's limit lists nothing
    // and is never rewritten.
    writeFile(path, QStringLiteral("{\"%1\":\"Upper\"}").arg(QString(64, QLatin1Char('A'))).toUtf8());
    EXPECT_TRUE(controller->banList().isEmpty());
    QByteArray large = "{\"" + kept.toUtf8() + "\":\"" + QByteArray(65537, 'x') + "\"}";
    writeFile(path, large);
    EXPECT_TRUE(controller->banList().isEmpty());
    QStringList notices;
    QObject::connect(controller.get(), &NetplayController::notice, [&notices](const QString& text) { notices << text; });
    controller->unban(kept);
    EXPECT_EQ(fileBytes(path), large);
    EXPECT_EQ(notices, QStringList {QStringLiteral("Ban file is too large")}) << "the refused file is reported";
}

TEST_F(ControllerFixture, TheMediaRootsGoOnceTheSessionLeftTheNetworkModeExceptTheOneWithTheGame)
{
    host();
    const QString first = controller->downloadFolder();
    const QString firstSession = controller->sessionFolder();
    writeFile(firstSession + QStringLiteral("/states/game.state1"), "session state");
    controller->leaveSession();
    host();
    const QString second = controller->downloadFolder();
    writeFile(second + QStringLiteral("/game.md"), QByteArray(16, 'g'));
    controller->leaveSession();
    emit emulation.gameLoaded(second + QStringLiteral("/game.md"), 60.0, QStringLiteral("Game"), ConsoleProfile {});

    emit emulation.networkModeApplied(0);
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(first) && !QFileInfo::exists(firstSession); }));
    nettest::settle(200);
    EXPECT_TRUE(QFileInfo::exists(second)) << "the open game's folder stays";
    EXPECT_EQ(fileBytes(dataDir.filePath(QStringLiteral("states/game.state1"))), QByteArray("session state"))
        << "the ended session's states were copied out before its folder went";
    EXPECT_FALSE(QFileInfo::exists(lockFilePathFor(firstSession)));
    EXPECT_FALSE(QFileInfo::exists(lockFilePathFor(first))) << "the record went with the folder";

    emit emulation.gameClosed();
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(second); }));
}

TEST_F(ControllerFixture, ShuttingDownRemovesThisRunsMediaRootsAndWaitsForIt)
{
    host();
    const QString root = controller->downloadFolder();
    controller->leaveSession();
    controller->shutdownTransfers();
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_FALSE(QFileInfo::exists(lockFilePathFor(root)));
}

TEST(NetplayControllerStart, TheStaleCleanupSparesARootThatALiveProcessHolds)
{
    QTemporaryDir data;
    QString error;
    std::optional<TemporaryNetplayRoot> held = createTemporaryRoot(data.path(), NetplayFolder::Downloads, &error);
    std::optional<TemporaryNetplayRoot> stale = createTemporaryRoot(data.path(), NetplayFolder::Downloads, &error);
    ASSERT_TRUE(held && stale) << error.toStdString();
    const QString heldPath = held->path;
    const QString stalePath = stale->path;
    held.reset();
    stale.reset();
    {
        LockHolder holder(lockFilePathFor(heldPath));
        ASSERT_TRUE(holder.held());
        EmulationSession emulation {QStringLiteral("/nonexistent/vcstandin_libretro.so"), data.path()};
        QSettings settings(data.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        NetplayController controller(&emulation, data.path(), &settings);
        ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(stalePath); }));
        EXPECT_TRUE(QFileInfo::exists(heldPath));
    }
}

} // namespace
