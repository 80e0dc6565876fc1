#pragma once

#include "cheats/cheat_entry.h"

#include <QString>
#include <QStringList>

// RetroArch ".cht" cheat files: "cheats = N" and, per cheat i, the keys
// cheat<i>_desc, cheat<i>_code and cheat<i>_enable. At most 2 MiB.
inline constexpr qint64 kChtFileMaxBytes = 2 * 1024 * 1024;

// What an import brought: the cheats in ascending index order, normalised
// and all disabled; how many records were left out; at most 20 distinct
// warnings in the order they arose.
struct ChtImportResult {
    CheatList cheats;
    int skipped = 0;
    QStringList warnings;
};

// Reads and decodes the file: a BOM selects UTF-8, UTF-16 LE or BE; without
// one the bytes are UTF-8, or Latin-1 (latin1Fallback set) when they are no
// valid UTF-8. A bad sequence after a BOM or a NUL anywhere refuses the file.
bool readChtText(const QString& path, QString& text, bool& latin1Fallback, QString& error);

// Imports the file's cheats for the cheat system. A damaged or unsupported
// cheat is left out with a warning; a line that cannot be read, or a file
// without its count line, fails the whole import. On failure result is
// left as it was.
bool importChtFile(const QString& path, int system, ChtImportResult& result, QString& error);

// Validates the list for the system and writes it to path as UTF-8 with
// line feeds, quotes and backslashes escaped; a file that already holds
// exactly these bytes is not rewritten.
bool exportChtFile(const QString& path, int system, const CheatList& cheats, QString& error);
