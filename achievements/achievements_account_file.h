#pragma once

#include <QByteArray>
#include <QString>

// "retroachievements-account.ini" in the data directory: the user name of
// the last login, base64-encoded, owner-only. The login token is kept in
// the platform's secret store (AchievementsTokenStore), never here.

inline constexpr qsizetype kAccountUserNameLimit = 256;
inline constexpr qsizetype kAccountTokenLimit = 4096;
inline constexpr qint64 kAccountFileLimit = 65536;

QString achievementsAccountFilePath(const QString& dataDirectory);

// "[Account]\nusername64=<base64>\n", written atomically with owner-only
// permissions; false (the old file untouched) for a name of 0 or more than
// 256 bytes or any failure.
bool writeAchievementsAccountFile(const QString& dataDirectory, const QByteArray& userName);

// The user name of the file (the last "username64=" line wins); true when
// it has 1 to 256 bytes. userName may be filled on false too.
bool readAchievementsAccountFile(const QString& dataDirectory, QByteArray& userName);

// The same rules on content already read; the fuzz target's entry.
bool parseAchievementsAccount(const QByteArray& content, QByteArray& userName);

void removeAchievementsAccountFile(const QString& dataDirectory);
