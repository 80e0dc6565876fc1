// The port panel of the controls page: adapter, player and controller
// lists, the gamepad list, the player's settings and the diagram.
#include "input/controls_page.h"

#include "app/text_lookup.h"
#include "input/controller_diagram.h"
#include "input/game_buttons.h"
#include "input/input_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTabBar>
#include <QTableWidget>

namespace {

// The test rests on the numeric order of the DeviceKind values, so a kind placed between
// LightPhaser and SportsPad counts as a pointer device too. fillGameTable applies the same range
// when it decides whether a row gets mouse selectors; the two must agree.
bool isPointerKind(int kind)
{
    return kind >= DeviceKind::LightPhaser && kind <= DeviceKind::SportsPad;
}

// Shares its lower bound with isPointerKind and stops at Justifier, so this too depends on the
// order of the DeviceKind values. The result picks the aiming label and shows the crosshair
// option.
bool isGunKind(int kind)
{
    return kind >= DeviceKind::LightPhaser && kind <= DeviceKind::Justifier;
}

QString percentText(int value)
{
    return QStringLiteral("%1 %").arg(value);
}

} // namespace

void ControlsPage::fillAdapterBox()
{
    // Clearing and refilling the box moves its current index. Without the block that would be
    // announced as if the user had picked another adapter.
    const QSignalBlocker block(m_adapterBox);
    m_adapterBox->clear();
    const int profile = currentProfile();
    m_adapterBox->addItem(translateText(QStringLiteral("Нет адаптера")), ControllerAdapter::None);
    if (profile == InputProfile::MegaDrive) {
        m_adapterBox->addItem(translateText(QStringLiteral("Team Player · порт 1")), ControllerAdapter::TeamPlayerPort1);
        m_adapterBox->addItem(translateText(QStringLiteral("Team Player · порт 2")), ControllerAdapter::TeamPlayerPort2);
        // The entry for both ports is left out while a J-Cart is shown; the single-port entries
        // stay available.
        if (!jcartShown())
            m_adapterBox->addItem(translateText(QStringLiteral("Team Player · оба порта")),
                                  ControllerAdapter::TeamPlayerBothPorts);
        m_adapterBox->addItem(QStringLiteral("4 Way Play"), ControllerAdapter::FourWayPlay);
    } else if (profile == InputProfile::MasterSystem) {
        m_adapterBox->addItem(translateText(QStringLiteral("Master Tap · порт 1")), ControllerAdapter::MasterTapPort1);
        m_adapterBox->addItem(translateText(QStringLiteral("Master Tap · порт 2")), ControllerAdapter::MasterTapPort2);
        m_adapterBox->addItem(translateText(QStringLiteral("Master Tap · оба порта")),
                              ControllerAdapter::MasterTapBothPorts);
    }
    // An adapter that has no entry for this profile gives -1, which leaves the box without a
    // selection and the stored setting untouched.
    m_adapterBox->setCurrentIndex(m_adapterBox->findData(editedAdapter()));
    const bool visible = profile == InputProfile::MegaDrive || profile == InputProfile::MasterSystem;
    m_adapterLabel->setVisible(visible);
    m_adapterBox->setVisible(visible);
}

// Offers the device kinds that the shown player can have under the edited adapter. Call it after
// the player list is settled, because the choice depends on currentPlayer().
void ControlsPage::fillDeviceKindBox(const PlayerConfig& config)
{
    const QSignalBlocker block(m_deviceTypeBox);
    m_deviceTypeBox->clear();
    // -1 stands for a disconnected player and is not a stored kind. The configuration keeps its
    // controllerType next to the connected flag, so both are needed to choose the entry at the
    // end.
    m_deviceTypeBox->addItem(translateText(QStringLiteral("Нет")), -1);
    m_deviceTypeBox->addItem(translateText(QStringLiteral("Геймпад")), DeviceKind::Pad);
    const int profile = currentProfile();
    const int player = currentPlayer();
    // Devices other than a pad need a console port of their own: no adapter, no J-Cart pad, and
    // player index 0 or 1.
    if (editedAdapter() == ControllerAdapter::None && !isJcartPlayer(player) && player <= 1) {
        if (profile == InputProfile::MegaDrive) {
            m_deviceTypeBox->addItem(QStringLiteral("MD Mouse"), DeviceKind::MdMouse);
            // Player indexes start at 0, so 1 is the second port. The two guns are offered there
            // and not on the first port.
            if (player == 1) {
                m_deviceTypeBox->addItem(QStringLiteral("Menacer"), DeviceKind::Menacer);
                m_deviceTypeBox->addItem(QStringLiteral("Justifier"), DeviceKind::Justifier);
            }
        } else if (profile == InputProfile::MasterSystem) {
            m_deviceTypeBox->addItem(QStringLiteral("Light Phaser"), DeviceKind::LightPhaser);
            m_deviceTypeBox->addItem(QStringLiteral("SMS Paddle"), DeviceKind::SmsPaddle);
            m_deviceTypeBox->addItem(QStringLiteral("Sports Pad"), DeviceKind::SportsPad);
        }
    }
    m_deviceTypeBox->setCurrentIndex(m_deviceTypeBox->findData(config.connected ? config.controllerType : -1));
}

