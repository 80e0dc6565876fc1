/*
 * Answers, for one open pad, whether a binding is pressed and where the left stick stands. A game
 * button with a fixed binding is read straight from the joystick. One set to auto goes through the
 * standard controller layout when the pad has a controller handle, otherwise through the raw
 * joystick elements. Axis readings from either path end in axisReaches(), whose held flag belongs
 * to the caller and has to survive until the next call for the same binding.
 */
#include "input/gamepad_reading.h"

#include "input/pad_binding.h"

#include <algorithm>

namespace {

constexpr int kUp = 4;
constexpr int kDown = 5;
constexpr int kLeft = 6;
constexpr int kRight = 7;

bool isDirection(int id)
{
    return id >= kUp && id <= kRight;
}

// Up and left read the stick's negative side.
int directionSign(int id)
{
    return id == kUp || id == kLeft ? -1 : 1;
}

bool isVerticalDirection(int id)
{
    return id == kUp || id == kDown;
}

// held is read for the threshold before the result overwrites it. At a deadzone of 20 an axis
// turns on at 6553 and stays on until it drops below 4914, so a stick resting near the edge does
// not flicker.
bool axisReaches(int value, int deadzone, bool& held)
{
    held = value >= axisThreshold(deadzone, held);
    return held;
}

bool isAutoOnController(const PadHandle& pad, int profile, int id, int deadzone, bool& held)
{
    const SDL_GameControllerButton button = autoControllerButton(profile, id);
    if (button == SDL_CONTROLLER_BUTTON_INVALID)
        return false;
    if (SDL_GameControllerGetButton(pad.controller, button))
        return true;
    if (!isDirection(id))
        return false;
    const SDL_GameControllerAxis axis = isVerticalDirection(id) ? SDL_CONTROLLER_AXIS_LEFTY : SDL_CONTROLLER_AXIS_LEFTX;
    // The sign turns up and left into positive values, so one threshold serves all four
    // directions: -20000 on the Y axis reads as 20000 for up and stays below the threshold for
    // down.
    return axisReaches(directionSign(id) * int(SDL_GameControllerGetAxis(pad.controller, axis)), deadzone, held);
}

bool isAutoOnJoystick(const PadHandle& pad, int profile, int id, int deadzone, bool& held)
{
    const PadBinding raw = profileRawAutoBinding(profile, id);
    if (raw.isNone())
        return false;
    bool pressed = isRawBindingActive(pad.joystick, raw, deadzone, held);
    if (isDirection(id) && SDL_JoystickNumAxes(pad.joystick) > 1) {
        const PadBinding axis {PadBinding::Axis, isVerticalDirection(id) ? 1 : 0, directionSign(id)};
        // The axis call stands left of || so that it runs, and refreshes held, even when the raw
        // binding is already pressed.
        pressed = isRawBindingActive(pad.joystick, axis, deadzone, held) || pressed;
    }
    return pressed;
}

} // namespace

int axisThreshold(int deadzone, bool held)
{
    // The clamp keeps a deadzone of 0 from making a centred stick count as pressed: it becomes 5,
    // a threshold of 1638.
    const int threshold = std::clamp(deadzone, 5, 60) * 32767 / 100;
    return held ? threshold * 3 / 4 : threshold;
}

bool isRawBindingActive(SDL_Joystick* joystick, const PadBinding& binding, int deadzone, bool& held)
{
    if (!joystick || binding.index < 0)
        return false;
    switch (binding.kind) {
    case PadBinding::Button:
        return binding.index < SDL_JoystickNumButtons(joystick) && SDL_JoystickGetButton(joystick, binding.index);
    case PadBinding::Hat:
        // The value is a bit mask, so a diagonal satisfies both of its directions: a hat at 3 (up
        // 1 plus right 2) matches a binding for 1.
        return binding.index < SDL_JoystickNumHats(joystick)
            && (SDL_JoystickGetHat(joystick, binding.index) & binding.value) != 0;
    case PadBinding::Axis:
        if (binding.index >= SDL_JoystickNumAxes(joystick) || (binding.value != -1 && binding.value != 1))
            return false;
        return axisReaches(binding.value * int(SDL_JoystickGetAxis(joystick, binding.index)), deadzone, held);
    default:
        return false;
    }
}

SDL_GameControllerButton autoControllerButton(int profile, int id)
{
    switch (id) {
    case 0:
        return SDL_CONTROLLER_BUTTON_A;
    case 1:
        return profile == InputProfile::MasterSystem ? SDL_CONTROLLER_BUTTON_A : SDL_CONTROLLER_BUTTON_X;
    case 2:
        return SDL_CONTROLLER_BUTTON_BACK;
    case 3:
        return SDL_CONTROLLER_BUTTON_START;
    case kUp:
        return SDL_CONTROLLER_BUTTON_DPAD_UP;
    case kDown:
        return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    case kLeft:
        return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
    case kRight:
        return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    case 8:
        return SDL_CONTROLLER_BUTTON_B;
    case 9:
        return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    case 10:
        return SDL_CONTROLLER_BUTTON_Y;
    case 11:
        return SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
    default:
        return SDL_CONTROLLER_BUTTON_INVALID;
    }
}

PadBinding profileRawAutoBinding(int profile, int id)
{
    return rawAutoBinding(profile == InputProfile::MasterSystem && id == 1 ? 0 : id);
}

bool isButtonBindingActive(const PadHandle& pad, int profile, int id, const PadBinding& binding, int deadzone,
                           bool& held)
{
    if (binding.kind != PadBinding::Auto)
        return isRawBindingActive(pad.joystick, binding, deadzone, held);
    return pad.controller ? isAutoOnController(pad, profile, id, deadzone, held)
                          : isAutoOnJoystick(pad, profile, id, deadzone, held);
}

bool isCommandBindingActive(const PadHandle& pad, const PadBinding& binding, int deadzone, bool& held)
{
    return binding.kind != PadBinding::Auto && isRawBindingActive(pad.joystick, binding, deadzone, held);
}

bool readLeftStickX(const PadHandle& pad, int& x)
{
    if (pad.controller) {
        x = SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTX);
        return true;
    }
    // SDL reports a failure as a negative count, which this test also turns away; x is then left
    // unwritten.
    if (SDL_JoystickNumAxes(pad.joystick) < 1)
        return false;
    x = SDL_JoystickGetAxis(pad.joystick, 0);
    return true;
}

bool readLeftStick(const PadHandle& pad, int& x, int& y)
{
    if (pad.controller) {
        x = SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTX);
        y = SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTY);
        return true;
    }
    if (SDL_JoystickNumAxes(pad.joystick) < 2)
        return false;
    x = SDL_JoystickGetAxis(pad.joystick, 0);
    y = SDL_JoystickGetAxis(pad.joystick, 1);
    return true;
}
