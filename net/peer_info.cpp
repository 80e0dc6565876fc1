/*
 * Converts a PeerInfo to JSON and back; reading replaces a malformed id or role with 0 instead of
 * failing.
 */
#include "net/peer_info.h"

#include "net/nickname_text.h"

#include <QJsonValue>

namespace vimo::net {

QJsonObject peerInfoToJson(const PeerInfo& peer)
{
    // The id travels as text because a JSON number held as a double loses exactness above 2^53;
    // connected is not written.
    return QJsonObject {{QStringLiteral("id"), QString::number(peer.id)},
                        {QStringLiteral("nickname"), peer.nickname},
                        {QStringLiteral("identity"), peer.identity},
                        {QStringLiteral("role"), int(peer.role)}};
}

quint64 peerIdFromText(const QJsonValue& value)
{
    if (!value.isString())
        return 0;
    const QString text = value.toString();
    for (const QChar character : text) {
        // toULongLong alone would also accept surrounding blanks. Empty text passes this loop and
        // fails in the conversion, as does 18446744073709551616, one past the largest id.
        if (character < QLatin1Char('0') || character > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const quint64 id = text.toULongLong(&ok, 10);
    return ok ? id : 0;
}

PeerInfo peerInfoFromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    PeerInfo peer;
    peer.id = peerIdFromText(object.value(QStringLiteral("id")));
    peer.nickname = cleanNickname(object.value(QStringLiteral("nickname")).toString());
    peer.identity = object.value(QStringLiteral("identity")).toString();
    const QJsonValue role = object.value(QStringLiteral("role"));
    const double number = role.isDouble() ? role.toDouble() : 0;
    // The range test comes first so that int(number) is well defined: 3 stays 3, while 2.5 and 9
    // become 0.
    peer.role = number >= 0 && number <= 8 && number == double(int(number)) ? Role(number) : 0;
    peer.connected = true;
    return peer;
}

} // namespace vimo::net
