/*
 * Stores the name of the last logged-in user in a small file and reads it back. Writing goes
 * through a QSaveFile, so the old file is replaced only at commit; reading checks the size first
 * and leaves the content to parseAchievementsAccount. Both directions share the header, the key
 * and the size limits.
 */
#include "achievements/achievements_account_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

const QByteArray kHeader = QByteArrayLiteral("[Account]\n");
const QByteArray kUserNameKey = QByteArrayLiteral("username64=");

} // namespace

QString achievementsAccountFilePath(const QString& dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("retroachievements-account.ini"));
}

bool writeAchievementsAccountFile(const QString& dataDirectory, const QByteArray& userName)
{
    if (userName.isEmpty() || userName.size() > kAccountUserNameLimit)
        return false;
    if (!QDir().mkpath(dataDirectory))
        return false;
    QSaveFile file(achievementsAccountFilePath(dataDirectory));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The permissions are narrowed before the name is written, so the content is not readable by
    // others even for a moment.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    // Base64 keeps line breaks in a name from splitting the line; the name "abc" is stored as
    // "username64=YWJj".
    const QByteArray content = kHeader + kUserNameKey + userName.toBase64() + '\n';
    if (content.size() > kAccountFileLimit || file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool parseAchievementsAccount(const QByteArray& content, QByteArray& userName)
{
    if (content.isEmpty() || content.size() > kAccountFileLimit || !content.startsWith(kHeader))
        return false;
    // Without a key line userName keeps the value passed in, so callers start with an empty one.
    for (const QByteArray& line : content.split('\n')) {
        if (line.startsWith(kUserNameKey))
            userName = QByteArray::fromBase64(line.mid(kUserNameKey.size()));
    }
    return !userName.isEmpty() && userName.size() <= kAccountUserNameLimit;
}

bool readAchievementsAccountFile(const QString& dataDirectory, QByteArray& userName)
{
    QFile file(achievementsAccountFilePath(dataDirectory));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size < 1 || size > kAccountFileLimit)
        return false;
    // A short read counts as failure, so a partly read name is not used.
    const QByteArray content = file.read(size);
    if (content.size() != size)
        return false;
    return parseAchievementsAccount(content, userName);
}

void removeAchievementsAccountFile(const QString& dataDirectory)
{
    QFile::remove(achievementsAccountFilePath(dataDirectory));
}
