// Construction, the profile, player and adapter model with its queries and
// setters, and the change announcements.
#include "input/input_manager.h"

#include "input/movie_controller_topology.h"

#include "input/game_buttons.h"
#include "input/input_manager_impl.h"
#include "input/player_rules.h"

#include <QSettings>

namespace {

bool isPlayer(int player)
{
    return player >= 0 && player < kPlayerCount;
}

bool isProfile(int profile)
{
    return profile >= 0 && profile < InputProfile::kCount;
}

// What a query answers for a player out of range.
const PlayerConfig& fallbackConfig()
{
    static const PlayerConfig config;
    return config;
}

QString adapterKey(int profile)
{
    return QStringLiteral("input/%1/adapter").arg(profileSettingsName(profile));
}

} // namespace

// Settings are loaded before the device list is built, and the first evaluation runs last, over
// both. It passes true to updateState(), where the setters below pass false.
InputManager::InputManager(const QString& settingsFile, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    qRegisterMetaType<PadBinding>();
    d->commandLatches.fill(true);
    loadSettings(settingsFile);
    rewriteMigratedPlayers();
    refreshDevices();
    pollCapture();
    updateState(true);
}

// Defined here, where Impl is complete: the header only declares it, and unique_ptr cannot delete
// an incomplete type.
InputManager::~InputManager()
{
    destroyImpl();
}

int InputManager::system() const
{
    return d->activeProfile;
}

int InputManager::adapter(int profile) const
{
    if (!isProfile(profile))
        return ControllerAdapter::None;
    return profile == d->activeProfile ? currentAdapter() : d->adapters[profile];
}

int InputManager::effectiveAdapter() const
{
    return currentAdapter();
}

bool InputManager::jcartEnabled() const
{
    // The stored J-Cart flag outlives a change of profile, so other profiles are ruled out here
    // rather than by clearing it.
    if (d->activeProfile != InputProfile::MegaDrive)
        return false;
    return overrideApplies() ? d->movie.jcart : d->jcartOn;
}

int InputManager::jcartBase() const
{
    return jcartFirstPort();
}

bool InputManager::adapterPlayerConnected(int profile, int player) const
{
    return isProfile(profile) && isPlayer(player) && d->adapterPlayerConnected[profile][player];
}

bool InputManager::isConnected(int player) const
{
    return isPlayer(player) && portConnected(player);
}

bool InputManager::sixButton(int player) const
{
    return isPlayer(player) && activeConfig(player).sixButton;
}

int InputManager::deviceType(int player) const
{
    return isPlayer(player) ? portDeviceKind(player) : DeviceKind::Pad;
}

bool InputManager::aimsWithMouse(int player) const
{
    return isPlayer(player) && activeConfig(player).aimSource == 0;
}

int InputManager::mouseSensitivity(int player) const
{
    return isPlayer(player) ? activeConfig(player).mouseSensitivity : 100;
}

bool InputManager::backgroundGamepadEnabled() const
{
    return d->backgroundGamepadEnabled;
}

bool InputManager::mouseCaptureEnabled() const
{
    return d->mouseCaptureEnabled;
}

// Layers the connection and device type in effect over the stored settings. The result is a copy,
// so these changes never reach d->players; storedPlayerConfig() gives the settings without the
// layers.
PlayerConfig InputManager::playerConfig(int profile, int player) const
{
    if (!isProfile(profile) || !isPlayer(player))
        return fallbackConfig();
    if (d->movie.active && profile == d->movie.profile)
        return d->movie.players[player];
    PlayerConfig config = d->players[profile][player];
    if (inAdapterMode(profile, player))
        config.connected = d->adapterPlayerConnected[profile][player];
    // The J-Cart pair is looked up for the active profile alone, and a base of 0 means there is
    // none. With a base of 2, players 2 and 3 are shown as pads whatever type is stored.
    const int base = profile == d->activeProfile ? jcartFirstPort() : 0;
    if (base > 0 && (player == base || player == base + 1))
        config.controllerType = DeviceKind::Pad;
    return config;
}

