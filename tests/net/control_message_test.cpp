// Peer records and control messages as JSON.
#include "net/control_message.h"
#include "net/peer_info.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <limits>

namespace {

using namespace vimo::net;

// Turns peer records and control messages into JSON and back, and pins what happens to input of
// the wrong kind. A bad field falls back to a default and leaves the rest readable, while a
// message that is too long or not an object is refused as a whole.
PeerInfo readPeer(const char* json)
{
    return peerInfoFromJson(QJsonDocument::fromJson(json).object());
}

TEST(PeerInfoJson, KeepsAllSixtyFourBitsAndReadsLeniently)
{
    PeerInfo peer;
    // The largest id, 18446744073709551615, would be rounded if it passed through a double, so
    // equality shows that all its digits survive.
    peer.id = std::numeric_limits<quint64>::max();
    peer.nickname = QStringLiteral("Ann");
    peer.identity = QString(64, QLatin1Char('a'));
    peer.role = 8;
    const PeerInfo read = peerInfoFromJson(peerInfoToJson(peer));
    EXPECT_EQ(read.id, peer.id);
    EXPECT_EQ(read.nickname, peer.nickname);
    EXPECT_EQ(read.identity, peer.identity);
    EXPECT_EQ(read.role, 8);
    EXPECT_TRUE(read.connected);

    // An id must be a string of plain digits. A JSON number, a sign of either kind and a value one
    // above the 64-bit maximum all read as 0.
    EXPECT_EQ(readPeer("{\"id\":5}").id, 0u);
    EXPECT_EQ(readPeer("{\"id\":\"-5\"}").id, 0u);
    EXPECT_EQ(readPeer("{\"id\":\"+5\"}").id, 0u);
    EXPECT_EQ(readPeer("{\"id\":\"18446744073709551616\"}").id, 0u);
    // Role 8 survived above and 9 does not, so the upper bound is 8. A fraction is not rounded:
    // 2.5 gives 0, not 2.
    EXPECT_EQ(readPeer("{\"role\":9}").role, 0);
    EXPECT_EQ(readPeer("{\"role\":-1}").role, 0);
    EXPECT_EQ(readPeer("{\"role\":2.5}").role, 0);
    EXPECT_EQ(readPeer("{\"role\":\"3\"}").role, 0);
    EXPECT_EQ(readPeer("{\"nickname\":5}").nickname, QString());
}

TEST(ControlMessage, ReadsOnlyObjectsWithinTheLimit)
{
    QJsonObject message;
    EXPECT_TRUE(readControlMessage("{\"type\":\"ping\"}", message));
    EXPECT_EQ(messageType(message), QStringLiteral("ping"));
    EXPECT_FALSE(readControlMessage("[1]", message));
    EXPECT_FALSE(readControlMessage("{", message));
    QByteArray padded = "{\"type\":\"ping\"}";
    // The object is 15 bytes long, so 16369 spaces bring it to exactly 16384, the longest text
    // accepted.
    padded.append(QByteArray(16384 - padded.size(), ' '));
    EXPECT_TRUE(readControlMessage(padded, message));
    EXPECT_FALSE(readControlMessage(padded + ' ', message));
    EXPECT_EQ(compactJson(controlMessage(QStringLiteral("stop"))), QByteArray("{\"type\":\"stop\"}"));
    // A number in quotes is not converted, so the fallback is returned.
    EXPECT_EQ(integerField(QJsonDocument::fromJson("{\"p\":\"6\"}").object(), QStringLiteral("p"), 0), 0);
    EXPECT_EQ(integerField(QJsonDocument::fromJson("{\"p\":6}").object(), QStringLiteral("p"), 0), 6);
    // Text that is too long is cut to the given maximum, not replaced by an empty value.
    EXPECT_EQ(textField(QJsonObject {{QStringLiteral("r"), QString(300, QLatin1Char('x'))}}, QStringLiteral("r"), 256).size(), 256);
}

} // namespace
