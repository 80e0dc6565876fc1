#pragma once

#include "achievements/achievements_token_store.h"

#include <QAtomicInt>
#include <QList>
#include <QMutex>

#include <functional>
#include <memory>

// The token store's calls made from the emulation thread, which has no
// event loop and never waits: each answer, from whatever thread, is kept
// until deliver() runs it on the caller's thread; answers still due when
// the keeper goes are dropped.
class AchievementsTokenKeeper {
public:
    using Done = std::function<void(bool done, const QByteArray& token)>;

    explicit AchievementsTokenKeeper(std::shared_ptr<AchievementsTokenStore> store);
    ~AchievementsTokenKeeper();

    AchievementsTokenKeeper(const AchievementsTokenKeeper&) = delete;
    AchievementsTokenKeeper& operator=(const AchievementsTokenKeeper&) = delete;

    void load(const QString& key, Done done);
    void store(const QString& key, const QByteArray& token, Done done);
    void remove(const QString& key);
    // Runs the answers that have arrived, in their order.
    void deliver();

private:
    struct Mailbox {
        QMutex lock;
        QList<std::function<void()>> answers;
        QAtomicInt waiting = 0;
        bool closed = false;
    };

    AchievementsTokenStore::Answer postTo(Done done) const;

    const std::shared_ptr<AchievementsTokenStore> m_store;
    const std::shared_ptr<Mailbox> m_mailbox = std::make_shared<Mailbox>();
};
