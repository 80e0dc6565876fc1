#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Which files the main window opens as games, and the names it gives to
// the files it writes for a game.

// A Sega CD image by its suffix in any letter case: "cue", "iso", "chd",
// "m3u".
bool isDiscImagePath(const QString& path);
// An existing regular file that is a disc image or has a game or archive
// suffix (drag and drop).
bool isSupportedGamePath(const QString& path);
// The input profile a game is opened with: 0 for disc images and by
// default, 1 for "sms", 2 for "gg", 3 for "sg" (the Pico is only known
// after the load).
int inputProfileForGame(const QString& fileName);

// The game's title as a file name: its first 80 characters, control
// characters and \ / : * ? < > | " replaced by "_", trimmed; "game" when
// nothing is left.
QString fileNameTitle(const QString& title);
// The proposed name of a new input recording: the file-name title, "_",
// the local time as yyyy-MM-dd_HH-mm-ss-zzz, "-branch" for a branch, ".vcm".
QString movieFileName(const QString& title, const QDateTime& time, bool branch);
// The title of a content name: its file name without the last suffix.
QString gameTitleOfContent(const QString& contentName);

// The recent games after path was opened: path first, an equal earlier
// entry removed (letter case counts), at most kRecentFileLimit entries.
constexpr int kRecentFileLimit = 10;
QStringList withRecentFile(QStringList recentFiles, const QString& path);
