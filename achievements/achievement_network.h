#pragma once

#include "achievements/achievement_server.h"
#include "achievements/achievements_types.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>

class QIODevice;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

// Performs the achievements client's server calls on the GUI thread and
// answers each one exactly once with response (status 0: not sent, or no
// HTTP answer). It also keeps the badge images: decoded in memory, as
// downloaded under "achievements/badges", fetched at most two at a time.
class AchievementNetwork : public QObject {
    Q_OBJECT

public:
    // The bytes of one running reply and whether it outgrew its limit.
    struct ReplyBuffer {
        QByteArray bytes;
        bool overflowed = false;
    };

    static constexpr qsizetype kRequestBodyLimit = 1048576;
    static constexpr qint64 kReplyLimit = 8388608;
    static constexpr int kRequestsInFlightLimit = 8;
    static constexpr qsizetype kBadgeUrlLimit = 2048;
    static constexpr qint64 kBadgeFileLimit = 2097152;
    static constexpr int kBadgeSideLimit = 512;
    static constexpr qsizetype kBadgeQueueLimit = 64;
    static constexpr qsizetype kFailedBadgeLimit = 128;
    static constexpr int kBadgeLoadLimit = 2;
    static constexpr qint64 kMemoryCacheCost = 16777216;

    // The server of the data directory's setting "achievements/server";
    // a refused setting leaves the standard server and serverWarning().
    explicit AchievementNetwork(const QString& dataDirectory, QObject* parent = nullptr);
    // Without a data directory badges are neither found nor kept on disk.
    AchievementNetwork(const AchievementServer& server, QObject* parent, const QString& dataDirectory = QString());
    // Waits for the badge worker; requests still running get no answer.
    ~AchievementNetwork() override;

    void performRequest(const AchievementHttpRequest& request);

    bool isAllowedUrl(const QUrl& url, bool badge) const;
    // Why the setting "achievements/server" was refused (translated, without
    // user information); empty when it was not.
    const QString& serverWarning() const { return m_serverWarning; }
    static QNetworkRequest buildRequest(const QUrl& url);
    // Moves what the reply holds into buffer, never beyond limit bytes; one
    // byte more discards everything and aborts the reply.
    static void readBoundedReply(QIODevice* reply, ReplyBuffer& buffer, qint64 limit);

    int requestsInFlight() const { return m_requestsInFlight; }
    QNetworkAccessManager& accessManager() { return m_accessManager; }

    // Badges (achievement_badges.cpp). The answer is badgeReady, at once
    // for an image in memory.
    void requestBadge(const QString& url);
    // A new prefetch run over urls; an empty list ends prefetching.
    void prefetchBadges(const QStringList& urls);
    // Empties both caches; answered by badgeCacheCleared.
    void clearBadgeCache();
    QString badgeCachePath(const QString& url) const;
    const QString& badgeDirectory() const { return m_badgeDirectory; }
    int badgeLoadsInFlight() const { return m_badgeLoadsInFlight; }

signals:
    void response(quint64 id, int status, const QByteArray& body);
    void badgeReady(const QString& url, const QImage& image);
    void badgeCacheCleared(bool success);

private:
    void scheduleBadgeProcessing();
    void processBadgeQueue();
    bool takeBadgeItem();
    void startDiskLookup(const QString& url, bool explicitItem);
    void finishDiskLookup(const QString& url, bool explicitItem, quint64 prefetchRun, quint64 generation,
                          bool found, const QImage& image);
    void startBadgeDownload(const QString& url, quint64 prefetchRun, quint64 generation);
    void finishBadgeDownload(const QString& url, const QImage& image, quint64 generation);
    void finishClear(bool success);
    bool badgeUrlUsable(const QString& url) const;
    void cacheImage(const QString& url, const QImage& image);

    QNetworkAccessManager m_accessManager;
    QThreadPool m_workerPool;
    const AchievementServer m_server;
    QString m_serverWarning;
    QString m_badgeDirectory;
    QCache<QString, QImage> m_memoryCache;
    QStringList m_requestQueue;
    QStringList m_prefetchUrls;
    qint64 m_prefetchIndex = 0;
    quint64 m_prefetchGeneration = 0;
    QSet<QString> m_prefetchedUrls;
    QSet<QString> m_pendingUrls;
    QSet<QString> m_waitingUrls;
    QSet<QString> m_failedUrls;
    QSet<QNetworkReply*> m_badgeReplies;
    std::atomic<quint64> m_cacheGeneration {0};
    int m_requestsInFlight = 0;
    int m_badgeLoadsInFlight = 0;
    bool m_processingScheduled = false;
    bool m_clearing = false;
    int m_clearRequests = 0;
};

// The image of a badge file or download; null when the reader cannot tell
// its size first or either side is above 512.
QImage decodeBadgeImage(QIODevice* device);
