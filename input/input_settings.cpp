// The "input" group of settings.ini: loading with its clamping and
// migration, writing one player, and the hotkey keys.
#include "input/game_buttons.h"
#include "input/input_manager.h"
#include "input/input_manager_impl.h"
#include "input/key_codes.h"
#include "input/pad_binding.h"
#include "input/player_rules.h"

#include <QSet>
#include <QSettings>

namespace {

// The file counts players from 1 and the code from 0, so player 0 of the Mega Drive profile lives
// under input/md/player1/. Reading and writing both build their keys from this prefix; a change
// here would leave stored settings unread.
QString playerPrefix(int profile, int player)
{
    return QStringLiteral("input/%1/player%2/").arg(profileSettingsName(profile)).arg(player + 1);
}

QString adapterPlayerKey(int profile, int player)
{
    return QStringLiteral("input/%1/adapterPlayer%2/connected").arg(profileSettingsName(profile)).arg(player + 1);
}

// A missing key and text that is not a number both end in the fallback, because toInt reports
// failure for each. Range checks are left to the caller.
int readInt(const QSettings& settings, const QString& key, int fallback)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok ? value : fallback;
}

// Only a missing key gives the fallback. Stored text follows QVariant's rules: an empty text, 0
// and false count as false, other text as true.
bool readBool(const QSettings& settings, const QString& key, bool fallback)
{
    const QVariant value = settings.value(key);
    return value.isValid() ? value.toBool() : fallback;
}

int readAdapter(const QSettings& settings, int profile)
{
    const int value = readInt(settings, QStringLiteral("input/%1/adapter").arg(profileSettingsName(profile)), 0);
    return profileAcceptsAdapter(profile, value) ? value : ControllerAdapter::None;
}

// A stored binding replaces the default; "auto" means the button itself.
void readPadBinding(const QSettings& settings, const QString& key, int id, PadBindingMap& bindings)
{
    // No entry means that the default still holds, since writePlayerSettings removes entries equal
    // to it. A stored none is different and takes the default out of the map.
    if (!settings.contains(key))
        return;
    PadBinding binding = parsePadBinding(settings.value(key).toString());
    if (binding.kind == PadBinding::Auto)
        binding.index = id;
    if (binding.isNone())
        bindings.remove(id);
    else
        bindings.insert(id, binding);
}

void readGameKey(const QSettings& settings, const QString& key, int id, KeyBindingMap& keys)
{
    if (!settings.contains(key))
        return;
    // A result of 0 deletes the default key instead of storing 0: an unbound key is a missing map
    // entry, and configurations are compared map by map.
    const int value = storedGameKey(readInt(settings, key, 0));
    if (value == 0)
        keys.remove(id);
    else
        keys.insert(id, value);
}

// Values other than one mouse button are ignored, so the default stays.
void readMouseBinding(const QSettings& settings, const QString& key, int kind, int id, MouseBindingMap& mouse)
{
    if (!settings.contains(key))
        return;
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    if (!ok || !isMouseBindingValue(value))
        return;
    // The lookup creates an empty inner map when the kind has none, and the kind is removed again
    // below if nothing is left in it. An empty leftover would make this map differ from a default
    // without the kind, although both bind nothing.
    QMap<int, int>& buttons = mouse[kind];
    if (value == 0)
        buttons.remove(id);
    else
        buttons.insert(id, value);
    if (buttons.isEmpty())
        mouse.remove(kind);
}

// When write is false the old entry is deleted, so a value set back to its default does not
// survive in the file as a stale entry.
void writeOrRemove(QSettings& settings, const QString& key, bool write, const QVariant& value)
{
    if (write)
        settings.setValue(key, value);
    else
        settings.remove(key);
}

// Whether a Mega Drive entry still has its default configuration, so that a
// migrated gun may take its place. Player 1 of the older layout aimed with
// the stick as the second gun; as a pad that still counts as untouched.
bool hasDefaultConfiguration(const PlayerConfig& config, int player)
{
    // Every field of PlayerConfig takes part, so a single changed binding or sensitivity keeps a
    // player's entry from being overwritten by the gun. A field added to the struct has to be
    // compared here as well.
    const PlayerConfig defaults = defaultPlayerConfig(InputProfile::MegaDrive, player);
    const bool aimMatches = config.aimSource == defaults.aimSource
        || (player == 1 && config.aimSource == 1 && config.controllerType == DeviceKind::Pad);
    return config.connected == defaults.connected && config.sixButton == defaults.sixButton
        && config.controllerType == defaults.controllerType && aimMatches
        && config.showCrosshair == defaults.showCrosshair && config.device == defaults.device
        && config.deadzone == defaults.deadzone && config.mouseSensitivity == defaults.mouseSensitivity
        && config.analogSensitivity == defaults.analogSensitivity && config.pad == defaults.pad
        && config.key == defaults.key && config.mouse == defaults.mouse && config.padSecondary.isEmpty()
        && config.keySecondary.isEmpty() && config.mouseSecondary.isEmpty();
}

