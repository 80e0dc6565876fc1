#pragma once

// The private state of InputManager, shared by its source files.
#include "input/input_manager.h"

#include <QElapsedTimer>
#include <QSet>

#include <SDL.h>

#include <memory>
#include <vector>

// One open gamepad.
struct PadHandle {
    SDL_Joystick* joystick = nullptr;
    // None when SDL knows no standard layout for the device.
    SDL_GameController* controller = nullptr;
    int instanceId = -1;
    // What a player's "device" names: the GUID with "|serial:…" or
    // "|ordinal", and "#n" when another open pad has the same.
    QString identity;
    QString name;
    QString guid;
    // Rest value of each axis, recorded by the first capture on the pad.
    std::vector<int> axisRest;
};

// Closes the game controller when there is one, else the joystick.
void closePadHandle(PadHandle* pad);

struct PadHandleCloser {
    void operator()(PadHandle* pad) const { closePadHandle(pad); }
};
using PadHandlePointer = std::unique_ptr<PadHandle, PadHandleCloser>;

struct InputManager::Impl {
    QString settingsPath;
    std::array<std::array<PlayerConfig, kPlayerCount>, InputProfile::kCount> players;
    std::array<int, InputProfile::kCount> adapters {};
    std::array<std::array<bool, kPlayerCount>, InputProfile::kCount> adapterPlayerConnected;
    // The loaded game's J-Cart; meaningful for the Mega Drive profile.
    bool jcartOn = false;
    int activeProfile = InputProfile::MegaDrive;

    // While a movie fixes the controller hardware of its profile.
    struct MovieOverride {
        bool active = false;
        int profile = InputProfile::MegaDrive;
        int adapter = ControllerAdapter::None;
        bool jcart = false;
        int jcartBase = 0;
        std::array<PlayerConfig, kPlayerCount> players;
    } movie;

    bool backgroundGamepadEnabled = false;
    bool mouseCaptureEnabled = true;
    QMap<int, int> commandKeys;
    QMap<int, int> commandKeysSecondary;
    // Mega Drive players 0..2 read from an older settings form.
    std::array<bool, 3> migrated {};

    // Gamepads.
    bool sdlReady = false;
    bool firstRefreshPending = true;
    std::vector<PadHandlePointer> pads;
    // Capture of one gamepad element.
    struct Capture {
        bool active = false;
        int instanceId = -1;
        int player = -1;
        QElapsedTimer clock;
        std::vector<quint8> buttonsHeld;
        std::vector<quint8> hatsHeld;
        std::vector<int> axisRest;
        std::vector<int> axisStart;
        std::vector<int> axisArming;
    } capture;

    // Live state.
    QSet<int> pressedKeys;
    bool keyboardActive = false;
    bool backgroundGamepadActive = false;
    bool firstPortAsPad = false;
    std::array<quint32, kPlayerCount> gameMasks {};
    std::array<quint32, kPlayerCount> previewMasks {};
    // Per player, binding id and slot (primary, secondary): an axis binding
    // counts as pressed, so it releases only below three quarters of the
    // threshold.
    std::array<std::array<std::array<bool, 2>, kBindingIdCount>, kPlayerCount> axisHeld {};
    std::array<bool, HotkeyCommand::kCount> commandStates {};
    std::array<bool, HotkeyCommand::kCount> commandLatches {};
    struct Paddle {
        bool active = false;
        int position = 0;
    };
    std::array<Paddle, kPlayerCount> paddles {};
    // Invalid while no stick drives a pointer device.
    QElapsedTimer analogClock;
};
