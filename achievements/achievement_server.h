#pragma once

#include <QString>

class QUrl;

// The achievements service the program talks to: rcheevos' own by default,
// else the address of the setting "achievements/server" (https, or http on a
// loopback host).
struct AchievementServer {
    QString scheme = QStringLiteral("https");
    QString host = QStringLiteral("retroachievements.org");
    int port = 443;
    // The badge images' host; the service host itself for another server.
    QString badgeHost = QStringLiteral("media.retroachievements.org");

    // "scheme://host[:port]", as rcheevos takes it.
    QString address() const;
    // A URL on the service (scheme and host; the host without regard to
    // case) without user information.
    bool acceptsServiceUrl(const QUrl& url) const;
    // The transport's stricter policy: also no fragment, the service port
    // only, the host exactly; badge mode allows the image paths only.
    bool allowsTransportUrl(const QUrl& url, bool badge) const;
};

// The server named by text; an empty text is the standard server. Other
// unusable values give the standard server and set warning.
AchievementServer parseAchievementServer(const QString& text, QString* warning);
// The setting "achievements/server" of settings.ini in the data directory.
AchievementServer readAchievementServer(const QString& dataDirectory, QString* warning);
