/*
 * Checks the lobby's plain data classes by calling them directly, with no widget or connection set
 * up. A filled state goes in and its JSON is read back, both as compact text and as an object. The
 * change tracker, address lookup and participant table are instead driven through call sequences,
 * where each expected result depends on the calls before it, so those lines can't be reordered.
 * Each test builds its own objects and shares none with another.
 */
#include "netplay/invitation_texts.h"
#include "netplay/lobby_state.h"
#include "netplay/participant_table.h"

#include "net/invitation_link.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

TEST(LobbyState, TwentyKeysInOrderWithTheEffectiveLayout)
{
    LobbyState state;
    state.active = true;
    state.hosting = true;
    ParticipantRecord guest;
    guest.id = 10;
    ParticipantRecord host;
    host.id = 0;
    host.host = host.local = true;
    host.pingMs = 0;
    host.role = 1;
    ParticipantRecord big;
    // The largest 64-bit id must come back digit for digit, so ids travel as strings: a JSON
    // number read as a double is exact only up to 2^53.
    big.id = 18446744073709551615ull;
    // Added in descending order, yet expected as 0, 10, largest. A signed comparison would read
    // the largest id as -1 and put it first.
    state.participants = {big, guest, host};
    // The stored layout differs from what is sent: 4 players go in, but the checks below expect
    // playerCount 2, jcart false and jcartBase 0.
    state.layout = {true, 4, {1, 2, 0, 0}, true, 2};
    const QByteArray text = state.compactJson();

    const QStringList keys {"active", "host", "connectionWaiting", "status", "inviteReady", "invitePassword",
                            "lanInviteReady", "addressStatus", "addressRetry", "addressSearching", "connections", "selectedConnectionId",
                            "participants", "rom", "allowCommands", "allowDownloads", "linkCable", "playerCount",
                            "roleKinds", "jcart", "jcartBase"};
    // Order is checked in the text because QJsonObject sorts its keys. Each search starts at the
    // previous hit, so a key that comes too early or is absent gives -1 and fails the assertion.
    qsizetype position = 0;
    for (const QString& key : keys) {
        const qsizetype found = text.indexOf("\"" + key.toUtf8() + "\":", position);
        ASSERT_GT(found, position - 1) << key.toStdString();
        position = found;
    }
    const QJsonObject object = state.toJson();
    EXPECT_EQ(object.size(), 21);
    EXPECT_EQ(object.value("playerCount").toInt(), 2);
    EXPECT_FALSE(object.value("jcart").toBool());
    // The -1 default keeps a missing or non-numeric value from passing as 0.
    EXPECT_EQ(object.value("jcartBase").toInt(-1), 0);
    const QJsonArray participants = object.value("participants").toArray();
    ASSERT_EQ(participants.size(), 3);
    EXPECT_EQ(participants[0].toObject().value("id"), "0");
    EXPECT_EQ(participants[1].toObject().value("id"), "10");
    EXPECT_EQ(participants[2].toObject().value("id"), "18446744073709551615");
    EXPECT_EQ(participants[1].toObject().value("pingMs").toInt(), -1);
    EXPECT_TRUE(text.contains(R"("rom":{"filename":"","status":"missing","progress":0,"canSelect":true,)"
                              R"("canDownload":false,"canCancel":false})"));
}

static LobbyState::Rom rom(bool synced, bool hasLocal, const QString& local, const QString& host, bool downloading)
{
    LobbyState::Rom rom;
    rom.synced = synced;
    rom.hasLocalManifest = hasLocal;
    rom.localSignature = local;
    rom.hostSignature = host;
    rom.downloadActive = downloading;
    return rom;
}

// The status is derived, not stored: an active download outranks a mismatch, and synced gives
// "matched" even without a local manifest. With downloads allowed, canDownload needs a guest, a
// host signature and no download already running.
TEST(LobbyState, RomStatusAndDownloadFlags)
{
    struct Case {
        const char* what;
        bool hosting;
        LobbyState::Rom rom;
        const char* status;
        bool canDownload;
    } cases[] = {
        {"nothing", false, rom(false, false, "", "", false), "missing", false},
        {"host manifest only", false, rom(false, false, "", "h", false), "missing", true},
        {"verifying", false, rom(false, true, "a", "a", false), "verifying", true},
        {"mismatch", false, rom(false, true, "a", "b", false), "mismatch", true},
        {"host never mismatches", true, rom(false, true, "a", "b", false),
         "verifying", false},
        {"synced", false, rom(true, false, "a", "a", false), "matched", true},
        {"downloading over mismatch", false,
         rom(false, true, "a", "b", true),
         "downloading", false},
    };
    for (const Case& c : cases) {
        LobbyState state;
        state.active = true;
        state.allowDownloads = true;
        state.hosting = c.hosting;
        state.rom = c.rom;
        const QJsonObject rom = state.toJson().value("rom").toObject();
        EXPECT_EQ(rom.value("status").toString(), c.status) << c.what;
        EXPECT_EQ(rom.value("canDownload").toBool(), c.canDownload) << c.what;
        EXPECT_EQ(rom.value("canCancel").toBool(), c.rom.downloadActive) << c.what;
    }
    LobbyState state;
    // 5 of 10 received gives 50, so progress is a percentage. An untouched rom reports 0, as the
    // JSON text in the first test shows.
    state.rom.received = 5;
    state.rom.total = 10;
    EXPECT_EQ(state.toJson().value("rom").toObject().value("progress").toDouble(), 50.0);
}

