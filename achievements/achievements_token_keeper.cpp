/*
 * Turns store answers that may arrive on any thread into closures that deliver() runs later. The
 * callback from postTo() shares ownership of the mailbox, so an answer arriving after the keeper
 * is destroyed finds it closed and is dropped. The mutex guards the list and the closed flag,
 * while the atomic lets deliver() return without locking when nothing has come.
 */
#include "achievements/achievements_token_keeper.h"

#include <QMutexLocker>

#include <utility>

AchievementsTokenKeeper::AchievementsTokenKeeper(std::shared_ptr<AchievementsTokenStore> store)
    : m_store(std::move(store))
{
}

AchievementsTokenKeeper::~AchievementsTokenKeeper()
{
    const QMutexLocker locker(&m_mailbox->lock);
    m_mailbox->closed = true;
    m_mailbox->answers.clear();
}

AchievementsTokenStore::Answer AchievementsTokenKeeper::postTo(Done done) const
{
    return [mailbox = m_mailbox, done = std::move(done)](bool ok, const QByteArray& token) {
        const QMutexLocker locker(&mailbox->lock);
        if (mailbox->closed || !done)
            return;
        mailbox->answers.append([done, ok, token] { done(ok, token); });
        mailbox->waiting.storeRelease(1);
    };
}

void AchievementsTokenKeeper::load(const QString& key, Done done)
{
    m_store->load(key, postTo(std::move(done)));
}

void AchievementsTokenKeeper::store(const QString& key, const QByteArray& token, Done done)
{
    m_store->store(key, token, postTo(std::move(done)));
}

void AchievementsTokenKeeper::remove(const QString& key)
{
    m_store->remove(key, postTo(Done()));
}

void AchievementsTokenKeeper::deliver()
{
    Mailbox& mailbox = *m_mailbox;
    while (mailbox.waiting.loadAcquire() != 0) {
        QList<std::function<void()>> answers;
        {
            const QMutexLocker locker(&mailbox.lock);
            // Swapped out here and run after the lock is released: an answer may call load()
            // again, and a store that answers at once would then lock this non-recursive mutex
            // twice.
            answers.swap(mailbox.answers);
            mailbox.waiting.storeRelease(0);
        }
        for (const std::function<void()>& answer : answers)
            answer();
    }
}
