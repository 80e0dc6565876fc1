/*
 * Pins down the JSON ops that the two sides of a session exchange, and the cleaning of nicknames.
 * Writers are compared as whole strings, so key order, spacing and number format all count.
 * Readers get parsed objects or raw bytes; the strict ones refuse bad input with an empty
 * optional, while the slots mask falls back to 0 and over-long text is cut. The builders below
 * give input that is valid by default, so a case that changes one field shows which rule refused
 * it. The tests share no state and open no connection.
 */
#include "netplay/peer_nickname.h"
#include "netplay/session_ops.h"
#include "netplay/session_values.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace SessionOps;
using vimo::net::MessageKind;

namespace {

// Text that is not a JSON object gives an empty object, so a broken writer ends in a refused read
// and a failed assertion, not in a crash.
QJsonObject parse(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// The id is text, as the reader demands. Readiness, ping and the local and host flags are left
// out, and the lobby of 32 built from these entries shows that the reader does without them.
QJsonObject participant(const QString& id, const QString& role)
{
    return QJsonObject {{"id", id}, {"role", role}, {"nickname", "n"}};
}

// roleKinds keeps its two entries whatever playerCount is: the reader does not demand that they
// match, since the four-player lobby at the end of the refusal test is accepted with them.
QJsonObject lobbyWith(const QJsonArray& participants, int playerCount = 2, bool linkCable = false)
{
    return QJsonObject {{"op", "lobby"},       {"participants", participants}, {"playerCount", playerCount},
                        {"linkCable", linkCable}, {"roleKinds", QJsonArray {1, 0}}};
}

} // namespace

TEST(SessionOps, EachSideTakesOnlyItsKindsAndOps)
{
    // The flag picks the receiving side. With true it is the side that gets requests, with false
    // the one that gets the lobby, the configuration and the snapshots, so each kind in this list
    // is valid in one direction.
    for (const MessageKind kind : {MessageKind::RewindPreview, MessageKind::Snapshot, MessageKind::Configuration,
                                   MessageKind::MediaChunk}) {
        EXPECT_FALSE(takesKind(kind, true)) << int(kind);
        EXPECT_TRUE(takesKind(kind, false)) << int(kind);
    }
    EXPECT_TRUE(takesKind(MessageKind::CommandRequest, true));
    EXPECT_FALSE(takesKind(MessageKind::CommandRequest, false));
    EXPECT_TRUE(takesKind(MessageKind::MediaRequest, true));
    // A reserved kind is refused in both directions.
    EXPECT_FALSE(takesKind(MessageKind::Reserved, true));
    EXPECT_FALSE(takesKind(MessageKind::Reserved, false));
    EXPECT_FALSE(takesKind(MessageKind::Control, false));
    EXPECT_TRUE(takesKind(MessageKind::SessionOp, true));

    // Ops have a direction of their own on top of the SessionOp kind, and names match exactly:
    // "Lobby" is not "lobby".
    EXPECT_TRUE(takesOp("lobby", false));
    EXPECT_FALSE(takesOp("lobby", true));
    EXPECT_TRUE(takesOp("snapshot-ready", true));
    EXPECT_FALSE(takesOp("snapshot-ready", false));
    EXPECT_FALSE(takesOp("Lobby", false));
    EXPECT_FALSE(takesOp("", true));
}

TEST(SessionOps, WritersAreCompactWithKeysInOrderAndIdsAsText)
{
    // This is 2^64 - 1. A JSON number read as a double is exact only up to 2^53, so epochs and ids
    // travel as text.
    EXPECT_EQ(epochOp("step", 18446744073709551615ull), R"({"op":"step","epoch":"18446744073709551615"})");
    EXPECT_EQ(snapshotOffsetOp(65536, 17), R"({"op":"snapshot-offset","offset":65536,"epoch":"17"})");
    EXPECT_EQ(contentMatchOp("ab", true), R"({"op":"content-match","id":"ab","match":true})");
    // The mask keeps its low ten bits: 0xffff & 0x3ff is 1023.
    EXPECT_EQ(slotsOp(0xffff), R"({"op":"slots","mask":1023})");
    EXPECT_EQ(bareOp("resync"), R"({"op":"resync"})");
    // The op with empty text measures the wrapping alone, so the difference is the text: 1500
    // characters are cut to 1024, each one byte in UTF-8.
    EXPECT_EQ(textOp("notice", QString(1500, 'x')).size(), QByteArray(R"({"op":"notice","text":""})").size() + 1024);

    const vimo::net::SecretBytes key = vimo::net::SecretBytes::fromBytes(QByteArray(32, '\1'));
    EXPECT_EQ(udpOp(7000, key),
              R"({"op":"udp","port":7000,"key":")" + QByteArray(32, '\1').toBase64() + R"("})");

    // The host keeps the default id 0, written as "0". Its nickname checks that quotes are escaped
    // while Cyrillic stays plain UTF-8.
    ParticipantRecord host;
    host.nickname = "Хост \"1\"";
    host.role = 1;
    host.readiness = "ready";
    host.local = host.host = true;
    host.pingMs = 0;
    ParticipantRecord guest;
    guest.id = 42;
    guest.role = 2;
    // "matched" is written only when it is false: the host's entry in the expected text has no
    // such key. The guest's ping is left unset and comes out as -1.
    guest.matched = false;
    LobbyOp lobby;
    lobby.participants = {host, guest};
    // The values are link cable, player count, role kinds, jcart and jcart base. With the link
    // cable on, the writer drops the jcart: true and 2 go in here, false and 0 come out below.
    lobby.layout = {true, 4, {1, 2}, true, 2};
    lobby.readinessWaiting = true;
    EXPECT_EQ(QString::fromUtf8(lobbyOp(lobby)),
              QString::fromUtf8(R"({"op":"lobby","participants":[)"
                                R"({"id":"0","nickname":"Хост \"1\"","role":"player1","readiness":"ready","local":true,"host":true,"pingMs":0},)"
                                R"({"id":"42","nickname":"","role":"player2","readiness":"","local":false,"host":false,"pingMs":-1,"matched":false}],)"
                                R"("allowCommands":false,"linkCable":true,"playerCount":2,"roleKinds":[1,2],"jcart":false,)"
                                R"("jcartBase":0,"connectionWaiting":false,"readinessWaiting":true})"));

    SessionConfiguration configuration;
    configuration.name = "Game";
    configuration.open = true;
    // Base64 regroups the bits 00000001 00000010 as 000000 010000 0010(00), which gives "AQI" and
    // one "=" of padding.
    configuration.manifest = "\x01\x02";
    // The same jcart values as in the lobby above, but without the link cable, so they are written
    // as they are.
    configuration.layout = {false, 4, {}, true, 2};
    EXPECT_EQ(SessionOps::configuration(configuration),
              R"({"name":"Game","open":true,"manifest":"AQI=","downloads":false,"linkCable":false,)"
              R"("playerCount":4,"roleKinds":[],"jcart":true,"jcartBase":2})");
}

