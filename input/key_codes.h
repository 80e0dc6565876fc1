#pragma once

#include <QtGlobal>

class QKeyEvent;

// Key codes are Qt key codes or'ed with Qt's modifier bits (Shift, Control,
// Alt, Meta, Keypad); 0 is no key. Game-button keys carry no modifier but
// Keypad; hotkey keys are full combinations.

// The key by its position on the keyboard, so that bindings survive a
// change of keyboard layout; no modifier but Keypad.
int physicalKeyFromEvent(const QKeyEvent& event);
// The same with the event's Shift, Control, Alt and Meta, normalised; 0 for
// a modifier key alone.
int physicalKeyCombinationFromEvent(const QKeyEvent& event);
// The worker of both: nativeScanCode is a set-1 scan code (0xE0xx for
// extended keys) or 0.
int physicalKeyCode(int key, quint32 nativeScanCode, int modifiers);

// Enter becomes keypad Enter, Latin letters upper case, Cyrillic letters the
// Latin key at the same place of a Russian keyboard; modifier bits stay.
int normalizeKeyCode(int key);
// AltGr becomes Alt, Backtab Shift+Tab; modifier keys alone give 0.
int normalizeKeyCombination(int combination);
// Keys the program keeps for itself (Escape, digits, volume keys, Ctrl+O,
// Ctrl+Q, Alt+F4); never a game key or a hotkey. Takes a normalised
// combination.
bool isReservedKey(int combination);
