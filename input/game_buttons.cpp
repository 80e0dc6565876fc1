/*
 * Turns numeric button ids into device layouts, on-screen names and default bindings. A profile
 * and device kind pick a fixed id table in buttonList, on which the mouse-binding lists and
 * defaultPlayerConfig build. Button ids and hotkey command ids share one number space, so
 * buttonName can fall through from device wording to pad wording, then command names, then a
 * numbered label. The meaning of an id depends on profile and device: 0 is B on a Mega Drive pad,
 * 1 on a Master System pad and the red button on Pico. The spans handed out refer to constant
 * tables that live as long as the program.
 */
#include "input/game_buttons.h"

#include "app/text_lookup.h"

#include <array>

namespace {

// The direction ids, which the tables below repeat as the literals 4 to 7. Changing one here
// without the tables would give a direction a name and a key under an id that no pad lists.
constexpr int kUp = 4;
constexpr int kDown = 5;
constexpr int kLeft = 6;
constexpr int kRight = 7;

// The order is what the user sees, not the numeric order: 1, 0, 8 reads A, B, C through
// padButtonName, followed by 3 for Start.
constexpr std::array<int, 8> kMdThreeButtonPad {4, 5, 6, 7, 1, 0, 8, 3};
// After A, B, C come 10, 9, 11, which padButtonName shows as X, Y, Z, then Start and Mode.
constexpr std::array<int, 12> kMdSixButtonPad {4, 5, 6, 7, 1, 0, 8, 10, 9, 11, 3, 2};
constexpr std::array<int, 5> kMdMenacer {1, 0, 8, 3, 2};
constexpr std::array<int, 3> kMdJustifier {1, 3, 2};
constexpr std::array<int, 4> kMdMouse {1, 0, 8, 3};
// Serves the Game Gear as well, where id 3 is named Start instead of the console pause. Ids 1 and
// 2 are absent because they belong to the Light Phaser.
constexpr std::array<int, 7> kSmsPad {4, 5, 6, 7, 0, 8, 3};
constexpr std::array<int, 2> kSmsLightPhaser {1, 2};
constexpr std::array<int, 1> kSmsPaddle {0};
constexpr std::array<int, 3> kSmsSportsPad {0, 8, 3};
constexpr std::array<int, 6> kSgPad {4, 5, 6, 7, 0, 8};

// These kinds must agree with profileAcceptsDeviceKind and with the entries that defaultMouse
// creates; a new pointer device has to be added in all three places.
constexpr std::array<int, 3> kMdPointerKinds {DeviceKind::Menacer, DeviceKind::Justifier, DeviceKind::MdMouse};
constexpr std::array<int, 3> kSmsPointerKinds {DeviceKind::LightPhaser, DeviceKind::SmsPaddle,
                                               DeviceKind::SportsPad};

// A pointer kind that belongs to the Master System is treated as a plain pad here, so a
// configuration carried over from the other console still yields usable buttons. A kind outside
// the enumeration gives an empty span.
std::span<const int> megaDriveButtons(bool sixButton, int deviceKind)
{
    switch (deviceKind) {
    case DeviceKind::Pad:
    case DeviceKind::LightPhaser:
    case DeviceKind::SmsPaddle:
    case DeviceKind::SportsPad:
        // Both arms are converted to a span by hand because the arrays have different lengths, 12
        // and 8, and so are different types with no common type for the conditional.
        return sixButton ? std::span<const int>(kMdSixButtonPad) : std::span<const int>(kMdThreeButtonPad);
    case DeviceKind::Menacer:
        return kMdMenacer;
    case DeviceKind::Justifier:
        return kMdJustifier;
    case DeviceKind::MdMouse:
        return kMdMouse;
    default:
        return {};
    }
}

// Mirrors megaDriveButtons: the Mega Drive pointer kinds fall back to the pad, while the Master
// System's own devices have their own tables.
std::span<const int> masterSystemButtons(int deviceKind)
{
    switch (deviceKind) {
    case DeviceKind::Pad:
    case DeviceKind::Menacer:
    case DeviceKind::Justifier:
    case DeviceKind::MdMouse:
        return kSmsPad;
    case DeviceKind::LightPhaser:
        return kSmsLightPhaser;
    case DeviceKind::SmsPaddle:
        return kSmsPaddle;
    case DeviceKind::SportsPad:
        return kSmsSportsPad;
    default:
        return {};
    }
}

// An empty result means that the id is not a command; buttonName relies on that to move on to its
// numbered label.
QString commandName(int command)
{
    switch (command) {
    case HotkeyCommand::Pause:
        return translateText(QStringLiteral("Пауза эмуляции"));
    case HotkeyCommand::FastForward:
        return translateText(QStringLiteral("Ускорение"));
    case HotkeyCommand::QuickSave:
        return translateText(QStringLiteral("Быстрое сохранение"));
    case HotkeyCommand::QuickLoad:
        return translateText(QStringLiteral("Быстрая загрузка"));
    case HotkeyCommand::Reset:
        return translateText(QStringLiteral("Сброс"));
    case HotkeyCommand::FullScreen:
        return translateText(QStringLiteral("Полный экран"));
    case HotkeyCommand::Mute:
        return translateText(QStringLiteral("Без звука"));
    case HotkeyCommand::NextSlot:
        return translateText(QStringLiteral("Следующий слот"));
    case HotkeyCommand::PreviousSlot:
        return translateText(QStringLiteral("Предыдущий слот"));
    case HotkeyCommand::Menu:
        return translateText(QStringLiteral("Меню"));
    case HotkeyCommand::Rewind:
        return translateText(QStringLiteral("Перемотка назад"));
    case HotkeyCommand::PowerCycle:
        return translateText(QStringLiteral("Перезапуск питания"));
    case HotkeyCommand::NextFrame:
        return translateText(QStringLiteral("Следующий кадр"));
    case HotkeyCommand::PreviousFrame:
        return translateText(QStringLiteral("Предыдущий кадр"));
    case HotkeyCommand::SlowDown:
        return translateText(QStringLiteral("Замедлить на 5%"));
    case HotkeyCommand::SpeedUp:
        return translateText(QStringLiteral("Ускорить на 5%"));
    case HotkeyCommand::NormalSpeed:
        return translateText(QStringLiteral("Вернуть 100%"));
    case HotkeyCommand::SaveStateFile:
        return translateText(QStringLiteral("Сохранить в файл"));
    case HotkeyCommand::LoadStateFile:
        return translateText(QStringLiteral("Загрузить из файла"));
    case HotkeyCommand::Screenshot:
        return translateText(QStringLiteral("Сохранить скриншот"));
    default:
        return {};
    }
}

// The profile matters as well as the kind. A Light Phaser kind under the Mega Drive profile gets
// pad buttons from megaDriveButtons, so it must get pad names too.
bool isGunName(int profile, int deviceKind)
{
    if (profile == InputProfile::MegaDrive)
        return deviceKind == DeviceKind::Menacer || deviceKind == DeviceKind::Justifier;
    return profile == InputProfile::MasterSystem && deviceKind == DeviceKind::LightPhaser;
}

// Holds just the names that differ on a gun. An empty result sends buttonName on to padButtonName,
// so id 3 on a Justifier still reads Start.
QString gunButtonName(int id)
{
    switch (id) {
    case 0:
        return translateText(QStringLiteral("Кнопка 2"));
    case 1:
        return translateText(QStringLiteral("Курок"));
    case 2:
        return translateText(QStringLiteral("Перезарядка"));
    case 8:
        return translateText(QStringLiteral("Кнопка 3"));
    default:
        return {};
    }
}

// Ids 0 and 8 are B and C on the Mega Drive but 1 and 2 on the other profiles. Ids outside the pad
// range are tried as hotkey commands.
QString padButtonName(int profile, int id)
{
    const bool megaDrive = profile == InputProfile::MegaDrive;
    switch (id) {
    case 0:
        return megaDrive ? QStringLiteral("B") : QStringLiteral("1");
    case 1:
        return QStringLiteral("A");
    case 2:
        return QStringLiteral("Mode");
    case 3:
        return profile == InputProfile::MasterSystem ? translateText(QStringLiteral("Пауза консоли"))
                                                     : QStringLiteral("Start");
    case kUp:
        return translateText(QStringLiteral("Вверх"));
    case kDown:
        return translateText(QStringLiteral("Вниз"));
    case kLeft:
        return translateText(QStringLiteral("Влево"));
    case kRight:
        return translateText(QStringLiteral("Вправо"));
    case 8:
        return megaDrive ? QStringLiteral("C") : QStringLiteral("2");
    case 9:
        return QStringLiteral("Y");
    case 10:
        return QStringLiteral("X");
    case 11:
        return QStringLiteral("Z");
    default:
        return commandName(id);
    }
}

void setKeys(KeyBindingMap& keys, std::initializer_list<std::pair<int, int>> entries)
{
    for (const auto& [id, key] : entries)
        keys.insert(id, key);
}

// Players 0 and 1 get separate key sets so that two people can share one keyboard; for other
// player numbers the map stays empty. The plain keys used here must stay clear of those in
// defaultCommandKey: Return is Start here, while full screen takes Return with Alt.
KeyBindingMap defaultKeys(int profile, int player)
{
    KeyBindingMap keys;
    const bool sg = profile == InputProfile::Sg1000;
    if (player == 0) {
        setKeys(keys, {{kUp, Qt::Key_Up}, {kDown, Qt::Key_Down}, {kLeft, Qt::Key_Left}, {kRight, Qt::Key_Right},
                       {0, Qt::Key_X}, {8, Qt::Key_C}});
        // The SG-1000 table has no id 3, so it gets no key for it.
        if (!sg)
            keys.insert(3, Qt::Key_Return);
        // Ids 1 and 2 are the trigger and reload of the Light Phaser. They are missing from the
        // Master System pad table but need keys for when the gun is chosen.
        if (profile == InputProfile::MasterSystem)
            setKeys(keys, {{1, Qt::Key_Z}, {2, Qt::Key_Q}});
        if (profile == InputProfile::MegaDrive)
            setKeys(keys, {{1, Qt::Key_Z}, {10, Qt::Key_A}, {9, Qt::Key_S}, {11, Qt::Key_D}, {2, Qt::Key_Backspace}});
    } else if (player == 1) {
        setKeys(keys, {{kUp, Qt::Key_I}, {kDown, Qt::Key_K}, {kLeft, Qt::Key_J}, {kRight, Qt::Key_L},
                       {0, Qt::Key_G}, {8, Qt::Key_H}});
        if (!sg)
            keys.insert(3, Qt::Key_Space);
        if (profile == InputProfile::MasterSystem)
            setKeys(keys, {{1, Qt::Key_F}, {2, Qt::Key_U}});
        if (profile == InputProfile::MegaDrive)
            setKeys(keys, {{1, Qt::Key_F}, {10, Qt::Key_V}, {9, Qt::Key_B}, {11, Qt::Key_N}, {2, Qt::Key_U}});
    }
    return keys;
}

// The bindings hold plain integers, so the Qt enumerators are converted once here.
constexpr int kLeftButton = Qt::LeftButton;
constexpr int kRightButton = Qt::RightButton;
constexpr int kMiddleButton = Qt::MiddleButton;
constexpr int kBackButton = Qt::BackButton;

// The left mouse button gets the main action: id 1 for the guns and the Mega Drive mouse, id 0 for
// the paddle and the sports pad. Other profiles have no pointer devices and get an empty map.
MouseBindingMap defaultMouse(int profile)
{
    MouseBindingMap mouse;
    if (profile == InputProfile::MegaDrive) {
        mouse.insert(DeviceKind::MdMouse, {{1, kLeftButton}, {0, kRightButton}, {8, kMiddleButton}});
        // The Menacer has more bound buttons than the other devices: the middle button is taken by
        // id 3, so id 8 goes to the back button.
        mouse.insert(DeviceKind::Menacer, {{1, kLeftButton}, {0, kRightButton}, {8, kBackButton}, {3, kMiddleButton}});
        mouse.insert(DeviceKind::Justifier, {{1, kLeftButton}, {2, kRightButton}, {3, kMiddleButton}});
    } else if (profile == InputProfile::MasterSystem) {
        mouse.insert(DeviceKind::LightPhaser, {{1, kLeftButton}, {2, kRightButton}});
        mouse.insert(DeviceKind::SmsPaddle, {{0, kLeftButton}});
        mouse.insert(DeviceKind::SportsPad, {{0, kLeftButton}, {8, kRightButton}});
    }
    return mouse;
}

bool isValidProfile(int profile)
{
    return profile >= 0 && profile < InputProfile::kCount;
}

} // namespace

