#include "achievements/achievements_token_store.h"

#include "achievements/achievement_server.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

const QString kService = QStringLiteral("Vimo Corvisio RetroAchievements");

// The outcome of one job.
struct JobResult {
    bool done = false;
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

using JobFactory = std::function<QKeychain::Job*()>;

void startJob(QKeychain::Job* job, const std::function<void(const JobResult&)>& finished)
{
    QObject::connect(job, &QKeychain::Job::finished, job, [finished](QKeychain::Job* done) {
        JobResult result;
        result.done = true;
        result.error = done->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            result.data = read->binaryData();
        finished(result);
    });
    job->setAutoDelete(true);
    job->start();
}

// QtKeychain's back-ends answer through the application's main event loop,
// so every job runs on the main thread. Another thread waits for it at
// most timeoutMs; the main thread itself runs a local loop as long.
JobResult runJob(const JobFactory& makeJob, int timeoutMs)
{
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application)
        return JobResult();
    if (QThread::currentThread() == application->thread()) {
        auto result = std::make_shared<JobResult>();
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        QPointer<QEventLoop> guard(&loop);
        startJob(makeJob(), [result, guard](const JobResult& answer) {
            *result = answer;
            if (guard)
                guard->quit();
        });
        if (!result->done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        return *result;
    }
    struct Shared {
        QSemaphore answered;
        JobResult result;
    };
    auto shared = std::make_shared<Shared>();
    QMetaObject::invokeMethod(
        application,
        [makeJob, shared] {
            startJob(makeJob(), [shared](const JobResult& answer) {
                shared->result = answer;
                shared->answered.release();
            });
        },
        Qt::QueuedConnection);
    if (!shared->answered.tryAcquire(1, timeoutMs))
        return JobResult();
    return shared->result;
}

class KeychainTokenStore final : public AchievementsTokenStore {
public:
    explicit KeychainTokenStore(int timeoutMs)
        : timeoutMs(timeoutMs)
    {
    }

    bool store(const QString& key, const QByteArray& token) override
    {
        const JobResult result = runJob(
            [key, token]() -> QKeychain::Job* {
                auto* job = new QKeychain::WritePasswordJob(kService);
                job->setKey(key);
                job->setBinaryData(token);
                return job;
            },
            timeoutMs);
        return result.done && result.error == QKeychain::NoError;
    }

    bool load(const QString& key, QByteArray& token) override
    {
        const JobResult result = runJob(
            [key]() -> QKeychain::Job* {
                auto* job = new QKeychain::ReadPasswordJob(kService);
                job->setKey(key);
                return job;
            },
            timeoutMs);
        if (!result.done || result.error != QKeychain::NoError)
            return false;
        token = result.data;
        return true;
    }

    bool remove(const QString& key) override
    {
        const JobResult result = runJob(
            [key]() -> QKeychain::Job* {
                auto* job = new QKeychain::DeletePasswordJob(kService);
                job->setKey(key);
                return job;
            },
            timeoutMs);
        return result.done && (result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound);
    }

private:
    const int timeoutMs;
};

} // namespace

QString achievementsTokenKey(const QString& dataDirectory, const AchievementServer& server,
                             const QByteArray& userName)
{
    const bool ipv6 = server.host.contains(QLatin1Char(':'));
    const QString host = ipv6 ? QLatin1Char('[') + server.host + QLatin1Char(']') : server.host;
    const QString service = server.scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(server.port);
    return service + QLatin1Char(' ') + QString::fromUtf8(userName) + QLatin1Char('@')
        + QDir::cleanPath(QDir(dataDirectory).absolutePath());
}

std::shared_ptr<AchievementsTokenStore> createKeychainTokenStore(int timeoutMs)
{
    return std::make_shared<KeychainTokenStore>(timeoutMs);
}
