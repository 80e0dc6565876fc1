#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Where the login token of an achievements account is kept: the platform's
// secret store, one entry per service address, data directory and user.
class AchievementsTokenStore {
public:
    virtual ~AchievementsTokenStore() = default;

    // Each returns whether the store did it; load is false for a missing
    // entry too.
    virtual bool store(const QString& key, const QByteArray& token) = 0;
    virtual bool load(const QString& key, QByteArray& token) = 0;
    virtual bool remove(const QString& key) = 0;
};

struct AchievementServer;

// The entry name of userName's token for dataDirectory on server (scheme,
// host and port): a token issued by one service is never found for another.
QString achievementsTokenKey(const QString& dataDirectory, const AchievementServer& server,
                             const QByteArray& userName);

// The desktop's secret store through QtKeychain (Secret Service on Linux).
// The store's jobs run on the application's main thread; each call waits
// for its answer at most timeoutMs. Without an application nothing is
// stored.
std::shared_ptr<AchievementsTokenStore> createKeychainTokenStore(int timeoutMs = 5000);
