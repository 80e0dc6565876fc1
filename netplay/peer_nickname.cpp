/*
 * Prepares nicknames for display; peerNickname always returns some text, while ownNickname can
 * return an empty string that its callers have to handle.
 */
#include "netplay/peer_nickname.h"

#include "net/nickname_text.h"

namespace PeerNickname {

QString ownNickname(const QString& text)
{
    return cutAtCodePoint(text.trimmed(), maxOwnLength);
}

QString peerNickname(const QJsonValue& value, quint64 peerId)
{
    const QString text = value.isString() ? value.toString() : QString();
    const QString nickname = vimo::net::cleanNickname(text, maxPeerLength);
    // A name with nothing left after cleaning becomes the id, such as "7" for peer 7.
    if (nickname.isEmpty())
        return QString::number(peerId);
    return nickname;
}

} // namespace PeerNickname