// The keypad bit does not count: a keypad key without Shift, Control, Alt or Meta is a plain key
// and can clash with a game key.
bool hasModifier(int key)
{
    return key & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

// The order matters. Defaults go in first because the readers replace only what the file holds.
// The hotkeys are cleaned after all players are read and migrated, since cleaning compares them
// with every player's game keys. Gamepads start last, when the configuration is complete.
void InputManager::loadSettings(const QString& settingsFile)
{
    d->settingsPath = settingsFile;
    for (int profile = 0; profile < InputProfile::kCount; ++profile) {
        for (int player = 0; player < kPlayerCount; ++player)
            d->players[profile][player] = defaultPlayerConfig(profile, player);
        d->adapterPlayerConnected[profile].fill(true);
    }
    QSettings settings(settingsFile, QSettings::IniFormat);
    for (int profile = 0; profile < InputProfile::kCount; ++profile)
        d->adapters[profile] = readAdapter(settings, profile);
    d->backgroundGamepadEnabled = readBool(settings, QStringLiteral("input/backgroundGamepad"), false);
    d->mouseCaptureEnabled = readBool(settings, QStringLiteral("input/mouseCapture"), true);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, d->backgroundGamepadEnabled ? "1" : "0");
    for (int profile = 0; profile < InputProfile::kCount; ++profile) {
        for (int player = 0; player < kPlayerCount; ++player)
            readPlayer(settings, profile, player);
    }
    // Migration moves guns between players, so the device rules run after it and see each player's
    // final kind.
    migrateMegaDriveGuns();
    forceDeviceKinds();
    for (int command : hotkeyCommandList()) {
        const int primary = readInt(settings, QStringLiteral("input/commands/key/%1").arg(command),
                                    defaultCommandKey(command));
        const int secondary = readInt(settings, QStringLiteral("input/commands/keySecondary/%1").arg(command), 0);
        d->commandKeys.insert(command, primary == 0 ? 0 : normalizeKeyCombination(primary));
        d->commandKeysSecondary.insert(command, secondary == 0 ? 0 : normalizeKeyCombination(secondary));
    }
    normalizeCommandKeys();
    startGamepads();
}

// Overwrites the configuration field by field and uses each field's current value as the fallback,
// so loadSettings must have filled in the defaults before.
void InputManager::readPlayer(QSettings& settings, int profile, int player)
{
    PlayerConfig& config = d->players[profile][player];
    const QString prefix = playerPrefix(profile, player);
    // writePlayerSettings stores the device unconditionally, so its absence marks a player not yet
    // saved in the current form.
    const bool hasDevice = settings.contains(prefix + QStringLiteral("device"));
    if (hasDevice)
        config.device = settings.value(prefix + QStringLiteral("device")).toString();
    d->adapterPlayerConnected[profile][player] = readBool(settings, adapterPlayerKey(profile, player), true);
    config.connected = readBool(settings, prefix + QStringLiteral("connected"), config.connected);
    config.sixButton = readBool(settings, prefix + QStringLiteral("sixButton"), config.sixButton);
    const int kind = readInt(settings, prefix + QStringLiteral("controllerType"), config.controllerType);
    config.controllerType = profileAcceptsDeviceKind(profile, kind) ? kind : DeviceKind::Pad;
    config.aimSource = readInt(settings, prefix + QStringLiteral("aimSource"), config.aimSource) == 1 ? 1 : 0;
    config.showCrosshair = readBool(settings, prefix + QStringLiteral("showCrosshair"), config.showCrosshair);
    config.deadzone = clampDeadzone(readInt(settings, prefix + QStringLiteral("deadzone"), config.deadzone));
    config.mouseSensitivity
        = clampSensitivity(readInt(settings, prefix + QStringLiteral("mouseSensitivity"), config.mouseSensitivity));
    config.analogSensitivity
        = clampSensitivity(readInt(settings, prefix + QStringLiteral("analogSensitivity"), config.analogSensitivity));
    for (int id = 0; id < kBindingIdCount; ++id) {
        readPadBinding(settings, prefix + QStringLiteral("pad/%1").arg(id), id, config.pad);
        // Ids from 16 up are hotkey commands. Reset, id 20, can have a pad binding for each
        // player, but its keyboard key comes from input/commands/key/20.
        if (id < kGameButtonCount)
            readGameKey(settings, prefix + QStringLiteral("key/%1").arg(id), id, config.key);
        readPadBinding(settings, prefix + QStringLiteral("padSecondary/%1").arg(id), id, config.padSecondary);
        if (id < kGameButtonCount)
            readGameKey(settings, prefix + QStringLiteral("keySecondary/%1").arg(id), id, config.keySecondary);
    }
    for (int kind : mouseDeviceKinds(profile)) {
        for (int id : mouseBindableButtons(profile, kind)) {
            readMouseBinding(settings, prefix + QStringLiteral("mouse/%1/%2").arg(kind).arg(id), kind, id,
                             config.mouse);
            readMouseBinding(settings, prefix + QStringLiteral("mouseSecondary/%1/%2").arg(kind).arg(id), kind,
                             id, config.mouseSecondary);
        }
    }
    // The older form held one set of keys: the first player's.
    if (!hasDevice && player == 0) {
        for (int id : buttonList(profile, true, DeviceKind::Pad))
            readGameKey(settings, QStringLiteral("keys/button_%1").arg(id), id, config.key);
    }
}