TEST(SessionOps, LobbyOpRoundTripsAndMarksTheViewer)
{
    LobbyOp lobby;
    ParticipantRecord a;
    a.id = 0;
    a.role = 1;
    ParticipantRecord b;
    // The largest id has to survive the trip through text without losing a digit.
    b.id = 18446744073709551615ull;
    b.role = 0;
    b.pingMs = 12;
    lobby.participants = {a, b};
    lobby.layout = {false, 2, {1, 1}, false, 0};
    lobby.allowCommands = true;
    // Neither record is marked local before writing. The reader works the flag out from the
    // viewer's id passed here, so one lobby text can serve different viewers.
    const std::optional<LobbyOp> read = readLobbyOp(parse(lobbyOp(lobby)), b.id);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->participants.size(), 2);
    EXPECT_FALSE(read->participants[0].local);
    EXPECT_TRUE(read->participants[1].local);
    EXPECT_EQ(read->participants[1].id, b.id);
    EXPECT_EQ(read->participants[1].pingMs, 12);
    EXPECT_EQ(read->participants[1].nickname, QString::number(b.id)); // empty falls back to the id
    EXPECT_TRUE(read->allowCommands);
    EXPECT_EQ(localRoleOf(read->participants, 0), 1);
    EXPECT_EQ(localRoleOf(read->participants, 99), 0); // missing: spectator
}