// The list is filled on the first call and then shared, so the returned reference stays valid for
// the rest of the program. The loop includes kLast and counts on command ids being contiguous.
const QList<int>& hotkeyCommandList()
{
    static const QList<int> commands = [] {
        QList<int> ids;
        for (int id = HotkeyCommand::kFirst; id <= HotkeyCommand::kLast; ++id)
            ids.append(id);
        return ids;
    }();
    return commands;
}

// The Mega Drive has no case of its own and shares the default, so this text cannot tell it from
// an unknown profile. profileDisplayName can, since it returns an empty string there.
QString profileSettingsName(int profile)
{
    switch (profile) {
    case InputProfile::MasterSystem:
        return QStringLiteral("sms");
    case InputProfile::GameGear:
        return QStringLiteral("gg");
    case InputProfile::Sg1000:
        return QStringLiteral("sg");
    case InputProfile::Pico:
        return QStringLiteral("pico");
    default:
        return QStringLiteral("md");
    }
}

QString profileDisplayName(int profile)
{
    switch (profile) {
    case InputProfile::MegaDrive:
        return QStringLiteral("Mega Drive");
    case InputProfile::MasterSystem:
        return QStringLiteral("Master System");
    case InputProfile::GameGear:
        return QStringLiteral("Game Gear");
    case InputProfile::Sg1000:
        return QStringLiteral("SG-1000");
    case InputProfile::Pico:
        return QStringLiteral("Sega Pico");
    default:
        return {};
    }
}

