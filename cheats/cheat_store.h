#pragma once

#include "cheats/cheat_entry.h"
#include "cheats/cheat_file_saver.h"

#include <QList>
#include <QString>

// The cheats of the loaded game, held by its console, and the game's cheat
// file. Used on the emulation thread only; the file is written by its saver
// on a thread of its own. The list it holds has always passed
// validateCheatList for the system it was loaded for.
class CheatStore {
public:
    // Absolute path of the game's cheat file; empty without a game.
    const QString& path() const { return m_path; }
    // The cheat system given to the last load; save validates against it.
    int system() const { return m_system; }
    const CheatList& cheats() const { return m_cheats; }

    // Forgets the game: empties the path and the list; the system keeps its
    // value, and a write still in flight goes on.
    void clear();

    // Waits for the writes in flight, then takes path and system over,
    // empties the list and reads the file into it, validated for system. A
    // missing file gives an empty list and true. The path stays set after a
    // failure; the first write that then replaces the file keeps its
    // previous contents beside it (".bak").
    bool load(const QString& path, int system, QString& error);

    // Validates the list and, when it differs from the stored one (or the
    // last write of the file failed), takes the normalised list over and
    // hands it to the file's saver. On failure the store keeps its list and
    // nothing is written. How the write ends comes from takeSaveReports.
    bool save(const CheatList& cheats, QString& error);

    // Returns once the file holds the last list saved, or its write failed.
    void finishSaves() { m_saver.finish(); }
    // Cheap enough for every pass of the run loop.
    bool hasSaveReports() const { return m_saver.hasReports(); }
    // The failures and notes of the writes finished since the last call.
    QList<CheatFileReport> takeSaveReports() { return m_saver.takeReports(); }
    CheatFileSaver& saver() { return m_saver; }

private:
    QString m_path;
    int m_system = 0;
    CheatList m_cheats;
    CheatFileSaver m_saver;
};
