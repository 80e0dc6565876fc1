#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Where the login token of an achievements account is kept: the platform's
// secret store, one entry per service address, data directory and user.
// Every call answers once, later and on any thread, or at once; the caller
// never waits for the store.
class AchievementsTokenStore {
public:
    // Whether the store did it, and for load the token; done is false for a
    // missing entry too.
    using Answer = std::function<void(bool done, const QByteArray& token)>;

    virtual ~AchievementsTokenStore() = default;

    virtual void store(const QString& key, const QByteArray& token, Answer answer) = 0;
    virtual void load(const QString& key, Answer answer) = 0;
    virtual void remove(const QString& key, Answer answer) = 0;
};

struct AchievementServer;

// The entry name of userName's token for dataDirectory on server (scheme,
// host and port): a token issued by one service is never found for another.
QString achievementsTokenKey(const QString& dataDirectory, const AchievementServer& server,
                             const QByteArray& userName);

// The desktop's secret store through QtKeychain (Secret Service on Linux).
// The jobs run on the application's main thread, one after another; a job
// not answered within timeoutMs of its start is answered as failed, and a
// token it stores later is removed again unless a newer call on that entry
// followed. Without an application nothing is stored.
std::shared_ptr<AchievementsTokenStore> createKeychainTokenStore(int timeoutMs = 5000);
