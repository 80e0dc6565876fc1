/*
 * Hands built messages to a controller as if a given peer had sent them, and checks what it
 * accepts, refuses and passes on. Client tests begin with becomeClient(5) and take messages from
 * peer 0, the host; host tests begin with host() and mostly add peers by id and role. Results are
 * read from the controller's state, the calls recorded by link, and the notices. Those records
 * grow through a test, so an expected count includes the earlier steps, and reordering steps
 * changes the numbers.
 */
#include "tests/netplay/netplay_controller_fixture.h"

#include "netplay/media_manifest.h"

namespace {

using vimo::net::MessageKind;

// Only id "0" gets the host flag, so a list without it describes a lobby with no host entry.
QJsonObject participant(const QString& id, const QString& role)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("nickname"), QStringLiteral("n") + id},
            {QStringLiteral("role"), role}, {QStringLiteral("readiness"), QStringLiteral("ready")},
            {QStringLiteral("host"), id == QStringLiteral("0")}, {QStringLiteral("pingMs"), 0}};
}

// The defaults form an op that a client accepts, so a refusal in a test comes from the list or
// argument that the test changed.
QJsonObject lobbyOp(const QJsonArray& participants, bool linkCable = false, int playerCount = 2)
{
    return {{QStringLiteral("op"), QStringLiteral("lobby")},
            {QStringLiteral("participants"), participants},
            {QStringLiteral("allowCommands"), true},
            {QStringLiteral("linkCable"), linkCable},
            {QStringLiteral("playerCount"), playerCount},
            {QStringLiteral("roleKinds"), QJsonArray()},
            {QStringLiteral("jcart"), false},
            {QStringLiteral("jcartBase"), 0},
            {QStringLiteral("connectionWaiting"), false},
            {QStringLiteral("readinessWaiting"), false}};
}

