/*
 * Queues each keychain call on the application's thread, where runJob() races the job against a
 * timer and a shared flag lets the first of the two answer. The ledger numbers the calls, so a
 * write that succeeds after its timeout can tell whether it is still the entry's latest. Without
 * an application the answer is a failure, given at once on the calling thread.
 */
#include "achievements/achievements_token_store.h"

#include "achievements/achievement_server.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QTimer>

#include <utility>

namespace {

// Tokens are filed under this name; after a change, those stored before are no longer found.
const QString kService = QStringLiteral("Vimo Corvisio RetroAchievements");

enum class JobKind { Store, Load, Remove };

// The newest call on each entry, of every store of the process, kept on
// the main thread: undoing a late write never removes what a newer call
// wrote.
struct Ledger {
    // Loads count as calls too, so a load made after a timed-out store also keeps that store's
    // token from being undone.
    QHash<QString, quint64> newest;
    quint64 nextCall = 1;
};

Ledger& ledger()
{
    static Ledger calls;
    return calls;
}

QKeychain::Job* makeJob(JobKind kind, const QString& key, const QByteArray& token)
{
    QKeychain::Job* job = nullptr;
    if (kind == JobKind::Store) {
        auto* write = new QKeychain::WritePasswordJob(kService);
        write->setBinaryData(token);
        job = write;
    } else if (kind == JobKind::Load) {
        job = new QKeychain::ReadPasswordJob(kService);
    } else {
        job = new QKeychain::DeletePasswordJob(kService);
    }
    job->setKey(key);
    // The job deletes itself once finished, and the timer goes with it as its child.
    job->setAutoDelete(true);
    return job;
}

bool succeeded(JobKind kind, QKeychain::Error error)
{
    // Removing an entry that does not exist counts as success, since the wanted state already
    // holds.
    return error == QKeychain::NoError || (kind == JobKind::Remove && error == QKeychain::EntryNotFound);
}

// On the main thread: starts the job and answers once, with its outcome or,
// timeoutMs after the start, as failed. A write that succeeds after its
// answer is removed again while it is still the entry's newest call.
void runJob(JobKind kind, const QString& key, const QByteArray& token, const AchievementsTokenStore::Answer& answer,
            int timeoutMs)
{
    const quint64 call = ledger().nextCall++;
    ledger().newest.insert(key, call);
    // Shared by both handlers below. std::exchange sets it and returns the old value, so the first
    // handler sees false and answers, and the second sees true.
    auto answered = std::make_shared<bool>(false);
    QKeychain::Job* const job = makeJob(kind, key, token);
    auto* const timer = new QTimer(job);
    timer->setSingleShot(true);
    // A timeout only answers; the job keeps running, so its late result still reaches the finished
    // handler.
    QObject::connect(timer, &QTimer::timeout, timer, [answered, answer] {
        if (std::exchange(*answered, true))
            return;
        answer(false, QByteArray());
    });
    QObject::connect(job, &QKeychain::Job::finished, job, [=](QKeychain::Job* done) {
        const bool ok = succeeded(kind, done->error());
        if (std::exchange(*answered, true)) {
            // Example: store call 5 times out and then succeeds. If 5 is still the newest, a
            // removal starts as call 6; if a load already took 6, the token stays.
            if (ok && kind == JobKind::Store && ledger().newest.value(key) == call)
                runJob(JobKind::Remove, key, QByteArray(), [](bool, const QByteArray&) {}, timeoutMs);
            return;
        }
        // The cast gives null for write and delete jobs, so only a successful load carries a
        // token.
        const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done);
        answer(ok, ok && read ? read->binaryData() : QByteArray());
    });
    timer->start(timeoutMs);
    job->start();
}

class KeychainTokenStore final : public AchievementsTokenStore {
public:
    explicit KeychainTokenStore(int timeoutMs)
        : timeoutMs(timeoutMs)
    {
    }

    void store(const QString& key, const QByteArray& token, Answer answer) override
    {
        post(JobKind::Store, key, token, std::move(answer));
    }

    void load(const QString& key, Answer answer) override
    {
        post(JobKind::Load, key, QByteArray(), std::move(answer));
    }

    void remove(const QString& key, Answer answer) override
    {
        post(JobKind::Remove, key, QByteArray(), std::move(answer));
    }

private:
    // QtKeychain's back-ends answer through the main event loop, so every
    // job is queued there, in call order.
    void post(JobKind kind, const QString& key, const QByteArray& token, Answer answer)
    {
        QCoreApplication* const application = QCoreApplication::instance();
        if (!application) {
            answer(false, QByteArray());
            return;
        }
        // Queued even when the caller is already on the main thread, which keeps call order and
        // lets the ledger do without a lock.
        QMetaObject::invokeMethod(
            application,
            [kind, key, token, answer = std::move(answer), timeoutMs = timeoutMs] {
                runJob(kind, key, token, answer, timeoutMs);
            },
            Qt::QueuedConnection);
    }

    const int timeoutMs;
};

} // namespace

QString achievementsTokenKey(const QString& dataDirectory, const AchievementServer& server,
                             const QByteArray& userName)
{
    const bool ipv6 = server.host.contains(QLatin1Char(':'));
    const QString host = ipv6 ? QLatin1Char('[') + server.host + QLatin1Char(']') : server.host;
    const QString service
        = server.scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(server.port);
    return service + QLatin1Char(' ') + QString::fromUtf8(userName) + QLatin1Char('@')
        + QDir::cleanPath(QDir(dataDirectory).absolutePath());
}

std::shared_ptr<AchievementsTokenStore> createKeychainTokenStore(int timeoutMs)
{
    return std::make_shared<KeychainTokenStore>(timeoutMs);
}