PlayerConfig InputManager::storedPlayerConfig(int profile, int player) const
{
    if (!isProfile(profile) || !isPlayer(player))
        return fallbackConfig();
    return d->players[profile][player];
}

// A player whose connection is the adapter port's: every player of the
// active profile while an adapter is in effect, and the J-Cart players; of
// another profile while it has an adapter stored.
bool InputManager::inAdapterMode(int profile, int player) const
{
    if (profile != d->activeProfile)
        return d->adapters[profile] != ControllerAdapter::None;
    const int base = jcartFirstPort();
    return currentAdapter() != ControllerAdapter::None || (base > 0 && (player == base || player == base + 1));
}

void InputManager::setSystem(int profile)
{
    if (!isProfile(profile) || profile == d->activeProfile)
        return;
    // Read before the switch, because jcartEnabled() depends on the active profile.
    const bool jcartBefore = jcartEnabled();
    d->activeProfile = profile;
    clearHysteresis();
    stopAnalog();
    // Signals go out after the switch, so slots that query this object see the new profile. The
    // adapter is announced even when it is the same, the J-Cart only on a change.
    emit adapterChanged(currentAdapter());
    if (jcartEnabled() != jcartBefore)
        emit jcartChanged(jcartEnabled());
    announceAllPlayers();
    emit configurationChanged();
    updateState(false);
}

void InputManager::setJcartEnabled(bool enabled)
{
    if (enabled == d->jcartOn)
        return;
    const int adapterBefore = currentAdapter();
    d->jcartOn = enabled;
    // The flag is kept, but under another profile or while a Mega Drive movie fixes the hardware
    // it has no effect yet, so nothing is announced.
    if (d->activeProfile != InputProfile::MegaDrive
        || (d->movie.active && d->movie.profile == InputProfile::MegaDrive))
        return;
    d->pressedKeys.clear();
    clearHysteresis();
    stopAnalog();
    if (currentAdapter() != adapterBefore)
        emit adapterChanged(currentAdapter());
    emit jcartChanged(jcartEnabled());
    announceAllPlayers();
    emit configurationChanged();
    updateState(false);
}

void InputManager::setAdapter(int profile, int adapter)
{
    if (!isProfile(profile))
        return;
    // An adapter the profile does not accept is stored as None, so an invalid request clears the
    // present one instead of being ignored.
    const int value = profileAcceptsAdapter(profile, adapter) ? adapter : ControllerAdapter::None;
    if (value == d->adapters[profile])
        return;
    const int effectiveBefore = currentAdapter();
    d->adapters[profile] = value;
    {
        QSettings settings(d->settingsPath, QSettings::IniFormat);
        settings.setValue(adapterKey(profile), value);
        syncSettings(settings);
    }
    // The choice is saved by now. For an inactive profile or under an override it changes nothing
    // in effect, so held keys stay and no change is announced.
    if (profile != d->activeProfile || overrideApplies())
        return;
    d->pressedKeys.clear();
    clearHysteresis();
    stopAnalog();
    if (currentAdapter() != effectiveBefore)
        emit adapterChanged(currentAdapter());
    announceAllPlayers();
    emit configurationChanged();
    updateState(false);
}

