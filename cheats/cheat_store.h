#pragma once

#include "cheats/cheat_entry.h"

#include <QString>

// The cheats of the loaded game, held by its console, and the game's cheat
// file. Used on the emulation thread only. The list it holds has always
// passed validateCheatList for the system it was loaded for.
class CheatStore {
public:
    // Absolute path of the game's cheat file; empty without a game.
    const QString& path() const { return m_path; }
    // The cheat system given to the last load; save validates against it.
    int system() const { return m_system; }
    // The note of the last successful save: where it kept the previous
    // file when it made a backup, else empty.
    const QString& statusText() const { return m_statusText; }
    const CheatList& cheats() const { return m_cheats; }

    // Forgets the game: empties the path, the list and the status text; the
    // system keeps its value.
    void clear();

    // Takes path and system over, empties the list and reads the file into
    // it, validated for system. A missing file gives an empty list and true.
    // The path stays set after a failure; the first save that then
    // overwrites the file keeps its previous contents beside it (".bak").
    bool load(const QString& path, int system, QString& error);

    // Validates the list and, when it differs from the stored one, writes
    // the cheat file and takes the normalised list over. On failure the
    // store and the file keep their contents.
    bool save(const CheatList& cheats, QString& error);

private:
    bool writeFile(const CheatList& cheats, QString& error);

    QString m_path;
    int m_system = 0;
    QString m_statusText;
    CheatList m_cheats;
    // The file at m_path failed to load and has not been replaced since.
    bool m_keepFileOnOverwrite = false;
};
