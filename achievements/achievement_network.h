#pragma once

#include "achievements/achievement_server.h"
#include "achievements/achievements_types.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>

#include <memory>

class QIODevice;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

// Performs the achievements client's server calls on the GUI thread and
// answers each one exactly once with response (status 0: not sent, or no
// HTTP answer).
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

    // The server of the data directory's setting "achievements/server".
    explicit AchievementNetwork(const QString& dataDirectory, QObject* parent = nullptr);
    AchievementNetwork(const AchievementServer& server, QObject* parent);
    // Requests still running get no answer.
    ~AchievementNetwork() override;

    void performRequest(const AchievementHttpRequest& request);

    bool isAllowedUrl(const QUrl& url, bool badge) const;
    static QNetworkRequest buildRequest(const QUrl& url);
    // Moves what the reply holds into buffer, never beyond limit bytes; one
    // byte more discards everything and aborts the reply.
    static void readBoundedReply(QIODevice* reply, ReplyBuffer& buffer, qint64 limit);

    int requestsInFlight() const { return m_requestsInFlight; }
    QNetworkAccessManager& accessManager() { return m_accessManager; }

signals:
    void response(quint64 id, int status, const QByteArray& body);

private:
    QNetworkAccessManager m_accessManager;
    const AchievementServer m_server;
    int m_requestsInFlight = 0;
};