// The older layout kept a Mega Drive gun on the first player; guns belong on
// the second player and on the second Justifier entry.
void InputManager::migrateMegaDriveGuns()
{
    auto& players = d->players[InputProfile::MegaDrive];
    const int kind = players[0].controllerType;
    if (kind != DeviceKind::Menacer && kind != DeviceKind::Justifier)
        return;
    d->migrated[0] = true;
    // The gun moves to the second entry if that is untouched. If a changed Justifier is already
    // there, a Justifier goes to the third entry instead, provided that one is untouched; a
    // Menacer does not.
    if (hasDefaultConfiguration(players[1], 1)) {
        players[1] = players[0];
        d->migrated[1] = true;
    } else if (kind == DeviceKind::Justifier && players[1].controllerType == DeviceKind::Justifier
               && hasDefaultConfiguration(players[2], 2)) {
        players[2] = players[0];
        d->migrated[2] = true;
    }
    // This follows the copy, which must still carry the gun. The first player keeps the bindings
    // but becomes a disconnected pad.
    players[0].controllerType = DeviceKind::Pad;
    players[0].connected = false;
}

void InputManager::forceDeviceKinds()
{
    for (int profile = 0; profile < InputProfile::kCount; ++profile) {
        for (int player = 0; player < kPlayerCount; ++player)
            applyDeviceKindRules(profile, player, d->players[profile][player]);
    }
}

// Stores the migrated entries again in the current form.
void InputManager::rewriteMigratedPlayers()
{
    if (!d->migrated[0])
        return;
    for (int player = 0; player < int(d->migrated.size()); ++player) {
        if (d->migrated[player])
            setPlayerConfig(InputProfile::MegaDrive, player, playerConfig(InputProfile::MegaDrive, player));
    }
}

void InputManager::writePlayerSettings(QSettings& settings, int profile, int player) const
{
    const PlayerConfig& config = d->players[profile][player];
    const PlayerConfig defaults = defaultPlayerConfig(profile, player);
    const QString prefix = playerPrefix(profile, player);
    // Written even when it equals the default: for the first player, readPlayer takes a missing
    // device as the older form and would read the old keys again.
    settings.setValue(prefix + QStringLiteral("device"), config.device);
    settings.setValue(prefix + QStringLiteral("connected"), config.connected);
    settings.setValue(prefix + QStringLiteral("sixButton"), config.sixButton);
    settings.setValue(prefix + QStringLiteral("controllerType"), config.controllerType);
    settings.setValue(prefix + QStringLiteral("aimSource"), config.aimSource);
    writeOrRemove(settings, prefix + QStringLiteral("showCrosshair"), !config.showCrosshair, false);
    settings.setValue(prefix + QStringLiteral("deadzone"), config.deadzone);
    writeOrRemove(settings, prefix + QStringLiteral("mouseSensitivity"), config.mouseSensitivity != 100,
                  config.mouseSensitivity);
    writeOrRemove(settings, prefix + QStringLiteral("analogSensitivity"), config.analogSensitivity != 100,
                  config.analogSensitivity);
    for (int id = 0; id < kBindingIdCount; ++id) {
        // A missing id reads as a none binding, so a cleared default counts as a difference and is
        // stored. Without that entry the default would return at the next load.
        const PadBinding pad = config.pad.value(id);
        writeOrRemove(settings, prefix + QStringLiteral("pad/%1").arg(id), !(pad == defaults.pad.value(id)),
                      padBindingText(pad));
        const PadBinding secondary = config.padSecondary.value(id);
        writeOrRemove(settings, prefix + QStringLiteral("padSecondary/%1").arg(id), !secondary.isNone(),
                      padBindingText(secondary));
        // The flag is false for ids 16 to 35, which also deletes a key entry left under such an
        // id.
        const bool gameButton = id < kGameButtonCount;
        const int key = config.key.value(id, 0);
        writeOrRemove(settings, prefix + QStringLiteral("key/%1").arg(id),
                      gameButton && key != defaults.key.value(id, 0), key);
        const int keySecondary = config.keySecondary.value(id, 0);
        writeOrRemove(settings, prefix + QStringLiteral("keySecondary/%1").arg(id), gameButton && keySecondary != 0,
                      keySecondary);
    }
    for (int kind : mouseDeviceKinds(profile)) {
        for (int id : mouseBindableButtons(profile, kind)) {
            const int buttons = config.mouse.value(kind).value(id, 0);
            writeOrRemove(settings, prefix + QStringLiteral("mouse/%1/%2").arg(kind).arg(id),
                          buttons != defaults.mouse.value(kind).value(id, 0), buttons);
            const int secondary = config.mouseSecondary.value(kind).value(id, 0);
            writeOrRemove(settings, prefix + QStringLiteral("mouseSecondary/%1/%2").arg(kind).arg(id), secondary != 0,
                          secondary);
        }
    }
}

