#pragma once

#include "cheats/cheat_entry.h"

#include <QByteArray>
#include <QList>

// The code parts the core receives for a list: the enabled entries in list
// order, each code split at every "+" (empty parts kept), as Latin-1 bytes,
// each distinct part once where it first appears.
QList<QByteArray> cheatCodeParts(const CheatList& cheats);
