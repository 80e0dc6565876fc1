#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One cheat: its code text (one or more parts joined by "+"), a one-line
// description and whether it is applied to the running game.
struct CheatEntry {
    QString code;
    QString description;
    bool enabled = false;

    bool operator==(const CheatEntry&) const = default;
};

// The user's cheats in the user's order.
using CheatList = QList<CheatEntry>;

Q_DECLARE_METATYPE(CheatEntry)

// Registers CheatEntry and CheatList (also under the name "CheatList") for
// queued signals and commands. Harmless to call more than once.
void registerCheatMetaTypes();
