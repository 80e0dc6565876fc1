/*
 * Sends the client's HTTP requests and sets up what the badge code shares with them: the access
 * manager, the request settings, the bounded reading of replies and the worker pool.
 * performRequest checks a request, starts it and reports through the response signal, while a
 * shared buffer collects the body under a size limit. Replies are handled on this object's thread;
 * the pool has a single thread, so its jobs run in the order they were started.
 */
#include "achievements/achievement_network.h"

#include <QDir>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

const QByteArray kUserAgent = QByteArrayLiteral("VimoCorvisio/0.12.0 rcheevos/12.5.0");
constexpr int kTransferTimeoutMs = 15000;

} // namespace

AchievementNetwork::AchievementNetwork(const QString& dataDirectory, QObject* parent)
    : AchievementNetwork(readAchievementServer(dataDirectory, nullptr), parent, dataDirectory)
{
    // Read a second time for the warning: the first read supplies an argument of the delegated
    // constructor, when m_serverWarning does not exist yet.
    readAchievementServer(dataDirectory, &m_serverWarning);
}

AchievementNetwork::AchievementNetwork(const AchievementServer& server, QObject* parent, const QString& dataDirectory)
    : QObject(parent)
    , m_server(server)
    , m_memoryCache(kMemoryCacheCost)
{
    if (!dataDirectory.isEmpty()) {
        m_badgeDirectory = QDir(dataDirectory).filePath(QStringLiteral("achievements/badges"));
        QDir().mkpath(m_badgeDirectory);
    }
    // One thread is a requirement, not a saving: clearing relies on running after every store job
    // queued before it.
    m_workerPool.setMaxThreadCount(1);
    m_workerPool.setExpiryTimeout(5000);
}

AchievementNetwork::~AchievementNetwork()
{
    // The jobs use this object, so they must end before its members go. The replies are then
    // disconnected because the access manager, declared first, is destroyed last, and a late
    // finished signal would reach members already gone.
    m_workerPool.waitForDone(-1);
    for (QNetworkReply* reply : m_accessManager.findChildren<QNetworkReply*>())
        reply->disconnect(this);
}

bool AchievementNetwork::isAllowedUrl(const QUrl& url, bool badge) const
{
    return m_server.allowsTransportUrl(url, badge);
}

QNetworkRequest AchievementNetwork::buildRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), kUserAgent);
    request.setTransferTimeout(kTransferTimeoutMs);
    // Redirects are not followed, since the target would not have passed isAllowedUrl. A 3xx
    // status comes back as an ordinary answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

void AchievementNetwork::readBoundedReply(QIODevice* reply, ReplyBuffer& buffer, qint64 limit)
{
    if (buffer.overflowed)
        return;
    const qint64 room = limit - buffer.bytes.size();
    // Asking for one byte beyond the room reveals an overflow. With limit 10 and 8 bytes held,
    // room is 2 and up to 3 are read: 2 are kept, 3 mean too much.
    const QByteArray bytes = reply->read(room + 1);
    if (bytes.size() > room) {
        // Set before abort(), which can emit finished immediately and lead back here.
        buffer.overflowed = true;
        buffer.bytes.clear();
        if (auto* const networkReply = qobject_cast<QNetworkReply*>(reply))
            networkReply->abort();
        return;
    }
    buffer.bytes += bytes;
}

void AchievementNetwork::performRequest(const AchievementHttpRequest& request)
{
    const QUrl url(request.url, QUrl::TolerantMode);
    // A refused request is answered inside this call, before it returns, and is not counted as in
    // flight.
    if (!isAllowedUrl(url, false) || request.postData.size() > kRequestBodyLimit
        || m_requestsInFlight >= kRequestsInFlightLimit) {
        emit response(request.requestId, 0, QByteArray());
        return;
    }
    QNetworkRequest networkRequest = buildRequest(url);
    QNetworkReply* reply = nullptr;
    // An empty body selects GET, so a POST without data cannot be sent this way.
    if (!request.postData.isEmpty()) {
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader,
                                 request.contentType.isEmpty() ? QStringLiteral("application/x-www-form-urlencoded")
                                                               : request.contentType);
        reply = m_accessManager.post(networkRequest, request.postData);
    } else {
        reply = m_accessManager.get(networkRequest);
    }
    ++m_requestsInFlight;
    const auto buffer = std::make_shared<ReplyBuffer>();
    connect(reply, &QIODevice::readyRead, this, [reply, buffer] { readBoundedReply(reply, *buffer, kReplyLimit); });
    const quint64 id = request.requestId;
    connect(reply, &QNetworkReply::finished, this, [this, reply, buffer, id] {
        readBoundedReply(reply, *buffer, kReplyLimit);
        if (buffer->overflowed)
            emit response(id, 0, QByteArray());
        else
            emit response(id, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), buffer->bytes);
        --m_requestsInFlight;
        reply->deleteLater();
    });
}
