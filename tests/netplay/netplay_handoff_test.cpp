/*
 * Runs joining, the snapshot hand-off and the loss of the host through the controller, with real
 * transport messages on the wire and a link that records the calls made to the emulator session.
 * In the guest tests testHost plays the host by hand; in the last test a bare transport plays the
 * guest. A hand-off goes in a fixed order: header, a request for an offset, a chunk, the next
 * request, the apply, "snapshot-ready", and then steps. The header, the chunks and these replies
 * carry the epoch, and a message from another epoch must have no effect. Where nothing should
 * happen, the tests let time pass and compare the message count with an earlier mark.
 */
#include "tests/netplay/netplay_controller_fixture.h"

#include "net/identity_key.h"
#include "netplay/invitation_texts.h"
#include "netplay/snapshot_transfer.h"

#include <QFile>

namespace {

using nettest::waitFor;
using vimo::net::MessageKind;

TEST_F(JoinFixture, JoiningStartsTheClientModeAndTakesTheIdTheHostGives)
{
    startHost();
    join(invite);
    EXPECT_FALSE(controller->isHosting());
    const QStringList starts = link->callsNamed(QStringLiteral("startNetplaySession"));
    ASSERT_EQ(starts.size(), 1);
    // The first argument is the mode, 2 for a client; the second must be 32 lower-case hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^startNetplaySession\\(2, [0-9a-f]{32}\\)$")).match(starts[0]).hasMatch());
    EXPECT_EQ(link->callsNamed(QStringLiteral("setLocalPeerId")), QStringList {QStringLiteral("setLocalPeerId(%1)").arg(guestId)});
    EXPECT_EQ(access->statusText(), QStringLiteral("Подключено к хосту"));
    EXPECT_TRUE(controller->downloadFolder().startsWith(dataDir.filePath(QStringLiteral("netplay/downloads/v2-"))));
    const QString key = dataDir.filePath(QStringLiteral("netplay-identity.key"));
    // Qt reports the owner's rights under both the Owner and the User flags, so both are masked
    // out. Whatever remains would be access for the group or for others.
    EXPECT_EQ(QFile(key).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    EXPECT_EQ(QFileInfo(key).size(), 32);

    // The host stopping ends the session with its cause.
    testHost.stop();
    // The guest hears of the stop through the event loop, so the end has to be waited for.
    ASSERT_TRUE(waitFor([&] { return !controller->isActive(); }));
    EXPECT_EQ(endings, QStringList {QStringLiteral("Хост закрыл сеанс.")});
    // Mode 0 with an empty second argument puts the emulator back into play without netplay.
    EXPECT_EQ(link->callsNamed(QStringLiteral("startNetplaySession")).last(), QStringLiteral("startNetplaySession(0, )"));
}

TEST_F(JoinFixture, APasswordInTheLinkSurvivesTheJoinAndIsWipedAtTheSessionsEnd)
{
    // A space, an ampersand and a non-Latin letter would each damage the link if the password were
    // put in unescaped.
    const QString password = QStringLiteral("a b&ц");
    startHost(password);
    join(InvitationTexts::withPassword(invite, password));
    EXPECT_NE(guestId, 0u);
    EXPECT_TRUE(access->holdsSessionSecrets()) << "kept for reconnecting";
    // The whole lobby state is turned into one text, so a secret is found at any depth. JSON
    // leaves the password's characters as they are, so a plain search would see it.
    const QString stateText = QString::fromUtf8(QJsonDocument(lobbyState()).toJson(QJsonDocument::Compact));
    EXPECT_FALSE(stateText.contains(password));
    EXPECT_FALSE(stateText.contains(vimo::net::toBase64Url(secret.view())));

    testHost.stop();
    ASSERT_TRUE(waitFor([&] { return !controller->isActive(); }));
    // The secrets outlive the join because a reconnect needs them; once the session is over
    // nothing does.
    EXPECT_FALSE(access->holdsSessionSecrets());
}

TEST_F(JoinFixture, AMalformedLinkIsToldInTheUsersWordsAndStaysIdle)
{
    emit controller->lobbyWindow()->joinRequested(QStringLiteral("vimocorvisio://join?host=x&port=0"), QString());
    EXPECT_FALSE(controller->isActive());
    EXPECT_EQ(warnings, QStringList {QStringLiteral("Онлайн: Приглашение не распознано: вставьте его целиком, как его "
                                                    "прислал хост (ссылка vimocorvisio://join?…).")});
    // The link is refused before the emulator session is touched, so there is nothing to undo.
    EXPECT_TRUE(link->calls.isEmpty());
}

TEST_F(JoinFixture, TheClientAssemblesTheSnapshotChunkByChunkAndStepsIntoItsEpoch)
{
    startHost();
    join(invite);
    matchManifests();
    // Epoch 7 with 70000 bytes, more than the 65536 of one chunk, so that the transfer needs a
    // second one.
    const QByteArray snapshot = snapshotOf(7, roster({0, guestId}), 70000);

    // Refused headers get no answer.
    qsizetype mark = hostLog.messages.size();
    // Three headers to refuse: epoch 0, a total of 128 MiB plus one byte, and 13 bytes that form
    // no valid header.
    testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::header(snapshot.size(), 0));
    testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::header(134217729, 7));
    testHost.sendTo(guestId, MessageKind::Snapshot, QByteArray(13, '\1'));
    nettest::settle(300);
    EXPECT_EQ(hostLog.messages.size(), mark);

    testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::header(snapshot.size(), 7));
    ASSERT_TRUE(waitForOps(mark + 1));
    // The guest sets the pace: it answers the header by asking for offset 0. The epoch travels as
    // text, the offset as a number.
    EXPECT_EQ(opsSince(mark).last(), (QJsonObject {{QStringLiteral("op"), QStringLiteral("snapshot-offset")},
                                                   {QStringLiteral("offset"), 0},
                                                   {QStringLiteral("epoch"), QStringLiteral("7")}}));
    // The game is held from the accepted header on, not from the first chunk.
    EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkWaiting")).last(), QStringLiteral("setNetworkWaiting(true)"));

    // A chunk at the wrong offset is not acknowledged.
    mark = hostLog.messages.size();
    // Offset 1 while 0 is due. Accepting it would leave a hole at the start of the snapshot.
    testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::chunk(1, 7, snapshot.mid(1, 100)));
    nettest::settle(300);
    EXPECT_EQ(hostLog.messages.size(), mark);

    testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::chunk(0, 7, snapshot.left(65536)));
    ASSERT_TRUE(waitForOps(mark + 1));
    // The offset in the reply is the next byte wanted, so it also confirms the 65536 bytes before
    // it.
    EXPECT_EQ(opsSince(mark).last().value(QStringLiteral("offset")).toInt(), 65536);

    // Before the apply the step is refused.
    testHost.sendTo(guestId, MessageKind::SessionOp, SessionOps::epochOp(QStringLiteral("step"), 7));
    // The step for epoch 7 went out ahead of this last chunk, so once the apply is seen the step
    // has had its turn. The grant count below then shows that it was dropped and not kept for
    // later.
    testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::chunk(65536, 7, snapshot.mid(65536)));
    ASSERT_TRUE(waitFor([&] { return link->count(QStringLiteral("applyNetworkConfiguration")) == 1; }));
    EXPECT_EQ(link->callsNamed(QStringLiteral("applyNetworkConfiguration")).last(),
              QStringLiteral("applyNetworkConfiguration(%1)").arg(snapshot.size()));
    EXPECT_EQ(link->count(QStringLiteral("grantNetworkStep")), 0);

    mark = hostLog.messages.size();
    // Having all the bytes is not enough: the host is told "snapshot-ready" after the emulator
    // reports that the snapshot was applied.
    emit emulation.networkSnapshotApplied(true, QString());
    ASSERT_TRUE(waitForOps(mark + 1));
    EXPECT_EQ(opsSince(mark).last(), (QJsonObject {{QStringLiteral("op"), QStringLiteral("snapshot-ready")},
                                                   {QStringLiteral("epoch"), QStringLiteral("7")}}));
    // Epoch 6 is over, so of these two steps one grant must result. The short settle gives a wrong
    // second grant time to show up.
    testHost.sendTo(guestId, MessageKind::SessionOp, SessionOps::epochOp(QStringLiteral("step"), 6));
    testHost.sendTo(guestId, MessageKind::SessionOp, SessionOps::epochOp(QStringLiteral("step"), 7));
    ASSERT_TRUE(waitFor([&] { return link->count(QStringLiteral("grantNetworkStep")) == 1; }));
    nettest::settle(100);
    EXPECT_EQ(link->count(QStringLiteral("grantNetworkStep")), 1);
}

