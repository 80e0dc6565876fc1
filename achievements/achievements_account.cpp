// The runtime's saved account: the user name in the account file, the
// token in the secret store under the service, data directory and user.
// The store answers later; a save that fails or is outdated before its
// answer leaves no token behind.
#include "achievements/achievements_account_file.h"
#include "achievements/achievements_runtime_impl.h"
#include "app/text_lookup.h"

#include <QDir>

bool AchievementsRuntime::Impl::fetchSavedToken()
{
    QByteArray userName;
    if (!readAchievementsAccountFile(dataDirectory, userName))
        return false;
    const quint64 fetch = ++tokenFetch;
    tokenFetching = true;
    tokens.load(achievementsTokenKey(dataDirectory, server, userName),
                [this, fetch, userName](bool done, const QByteArray& token) {
                    onTokenLoaded(fetch, userName, done, token);
                });
    return true;
}

void AchievementsRuntime::Impl::cancelTokenFetch()
{
    ++tokenFetch;
    tokenFetching = false;
}

void AchievementsRuntime::Impl::saveAccount(const QByteArray& userName, const QByteArray& token)
{
    deleteAccount();
    if (userName.isEmpty() || userName.size() > kAccountUserNameLimit || token.isEmpty()
        || token.size() > kAccountTokenLimit) {
        markTokenUnsaved();
        return;
    }
    const QString key = achievementsTokenKey(dataDirectory, server, userName);
    const quint64 write = ++accountWrite;
    newestStoreOf.insert(key, write);
    tokens.store(key, token, [this, write, userName, key](bool done, const QByteArray&) {
        onTokenStored(write, userName, key, done);
    });
}

void AchievementsRuntime::Impl::onTokenStored(quint64 write, const QByteArray& userName, const QString& key,
                                              bool done)
{
    const bool current = write == accountWrite;
    if (done && current && writeAchievementsAccountFile(dataDirectory, userName))
        return;
    // A newer store of the same entry replaces this token anyway, and a
    // removal now would come after it.
    if (done && newestStoreOf.value(key) == write)
        tokens.remove(key);
    if (!current)
        return;
    markTokenUnsaved();
    publishState();
}

void AchievementsRuntime::Impl::markTokenUnsaved()
{
    tokenUnsaved = true;
    // Alone in place of the login's own status; after any later one (a game
    // that loaded while the store answered).
    if (baseStatus == translateText(QStringLiteral("RetroAchievements: вход выполнен")))
        setStatus(kTokenUnsavedText);
    else
        showStatus(baseStatus);
}

void AchievementsRuntime::Impl::deleteAccount()
{
    tokenUnsaved = false;
    ++accountWrite;
    QByteArray userName;
    const bool saved = readAchievementsAccountFile(dataDirectory, userName);
    removeAchievementsAccountFile(dataDirectory);
    if (!saved)
        return;
    tokens.remove(achievementsTokenKey(dataDirectory, server, userName));
    // The entry of earlier versions, named without the service.
    const QString directory = QDir::cleanPath(QDir(dataDirectory).absolutePath());
    tokens.remove(QString::fromUtf8(userName) + QLatin1Char('@') + directory);
}
