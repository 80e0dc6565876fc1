#pragma once

#include <SDL.h>

#include <QString>

// An SDL virtual joystick that a test moves; SDL applies the values at the
// next joystick update (the input manager's poll).
struct VirtualPadLayout {
    int buttons = 15;
    int axes = 6;
    int hats = 1;
    // With a standard layout SDL opens it as a game controller: buttons in
    // SDL's order A, B, X, Y, Back, Guide, Start, left stick, right stick,
    // shoulders, D-pad; axes left X/Y, right X/Y, triggers.
    bool controller = true;
};

class VirtualPad {
public:
    explicit VirtualPad(const char* name, VirtualPadLayout layout = {})
    {
        SDL_InitSubSystem(SDL_INIT_JOYSTICK);
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = layout.controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = Uint16(layout.axes);
        desc.nbuttons = Uint16(layout.buttons);
        desc.nhats = Uint16(layout.hats);
        desc.vendor_id = 0x1209;
        desc.product_id = 0x5643;
        if (layout.controller) {
            desc.button_mask = (1u << layout.buttons) - 1u;
            desc.axis_mask = (1u << layout.axes) - 1u;
        }
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        instance = SDL_JoystickGetDeviceInstanceID(index);
        joystick = SDL_JoystickOpen(index);
    }

    ~VirtualPad()
    {
        unplug();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool attached() const { return joystick != nullptr; }
    SDL_JoystickID instanceId() const { return instance; }

    void button(int index, bool down) { SDL_JoystickSetVirtualButton(joystick, index, down ? 1 : 0); }
    void axis(int index, int value) { SDL_JoystickSetVirtualAxis(joystick, index, Sint16(value)); }
    void hat(int index, int value) { SDL_JoystickSetVirtualHat(joystick, index, Uint8(value)); }

    void unplug()
    {
        if (!joystick)
            return;
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == instance) {
                SDL_JoystickDetachVirtual(index);
                break;
            }
        }
    }

private:
    SDL_JoystickID instance = -1;
    SDL_Joystick* joystick = nullptr;
};