// The sixButton flag matters for the Mega Drive alone. The last three profiles have one fixed
// table and do not look at the device kind.
std::span<const int> buttonList(int profile, bool sixButton, int deviceKind)
{
    switch (profile) {
    case InputProfile::MegaDrive:
        return megaDriveButtons(sixButton, deviceKind);
    case InputProfile::MasterSystem:
        return masterSystemButtons(deviceKind);
    case InputProfile::GameGear:
        return kSmsPad;
    case InputProfile::Sg1000:
    case InputProfile::Pico:
        return kSgPad;
    default:
        return {};
    }
}

// The full pad is offered even when a three-button pad is in use, so Mode and X, Y, Z can be bound
// in advance. An unknown kind on the Mega Drive also lands here, though buttonList would give
// nothing for it.
std::span<const int> mouseBindableButtons(int profile, int deviceKind)
{
    if (profile == InputProfile::MegaDrive && deviceKind != DeviceKind::Menacer
        && deviceKind != DeviceKind::Justifier && deviceKind != DeviceKind::MdMouse)
        return kMdSixButtonPad;
    return buttonList(profile, true, deviceKind);
}

// Copies the ids into a list that owns them, for callers that need a container instead of a view.
QList<int> mouseBindableButtonList(int profile, int deviceKind)
{
    const std::span<const int> ids = mouseBindableButtons(profile, deviceKind);
    return QList<int>(ids.begin(), ids.end());
}

