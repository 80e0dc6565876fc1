#pragma once

// Reading bindings from an open gamepad.
#include "input/input_manager_impl.h"

// clamp(deadzone, 5, 60) × 32767 / 100, or three quarters of it while the
// binding counts as held.
int axisThreshold(int deadzone, bool held);

// A button, hat or axis binding on the joystick; held is the axis
// hysteresis flag and takes the result of an axis binding.
bool isRawBindingActive(SDL_Joystick* joystick, const PadBinding& binding, int deadzone, bool& held);

// The standard-layout button that "auto" means for a game button id;
// SDL_CONTROLLER_BUTTON_INVALID for ids without one.
SDL_GameControllerButton autoControllerButton(int profile, int id);
// The plain-joystick element of "auto" for a profile: the Master System
// reads its button 1 from button 0.
PadBinding profileRawAutoBinding(int profile, int id);

// A game button binding, "auto" included.
bool isButtonBindingActive(const PadHandle& pad, int profile, int id, const PadBinding& binding, int deadzone,
                           bool& held);
// A hotkey command binding: "auto" never triggers a command.
bool isCommandBindingActive(const PadHandle& pad, const PadBinding& binding, int deadzone, bool& held);

// The left stick: the standard layout's X and Y, else axes 0 and 1. False
// when the pad has no such axes (a plain joystick needs two for both, one
// for x alone).
bool readLeftStickX(const PadHandle& pad, int& x);
bool readLeftStick(const PadHandle& pad, int& x, int& y);