// Rebuilds the whole port panel and both tables from the current configuration. m_updating is set
// for the duration, so the slots that listen to the sliders and lists return before they write a
// value back or mark the page as changed.
void ControlsPage::refresh()
{
    m_updating = true;
    fillAdapterBox();
    rebuildPlayerList();
    // Read after rebuildPlayerList(), which may fall back to the first entry when the former
    // player is no longer listed. An earlier read could describe a different player from the one
    // shown.
    const PlayerConfig config = shownConfig();
    const int profile = currentProfile();
    const int player = currentPlayer();
    const int kind = config.controllerType;
    const bool connected = config.connected;
    const bool noAdapter = editedAdapter() == ControllerAdapter::None;
    // Player index 2 without an adapter is the second gun entry that rebuildPlayerList() adds. It
    // has no device choice of its own, so the type and pad rows are hidden for it.
    const bool secondGun = noAdapter && profile == InputProfile::MegaDrive && player == 2 && !isJcartPlayer(player);

    const bool padType = connected && (kind == DeviceKind::Pad || kind > 6) && profile == InputProfile::MegaDrive
        && !secondGun;
    m_padTypeLabel->setVisible(padType);
    m_controllerTypeBox->setVisible(padType);
    {
        const QSignalBlocker block(m_controllerTypeBox);
        m_controllerTypeBox->setCurrentIndex(config.sixButton ? 1 : 0);
    }
    m_deviceLabel->setVisible(!secondGun);
    m_deviceTypeBox->setVisible(!secondGun);
    fillDeviceKindBox(config);

    // The option belongs to the Justifier on the second port, but its state is stored elsewhere:
    // it is the connected flag of Mega Drive player index 2, read just below.
    m_secondJustifierBox->setVisible(noAdapter && profile == InputProfile::MegaDrive && player == 1 && connected
                                     && kind == DeviceKind::Justifier);
    {
        const QSignalBlocker block(m_secondJustifierBox);
        m_secondJustifierBox->setChecked(configFor(InputProfile::MegaDrive, 2).connected);
    }

    m_aimLabel->setText(translateText(isGunKind(kind) ? QStringLiteral("Прицеливание") : QStringLiteral("Движение")));
    m_aimLabel->setVisible(connected && isPointerKind(kind));
    m_aimSourceBox->setVisible(connected && isPointerKind(kind));
    {
        const QSignalBlocker block(m_aimSourceBox);
        // An aim source without an entry gives -1 from findData, and std::max turns that into the
        // first entry.
        m_aimSourceBox->setCurrentIndex(std::max(0, m_aimSourceBox->findData(config.aimSource)));
    }
    m_crosshairBox->setVisible(connected && isGunKind(kind));
    {
        const QSignalBlocker block(m_crosshairBox);
        m_crosshairBox->setChecked(config.showCrosshair);
    }
    // Column 3 holds the mouse selectors, which fillGameTable() creates for pointer kinds only.
    m_gameTable->setColumnHidden(3, !isPointerKind(kind));

    // onSensitivityChanged() repeats this condition to choose the field it writes. If the two
    // differ, the slider shows one sensitivity and changes the other.
    const bool stick = profile != InputProfile::Pico && config.aimSource != 0;
    const bool mouseLike = kind == DeviceKind::MdMouse || kind == DeviceKind::SportsPad;
    m_sensitivityLabel->setText(translateText(stick ? QStringLiteral("Скорость стика") : QStringLiteral("Скорость мыши")));
    // On Pico stick is false, so the slider appears for a connected player whatever its kind. On
    // other profiles it needs an MD Mouse or a Sports Pad.
    const bool sensitivityVisible = connected && (mouseLike || (!stick && profile == InputProfile::Pico));
    m_sensitivityLabel->setVisible(sensitivityVisible);
    m_sensitivitySlider->setVisible(sensitivityVisible);
    m_sensitivityValue->setVisible(sensitivityVisible);
    // The clamp limits what is displayed, not what is stored: a saved 500 is passed on as 400, and
    // the configuration keeps 500 because m_updating stops the slot from writing.
    m_sensitivitySlider->setValue(std::clamp(stick ? config.analogSensitivity : config.mouseSensitivity, 25, 400));
    // Set explicitly because a slider does not emit valueChanged when its value stays the same,
    // which would leave the old text in place.
    m_sensitivityValue->setText(percentText(m_sensitivitySlider->value()));

    refreshGamepadList();
    m_deadzoneSlider->setValue(std::clamp(config.deadzone, 5, 60));
    m_deadzoneValue->setText(percentText(m_deadzoneSlider->value()));

    m_diagram->setProfile(profile);
    m_diagram->setSixButton(config.sixButton);
    m_diagram->setDeviceKind(kind);
    m_diagram->setMinimumHeight(210);
    // The diagram and the game table both take their actions from playerActions(), so they cover
    // the same buttons.
    m_diagram->setTargets(playerActions());
    fillGameTable();
    fillCommandTable();
    // Cleared before the selection is made, since onTableSelectionChanged() ignores the table
    // while the flag is set.
    m_updating = false;
    selectFirstAction();
}

