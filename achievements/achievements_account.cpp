// The runtime's saved account: the user name in the account file, the
// token in the secret store under the service, data directory and user.
#include "achievements/achievements_account_file.h"
#include "achievements/achievements_runtime_impl.h"

bool AchievementsRuntime::Impl::readAccount(QByteArray& userName, QByteArray& token) const
{
    if (!readAchievementsAccountFile(dataDirectory, userName))
        return false;
    if (!tokens->load(achievementsTokenKey(dataDirectory, server, userName), token))
        return false;
    return !token.isEmpty() && token.size() <= kAccountTokenLimit;
}

bool AchievementsRuntime::Impl::writeAccount(const QByteArray& userName, const QByteArray& token)
{
    deleteAccount();
    if (userName.isEmpty() || userName.size() > kAccountUserNameLimit || token.isEmpty()
        || token.size() > kAccountTokenLimit)
        return false;
    const QString key = achievementsTokenKey(dataDirectory, server, userName);
    if (!tokens->store(key, token))
        return false;
    if (writeAchievementsAccountFile(dataDirectory, userName))
        return true;
    tokens->remove(key);
    return false;
}

void AchievementsRuntime::Impl::deleteAccount()
{
    QByteArray userName;
    const bool saved = readAchievementsAccountFile(dataDirectory, userName);
    removeAchievementsAccountFile(dataDirectory);
    if (saved)
        tokens->remove(achievementsTokenKey(dataDirectory, server, userName));
}
