// Validation of the page's edits and handing them to the input manager.
#include "input/controls_page.h"

#include "app/text_lookup.h"
#include "input/game_buttons.h"
#include "input/input_manager.h"
#include "input/key_codes.h"

#include <QCheckBox>

namespace {

// Relies on the order of the DeviceKind values: a kind placed between LightPhaser and SportsPad
// counts as a pointer device.
bool isPointerKind(int kind)
{
    return kind >= DeviceKind::LightPhaser && kind <= DeviceKind::SportsPad;
}

// An aimSource of 0 means the system mouse. A device that is not connected does not count,
// whatever its settings.
bool usesMouse(const PlayerConfig& config)
{
    return config.connected && isPointerKind(config.controllerType) && config.aimSource == 0;
}

bool holdsKey(const KeyBindingMap& map, int key)
{
    for (int value : map) {
        if (value == key)
            return true;
    }
    return false;
}

} // namespace

bool ControlsPage::validate()
{
    // A sequence between two steps has no m_captureAction, so m_sequence is tested as well; the
    // manager may also be waiting for a gamepad button.
    if (m_captureAction >= 0 || !m_sequence.isEmpty() || m_input->isCapturing()) {
        setStatus(translateText(QStringLiteral("Завершите или отмените текущее назначение.")), true);
        return false;
    }
    return checkBindings();
}

// Stops at the first failure, so the page shows one message and one place. Command keys and device
// rules come first; then only the edited players are checked.
bool ControlsPage::checkBindings()
{
    if (!checkCommandKeys() || !checkDeviceRules())
        return false;
    for (int key : m_dirty) {
        if (!checkPlayerBindings(key))
            return false;
    }
    return true;
}

