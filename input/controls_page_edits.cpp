// Edits of the port's hardware settings, profile and player changes, the
// page's answer to a J-Cart change and reset to defaults.
#include "input/controls_page.h"

#include "app/text_lookup.h"
#include "input/game_buttons.h"
#include "input/input_manager.h"

#include <QCheckBox>
#include <QComboBox>

void ControlsPage::onProfileChanged()
{
    // The capture belongs to the old profile's action, so it must end before the page shows
    // another one.
    endCapture();
    refresh();
}

void ControlsPage::onPlayerChanged()
{
    endCapture();
    refresh();
}

void ControlsPage::onControllerTypeChanged()
{
    if (m_updating)
        return;
    endCapture();
    editedConfig().sixButton = m_controllerTypeBox->currentData().toBool();
    markDirty();
    refresh();
}

void ControlsPage::onDeviceKindChanged()
{
    if (m_updating)
        return;
    endCapture();
    const int kind = m_deviceTypeBox->currentData().toInt();
    PlayerConfig& config = editedConfig();
    // A negative value is the "nothing connected" entry. controllerType is left alone, so the kind
    // chosen before is still stored.
    if (kind < 0) {
        config.connected = false;
    } else {
        // Behind an adapter the port is a pad in any case. The stored kind is kept for when the
        // adapter is removed.
        if (editedAdapter() == ControllerAdapter::None)
            config.controllerType = kind;
        config.connected = true;
    }
    markDirty();
    refresh();
}

// The box is shown for player 1, but the second gun is stored as player 2, so the edit goes there
// and not to the current player's settings.
void ControlsPage::onSecondGunToggled(bool on)
{
    if (m_updating || currentProfile() != InputProfile::MegaDrive || currentPlayer() != 1)
        return;
    endCapture();
    PlayerConfig& gun = editedConfigFor(InputProfile::MegaDrive, 2);
    gun.connected = on;
    gun.controllerType = DeviceKind::Justifier;
    // Key 2 is profile 0, player 2. It matches the settings edited above as long as
    // InputProfile::MegaDrive is 0.
    m_dirty.insert(2);
    refresh();
}

void ControlsPage::onAimSourceChanged()
{
    if (m_updating)
        return;
    endCapture();
    editedConfig().aimSource = m_aimSourceBox->currentData().toInt();
    markDirty();
    refresh();
}

// Each player has two connected flags, one for play without an adapter and one for play with it.
// The current flags are saved under the old mode, then those of the new mode are put in place.
// Player 3 connected only behind an adapter is off again after a switch to None and back on after
// the next switch.
void ControlsPage::onAdapterChanged()
{
    if (m_updating)
        return;
    endCapture();
    const int profile = currentProfile();
    const int previous = editedAdapter();
    const int chosen = m_adapterBox->currentData().toInt();
    if (previous == chosen)
        return;
    for (int player = 0; player < kPlayerCount; ++player) {
        const int key = profile * kPlayerCount + player;
        // An existing copy wins over the manager's value, so a second switch before apply() saves
        // what the page shows.
        const auto edited = m_configs.constFind(key);
        const bool hasEdit = edited != m_configs.constEnd();
        if (previous != ControllerAdapter::None)
            m_savedWithAdapter[key]
                = hasEdit ? edited->connected : m_input->adapterPlayerConnected(profile, player);
        else
            m_savedWithoutAdapter[key]
                = hasEdit ? edited->connected : m_input->storedPlayerConfig(profile, player).connected;
    }
    m_adapters[profile] = chosen;
    m_adapterChanged.insert(profile);
    for (int player = 0; player < kPlayerCount; ++player) {
        const int key = profile * kPlayerCount + player;
        // A player without edits gets a fresh copy of the stored settings. It is not added to
        // m_dirty, so apply() sends only the adapter for that player.
        if (!m_dirty.contains(key))
            m_configs[key] = m_input->storedPlayerConfig(profile, player);
        PlayerConfig& config = m_configs[key];
        // Without a saved flag from this session the manager's own value for the mode is used.
        // Going from one adapter to another reads back the flags saved just above.
        if (chosen != ControllerAdapter::None)
            config.connected = m_savedWithAdapter.value(key, m_input->adapterPlayerConnected(profile, player));
        else
            config.connected
                = m_savedWithoutAdapter.value(key, m_input->storedPlayerConfig(profile, player).connected);
    }
    refresh();
}

void ControlsPage::onJcartChanged()
{
    const auto it = m_adapters.constFind(InputProfile::MegaDrive);
    if (it != m_adapters.constEnd()
        && (it.value() == ControllerAdapter::TeamPlayerBothPorts || it.value() == ControllerAdapter::MasterTapBothPorts)) {
        // An unsaved choice of an adapter for both ports is forgotten rather than set to None, so
        // apply() sends no adapter for this profile.
        m_adapters.remove(InputProfile::MegaDrive);
        m_adapterChanged.remove(InputProfile::MegaDrive);
    }
    refresh();
}

void ControlsPage::resetToDefaults()
{
    endCapture();
    const int profile = currentProfile();
    const int player = currentPlayer();
    if (isCommandTab()) {
        for (int command : hotkeyCommandList())
            m_commandKeys[command] = {defaultCommandKey(command), 0};
        m_commandKeysChanged = true;
        // The restored keys are taken from the game buttons, since checkCommandKeys() refuses a
        // key used by both. The -1 values spare no button.
        for (int command : hotkeyCommandList())
            releaseGameKey(defaultCommandKey(command), -1, -1, -1);
        const PlayerConfig defaults = defaultPlayerConfig(profile, player);
        PlayerConfig& config = editedConfig();
        // Commands' gamepad bindings are stored per player, so only the shown player's are reset,
        // while the keys above are reset for everyone.
        for (int command : hotkeyCommandList()) {
            config.pad.insert(command, defaults.pad.value(command));
            config.padSecondary.insert(command, defaults.padSecondary.value(command));
        }
        markDirty();
        refresh();
        setStatus(translateText(QStringLiteral("Клавиши команд и кнопки геймпада этого порта сброшены к исходным.")),
                  false);
        return;
    }
    PlayerConfig& config = editedConfig();
    config = defaultPlayerConfig(profile, player);
    // Keeps the player in use behind the adapter, whatever the defaults say about the port.
    if (editedAdapter() != ControllerAdapter::None)
        config.connected = true;
    markDirty();
    // Walks a copy, so the iterators stay valid even if releasing a key changes the bindings.
    const KeyBindingMap keys = config.key;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        if (it.value() == 0)
            continue;
        removeKeyFromCommands(it.value(), -1);
        // The button that has just received the key is named as the exception; without it the
        // reset would take away its own defaults.
        releaseGameKey(it.value(), profile, player, it.key());
    }
    refresh();
    setStatus(translateText(QStringLiteral("Настройки этого игрока и системы сброшены к исходным.")), false);
}