// Walks the commands in ascending order, primary before secondary: a key
// the program keeps, a plain key that is a game key of any player, or a key
// an earlier command took, is dropped; a lone secondary becomes the primary.
bool InputManager::normalizeCommandKeys()
{
    // Game keys of all profiles and players count, connected or not, so the accepted hotkeys do
    // not depend on the active profile.
    QSet<int> gameKeys;
    for (const auto& profile : d->players) {
        for (const PlayerConfig& config : profile) {
            for (const KeyBindingMap* keys : {&config.key, &config.keySecondary}) {
                for (auto it = keys->begin(); it != keys->end(); ++it) {
                    if (it.key() >= 0 && it.key() < kGameButtonCount && it.value() != 0)
                        gameKeys.insert(it.value());
                }
            }
        }
    }
    QSet<int> accepted;
    const auto clean = [&](int key) {
        if (key == 0)
            return 0;
        // Normalising comes before the tests because the sets compare whole values. With A as a
        // game key, plain A is dropped while Ctrl+A stays.
        key = normalizeKeyCombination(key);
        if (key == 0 || isReservedKey(key) || (!hasModifier(key) && gameKeys.contains(key)) || accepted.contains(key))
            return 0;
        // Primary and secondary keys share this set, so a secondary equal to its own primary is
        // dropped too.
        accepted.insert(key);
        return key;
    };
    bool changed = false;
    for (int command : hotkeyCommandList()) {
        int primary = clean(d->commandKeys.value(command, 0));
        int secondary = clean(d->commandKeysSecondary.value(command, 0));
        // Suppose command 16 holds F1 and command 17 has F1 and a free F2. F1 is refused for
        // command 17, F2 is accepted, and the command ends with F2 as primary and 0 as secondary.
        if (primary == 0 && secondary != 0) {
            primary = secondary;
            secondary = 0;
        }
        // Compared before the inserts below replace the old values. A missing entry reads as 0, so
        // filling it with 0 is not a change.
        changed = changed || primary != d->commandKeys.value(command, 0)
            || secondary != d->commandKeysSecondary.value(command, 0);
        d->commandKeys.insert(command, primary);
        d->commandKeysSecondary.insert(command, secondary);
    }
    return changed;
}

void InputManager::saveCommandKeys(QSettings& settings) const
{
    for (int command : hotkeyCommandList()) {
        const int primary = d->commandKeys.value(command, 0);
        const int secondary = d->commandKeysSecondary.value(command, 0);
        // A cleared default is written as 0; removing the entry would bring the default key back
        // at the next load.
        writeOrRemove(settings, QStringLiteral("input/commands/key/%1").arg(command),
                      primary != defaultCommandKey(command), primary);
        writeOrRemove(settings, QStringLiteral("input/commands/keySecondary/%1").arg(command), secondary != 0,
                      secondary);
    }
}

void InputManager::applyCommandKeys(const QMap<int, int>& primary, const QMap<int, int>& secondary)
{
    // The comparison with these copies happens after normalisation, so a request whose keys all
    // come out as before writes nothing and emits nothing. The copies are cheap because QMap
    // shares its data until a write.
    const QMap<int, int> primaryBefore = d->commandKeys;
    const QMap<int, int> secondaryBefore = d->commandKeysSecondary;
    d->commandKeys = primary;
    d->commandKeysSecondary = secondary;
    normalizeCommandKeys();
    if (d->commandKeys == primaryBefore && d->commandKeysSecondary == secondaryBefore)
        return;
    QSettings settings(d->settingsPath, QSettings::IniFormat);
    saveCommandKeys(settings);
    syncSettings(settings);
    emit commandKeysChanged();
}

void InputManager::syncSettings(QSettings& settings)
{
    // A failed write shows in the status only once the data goes to the file, so sync comes first.
    // The values in memory stay as they are; the signal alone tells of the failure.
    settings.sync();
    if (settings.status() == QSettings::AccessError)
        emit settingsNotSaved();
}