TEST(LobbyState, UnchangedRefreshSendsNothing)
{
    LobbyChanges changes;
    LobbyState state;
    SessionOps::LobbyOp op;
    op.participants = state.participants;
    const QByteArray first = SessionOps::lobbyOp(op);
    EXPECT_TRUE(changes.lobbyOpChanged(first));
    EXPECT_FALSE(changes.lobbyOpChanged(first));
    // A new tracker already counts as not waiting, so a first false is no change.
    EXPECT_FALSE(changes.connectionWaiting(false));
    EXPECT_EQ(changes.connectionWaiting(true), true);
    EXPECT_FALSE(changes.connectionWaiting(true));
    EXPECT_EQ(changes.readinessWaiting(true), true);
    // Forgetting the last op makes identical bytes count as changed, so the same op can be sent
    // again.
    changes.forgetLobbyOp();
    EXPECT_TRUE(changes.lobbyOpChanged(first));

    // The five cases fit one rule: a false first argument gives false. Otherwise, if the second is
    // true, the third alone decides; if it is false, either of the last two is enough.
    EXPECT_FALSE(connectionWaitingValue(false, true, true, true, true));
    EXPECT_TRUE(connectionWaitingValue(true, true, true, false, false));
    EXPECT_FALSE(connectionWaitingValue(true, true, false, true, true));
    EXPECT_TRUE(connectionWaitingValue(true, false, false, false, true));
    EXPECT_TRUE(connectionWaitingValue(true, false, false, true, false));
}

TEST(Invitations, PasswordSurvivesTheLinkAndTheJoin)
{
    const vimo::net::SecretBytes secret = vimo::net::SecretBytes::fromBytes(QByteArray(32, '\7'));
    const QString invite = vimo::net::makeInvitationLink("203.0.113.5", 7845, secret);
    ASSERT_FALSE(invite.isEmpty());
    // An empty password leaves the invitation as it was, and an empty invitation stays empty even
    // when a password is given.
    EXPECT_EQ(InvitationTexts::withPassword(invite, {}), invite);
    EXPECT_EQ(InvitationTexts::withPassword({}, "x"), QString());
    // These characters have meanings of their own in a link. The literal %20 must return as three
    // characters, not a space, and # must not cut off the rest.
    for (const QString& password : {QString::fromUtf8("a b&ц"), QString("p+q=%20#1")}) {
        const QString link = InvitationTexts::withPassword(invite, password);
        EXPECT_NE(link, invite);
        EXPECT_EQ(InvitationTexts::passwordOf(link), password) << link.toStdString();
        QString host;
        quint16 port = 0;
        vimo::net::SecretBytes parsed;
        QString error;
        // Adding a password must not disturb the port or secret that the ordinary link parser
        // reads.
        ASSERT_TRUE(vimo::net::parseInvitationLink(link, &host, &port, &parsed, nullptr, &error))
            << error.toStdString();
        EXPECT_EQ(port, 7845);
        EXPECT_TRUE(parsed.equals(secret));
    }
}

TEST(Invitations, ARetryWhileALookupRunsDoesNothing)
{
    AddressLookupState lookup;
    lookup.reset(true);
    EXPECT_FALSE(lookup.begin(false));
    EXPECT_TRUE(lookup.begin(true));
    EXPECT_FALSE(lookup.begin(true));
    EXPECT_TRUE(lookup.finish(false));
    // A retry only clears the way for a new lookup: until begin is called again, finish is
    // refused.
    EXPECT_TRUE(lookup.retry());
    EXPECT_FALSE(lookup.finish(true)); // late result
    EXPECT_TRUE(lookup.begin(true));
    EXPECT_FALSE(lookup.retry());
    // Resetting with false also drops the lookup in progress, so its result is refused and no new
    // one can begin.
    lookup.reset(false);
    EXPECT_FALSE(lookup.begin(true));
    EXPECT_FALSE(lookup.finish(true));
    EXPECT_EQ(InvitationTexts::addressFoundText("eth0", 7845),
              QString::fromUtf8("Адрес определён через eth0. Для подключения нужен доступ к TCP-порту 7845. Игра идёт через "
                                "UDP-порт 7845: на роутере нужны оба."));
}

TEST(ParticipantTable, PingsNicknamesAndOrder)
{
    ParticipantTable table;
    table.addHost(QString(40, 'h'), 1);
    // The direction override and the control character are stripped, leaving "evil".
    table.addPeer(18446744073709551615ull, QString::fromUtf8("\u202Eevil\u0007"), 0);
    // Nothing visible remains of this nickname, so the id "9" stands in for it. It is added after
    // the largest id but listed before it.
    table.addPeer(9, QString::fromUtf8("  \u200B "), 2);
    const QList<ParticipantRecord> records = table.records();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].nickname, QString(32, 'h'));
    EXPECT_EQ(records[0].pingMs, 0);
    EXPECT_EQ(records[1].id, 9u);
    EXPECT_EQ(records[1].nickname, "9");
    EXPECT_EQ(records[1].pingMs, -1);
    EXPECT_EQ(records[2].nickname, "evil");

    EXPECT_FALSE(table.setPing(5, 20)); // unknown
    // The result tells whether the stored ping changed, so repeating 20 returns false.
    EXPECT_TRUE(table.setPing(9, 20));
    EXPECT_FALSE(table.setPing(9, 20));
    // find gives access to the stored record itself, so this write is what the rejoin below must
    // preserve.
    table.find(9)->readiness = "ready";
    table.addPeer(9, "again", 2); // a rejoin keeps the record's state
    EXPECT_EQ(table.find(9)->readiness, "ready");
    EXPECT_EQ(table.find(9)->nickname, "again");
    // A blank name is refused, while " new " is trimmed and stored under the host's id 0.
    EXPECT_FALSE(table.setHostNickname("   "));
    EXPECT_TRUE(table.setHostNickname(" new "));
    EXPECT_EQ(table.find(0)->nickname, "new");
    EXPECT_TRUE(table.remove(9));
    EXPECT_FALSE(table.remove(9));
}