std::span<const int> mouseDeviceKinds(int profile)
{
    if (profile == InputProfile::MegaDrive)
        return kMdPointerKinds;
    if (profile == InputProfile::MasterSystem)
        return kSmsPointerKinds;
    return {};
}

// The order of the tests decides the wording, most specific first. On the Master System with a
// Light Phaser, id 1 is the trigger; with a pad the same id passes the gun test by and reads A.
QString buttonName(int profile, int id, int deviceKind)
{
    if (profile == InputProfile::Pico && id == 0)
        return translateText(QStringLiteral("Красная кнопка"));
    if (profile == InputProfile::Pico && id == 8)
        return translateText(QStringLiteral("Нажатие пера"));
    if (deviceKind == DeviceKind::SmsPaddle && id == 0)
        return translateText(QStringLiteral("Кнопка"));
    if (isGunName(profile, deviceKind)) {
        const QString name = gunButtonName(id);
        if (!name.isEmpty())
            return name;
    }
    const QString name = padButtonName(profile, id);
    // An id that nothing names still gets a visible label: 12 is neither a pad button nor a
    // command, so it shows as its number.
    return name.isEmpty() ? translateText(QStringLiteral("Кнопка %1")).arg(id) : name;
}

// Players count from 0, so player 0 starts connected and the rest do not.
PlayerConfig defaultPlayerConfig(int profile, int player)
{
    PlayerConfig config;
    config.connected = player == 0;
    // The conditional applies to the whole test, since && binds tighter than ?:. The third player
    // on the Mega Drive starts with a Justifier, and every other combination starts with a pad.
    config.controllerType = profile == InputProfile::MegaDrive && player == 2 ? DeviceKind::Justifier : DeviceKind::Pad;
    config.aimSource = player == 2 ? 1 : 0;
    // Asks for the six-button list so that switching pad type later finds a binding for each
    // button. The Auto kind carries the game id itself and is resolved against the actual pad when
    // it is read.
    for (int id : buttonList(profile, true, DeviceKind::Pad))
        config.pad.insert(id, PadBinding {PadBinding::Auto, id, 0});
    // The pad list used above lacks ids 1 and 2, so the gun's trigger and reload are added by
    // hand.
    if (profile == InputProfile::MasterSystem) {
        config.pad.insert(1, PadBinding {PadBinding::Auto, 1, 0});
        config.pad.insert(2, PadBinding {PadBinding::Auto, 2, 0});
    }
    // Without this check an unknown profile would still receive direction keys, because
    // defaultKeys assigns those before it looks at the console.
    if (isValidProfile(profile)) {
        config.key = defaultKeys(profile, player);
        config.mouse = defaultMouse(profile);
    }
    return config;
}

