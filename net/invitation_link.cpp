/*
 * Writes invitation links and reads them back. Both directions pass the host through normalizeHost
 * and hold the keys to kSecretSize. The parser reads the items into locals, judges them in one
 * condition and writes the outputs only after that, so a bad link changes nothing but the error
 * text.
 */
#include "net/invitation_link.h"

#include "net/session_secret.h"

#include <QUrl>
#include <QUrlQuery>

namespace vimo::net {

namespace {

const QString kScheme = QStringLiteral("vimocorvisio");
const QString kJoin = QStringLiteral("join");

// Leaves port alone on failure. "0" and "70000" both convert to a number and are refused by the
// range test, which also keeps the cast to quint16 from wrapping.
bool readPort(const QUrlQuery& query, quint16& port)
{
    if (!query.hasQueryItem(QStringLiteral("port")))
        return false;
    bool ok = false;
    const uint value = query.queryItemValue(QStringLiteral("port"), QUrl::FullyDecoded).toUInt(&ok, 10);
    if (!ok || value == 0 || value > 65535)
        return false;
    port = quint16(value);
    return true;
}

// An absent host key is valid; a present one must be canonical.
bool readHostKey(const QUrlQuery& query, QByteArray& hostKey)
{
    const QString item = QStringLiteral("hostKey");
    if (!query.hasQueryItem(item)) {
        hostKey.clear();
        return true;
    }
    const QString text = query.queryItemValue(item, QUrl::FullyDecoded);
    hostKey = fromBase64Url(text);
    // Encoding the bytes again and comparing with the text refuses other spellings of the same
    // key. On false, hostKey may still hold the decoded bytes, so the result must be tested first.
    return hostKey.size() == kSecretSize && toBase64Url(hostKey) == text;
}

} // namespace

QString makeInvitationLink(const QString& host, quint16 port, const SecretBytes& secret, const QByteArray& hostKey)
{
    const QString normalized = normalizeHost(host);
    if (normalized.isEmpty() || port == 0 || secret.size() != kSecretSize
        || (!hostKey.isEmpty() && hostKey.size() != kSecretSize))
        return {};
    QUrl url;
    url.setScheme(kScheme);
    url.setHost(kJoin);
    QUrlQuery query;
    // QUrlQuery expects items that are already encoded, and an "&" or "%" in the host would
    // otherwise be read as query syntax. Colons are left alone, which keeps an IPv6 address
    // readable.
    query.addQueryItem(QStringLiteral("host"), QString::fromUtf8(QUrl::toPercentEncoding(normalized, ":")));
    query.addQueryItem(QStringLiteral("port"), QString::number(port));
    query.addQueryItem(QStringLiteral("key"), toBase64Url(secret.view()));
    if (!hostKey.isEmpty())
        query.addQueryItem(QStringLiteral("hostKey"), toBase64Url(hostKey));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

bool parseInvitationLink(const QString& link, QString* host, quint16* port, SecretBytes* secret,
                         QByteArray* hostKey, QString* error)
{
    const QUrl url(link, QUrl::TolerantMode);
    const QUrlQuery query(url);
    quint16 linkPort = 0;
    const bool portRead = readPort(query, linkPort);
    const QString linkHost = normalizeHost(query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded));
    SecretBytes key = canonicalKeyFromBase64Url(query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded));
    QByteArray linkHostKey;
    const bool hostKeyRead = readHostKey(query, linkHostKey);
    // The size of key has to be tested before the move below empties it into the output.
    const bool valid = url.isValid() && url.scheme() == kScheme && url.host(QUrl::FullyDecoded) == kJoin
                       && !linkHost.isEmpty() && portRead && key.size() == kSecretSize && hostKeyRead;
    if (!valid) {
        if (error)
            *error = QStringLiteral("Invalid invitation link");
        return false;
    }
    if (host)
        *host = linkHost;
    if (port)
        *port = linkPort;
    if (secret)
        *secret = std::move(key);
    if (hostKey)
        *hostKey = linkHostKey;
    return true;
}

} // namespace vimo::net