// A host that announces the largest snapshot and sends little of it makes the
// client hold only what arrived.
TEST_F(JoinFixture, TheSnapshotBufferGrowsWithTheChunksNotWithTheHeader)
{
    startHost();
    join(invite);
    matchManifests();
    qsizetype mark = hostLog.messages.size();
    testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::header(SnapshotTransfer::maxSnapshotBytes, 5));
    ASSERT_TRUE(waitForOps(mark + 1));
    // The header alone must not reserve the announced size; the buffer is still smaller than one
    // chunk.
    EXPECT_LT(access->incomingSnapshotCapacity(), 65536);
    mark = hostLog.messages.size();
    testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::chunk(0, 5, QByteArray(65536, 'c')));
    ASSERT_TRUE(waitForOps(mark + 1));
    EXPECT_EQ(opsSince(mark).last().value(QStringLiteral("offset")).toInt(), 65536);
    // 262144 bytes leave room for a container that grows in larger steps than it needs, yet stay
    // far below the announced total.
    EXPECT_LT(access->incomingSnapshotCapacity(), 4 * 65536);
}

TEST_F(JoinFixture, AnUnusableRosterAsksForAResync)
{
    startHost();
    join(invite);
    matchManifests();
    QList<quint64> many;
    // Gives 33 entries: 0 for the host, the guest's own id, and 102 to 132. Host and guest are
    // both listed, so what is left to refuse is the length.
    for (quint64 id = 0; id < 33; ++id)
        many.append(id == 1 ? guestId : id + 100);
    many[0] = 0;
    // The first roster is refused for the opposite reason: it is short but does not list the
    // guest.
    for (const QJsonArray& entries : {roster({0}), roster(many)}) {
        const QByteArray snapshot = snapshotOf(9, entries);
        const qsizetype mark = hostLog.messages.size();
        testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::header(snapshot.size(), 9));
        testHost.sendTo(guestId, MessageKind::Snapshot, SnapshotTransfer::chunk(0, 9, snapshot));
        // Two replies are due, the offset request for the header and then the resync. Waiting for
        // one would read the wrong one as the last. Both rounds use epoch 9, so a refused snapshot
        // must not block another of the same epoch.
        ASSERT_TRUE(waitForOps(mark + 2));
        EXPECT_EQ(opsSince(mark).last(), (QJsonObject {{QStringLiteral("op"), QStringLiteral("resync")}}));
    }
    EXPECT_EQ(link->count(QStringLiteral("applyNetworkConfiguration")), 0);
}

TEST_F(ControllerFixture, ALostHostIsRetriedTenTimesThenGivenUp)
{
    access->becomeClient(5);
    // Id 0 is the host, so its loss starts reconnecting instead of removing a participant.
    access->peerLeft(0, QStringLiteral("Connection lost"));
    EXPECT_EQ(access->statusText(), QStringLiteral("Связь потеряна. Переподключение…"));
    EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkWaiting")).last(), QStringLiteral("setNetworkWaiting(true)"));
    EXPECT_TRUE(lobbyState().value(QStringLiteral("connectionWaiting")).toBool());
    ASSERT_TRUE(waitFor([&] {
        return access->statusText() == QStringLiteral("Связь потеряна. Выйдите из лобби и подключитесь снова.");
    }, 5000));
    EXPECT_TRUE(controller->isActive()) << "the session stays until the user leaves";
}

