#pragma once

// The rules a player's stored configuration obeys, on reading and on
// writing.
#include "input/input_types.h"

// Forces the device kind a profile allows on the player (Mega Drive player
// 2 is always the second Justifier) and disconnects player 2 outside the
// Mega Drive.
void applyDeviceKindRules(int profile, int player, PlayerConfig& config);

// A game key as stored: normalised, 0 when the program keeps it.
int storedGameKey(int key);

// No button, left, right, middle, back or forward.
bool isMouseBindingValue(int buttons);

// Clamps the percentages, forces the device kind and the aim source, folds
// the keys, drops reserved keys, bad mouse values and ids outside the maps'
// ranges, and secondary bindings equal to the primary ones.
PlayerConfig normalizedPlayerConfig(int profile, int player, const PlayerConfig& config);

int clampDeadzone(int percent);
int clampSensitivity(int percent);
