/*
 * Runs one HTTP request and blocks the caller in a local event loop until it ends. BodyDrain takes
 * the body as it arrives and counts it against maxBytes, then decide judges the status and
 * completeness. The two share the UpdateResult: a failure found while draining stops the transfer
 * and is kept, because decide is then skipped. The fields of UpdateFetch choose the mode:
 * redirectTarget asks for the address alone, sinkFile streams to disk, buffer collects in memory.
 */
#include "update/update_fetch.h"

#include "update/update_result.h"
#include "update/sha256_stream.h"
#include "update/update_service.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

namespace {

constexpr qint64 kReadChunk = 65536;
constexpr qint64 kReplyBuffer = 131072;

const char* const kConnectionFailed = "Не удалось связаться с GitHub. Проверьте подключение и повторите попытку.";

// Reads what the reply holds, counting it against the limit before it is
// kept anywhere.
class BodyDrain {
public:
    // Holds references, so both arguments must outlive the drain. result has to arrive without a
    // failure, or nothing is read.
    BodyDrain(const UpdateFetch& fetch, UpdateResult& result)
        : m_fetch(fetch)
        , m_result(result)
    {
    }

    void drain(QNetworkReply* reply)
    {
        while (reply->bytesAvailable() > 0 && !m_result.failed()) {
            const QByteArray chunk = reply->read(kReadChunk);
            if (chunk.isEmpty())
                break;
            m_received += chunk.size();
            // Checked before the chunk is kept: with a limit of 64, a 65-byte body fails and its
            // last chunk reaches neither file nor buffer.
            if (m_received > m_fetch.maxBytes) {
                m_result.fail(QStringLiteral("Размер ответа GitHub превышает ожидаемый."));
                break;
            }
            keep(chunk);
        }
        // Aborting also finishes the reply, which ends the waiting loop.
        if (m_result.failed() && !reply->isFinished())
            reply->abort();
    }

    qint64 received() const { return m_received; }

private:
    void keep(const QByteArray& chunk)
    {
        // The file takes precedence over the buffer, and the hash receives a chunk only after it
        // was written in full. The body of a redirect request is dropped.
        if (m_fetch.sinkFile) {
            if (m_fetch.sinkFile->write(chunk) != chunk.size()) {
                m_result.fail(QStringLiteral("Не удалось записать архив обновления на диск."));
                return;
            }
            if (m_fetch.sinkHash)
                m_fetch.sinkHash->addData(chunk);
        } else if (m_fetch.buffer && !m_fetch.redirectTarget) {
            m_fetch.buffer->append(chunk);
        }
    }

    const UpdateFetch& m_fetch;
    UpdateResult& m_result;
    qint64 m_received = 0;
};

void decide(const UpdateFetch& fetch, QNetworkReply* reply, qint64 received, UpdateResult& result)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Stored before any judgement, so the caller can tell an HTTP error from no answer at all,
    // which gives 0.
    if (fetch.status)
        *fetch.status = status;
    if (fetch.redirectTarget && reply->error() == QNetworkReply::NoError && status >= 300 && status <= 399) {
        // The target may be relative, so it is resolved against the requested address.
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        *fetch.redirectTarget = fetch.url.resolved(target);
        return;
    }
    // A request for a redirect that gets 200 instead is a failure too.
    if (reply->error() != QNetworkReply::NoError || status != 200 || fetch.redirectTarget) {
        QString detail = reply->errorString();
        if (reply->error() == QNetworkReply::NoError)
            detail = QStringLiteral("HTTP status %1").arg(status);
        result.fail(QString::fromUtf8(kConnectionFailed), detail);
        return;
    }
    // For a file maxBytes is the exact size, so fewer bytes mean a cut-off archive; for other
    // requests it is only an upper limit.
    if (fetch.sinkFile && received != fetch.maxBytes)
        result.fail(QStringLiteral("Архив обновления загружен не полностью."));
}

} // namespace

void fetchUpdateResource(const UpdateService* service, const UpdateFetch& fetch, UpdateResult& result,
                         const QByteArray& userAgent)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(fetch.url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         fetch.redirectTarget ? QNetworkRequest::ManualRedirectPolicy
                                              : QNetworkRequest::NoLessSafeRedirectPolicy);
    // This limit is on time without data moving; the overall timer below bounds the whole request,
    // so a slow trickle ends as well.
    request.setTransferTimeout(fetch.sinkFile ? 30000 : 8000);

    QNetworkReply* const reply = fetch.redirectTarget ? manager.head(request) : manager.get(request);
    // Bounds what the reply holds in memory while the body waits to be drained.
    reply->setReadBufferSize(kReplyBuffer);

    BodyDrain drain(fetch, result);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { drain.drain(reply); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (service) {
        QObject::connect(service, &UpdateService::stopping, reply, &QNetworkReply::abort);
        if (fetch.sinkFile) {
            // Progress is reported against the expected size, not the total that the server
            // states.
            const qint64 total = fetch.maxBytes;
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                             [service, total](qint64 received, qint64) {
                                 emit const_cast<UpdateService*>(service)->progress(received, total);
                             });
        }
    }
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, reply, &QNetworkReply::abort);
    overall.start(fetch.sinkFile ? 900000 : 12000);

    // Catches a stop requested before the stopping signal was connected.
    if (QThread::currentThread()->isInterruptionRequested())
        reply->abort();
    // After an early abort, finished has already been emitted. Entering the loop then would miss
    // its quit and wait forever.
    if (!reply->isFinished())
        loop.exec();
    // Takes the bytes that were still unread when the reply finished; without this the count could
    // fall short.
    drain.drain(reply);
    if (result.failed()) {
        if (!reply->isFinished())
            reply->abort();
        return;
    }
    decide(fetch, reply, drain.received(), result);
}