void ControlsPage::selectFirstAction()
{
    if (isCommandTab()) {
        selectAction(HotkeyCommand::kFirst);
        return;
    }
    const QList<int> actions = playerActions();
    // With no actions, -1 is passed on. It matches no table row, yet selectAction() still ends a
    // pending capture and updates the buttons.
    selectAction(actions.isEmpty() ? -1 : actions.first());
}

// Fills the player box and the tab bar with the same entries. The player index travels as item
// data, because an entry's position need not equal its index.
void ControlsPage::rebuildPlayerList()
{
    const QSignalBlocker playerBlock(m_playerBox);
    const QSignalBlocker tabBlock(m_tabs);
    // The open tab and the player have to be read before anything is cleared; afterwards there is
    // no selection left to restore.
    const bool commandTab = isCommandTab();
    const int player = currentPlayer();
    m_playerBox->clear();
    const int profile = currentProfile();
    const int adapter = editedAdapter();
    if (adapter == ControllerAdapter::None) {
        m_playerBox->addItem(translateText(QStringLiteral("Порт 1")), 0);
        if (profile != InputProfile::GameGear && profile != InputProfile::Pico)
            m_playerBox->addItem(translateText(QStringLiteral("Порт 2")), 1);
        if (secondGunAvailable())
            m_playerBox->addItem(translateText(QStringLiteral("Второй пистолет")), 2);
    } else {
        const int count = adapterPlayerCount(adapter);
        for (int index = 0; index < count; ++index)
            m_playerBox->addItem(QStringLiteral("P%1").arg(index + 1), index);
    }
    const int base = jcartBase();
    if (base != 0) {
        // Labels count from 1 while the data counts from 0. With a base of 2 the entries are
        // "J-Cart 1 · P3" with data 2 and "J-Cart 2 · P4" with data 3.
        for (int pad = 0; pad < 2; ++pad)
            m_playerBox->addItem(translateText(QStringLiteral("J-Cart %1 · P%2")).arg(pad + 1).arg(base + pad + 1),
                                 base + pad);
    }
    // A player that the new adapter does not offer is replaced by the first entry.
    m_playerBox->setCurrentIndex(std::max(0, m_playerBox->findData(player)));
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (int index = 0; index < m_playerBox->count(); ++index) {
        const int tab = m_tabs->addTab(m_playerBox->itemText(index));
        m_tabs->setTabData(tab, m_playerBox->itemData(index));
    }
    // The command tab comes last and carries no player data, so its position is count() - 1.
    m_tabs->addTab(translateText(QStringLiteral("Команды")));
    m_tabs->setCurrentIndex(commandTab ? m_tabs->count() - 1 : m_playerBox->currentIndex());
    showPanels(commandTab);
}