TEST(SessionOps, LobbyOpWithAnyBadPartIsRefusedWhole)
{
    QJsonArray many;
    for (int i = 0; i < 33; ++i)
        many.append(participant(QString::number(i), "spectator"));
    // Exactly 32 must pass, which proves that the 33-entry case below fails for its count and not
    // for its entries.
    QJsonArray thirtyTwo = many;
    thirtyTwo.removeLast();
    EXPECT_TRUE(readLobbyOp(lobbyWith(thirtyTwo), 1));

    // Each entry breaks the lobby in one place, and the whole op must then be refused. "01"
    // differs from "1" as text but is the same number, so comparing ids as strings would not catch
    // that pair. 18446744073709551616 is 2^64, one more than an id can hold.
    struct Case {
        const char* what;
        QJsonObject op;
    } cases[] = {
        {"33 participants", lobbyWith(many)},
        {"repeated id", lobbyWith({participant("1", "player1"), participant("01", "player2")})},
        {"leading zero role", lobbyWith({participant("1", "player01")})},
        {"slot 9", lobbyWith({participant("1", "player9")}, 8)},
        {"above player count", lobbyWith({participant("1", "player3")})},
        {"slot 3 with link cable", lobbyWith({participant("1", "player3")}, 4, true)},
        {"upper-case role", lobbyWith({participant("1", "Spectator")})},
        {"signed role", lobbyWith({participant("1", "player+1")})},
        {"numeric id", lobbyWith({QJsonObject {{"id", 1}, {"role", "spectator"}}})},
        {"negative id", lobbyWith({participant("-1", "spectator")})},
        {"id past 64 bits", lobbyWith({participant("18446744073709551616", "spectator")})},
        {"non-object entry", lobbyWith({QJsonValue("x")})},
        {"participants not an array", QJsonObject {{"op", "lobby"}, {"playerCount", 2}, {"roleKinds", QJsonArray {}}}},
        {"player count 0", lobbyWith({}, 0)},
        {"player count 9", lobbyWith({}, 9)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(readLobbyOp(c.op, 1)) << c.what;
    // The counterpart of the link cable case above: the same four-player layout accepts slot 2, so
    // it was slot 3 that was refused.
    EXPECT_TRUE(readLobbyOp(lobbyWith({participant("1", "player2")}, 4, true), 1));
}

TEST(SessionOps, ConfigurationValidatesLayoutAndManifest)
{
    auto config = [](QJsonObject extra) {
        QJsonObject object {{"name", "Game"}, {"open", true}, {"manifest", "AQI="}, {"playerCount", 4},
                            {"roleKinds", QJsonArray {0, 6}}};
        // insert() replaces a key that is already there, so a case can override a default. A null
        // QJsonValue keeps the key with the value null instead of removing it.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            object.insert(it.key(), it.value());
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    // Jcart base 2 passes with four players and fails with three, or when jcart is not set. Role
    // kinds 0 and 6 pass in the default object and 7 does not; a fraction is refused, not rounded.
    struct Case {
        const char* what;
        QJsonObject extra;
        bool valid;
    } cases[] = {
        {"plain", {}, true},
        {"jcart base 2 for four players", {{"jcart", true}, {"jcartBase", 2}}, true},
        {"jcart base 2 for three players", {{"jcart", true}, {"jcartBase", 2}, {"playerCount", 3}}, false},
        {"jcart base 1", {{"jcart", true}, {"jcartBase", 1}, {"playerCount", 3}}, false},
        {"base without jcart", {{"jcartBase", 2}}, false},
        {"jcart not a bool", {{"jcart", 1}}, false},
        {"base 1.5", {{"jcart", true}, {"jcartBase", 1.5}}, false},
        {"no player count", {{"playerCount", QJsonValue()}}, false},
        {"role kind 7", {{"roleKinds", QJsonArray {7}}}, false},
        {"role kind 1.5", {{"roleKinds", QJsonArray {1.5}}}, false},
        {"nine role kinds", {{"roleKinds", QJsonArray {0, 0, 0, 0, 0, 0, 0, 0, 0}}}, false},
        {"role kinds not an array", {{"roleKinds", 1}}, false},
        {"broken Base64", {{"manifest", "A*=="}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readConfiguration(config(c.extra)).has_value(), c.valid) << c.what;

    // An over-long name is cut from 600 to 512 characters and does not make the configuration
    // invalid, unlike a bad layout or manifest.
    const std::optional<SessionConfiguration> read
        = readConfiguration(config({{"name", QString(600, 'n')}, {"jcart", true}, {"jcartBase", 2}}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name.size(), 512);
    EXPECT_EQ(read->manifest, QByteArray("\x01\x02"));
    EXPECT_EQ(read->layout.jcartBase, 2);
    EXPECT_EQ(read->layout.roleKinds, (QList<int> {0, 6}));
    EXPECT_FALSE(readConfiguration("not json"));
    // Valid JSON is not enough: the top level must be an object.
    EXPECT_FALSE(readConfiguration("[1]"));
}

TEST(SessionOps, SmallOpReaders)
{
    const QByteArray key = QByteArray(32, 'k').toBase64();
    // Correct Base64 that decodes to one byte too few, so it is the key's length that gets
    // refused.
    const QByteArray shortKey = QByteArray(31, 'k').toBase64();
    EXPECT_TRUE(readUdpOp(QJsonObject {{"port", 9000}, {"key", QString(key)}}));
    EXPECT_FALSE(readUdpOp(QJsonObject {{"port", 9000}, {"key", QString(shortKey)}}));
    EXPECT_FALSE(readUdpOp(QJsonObject {{"port", 0}, {"key", QString(key)}}));
    EXPECT_FALSE(readUdpOp(QJsonObject {{"port", 65536}, {"key", QString(key)}}));
    EXPECT_FALSE(readUdpOp(QJsonObject {{"port", "9000"}, {"key", QString(key)}}));

    // 0x7ff has eleven bits and the eleventh is dropped. A value that is no usable number gives an
    // empty mask; 1e300 fits no integer type, and converting it directly would be undefined
    // behaviour.
    EXPECT_EQ(readSlotsMask(QJsonObject {{"mask", 0x7ff}}), 0x3ff);
    EXPECT_EQ(readSlotsMask(QJsonObject {{"mask", 1e300}}), 0);
    EXPECT_EQ(readSlotsMask(QJsonObject {{"mask", -1}}), 0);
    EXPECT_EQ(readSlotsMask(QJsonObject {{"mask", "5"}}), 0);
    EXPECT_EQ(readText(QJsonObject {{"text", QString(2000, 't')}}).size(), 1024);

    EXPECT_FALSE(readSnapshotOffset(QJsonObject {{"offset", 0}, {"epoch", "0"}}));
    EXPECT_FALSE(readSnapshotOffset(QJsonObject {{"offset", -1}, {"epoch", "3"}}));
    // The epoch has to be text here too: the number 3 is refused, "3" is read.
    EXPECT_FALSE(readSnapshotOffset(QJsonObject {{"offset", 1}, {"epoch", 3}}));
    EXPECT_EQ(readSnapshotOffset(QJsonObject {{"offset", 5}, {"epoch", "3"}})->epoch, 3u);

    EXPECT_EQ(opName(readObject("{\"op\":\"resync\"}", 64)), "resync");
    EXPECT_TRUE(readObject(QByteArray(65, ' ') + "{}", 64).isEmpty());
    EXPECT_TRUE(readObject("{\"op\":", 64).isEmpty());
}

TEST(PeerNickname, CleanedCutAndNeverSplitsAPair)
{
    // One character outside the basic plane, stored by QString as a surrogate pair of two units.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    EXPECT_EQ(PeerNickname::ownNickname("  " + QString(40, 'a') + " "), QString(32, 'a'));
    // 31 + 2 units is one over the limit of 32. Cutting at 32 would leave half a pair, so the
    // whole character goes and 31 units remain.
    EXPECT_EQ(PeerNickname::ownNickname(QString(31, 'a') + clef), QString(31, 'a'));
    // A peer's name may be longer than one's own: 47 units survive here.
    EXPECT_EQ(PeerNickname::peerNickname(QString(47, 'b') + clef, 5), QString(47, 'b'));
    // The direction override, the bell and the zero-width space are removed, and the outer spaces
    // trimmed.
    EXPECT_EQ(PeerNickname::peerNickname(QString::fromUtf8(" A\u202Eb\x07\u200B "), 5), "Ab");
    // With nothing visible left, the id stands in for the name. A JSON value that is not a string,
    // as in the next check, is treated the same way: the 12 is ignored and the id 7 is used.
    EXPECT_EQ(PeerNickname::peerNickname(QString::fromUtf8("\u200B\t"), 5), "5");
    EXPECT_EQ(PeerNickname::peerNickname(QJsonValue(12), 7), "7");
}
