#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

// The console families, one input profile each; the settings group names
// are "md", "sms", "gg", "sg" and "pico".
namespace InputProfile {
enum : int { MegaDrive = 0, MasterSystem = 1, GameGear = 2, Sg1000 = 3, Pico = 4 };
constexpr int kCount = 5;
} // namespace InputProfile

// The device on a player's port (a player's controllerType).
namespace DeviceKind {
enum : int { Pad = 0, LightPhaser = 1, Menacer = 2, Justifier = 3, MdMouse = 4, SmsPaddle = 5, SportsPad = 6 };
} // namespace DeviceKind

// 0 none; 1..4 Mega Drive (Team Player on port 1, port 2, both ports, 4 Way
// Play); 5..7 Master System (Master Tap on port 1, port 2, both ports).
namespace ControllerAdapter {
enum : int {
    None = 0,
    TeamPlayerPort1 = 1,
    TeamPlayerPort2 = 2,
    TeamPlayerBothPorts = 3,
    FourWayPlay = 4,
    MasterTapPort1 = 5,
    MasterTapPort2 = 6,
    MasterTapBothPorts = 7,
};
} // namespace ControllerAdapter

// Binding ids: 0..15 game buttons (bit n of a pad word is id n), 16..35 the
// hotkey commands.
namespace HotkeyCommand {
enum : int {
    Pause = 16,
    FastForward = 17,
    QuickSave = 18,
    QuickLoad = 19,
    Reset = 20,
    FullScreen = 21,
    Mute = 22,
    NextSlot = 23,
    PreviousSlot = 24,
    Menu = 25,
    Rewind = 26,
    PowerCycle = 27,
    NextFrame = 28,
    PreviousFrame = 29,
    SlowDown = 30,
    SpeedUp = 31,
    NormalSpeed = 32,
    SaveStateFile = 33,
    LoadStateFile = 34,
    Screenshot = 35,
};
constexpr int kFirst = 16;
constexpr int kLast = 35;
constexpr int kCount = kLast - kFirst + 1;
} // namespace HotkeyCommand

constexpr int kPlayerCount = 8;
constexpr int kGameButtonCount = 16;
constexpr int kBindingIdCount = 36;

// One gamepad element. Two bindings are equal when all three fields are.
struct PadBinding {
    enum Kind : qint32 { None = 0, Button = 1, Axis = 2, Hat = 3, Auto = 4 };

    qint32 kind = None;
    // Button, axis or hat number; for Auto the game button id.
    qint32 index = 0;
    // Axis: -1 or +1; hat: 1 up, 2 right, 4 down or 8 left; otherwise 0.
    qint32 value = 0;

    bool isNone() const { return kind == None; }
    friend bool operator==(const PadBinding&, const PadBinding&) = default;
};

Q_DECLARE_METATYPE(PadBinding)

// A missing entry means none (no binding, key 0, no mouse button).
using PadBindingMap = QMap<int, PadBinding>;
using KeyBindingMap = QMap<int, int>;
// Device kind -> (button id -> Qt mouse buttons).
using MouseBindingMap = QMap<int, QMap<int, int>>;

// One player of one profile; a cheap value type (the maps are implicitly
// shared until one side writes).
struct PlayerConfig {
    bool connected = true;
    bool sixButton = true;
    int controllerType = DeviceKind::Pad;
    // 0: guns and mice follow the mouse; 1: the left stick.
    int aimSource = 0;
    bool showCrosshair = true;
    // "auto", "none" or a gamepad identifier.
    QString device = QStringLiteral("auto");
    PadBindingMap pad;
    PadBindingMap padSecondary;
    KeyBindingMap key;
    KeyBindingMap keySecondary;
    MouseBindingMap mouse;
    MouseBindingMap mouseSecondary;
    int deadzone = 25;
    int mouseSensitivity = 100;
    int analogSensitivity = 100;

    friend bool operator==(const PlayerConfig&, const PlayerConfig&) = default;
};

// One open gamepad as the controls page lists it.
struct GamepadInfo {
    int instanceId = -1;
    QString identifier;
    QString name;
};

// The ids 16..35 in ascending order.
const QList<int>& hotkeyCommandList();
