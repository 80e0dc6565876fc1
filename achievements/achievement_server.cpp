/*
 * Turns the server setting into a scheme, host, port and badge host, and tests URLs against them.
 * readAchievementServer fetches the text and parseAchievementServer accepts it whole or falls back
 * to the default server. The resulting value then answers two checks: a looser one for service
 * URLs and a stricter one for what the transport may request.
 */
#include "achievements/achievement_server.h"

#include "app/text_lookup.h"

#include <QDir>
#include <QHostAddress>
#include <QSettings>
#include <QUrl>

namespace {

int defaultPort(const QString& scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

bool isLoopbackHost(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The text without the user name and password it may carry: the address
// without its user information, or, when it does not parse, without
// everything between the scheme and its last "@".
QString withoutUserInfo(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (url.isValid() && !url.host().isEmpty())
        return url.toString(QUrl::RemoveUserInfo);
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    const qsizetype start = separator < 0 ? 0 : separator + 3;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    // Covers both a text without "@", where at is -1, and one whose last "@" stands before the
    // scheme separator.
    if (at < start)
        return text;
    return text.left(start) + text.mid(at + 1);
}

} // namespace

QString AchievementServer::address() const
{
    const bool ipv6 = host.contains(QLatin1Char(':'));
    QString text = scheme + QStringLiteral("://") + (ipv6 ? QLatin1Char('[') + host + QLatin1Char(']') : host);
    if (port != defaultPort(scheme))
        text += QLatin1Char(':') + QString::number(port);
    return text;
}

bool AchievementServer::acceptsServiceUrl(const QUrl& url) const
{
    return url.isValid() && url.scheme() == scheme
        && url.host(QUrl::FullyDecoded).compare(host, Qt::CaseInsensitive) == 0 && url.userInfo().isEmpty();
}

bool AchievementServer::allowsTransportUrl(const QUrl& url, bool badge) const
{
    if (!url.isValid() || url.scheme() != scheme)
        return false;
    // A URL without a port counts as having its scheme's default, so on a server with port 8443 it
    // is refused.
    if (!url.userInfo().isEmpty() || !url.fragment().isEmpty() || url.port(defaultPort(scheme)) != port)
        return false;
    const QString urlHost = url.host(QUrl::FullyDecoded);
    if (!badge)
        return urlHost == host;
    const QString path = url.path(QUrl::FullyDecoded);
    const bool images = path.startsWith(QLatin1String("/Images/"));
    // "/Badge/" paths pass on the badge host only, "/Images/" paths on both hosts. For another
    // server the two hosts are the same, so both paths pass there.
    if (urlHost == badgeHost && (images || path.startsWith(QLatin1String("/Badge/"))))
        return true;
    return urlHost == host && images;
}

AchievementServer parseAchievementServer(const QString& text, QString* warning)
{
    AchievementServer server;
    if (text.trimmed().isEmpty())
        return server;
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    const QString host = url.host(QUrl::FullyDecoded);
    const bool schemeAllowed
        = scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(host));
    const QString path = url.path();
    if (!url.isValid() || host.isEmpty() || !schemeAllowed || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment() || !(path.isEmpty() || path == QLatin1String("/"))) {
        // The warning quotes the rejected text without its user name and password. The returned
        // server still has its defaults, as the fields are written only after this check.
        if (warning)
            *warning = translateText(QStringLiteral("Адрес сервера достижений «%1» не принят: нужен адрес https "
                                                    "или http на локальном узле"))
                           .arg(withoutUserInfo(text));
        return server;
    }
    server.scheme = scheme;
    server.host = host.toLower();
    server.port = url.port(defaultPort(scheme));
    // Naming the default host explicitly, even with another port, keeps the separate badge host.
    if (server.host != AchievementServer().host)
        server.badgeHost = server.host;
    return server;
}

AchievementServer readAchievementServer(const QString& dataDirectory, QString* warning)
{
    const QSettings settings(QDir(dataDirectory).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    return parseAchievementServer(settings.value(QStringLiteral("achievements/server")).toString(), warning);
}
