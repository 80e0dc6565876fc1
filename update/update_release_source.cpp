/*
 * Builds the release source in two layers: build macros first, then the settings, where a usable
 * server or key replaces the build's value on its own. Both layers pass through the same checks,
 * releaseSiteRootFromText() for the root and releasePublicKeyFromHex() for the key, and an empty
 * result from either means unusable. The repository comes from the build alone.
 */
#include "update/update_release_source.h"

#include "update/release_signature.h"

#include <QHostAddress>
#include <QSettings>
#include <QUrl>

#ifndef VC_UPDATE_SERVER
#define VC_UPDATE_SERVER ""
#endif
#ifndef VC_UPDATE_REPOSITORY
#define VC_UPDATE_REPOSITORY ""
#endif
#ifndef VC_UPDATE_PUBLIC_KEY
#define VC_UPDATE_PUBLIC_KEY ""
#endif

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return true;
    // Parses literal addresses only and looks up no names: ::1 passes, while a host name other
    // than localhost gives a null address.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString UpdateReleaseSource::releasesBase() const
{
    if (root.isEmpty() || repository.isEmpty())
        return {};
    return root + repository + QStringLiteral("/releases/");
}

bool UpdateReleaseSource::isConfigured() const
{
    return !releasesBase().isEmpty() && !publicKey.isEmpty();
}

QString releaseSiteRootFromText(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    const QString host = url.host(QUrl::FullyDecoded);
    // QUrl has already lower-cased the scheme and the host, so "HTTPS" passes too.
    const bool schemeAllowed
        = scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(host));
    if (!url.isValid() || host.isEmpty() || !schemeAllowed || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment())
        return {};
    QString root = url.toString(QUrl::FullyEncoded);
    // releasesBase() appends the repository directly, so the slash must be there: a path "/git"
    // becomes "/git/".
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

UpdateReleaseSource readUpdateReleaseSource(const QSettings& settings, QStringList* warnings)
{
    UpdateReleaseSource source;
    source.root = releaseSiteRootFromText(QStringLiteral(VC_UPDATE_SERVER));
    source.repository = QStringLiteral(VC_UPDATE_REPOSITORY);
    source.publicKey = releasePublicKeyFromHex(QStringLiteral(VC_UPDATE_PUBLIC_KEY));

    const QString server = settings.value(QStringLiteral("updates/server")).toString();
    // A blank setting counts as not set and gives no warning.
    if (!server.trimmed().isEmpty()) {
        const QString root = releaseSiteRootFromText(server);
        // The rejected text may hold a password, so the user information is removed before it is
        // quoted.
        if (!root.isEmpty())
            source.root = root;
        else if (warnings)
            warnings->append(QStringLiteral("The update server \"%1\" is ignored: it must be an https address, or "
                                            "http on a loopback host.")
                                 .arg(QUrl(server.trimmed()).toString(QUrl::RemoveUserInfo)));
    }
    const QString key = settings.value(QStringLiteral("updates/publicKey")).toString().trimmed();
    if (!key.isEmpty()) {
        const QByteArray bytes = releasePublicKeyFromHex(key);
        if (!bytes.isEmpty())
            source.publicKey = bytes;
        else if (warnings)
            warnings->append(QStringLiteral("The update key is ignored: it must be 64 hex digits."));
    }
    return source;
}
