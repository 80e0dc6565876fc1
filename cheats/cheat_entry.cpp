/*
 * Makes the cheat types known by name to Qt's meta-object system.
 */
#include "cheats/cheat_entry.h"

void registerCheatMetaTypes()
{
    qRegisterMetaType<CheatEntry>("CheatEntry");
    qRegisterMetaType<CheatList>("CheatList");
}
