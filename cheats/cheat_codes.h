#pragma once

#include "cheats/cheat_entry.h"

#include <QString>

// Cheat systems, as the core host chooses them for the loaded game. Only the
// 8-bit system takes the 8-bit code family; every other value takes the
// 68000 family.
enum CheatSystem : int {
    kCheatSystemMegaDrive = 0,
    kCheatSystem8Bit = 1, // Master System, Game Gear, SG-1000
    kCheatSystemSegaCd = 2,
    kCheatSystem32x = 3,
    kCheatSystemSegaCd32x = 4,
};

inline constexpr int kMaxCheatEntries = 4096;
inline constexpr int kMaxEnabledCheatParts = 100;
inline constexpr int kMaxCheatDescriptionLength = 256;
inline constexpr int kMaxCheatCodeLength = 4095;
inline constexpr int kMaxCheatPartLength = 11;

// The user-facing help on the code syntax that the system accepts.
QString cheatSyntaxHelp(int system);

// Checks the list for the system and normalises it: codes trimmed, upper
// case, parts joined by a single "+"; descriptions trimmed. On success
// replaces normalized and returns true; on failure leaves normalized as it
// was and puts one message (with the row counted from 1) into error.
bool validateCheatList(const CheatList& cheats, int system, CheatList& normalized, QString& error);

// The raw code that writes value (width 1, 2 or 4 bytes) at a RAM address:
// big-endian selects the 68000 family (work RAM FF0000-FFFFFF), otherwise
// the 8-bit family (C000-DFFF). Null when the request cannot be expressed.
QString makeRamCheatCode(quint32 address, int width, bool bigEndian, quint32 value);