// Only the player count and the jcart fields vary; the rest stays the same, so two configurations
// with different outcomes differ in the jcart layout alone.
QByteArray configuration(int playerCount, bool jcart, int jcartBase)
{
    QJsonObject object {{QStringLiteral("name"), QStringLiteral("Game")}, {QStringLiteral("open"), true},
                        {QStringLiteral("manifest"), QString()},   {QStringLiteral("downloads"), true},
                        {QStringLiteral("linkCable"), false},      {QStringLiteral("playerCount"), playerCount},
                        {QStringLiteral("roleKinds"), QJsonArray {1, 1, 1, 1}},
                        {QStringLiteral("jcart"), jcart},          {QStringLiteral("jcartBase"), jcartBase}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One valid op sets a baseline of role 2, two participants and no link cable. A refused op must
// leave all of it untouched, not apply the part that was readable.
TEST_F(ControllerFixture, AClientTakesOnlyAValidLobbyOpWhole)
{
    access->becomeClient(5);
    access->deliverOp(0, lobbyOp({participant(QStringLiteral("0"), QStringLiteral("player1")),
                                  participant(QStringLiteral("5"), QStringLiteral("player2"))}));
    ASSERT_EQ(access->localRole(), 2);
    EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkRole")), QStringList {QStringLiteral("setNetworkRole(2)")});
    ASSERT_EQ(access->participants().size(), 2);
    EXPECT_TRUE(access->participant(5)->local);

    // The ids run from 0 to 32 and so include the client's own 5 as a spectator: taking this list
    // would change both the role and the participant count.
    QJsonArray many;
    for (int k = 0; k < 33; ++k)
        many.append(participant(QString::number(k), QStringLiteral("spectator")));
    // Every entry would visibly alter the baseline if taken: a different participant count, the
    // local role moved off 2, or the link cable switched on.
    const struct {
        const char* what;
        QJsonObject op;
    } refused[] = {
        {"33 participants", lobbyOp(many)},
        {"a repeated id", lobbyOp({participant(QStringLiteral("0"), QStringLiteral("player1")),
                                   participant(QStringLiteral("5"), QStringLiteral("spectator")),
                                   participant(QStringLiteral("5"), QStringLiteral("spectator"))})},
        {"a leading zero", lobbyOp({participant(QStringLiteral("5"), QStringLiteral("player01"))})},
        {"slot 3 with the link cable",
         lobbyOp({participant(QStringLiteral("5"), QStringLiteral("player3"))}, true, 4)},
        {"a ninth slot", lobbyOp({participant(QStringLiteral("5"), QStringLiteral("player9"))}, false, 8)},
    };
    // The state is not reset between entries, so one wrongly accepted op also fails the entries
    // after it; the first failing name is the one to look at.
    for (const auto& entry : refused) {
        access->deliverOp(0, entry.op);
        EXPECT_EQ(access->localRole(), 2) << entry.what;
        EXPECT_EQ(access->participants().size(), 2) << entry.what;
        EXPECT_FALSE(access->linkCable()) << entry.what;
    }
    // Still the single call made for the valid op: a refused op must not reach the link either,
    // even with a role that is later put back.
    EXPECT_EQ(link->count(QStringLiteral("setNetworkRole")), 1);
}

// The base and two more slots must fit in the player count: base 2 with 3 players is refused and
// the count stays 2, while base 2 with 4 players fits exactly.
TEST_F(ControllerFixture, AClientChecksTheConfigurationsJcartLayout)
{
    access->becomeClient(5);
    access->deliver(0, MessageKind::Configuration, configuration(3, true, 2));
    EXPECT_EQ(access->playerCount(), 2) << "base 2 needs four players";
    access->deliver(0, MessageKind::Configuration, configuration(4, true, 2));
    EXPECT_EQ(access->playerCount(), 4);
    EXPECT_EQ(lobbyState().value(QStringLiteral("jcartBase")).toInt(), 2);
}

TEST_F(ControllerFixture, AClientIgnoresWhatOnlyTheHostTakesAndAShortUdpKey)
{
    access->becomeClient(5);
    // These three messages are meant for a host. A client drops them even when they come from peer
    // 0, and nothing reaches the link.
    access->deliver(0, MessageKind::CommandRequest, command(3, 1));
    access->deliver(0, MessageKind::MediaRequest, QByteArray(48, 'x'));
    access->deliverOp(0, {{QStringLiteral("op"), QStringLiteral("content-match")}});
    EXPECT_TRUE(link->calls.isEmpty());

    // The key is measured after base64 decoding: 31 bytes is one short of the 32 that the valid op
    // below carries.
    const QByteArray shortKey = QByteArray(31, 'k').toBase64();
    access->deliverOp(0, {{QStringLiteral("op"), QStringLiteral("udp")}, {QStringLiteral("port"), 4000},
                          {QStringLiteral("key"), QString::fromLatin1(shortKey)}});
    // Here the key has its full length, so port 0 alone is the reason for the refusal.
    access->deliverOp(0, {{QStringLiteral("op"), QStringLiteral("udp")}, {QStringLiteral("port"), 0},
                          {QStringLiteral("key"), QString::fromLatin1(QByteArray(32, 'k').toBase64())}});
    EXPECT_TRUE(notices.isEmpty());
    // A valid op reaches the channel, which refuses the unknown host address.
    access->deliverOp(0, {{QStringLiteral("op"), QStringLiteral("udp")}, {QStringLiteral("port"), 4000},
                          {QStringLiteral("key"), QString::fromLatin1(QByteArray(32, 'k').toBase64())}});
    // An assertion that stops the test, since notices[0] is read next and must exist.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(access->statusText(), notices[0]);

    // 0x7ff has eleven bits set, 2047; the link gets 1023, the low ten, so bits above the known
    // slots are cut off rather than the op being refused.
    access->deliverOp(0, {{QStringLiteral("op"), QStringLiteral("slots")}, {QStringLiteral("mask"), 0x7ff}});
    EXPECT_EQ(link->callsNamed(QStringLiteral("applyNetworkSlotState")),
              QStringList {QStringLiteral("applyNetworkSlotState(1023)")});
    // A long notice is shortened to 1024 characters and still shown, unlike the malformed ops
    // above, which are dropped whole.
    access->deliverOp(0, {{QStringLiteral("op"), QStringLiteral("notice")}, {QStringLiteral("text"), QString(2000, QLatin1Char('n'))}});
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[1].size(), 1024);
}

// A command of value 0 is a release. It must pass without the right to command, or something
// pressed earlier could stay held after that right is lost.
TEST_F(ControllerFixture, AClientSendsOnlyReleasesWhileItMayNotCommand)
{
    access->becomeClient(5);
    access->localCommand(command(3, 1));
    EXPECT_EQ(notices, QStringList {QStringLiteral("Это действие доступно хосту и назначенным игрокам.")});
    access->localCommand(command(38, 0));
    EXPECT_EQ(notices.size(), 1) << "a release always goes";
    // Pressing is allowed once the client has a player's role and is synced; the notice count
    // staying at 1 shows that the press is no longer refused.
    access->setLocalRole(2);
    access->setSynced(true);
    access->localCommand(command(3, 1));
    EXPECT_EQ(notices.size(), 1);
}

// Peer 5 is a ready player, peer 6 a spectator with role 0, and peer 7 a player who is not ready.
// Only the first may command the host.
TEST_F(ControllerFixture, TheHostRunsCommandsOnlyOfReadyPlayersWhileAllowed)
{
    host();
    access->addPeer(5, 2, true);
    access->addPeer(6, 0, true);
    access->addPeer(7, 3, false);
    access->deliver(6, MessageKind::CommandRequest, command(3, 1));
    access->deliver(7, MessageKind::CommandRequest, command(3, 1));
    EXPECT_EQ(link->count(QStringLiteral("runNetworkCommand")), 0);

    access->deliver(5, MessageKind::CommandRequest, command(3, 1));
    clock.advance(10);
    access->deliver(5, MessageKind::CommandRequest, command(3, 1));
    EXPECT_EQ(link->count(QStringLiteral("runNetworkCommand")), 1) << "two value-1 commands 10 ms apart run once";
    // Now 35 ms after the command that ran and 25 ms after the dropped one, so the minimum spacing
    // lies above 10 ms and is over by this point.
    clock.advance(25);
    access->deliver(5, MessageKind::CommandRequest, command(3, 1));
    EXPECT_EQ(link->count(QStringLiteral("runNetworkCommand")), 2);

    access->setAllowCommands(false);
    // A long pause rules out the spacing as the cause, leaving the switched-off commands as the
    // only reason for the refusal.
    clock.advance(100);
    access->deliver(5, MessageKind::CommandRequest, command(3, 1));
    EXPECT_EQ(link->count(QStringLiteral("runNetworkCommand")), 2) << "commands are off";
    access->localCommand(command(3, 1));
    EXPECT_EQ(link->count(QStringLiteral("runNetworkCommand")), 3) << "the host's own run";
}

// The host tracks who holds command 38 and sends the game a press for the first holder and a
// release after the last, whether that one lets go, leaves or loses the right to command.
TEST_F(ControllerFixture, FastForwardHeldByTwoIsPressedOnceAndReleasedByTheLastHolder)
{
    host();
    access->addPeer(5, 2, true);
    access->addPeer(6, 3, true);
    access->deliver(5, MessageKind::CommandRequest, command(38, 1));
    access->deliver(6, MessageKind::CommandRequest, command(38, 1));
    access->deliver(5, MessageKind::CommandRequest, command(38, 0));
    // Peer 6 still holds it, so neither its own press nor the release by peer 5 is passed on.
    EXPECT_EQ(link->commands, QList<QByteArray> {command(38, 1)});
    access->peerLeft(6, QStringLiteral("Connection lost"));
    EXPECT_EQ(link->commands, (QList<QByteArray> {command(38, 1), QByteArrayLiteral("{\"type\":38,\"value\":0}")}));

    // The hold of one who leaves while another holds goes without a release.
    access->addPeer(8, 3, true);
    // The third command is this new press by peer 5. Peer 8 joining and leaving the hold adds
    // nothing, so the total stays at 3 until the release below makes it 4.
    access->deliver(5, MessageKind::CommandRequest, command(38, 1));
    access->deliver(8, MessageKind::CommandRequest, command(38, 1));
    access->peerLeft(8, QStringLiteral("Left session"));
    EXPECT_EQ(link->commands.size(), 3);
    access->setAllowCommands(false);
    EXPECT_EQ(link->commands.size(), 4) << "switching the commands off lets go of the holds";
}

TEST_F(ControllerFixture, TwoContentMatchesRequestOneSnapshotAndAForeignIdMismatches)
{
    host();
    link->gameLoaded = true;
    const QByteArray manifest = QByteArrayLiteral("{\"files\":[]}");
    // The host's manifest must be set before the matches arrive, because the id in a match is
    // compared with that manifest's signature.
    access->setHostManifest(manifest);
    access->addPeer(5, 2, false, true);
    access->addPeer(6, 3, false, true);
    const QJsonObject match {{QStringLiteral("op"), QStringLiteral("content-match")},
                             {QStringLiteral("id"), manifestSignature(manifest)},
                             {QStringLiteral("match"), true}};
    access->deliverOp(5, match);
    // A repeated match from a peer already syncing must not ask for a second snapshot.
    access->deliverOp(5, match);
    EXPECT_EQ(link->count(QStringLiteral("requestNetworkSnapshot")), 1);
    EXPECT_EQ(access->participant(5)->readiness, QStringLiteral("syncing"));
    // The roster holds the host and the matched peer 5; peer 6 has not matched yet and is left
    // out.
    EXPECT_EQ(link->rosters.last(), QByteArrayLiteral("[{\"id\":\"0\",\"role\":1},{\"id\":\"5\",\"role\":2}]"));
    EXPECT_EQ(link->rosters.count(link->rosters.last()), 1) << "an unchanged roster is posted once";

    QJsonObject foreign = match;
    // The op still claims a match, but its id belongs to another manifest, so the id decides over
    // the flag.
    foreign.insert(QStringLiteral("id"), QString(64, QLatin1Char('0')));
    access->deliverOp(6, foreign);
    EXPECT_EQ(access->participant(6)->readiness, QStringLiteral("rom-mismatch"));
    // value_or(true) makes an unset answer fail as well: the mismatch has to be stored, not merely
    // absent.
    EXPECT_FALSE(access->participant(6)->matched.value_or(true));

    access->deliverOp(5, {{QStringLiteral("op"), QStringLiteral("sync-failed")}});
    EXPECT_EQ(access->participant(5)->readiness, QStringLiteral("rom-mismatch"));
}

TEST_F(ControllerFixture, TheLinkCableWaitsForTheAdapterToGo)
{
    host();
    // A nonzero first value stands for an attached adapter here, and the request is refused with a
    // notice before the link hears of it; with 0 below, the same request goes through.
    emit emulation.controllerTopologyChanged(2, 4);
    emit controller->lobbyWindow()->linkCableRequested(true);
    EXPECT_FALSE(access->linkCable());
    EXPECT_EQ(notices, QStringList {QStringLiteral("Отключите многопортовый адаптер перед включением Link Cable.")});
    EXPECT_EQ(link->count(QStringLiteral("setNetworkLinkCable")), 0);

    emit emulation.controllerTopologyChanged(0, 2);
    emit controller->lobbyWindow()->linkCableRequested(true);
    EXPECT_TRUE(access->linkCable());
    EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkLinkCable")), QStringList {QStringLiteral("setNetworkLinkCable(true)")});
}

TEST_F(ControllerFixture, ARoleRequestBeyondThePlayerLimitChangesNothing)
{
    host();
    access->addPeer(5, 2, true);
    // With the limit at two players, player3 is out of range; the other two names are malformed,
    // by a leading zero and a trailing space, and are not trimmed or corrected.
    for (const QString& role : {QStringLiteral("player3"), QStringLiteral("player02"), QStringLiteral("spectator ")})
        emit controller->lobbyWindow()->roleRequested(QStringLiteral("5"), role);
    EXPECT_EQ(access->participant(5)->role, 2);
    // Id 0 is the host itself, so the change also goes to its own link. Only the last call is
    // compared, since hosting may have set a role before.
    emit controller->lobbyWindow()->roleRequested(QStringLiteral("0"), QStringLiteral("spectator"));
    EXPECT_EQ(access->localRole(), 0);
    EXPECT_EQ(link->callsNamed(QStringLiteral("setNetworkRole")).last(), QStringLiteral("setNetworkRole(0)"));
}

// A cause the client does not know gets the same text as a plain kick, so the raw word from the
// host is never displayed.
TEST_F(ControllerFixture, TheEndOfASessionNamesTheHostsCause)
{
    const struct {
        const char* cause;
        QString message;
    } cases[] = {
        {"session-ban", QStringLiteral("Хост запретил вам вход до конца этого сеанса.")},
        {"kicked", QStringLiteral("Хост отключил вас от сеанса.")},
        {"something-else", QStringLiteral("Хост отключил вас от сеанса.")},
    };
    for (const auto& entry : cases) {
        endings.clear();
        // The previous pass ended the session, so the client role has to be taken up again before
        // the next cause.
        access->becomeClient(5);
        access->sessionEnded(QString::fromLatin1(entry.cause));
        EXPECT_EQ(endings, QStringList {entry.message}) << entry.cause;
        EXPECT_FALSE(controller->isActive());
    }
}

// Each relayed signal is answered with a "taken" call even when its content is dropped. Without a
// session the data has no use, but the emulation side still gets its flag back.
TEST_F(ControllerFixture, TheRelaysGiveBackTheSessionsFlagsEvenWithoutASession)
{
    emit emulation.networkRewindPreviewReady(QByteArray(8, 'p'));
    emit emulation.networkDatagramReady(1, QByteArray(16, 'd'));
    emit emulation.networkQualityChanged(QJsonObject {{QStringLiteral("active"), true}});
    EXPECT_EQ(link->calls, (QStringList {QStringLiteral("networkRewindPreviewTaken()"),
                                         QStringLiteral("networkDatagramTaken()"),
                                         QStringLiteral("networkQualityTaken()")}));
    EXPECT_TRUE(controller->lobbyWindow()->quality().isEmpty()) << "quality is kept only during a session";
}

} // namespace