// Splits one edited configuration over up to three places: the running movie's copy, the adapter
// port's connection flag and the player's own settings. The old values are taken first because
// later comparisons with them decide whether held keys are dropped and which signals go out.
void InputManager::setPlayerConfig(int profile, int player, const PlayerConfig& config)
{
    if (!isProfile(profile) || !isPlayer(player))
        return;
    PlayerConfig stored = normalizedPlayerConfig(profile, player, config);
    PlayerConfig& current = d->players[profile][player];
    const bool active = profile == d->activeProfile;
    const bool movieFixed = d->movie.active && profile == d->movie.profile;
    // A copy, not a reference: the assignments below may overwrite the very object activeConfig()
    // refers to.
    const PlayerConfig activeBefore = active ? activeConfig(player) : PlayerConfig();
    const int jcartBaseBefore = jcartFirstPort();

    // Bindings and other preferences go to both the movie and the settings, while each side keeps
    // its own connection, pad type and device. If sixButton is true in the movie and false in the
    // settings, rebinding a key leaves both values as they are.
    if (movieFixed) {
        PlayerConfig& fixed = d->movie.players[player];
        PlayerConfig replacement = stored;
        replacement.connected = fixed.connected;
        replacement.sixButton = fixed.sixButton;
        replacement.controllerType = fixed.controllerType;
        fixed = replacement;
        stored.connected = current.connected;
        stored.sixButton = current.sixButton;
        stored.controllerType = current.controllerType;
    }
    // A changed pad type or device drops the held keys; a mere rebinding leaves them pressed.
    if (active) {
        const PlayerConfig& after = movieFixed ? d->movie.players[player] : stored;
        if (after.sixButton != activeBefore.sixButton || after.controllerType != activeBefore.controllerType)
            d->pressedKeys.clear();
    }
    stopAnalog();
    const bool adapterMode = !movieFixed && inAdapterMode(profile, player);
    // In adapter mode the connection belongs to the adapter port, so it goes to a separate flag
    // and the plain one stays. Connecting a player whose plain flag is false sets the adapter flag
    // to true and leaves the plain one false for use without the adapter.
    if (adapterMode) {
        d->adapterPlayerConnected[profile][player] = stored.connected;
        stored.connected = current.connected;
    }
    current = stored;

    QSettings settings(d->settingsPath, QSettings::IniFormat);
    // This call gets only the indices, not the configuration, so the assignment to current has to
    // come first.
    writePlayerSettings(settings, profile, player);
    if (adapterMode)
        settings.setValue(QStringLiteral("input/%1/adapterPlayer%2/connected")
                              .arg(profileSettingsName(profile))
                              .arg(player + 1),
                          d->adapterPlayerConnected[profile][player]);
    // The edit may force a change of the command keys. They are saved and synced before
    // commandKeysChanged() goes out, so slots run after the write.
    if (normalizeCommandKeys()) {
        saveCommandKeys(settings);
        syncSettings(settings);
        emit commandKeysChanged();
    }
    syncSettings(settings);

    if (active) {
        // While the first J-Cart port stays put, the edited player is announced, plus the
        // connection of player 2 after an edit of player 1. If it moves, other players change role
        // as well, so all are announced.
        if (jcartFirstPort() == jcartBaseBefore) {
            emit connectionChanged(player, isConnected(player));
            if (player == 1)
                emit connectionChanged(2, isConnected(2));
            emit controllerTypeChanged(player, sixButton(player));
            emit deviceTypeChanged(player, deviceType(player));
        } else {
            emit jcartChanged(jcartEnabled());
            announceAllPlayers();
        }
        emit configurationChanged();
    }
    clearHysteresis();
    updateState(false);
}

void InputManager::setBackgroundGamepadEnabled(bool enabled)
{
    if (enabled == d->backgroundGamepadEnabled)
        return;
    d->backgroundGamepadEnabled = enabled;
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, enabled ? "1" : "0");
    {
        QSettings settings(d->settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("input/backgroundGamepad"), enabled);
        syncSettings(settings);
    }
    // Switching the option off also ends background reading that is in progress; switching it on
    // does not start it.
    if (!enabled && d->backgroundGamepadActive)
        setBackgroundGamepadActive(false);
    emit backgroundGamepadChanged(enabled);
}

void InputManager::setMouseCaptureEnabled(bool enabled)
{
    if (enabled == d->mouseCaptureEnabled)
        return;
    d->mouseCaptureEnabled = enabled;
    {
        QSettings settings(d->settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("input/mouseCapture"), enabled);
        syncSettings(settings);
    }
    emit mouseCaptureChanged(enabled);
}

