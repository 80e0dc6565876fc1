#pragma once

#include "cheats/cheat_entry.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The per-game cheat file: UTF-8 JSON {"codes": [{"code", "description",
// "enabled"}, ...], "version": 1}, at most 2 MiB.
inline constexpr qint64 kCheatFileMaxBytes = 2 * 1024 * 1024;

// Reads the entries of the cheat file at path as they stand (not validated).
// A missing file (that is no symbolic link either) gives an empty list and
// true. On failure entries is left as it was and error holds the message.
bool readCheatFile(const QString& path, CheatList& entries, QString& error);

// The indented JSON document of the list, keys in alphabetical order.
QByteArray cheatFileBytes(const CheatList& entries);

// Creates the folder of path and replaces the file atomically with bytes;
// the previous file stays intact on every failure.
bool writeCheatFile(const QString& path, const QByteArray& bytes, QString& error);

// How a read of at most limit bytes ended: the file is larger than the
// limit, delivered more than the limit while read, or fell short or
// reported an error.
enum class BoundedRead { Done, TooLarge, Overlong, Incomplete };

// Reads the open file whole, at most one byte more than limit.
BoundedRead readBoundedBytes(QFile& file, qint64 limit, QByteArray& bytes);

// Creates the folder of path and replaces the file through an atomic save
// file. folderError is the message when the folder cannot be made,
// saveError (%1 = the save file's reason) when the write fails; the
// previous file stays intact in both cases.
bool saveFileAtomically(const QString& path, const QByteArray& bytes, const QString& folderError,
                        const QString& saveError, QString& error);

// The name under which the previous contents of a cheat file are kept.
QString cheatBackupPath(const QString& path);

// Copies the file at path, whole, to cheatBackupPath(path) through an atomic
// save file. True also when there is no file to copy.
bool backUpCheatFile(const QString& path, QString& error);
