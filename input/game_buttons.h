#pragma once

#include "input/input_types.h"

#include <QList>
#include <QString>

#include <span>

// "md", "sms", "gg", "sg", "pico"; "md" for any other value.
QString profileSettingsName(int profile);
// "Mega Drive", …; empty for any other value.
QString profileDisplayName(int profile);

// The game buttons of a device in display order; a pad word only ever holds
// these bits. Empty for an unknown profile or kind.
std::span<const int> buttonList(int profile, bool sixButton, int deviceKind);
// The buttons that mouse buttons can press: the button list, except that on
// the Mega Drive every kind but Menacer, Justifier and MD Mouse gives the
// six-button pad.
std::span<const int> mouseBindableButtons(int profile, int deviceKind);
QList<int> mouseBindableButtonList(int profile, int deviceKind);
// The pointer devices whose mouse bindings a profile keeps.
std::span<const int> mouseDeviceKinds(int profile);

// The text shown for a button or a hotkey command.
QString buttonName(int profile, int id, int deviceKind);

// A new player's configuration with the default keys, pad and mouse
// bindings.
PlayerConfig defaultPlayerConfig(int profile, int player);

// The default primary key of hotkey command 16..35; 0 for other ids.
int defaultCommandKey(int command);

// Whether a profile accepts a device kind on any player.
bool profileAcceptsDeviceKind(int profile, int deviceKind);
// Whether a profile accepts a controller adapter.
bool profileAcceptsAdapter(int profile, int adapter);
// The players an adapter provides: 2 without one, else 4, 5 or 8.
int adapterPlayerCount(int adapter);