// While a movie plays or records its controller hardware overrides the
// active profile's; an empty topology ends the override.
void InputManager::applyMovieControllers(const QByteArray& topology)
{
    const int adapterBefore = currentAdapter();
    const bool jcartBefore = jcartEnabled();
    const int baseBefore = jcartBase();
    if (topology.isEmpty()) {
        if (!d->movie.active)
            return;
        d->movie.active = false;
    } else {
        MovieControllerTopology read;
        const char* warning = nullptr;
        // The result goes to a local first, so a topology that cannot be read leaves the present
        // override as it was.
        if (!readMovieControllerTopology(topology, d->activeProfile, d->players[d->activeProfile], read, warning)) {
            qWarning("%s", warning);
            return;
        }
        Impl::MovieOverride& movie = d->movie;
        // Compares hardware only. setPlayerConfig() may have edited the bindings in movie.players
        // since, and the early return for unchanged hardware keeps those edits, along with the
        // held keys.
        const auto sameHardware = [&](int player) {
            const PlayerConfig& a = movie.players[size_t(player)];
            const PlayerConfig& b = read.players[size_t(player)];
            return a.connected == b.connected && a.sixButton == b.sixButton && a.controllerType == b.controllerType;
        };
        bool unchanged = movie.active && movie.profile == d->activeProfile && movie.adapter == read.adapter
            && movie.jcart == read.jcart && movie.jcartBase == read.jcartBase;
        for (int player = 0; unchanged && player < kPlayerCount; ++player)
            unchanged = sameHardware(player);
        if (unchanged)
            return;
        movie.profile = d->activeProfile;
        movie.adapter = read.adapter;
        movie.jcart = read.jcart;
        movie.jcartBase = read.jcartBase;
        movie.players = read.players;
        movie.active = true;
    }
    d->pressedKeys.clear();
    clearHysteresis();
    stopAnalog();
    if (currentAdapter() != adapterBefore)
        emit adapterChanged(currentAdapter());
    // The J-Cart can stay on while its first port moves, for instance from 2 to 4, and that has to
    // be announced too.
    if (jcartEnabled() != jcartBefore || jcartBase() != baseBefore)
        emit jcartChanged(jcartEnabled());
    announceAllPlayers();
    emit configurationChanged();
    updateState(false);
}

void InputManager::announceAllPlayers()
{
    for (int player = 0; player < kPlayerCount; ++player) {
        emit connectionChanged(player, isConnected(player));
        emit controllerTypeChanged(player, sixButton(player));
        emit deviceTypeChanged(player, deviceType(player));
    }
}

int InputManager::commandKey(int command, int slot) const
{
    if (command < HotkeyCommand::kFirst || command > HotkeyCommand::kLast)
        return 0;
    if (slot == 0)
        return d->commandKeys.value(command, 0);
    return slot == 1 ? d->commandKeysSecondary.value(command, 0) : 0;
}

void InputManager::setCommandKeys(const QMap<int, QList<int>>& keys)
{
    QMap<int, int> primary;
    QMap<int, int> secondary;
    for (int command : hotkeyCommandList()) {
        // A missing command gets its default key and no second one, while an empty list sets both
        // slots to 0. Entries beyond the second are ignored, and so are commands outside
        // hotkeyCommandList().
        const QList<int> list = keys.value(command, QList<int> {defaultCommandKey(command)});
        primary.insert(command, list.isEmpty() ? 0 : list[0]);
        secondary.insert(command, list.size() >= 2 ? list[1] : 0);
    }
    applyCommandKeys(primary, secondary);
}

// Each command gets a one-entry list, so its secondary key becomes 0 even if one was set before. A
// value of 0 is kept as no key; only an absent command falls back to its default.
void InputManager::setCommandKeys(const QMap<int, int>& keys)
{
    QMap<int, QList<int>> lists;
    for (auto it = keys.begin(); it != keys.end(); ++it)
        lists.insert(it.key(), QList<int> {it.value()});
    setCommandKeys(lists);
}
