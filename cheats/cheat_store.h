#pragma once

#include <QList>
#include <QString>

// One cheat: its code text, a one-line description and whether it is on.
struct CheatEntry {
    QString code;
    QString description;
    bool enabled = false;

    bool operator==(const CheatEntry&) const = default;
};

using CheatList = QList<CheatEntry>;

// The cheats of one game, held by its console.
class CheatStore {
public:
    const QString& filePath() const { return m_filePath; }
    int cheatSystem() const { return m_cheatSystem; }
    const QString& statusText() const { return m_statusText; }
    const CheatList& cheats() const { return m_cheats; }

    // Empties the status text and the list; keeps the file path.
    void clear();

private:
    QString m_filePath;
    int m_cheatSystem = 0;
    QString m_statusText;
    CheatList m_cheats;
};