void ControlsPage::showPanels(bool commandTab)
{
    m_portPanel->setVisible(!commandTab);
    m_commandPanel->setVisible(commandTab);
}

void ControlsPage::onTabChanged(int index)
{
    // A pending capture belongs to a cell of the tab being left, so it is ended before anything
    // else changes.
    endCapture();
    if (index < 0)
        return;
    const bool commandTab = isCommandTab();
    if (!commandTab) {
        // When the tab stands for another player, moving the box is all that happens here. The
        // lines below serve a switch that keeps the player, such as going from the commands back
        // to the same port.
        const int item = m_playerBox->findData(m_tabs->tabData(index));
        if (item >= 0 && item != m_playerBox->currentIndex()) {
            m_playerBox->setCurrentIndex(item);
            return;
        }
    }
    showPanels(commandTab);
    selectFirstAction();
}

void ControlsPage::refreshGamepadList()
{
    if (!m_gamepadBox)
        return;
    const QString device = editedConfig().device;
    {
        const QSignalBlocker block(m_gamepadBox);
        m_gamepadBox->clear();
        m_gamepadBox->addItem(translateText(QStringLiteral("Автоматически")), QStringLiteral("auto"));
        m_gamepadBox->addItem(translateText(QStringLiteral("Без геймпада")), QStringLiteral("none"));
        for (const GamepadInfo& pad : m_input->gamepads()) {
            m_gamepadBox->addItem(pad.name, pad.identifier);
            m_gamepadBox->setItemData(m_gamepadBox->count() - 1, pad.identifier, Qt::ToolTipRole);
            // Names are remembered beyond the life of this list, so that a gamepad unplugged later
            // can still be shown by name.
            m_gamepadNames.insert(pad.identifier, pad.name);
        }
        int index = m_gamepadBox->findData(device);
        // The chosen gamepad is not connected. It gets an entry of its own, which keeps the choice
        // visible; if its name was not seen before, the identifier serves as the label.
        if (index < 0) {
            m_gamepadBox->addItem(translateText(QStringLiteral("Отключено: %1")).arg(m_gamepadNames.value(device, device)),
                                  device);
            index = m_gamepadBox->count() - 1;
            m_gamepadBox->setItemData(index, device, Qt::ToolTipRole);
        }
        m_gamepadBox->setCurrentIndex(index);
    }
    updateButtons();
}

void ControlsPage::onGamepadChosen()
{
    if (m_updating)
        return;
    // Ended before the device changes, so that a capture begun with the former gamepad does not
    // carry over to the new one.
    endCapture();
    editedConfig().device = m_gamepadBox->currentData().toString();
    markDirty();
    updateButtons();
}

void ControlsPage::onDeadzoneChanged(int value)
{
    // The label follows the slider even during refresh(); storing the value is reserved for
    // changes made outside it.
    m_deadzoneValue->setText(percentText(value));
    if (m_updating)
        return;
    editedConfig().deadzone = value;
    markDirty();
}

void ControlsPage::onSensitivityChanged(int value)
{
    m_sensitivityValue->setText(percentText(value));
    if (m_updating)
        return;
    PlayerConfig& config = editedConfig();
    // Same rule as in refresh(): a non-zero aim source edits the stick speed, except on Pico,
    // where the mouse speed is edited.
    if (currentProfile() != InputProfile::Pico && config.aimSource != 0)
        config.analogSensitivity = value;
    else
        config.mouseSensitivity = value;
    markDirty();
}

void ControlsPage::onCrosshairToggled(bool on)
{
    if (m_updating)
        return;
    editedConfig().showCrosshair = on;
    markDirty();
}

void ControlsPage::onPreviewChanged(uint player, uint mask)
{
    // The mask describes the buttons of the running system, so it is drawn only when that system
    // is the edited profile and the player is the one shown.
    if (int(player) == currentPlayer() && currentProfile() == m_input->system())
        m_diagram->setPressedMask(int(mask));
}