// The host sends each eligible client the snapshot one acknowledged chunk at
// a time and takes "snapshot-ready" only after the last one.
TEST_F(ControllerFixture, TheHostHandsTheSnapshotOverStopAndWait)
{
    host();
    vimo::net::NetTransport guest;
    nettest::SignalLog guestLog(guest);
    // An id of 0 means that the join failed, as 0 belongs to the host.
    const quint64 guestId = joinRawGuest(guest, guestLog);
    ASSERT_NE(guestId, 0u);
    // Makes the guest eligible: a snapshot goes to peers whose game content matches.
    access->markMatched(guestId);

    const QByteArray snapshot = snapshotOf(4, roster({0, guestId}), 70000);
    qsizetype mark = guestLog.messages.size();
    emit emulation.networkSnapshotReady(snapshot);
    // The emulator is told that its snapshot was taken over, whether or not the transfer has
    // finished.
    EXPECT_EQ(link->calls.contains(QStringLiteral("networkSnapshotTaken()")), true);
    ASSERT_TRUE(waitFor([&] { return guestLog.messages.size() > mark; }));
    // The newest kind-19 message; the lobby ops go out beside them.
    auto lastTransfer = [&] {
        // Lobby and session ops are JSON and begin with a brace, which a header or chunk here does
        // not, so the first byte tells them apart. The search runs backwards to find the newest.
        for (qsizetype k = guestLog.messages.size() - 1; k >= 0; --k) {
            if (!guestLog.messages[k].startsWith('{'))
                return guestLog.messages[k];
        }
        return QByteArray();
    };
    ASSERT_EQ(SnapshotTransfer::readHeader(lastTransfer())->total, snapshot.size());
    EXPECT_EQ(access->participant(guestId)->readiness, QStringLiteral("syncing"));
    EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkWaiting")).last(), QStringLiteral("setNetworkWaiting(true)"));

    // Plays the guest's side of the exchange: asking for an offset confirms all bytes before it
    // and releases the next chunk.
    auto ask = [&](qint64 offset, quint64 epoch) {
        guest.sendTo(0, MessageKind::SessionOp, SessionOps::snapshotOffsetOp(offset, epoch));
    };
    mark = guestLog.messages.size();
    // Epoch 3 is not the running 4, and 65536 would confirm a chunk that was never sent.
    ask(0, 3);
    ask(65536, 4);
    nettest::settle(300);
    EXPECT_EQ(guestLog.messages.size(), mark) << "a stale epoch or an offset not yet sent gets nothing";
    ask(0, 4);
    ASSERT_TRUE(waitFor([&] { return guestLog.messages.size() > mark; }));
    EXPECT_EQ(SnapshotTransfer::readChunk(lastTransfer())->data, snapshot.left(65536));

    // Half the snapshot is still owed, so this claim must be ignored; otherwise the game would go
    // on with a guest that cannot have the state.
    guest.sendTo(0, MessageKind::SessionOp, SessionOps::epochOp(QStringLiteral("snapshot-ready"), 4));
    nettest::settle(300);
    EXPECT_FALSE(access->isReady(guestId)) << "ready before the last chunk";

    mark = guestLog.messages.size();
    ask(65536, 4);
    ASSERT_TRUE(waitFor([&] { return guestLog.messages.size() > mark; }));
    EXPECT_EQ(SnapshotTransfer::readChunk(lastTransfer())->data, snapshot.mid(65536));
    // The same message as before now counts, because the chunk that ends the snapshot has gone
    // out.
    guest.sendTo(0, MessageKind::SessionOp, SessionOps::epochOp(QStringLiteral("snapshot-ready"), 4));
    ASSERT_TRUE(waitFor([&] { return access->isReady(guestId); }));
    EXPECT_EQ(access->participant(guestId)->readiness, QStringLiteral("ready"));
    // The host's own game was held since the header and runs again once the guest, the one peer it
    // waited for, is ready.
    EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkWaiting")).last(), QStringLiteral("setNetworkWaiting(false)"));

    // The host's step goes out to everyone; the lobby's update for the
    // guest's readiness may come before or after it.
    mark = guestLog.messages.size();
    emit emulation.networkStepRequested(4);
    auto stepSinceMark = [&] {
        for (qsizetype k = mark; k < guestLog.messages.size(); ++k) {
            const QJsonObject op = opOf(guestLog.messages[k]);
            if (op.value(QStringLiteral("op")) == QStringLiteral("step"))
                return op;
        }
        // An empty object means that no step has arrived yet, which is what the wait below tests
        // for.
        return QJsonObject();
    };
    ASSERT_TRUE(waitFor([&] { return !stepSinceMark().isEmpty(); }));
    EXPECT_EQ(stepSinceMark(), (QJsonObject {{QStringLiteral("op"), QStringLiteral("step")},
                                             {QStringLiteral("epoch"), QStringLiteral("4")}}));
}

} // namespace
