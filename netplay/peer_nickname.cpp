#include "netplay/peer_nickname.h"

namespace PeerNickname {

QString ownNickname(const QString& text)
{
    return cutAtCodePoint(text.trimmed(), maxOwnLength);
}

static QString withoutControlCharacters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const char32_t codePoint : text.toUcs4()) {
        const QChar::Category category = QChar::category(codePoint);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        // Lone surrogates from broken UTF-16 come back as U+FFFD.
        kept += QString::fromUcs4(&codePoint, 1);
    }
    return kept;
}

QString peerNickname(const QJsonValue& value, quint64 peerId)
{
    const QString text = value.isString() ? value.toString() : QString();
    const QString nickname = cutAtCodePoint(withoutControlCharacters(text).trimmed(), maxPeerLength).trimmed();
    if (nickname.isEmpty())
        return QString::number(peerId);
    return nickname;
}

} // namespace PeerNickname