// A command key must not be reserved, used twice among the commands or held by a game button. One
// set covers all commands and both slots, so a command with the same key in both slots fails too.
bool ControlsPage::checkCommandKeys()
{
    QSet<int> seen;
    for (int command : hotkeyCommandList()) {
        // mid(0, 2) also copes with a command that has no entry or only one key: the list is then
        // just shorter.
        for (int key : m_commandKeys.value(command).mid(0, 2)) {
            if (key == 0)
                continue;
            if (isReservedKey(key) || seen.contains(key)) {
                showLocation(currentProfile(), currentPlayer(), true);
                setStatus(
                    translateText(QStringLiteral("Проверьте клавиши команд: есть повтор или зарезервированное сочетание.")),
                    true);
                return false;
            }
            seen.insert(key);
            // Command keys belong to no profile, so each one is compared with the buttons of every
            // player in every profile, edited or not. The comparison is on the whole stored
            // number, modifiers included.
            for (int profile = 0; profile < InputProfile::kCount; ++profile) {
                for (int player = 0; player < kPlayerCount; ++player) {
                    const PlayerConfig config = configFor(profile, player);
                    if (holdsKey(config.key, key) || holdsKey(config.keySecondary, key)) {
                        showLocation(profile, player, false);
                        setStatus(translateText(QStringLiteral("Клавиша команды также назначена кнопке игры.")), true);
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// Applies only to profiles with an edit and no adapter; with an adapter the ports are treated as
// pads, so there is no gun or mouse to share.
bool ControlsPage::checkDeviceRules()
{
    for (int profile = 0; profile < InputProfile::kCount; ++profile) {
        bool edited = m_adapterChanged.contains(profile);
        for (int player = 0; player < kPlayerCount; ++player)
            edited = edited || m_dirty.contains(profile * kPlayerCount + player);
        if (!edited || editedAdapterOf(profile) != ControllerAdapter::None)
            continue;
        const PlayerConfig first = configFor(profile, 0);
        const PlayerConfig second = configFor(profile, 1);
        const PlayerConfig third = configFor(profile, 2);
        // Player 0 on Mega Drive may have only a pad or a mouse. The connected flag is not asked,
        // so a gun left on a disconnected port is refused as well.
        if (profile == InputProfile::MegaDrive && first.controllerType != DeviceKind::Pad
            && first.controllerType != DeviceKind::MdMouse) {
            showLocation(InputProfile::MegaDrive, 0, false);
            setStatus(translateText(QStringLiteral("Для Mega Drive пистолет выбирается на порту 2.")), true);
            return false;
        }
        // Two light phasers on ports 0 and 1, both with aimSource 0, give 1 + 1 = 2 and fail;
        // moving either to another aim source gives 1 and passes.
        int users = (usesMouse(first) ? 1 : 0) + (usesMouse(second) ? 1 : 0);
        bool secondGunUser = false;
        // The second Justifier is kept in player 2's settings and counts only while player 1 has a
        // connected Justifier.
        if (profile == InputProfile::MegaDrive && second.connected && second.controllerType == DeviceKind::Justifier
            && third.connected && third.aimSource == 0) {
            secondGunUser = true;
            ++users;
        }
        if (users >= 2) {
            // Opens the device added last to the count: player 2 for the second gun, otherwise
            // player 1.
            showLocation(profile, secondGunUser ? 2 : 1, false);
            setStatus(translateText(QStringLiteral("Одна мышь управляет одним устройством. Для другого выберите левый стик.")),
                      true);
            return false;
        }
    }
    return true;
}

bool ControlsPage::checkPlayerBindings(int configKey)
{
    // With eight players per profile, key 10 is profile 1, player 2.
    const int profile = configKey / kPlayerCount;
    const int player = configKey % kPlayerCount;
    const PlayerConfig config = m_configs.value(configKey);
    const int adapter = editedAdapterOf(profile);
    // Behind an adapter the stored controllerType is ignored and the port is checked as a pad.
    int kind = adapter != ControllerAdapter::None ? DeviceKind::Pad : config.controllerType;
    if (profile == InputProfile::MegaDrive && m_input->system() == InputProfile::MegaDrive && m_input->jcartEnabled()
        && adapter == ControllerAdapter::None) {
        // Here first and second are players 1 and 2, not 0 and 1 as in checkDeviceRules().
        const PlayerConfig first = storedOrEdited(InputProfile::MegaDrive, 1);
        const PlayerConfig second = storedOrEdited(InputProfile::MegaDrive, 2);
        // The two J-Cart pads normally take players 2 and 3. When player 1 has a Justifier and the
        // second gun is connected, player 2 is that gun and the pads move to 3 and 4.
        const int base
            = 2 + (first.connected && first.controllerType == DeviceKind::Justifier && second.connected ? 1 : 0);
        if (player >= base && player < base + 2)
            kind = DeviceKind::Pad;
    }
    // Only buttons the current device has are checked, so a binding left over from another device
    // cannot block the edit.
    const auto buttons = buttonList(profile, config.sixButton, kind);

    // The set is per player: a key shared by two players is not refused here.
    QSet<int> keys;
    for (int button : buttons) {
        for (int key : {config.key.value(button), config.keySecondary.value(button)}) {
            if (key == 0)
                continue;
            if (isReservedKey(key) || keys.contains(key)) {
                showLocation(profile, player, false);
                setStatus(translateText(QStringLiteral("Проверьте клавиши: есть повтор или зарезервированная клавиша.")),
                          true);
                return false;
            }
            keys.insert(key);
        }
    }

    QList<PadBinding> pads;
    // Buttons and commands share one list because a player's gamepad serves both: an element bound
    // to a button and to a command is a duplicate.
    QList<int> actions(buttons.begin(), buttons.end());
    actions.append(hotkeyCommandList());
    for (int action : actions) {
        for (const PadBinding& binding : {config.pad.value(action), config.padSecondary.value(action)}) {
            // None and Auto name no particular element, so they may repeat.
            if (binding.kind == PadBinding::None || binding.kind == PadBinding::Auto)
                continue;
            if (pads.contains(binding)) {
                // Commands come after the buttons in the list, so a clash between the two kinds
                // opens the command tab.
                showLocation(profile, player, action >= HotkeyCommand::kFirst);
                setStatus(translateText(QStringLiteral("Проверьте геймпад: один элемент назначен двум действиям.")), true);
                return false;
            }
            pads.append(binding);
        }
    }

    // Mouse buttons are stored per device kind and a pad uses none, so the last check is for the
    // other kinds.
    if (kind == DeviceKind::Pad)
        return true;
    QSet<int> mice;
    for (int button : buttons) {
        for (int value : {config.mouse.value(kind).value(button), config.mouseSecondary.value(kind).value(button)}) {
            if (value == 0)
                continue;
            if (mice.contains(value)) {
                showLocation(profile, player, false);
                setStatus(translateText(QStringLiteral("Проверьте мышь: одна кнопка назначена двум действиям.")), true);
                return false;
            }
            mice.insert(value);
        }
    }
    return true;
}

bool ControlsPage::apply()
{
    if (!validate())
        return false;
    for (int profile : m_adapterChanged)
        m_input->setAdapter(profile, m_adapters.value(profile, ControllerAdapter::None));
    // Cleared only after the hand-over, so the next apply() does not send the same adapters again.
    m_adapterChanged.clear();
    for (int key : m_dirty)
        m_input->setPlayerConfig(key / kPlayerCount, key % kPlayerCount, m_configs.value(key));
    m_dirty.clear();
    if (m_commandKeysChanged) {
        m_input->setCommandKeys(m_commandKeys);
        m_commandKeysChanged = false;
        // Reads the keys back from the manager, so the page and its table show what the manager
        // now holds rather than what was sent.
        for (int command : hotkeyCommandList())
            m_commandKeys[command] = {m_input->commandKey(command, 0), m_input->commandKey(command, 1)};
        fillCommandTable();
    }
    // These two boxes have no changed mark and are sent on each successful apply.
    m_input->setBackgroundGamepadEnabled(m_backgroundGamepadBox->isChecked());
    m_input->setMouseCaptureEnabled(m_mouseCaptureBox->isChecked());
    return true;
}
