/*
 * Turns a player's configuration into the form that is stored and used, without changing the
 * caller's copy. normalizedPlayerConfig() clamps the percentages, forces the device kind, filters
 * each binding map, and only then compares secondary bindings with primary ones. Bad values are
 * replaced or dropped silently; nothing is reported as an error. The smaller rules are also
 * callable on their own, and the functions keep no state between calls.
 */
#include "input/player_rules.h"

#include "input/key_codes.h"

#include <algorithm>

namespace {

// A kind the port does not take becomes a pad: on the Mega Drive a Menacer stays for player 1 but
// turns into a pad for player 0. Player 2 there gets the Justifier whatever was asked for.
int allowedDeviceKind(int profile, int player, int kind)
{
    if (profile == InputProfile::MegaDrive) {
        if (player == 0)
            return kind == DeviceKind::MdMouse ? kind : DeviceKind::Pad;
        if (player == 1)
            return kind == DeviceKind::Menacer || kind == DeviceKind::Justifier || kind == DeviceKind::MdMouse
                ? kind
                : DeviceKind::Pad;
        return player == 2 ? DeviceKind::Justifier : DeviceKind::Pad;
    }
    if (profile == InputProfile::MasterSystem && (player == 0 || player == 1))
        return kind == DeviceKind::LightPhaser || kind == DeviceKind::SmsPaddle || kind == DeviceKind::SportsPad
            ? kind
            : DeviceKind::Pad;
    return DeviceKind::Pad;
}

KeyBindingMap normalizedKeys(const KeyBindingMap& keys)
{
    KeyBindingMap result;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        // The map goes from button id to key code. A key that folds to 0 loses its entry, so the
        // button is left unbound.
        const int key = storedGameKey(it.value());
        if (it.key() >= 0 && it.key() < kGameButtonCount && key != 0)
            result.insert(it.key(), key);
    }
    return result;
}

PadBindingMap withoutNone(const PadBindingMap& bindings)
{
    PadBindingMap result;
    for (auto it = bindings.begin(); it != bindings.end(); ++it) {
        if (it.key() >= 0 && it.key() < kBindingIdCount && !it.value().isNone())
            result.insert(it.key(), it.value());
    }
    return result;
}

MouseBindingMap validMouseBindings(const MouseBindingMap& mouse)
{
    MouseBindingMap result;
    for (auto kind = mouse.begin(); kind != mouse.end(); ++kind) {
        QMap<int, int> buttons;
        for (auto it = kind.value().begin(); it != kind.value().end(); ++it) {
            // 0 passes as a valid value but means no button, so it is not stored; a device kind
            // left without buttons loses its whole entry.
            if (isMouseBindingValue(it.value()) && it.value() != 0)
                buttons.insert(it.key(), it.value());
        }
        if (!buttons.isEmpty())
            result.insert(kind.key(), buttons);
    }
    return result;
}

// Compares entries under the same id only; one key bound to two different ids stays. erase()
// returns the next entry, so the iterator advances by hand only when nothing is removed.
template<typename Map>
void dropSecondaryCopies(const Map& primary, Map& secondary)
{
    for (auto it = secondary.begin(); it != secondary.end();) {
        const auto found = primary.constFind(it.key());
        if (found != primary.constEnd() && found.value() == it.value())
            it = secondary.erase(it);
        else
            ++it;
    }
}

} // namespace

void applyDeviceKindRules(int profile, int player, PlayerConfig& config)
{
    config.controllerType = allowedDeviceKind(profile, player, config.controllerType);
    // Only ever disconnects; a player that was not connected is never connected here.
    if (profile != InputProfile::MegaDrive && player == 2)
        config.connected = false;
}

int storedGameKey(int key)
{
    // The combination form serves the reserved test alone; the value returned is the plain
    // normalised code.
    const int normalized = normalizeKeyCode(key);
    return isReservedKey(normalizeKeyCombination(normalized)) ? 0 : normalized;
}

bool isMouseBindingValue(int buttons)
{
    // At most one button bit may be set, so 3, two buttons at once, is refused.
    return buttons == 0 || buttons == 1 || buttons == 2 || buttons == 4 || buttons == 8 || buttons == 16;
}

int clampDeadzone(int percent)
{
    // 0 becomes 5 and 75 becomes 60.
    return std::clamp(percent, 5, 60);
}

int clampSensitivity(int percent)
{
    return std::clamp(percent, 25, 400);
}

PlayerConfig normalizedPlayerConfig(int profile, int player, const PlayerConfig& config)
{
    PlayerConfig result = config;
    result.deadzone = clampDeadzone(config.deadzone);
    result.mouseSensitivity = clampSensitivity(config.mouseSensitivity);
    result.analogSensitivity = clampSensitivity(config.analogSensitivity);
    applyDeviceKindRules(profile, player, result);
    result.aimSource = config.aimSource == 1 ? 1 : 0;
    result.key = normalizedKeys(config.key);
    result.keySecondary = normalizedKeys(config.keySecondary);
    result.pad = withoutNone(config.pad);
    result.padSecondary = withoutNone(config.padSecondary);
    result.mouse = validMouseBindings(config.mouse);
    result.mouseSecondary = validMouseBindings(config.mouseSecondary);
    // Needs the filtered maps: two codes for the same key may differ until both are normalised,
    // and a dropped primary binding must not remove its secondary.
    dropSecondaryCopies(result.key, result.keySecondary);
    dropSecondaryCopies(result.pad, result.padSecondary);
    return result;
}
