#pragma once

#include "cheats/cheat_entry.h"

#include <QByteArray>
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

// The name under which the previous contents of a cheat file are kept.
QString cheatBackupPath(const QString& path);

// Copies the file at path, whole, to cheatBackupPath(path) through an atomic
// save file. True also when there is no file to copy.
bool backUpCheatFile(const QString& path, QString& error);