// A modifier is combined with the key in one integer. NextSlot, PreviousSlot, Menu and NormalSpeed
// have no default and give 0.
int defaultCommandKey(int command)
{
    switch (command) {
    case HotkeyCommand::Pause:
        return Qt::Key_P;
    case HotkeyCommand::FastForward:
        return Qt::Key_Tab;
    case HotkeyCommand::QuickSave:
        return Qt::Key_F5;
    case HotkeyCommand::QuickLoad:
        return Qt::Key_F8;
    case HotkeyCommand::Reset:
        // The cast makes this a plain integer OR: Control is 0x04000000 and R is 0x52, which gives
        // 0x04000052. Plain R is rewind, so the modifier bits are what keeps the two apart.
        return int(Qt::ControlModifier) | Qt::Key_R;
    case HotkeyCommand::FullScreen:
        return int(Qt::AltModifier) | Qt::Key_Return;
    case HotkeyCommand::Mute:
        return Qt::Key_M;
    case HotkeyCommand::Rewind:
        return Qt::Key_R;
    case HotkeyCommand::PowerCycle:
        return int(Qt::ShiftModifier | Qt::ControlModifier) | Qt::Key_R;
    case HotkeyCommand::NextFrame:
        return Qt::Key_Period;
    case HotkeyCommand::PreviousFrame:
        return Qt::Key_Comma;
    case HotkeyCommand::SlowDown:
        return Qt::Key_BracketLeft;
    case HotkeyCommand::SpeedUp:
        return Qt::Key_BracketRight;
    case HotkeyCommand::SaveStateFile:
        return int(Qt::ShiftModifier) | Qt::Key_F5;
    case HotkeyCommand::LoadStateFile:
        return int(Qt::ShiftModifier) | Qt::Key_F8;
    case HotkeyCommand::Screenshot:
        return Qt::Key_F12;
    default:
        return 0;
    }
}

bool profileAcceptsDeviceKind(int profile, int deviceKind)
{
    if (deviceKind == DeviceKind::Pad)
        return true;
    if (profile == InputProfile::MegaDrive)
        return deviceKind == DeviceKind::Menacer || deviceKind == DeviceKind::Justifier
            || deviceKind == DeviceKind::MdMouse;
    if (profile == InputProfile::MasterSystem)
        return deviceKind == DeviceKind::LightPhaser || deviceKind == DeviceKind::SmsPaddle
            || deviceKind == DeviceKind::SportsPad;
    return false;
}

// The range tests depend on the order of the enumerators: an adapter inserted between the two ends
// is accepted automatically, one placed outside them is refused.
bool profileAcceptsAdapter(int profile, int adapter)
{
    if (adapter == ControllerAdapter::None)
        return true;
    if (profile == InputProfile::MegaDrive)
        return adapter >= ControllerAdapter::TeamPlayerPort1 && adapter <= ControllerAdapter::FourWayPlay;
    if (profile == InputProfile::MasterSystem)
        return adapter >= ControllerAdapter::MasterTapPort1 && adapter <= ControllerAdapter::MasterTapBothPorts;
    return false;
}

// The totals fit four players on a tap plus one on the free port, 4 + 1 = 5, or taps on both
// ports, 4 + 4 = 8. Whether the profile accepts the adapter is not checked here.
int adapterPlayerCount(int adapter)
{
    switch (adapter) {
    case ControllerAdapter::TeamPlayerPort1:
    case ControllerAdapter::TeamPlayerPort2:
    case ControllerAdapter::MasterTapPort1:
    case ControllerAdapter::MasterTapPort2:
        return 5;
    case ControllerAdapter::TeamPlayerBothPorts:
    case ControllerAdapter::MasterTapBothPorts:
        return 8;
    case ControllerAdapter::FourWayPlay:
        return 4;
    default:
        return 2;
    }
}
