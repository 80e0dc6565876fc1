// The port rules of the active profile, the live keyboard state and its
// gates, and the evaluation of keys and pads into pad words, previews,
// pad-bound hotkey commands and stick-driven pointer devices.
#include "input/game_buttons.h"
#include "input/gamepad_reading.h"
#include "input/input_manager.h"
#include "input/input_manager_impl.h"
#include "input/key_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Longest time one poll may count: after a stall of 500 ms the pointer moves as if 32 ms had
// passed.
constexpr double kMaximumStepSeconds = 0.032;
constexpr double kMouseUnitsPerSecond = 300.0;
constexpr double kAimPerSecond = 0.65;

bool isStickPointerKind(int kind)
{
    return kind == DeviceKind::LightPhaser || kind == DeviceKind::Menacer || kind == DeviceKind::Justifier
        || kind == DeviceKind::MdMouse || kind == DeviceKind::SportsPad;
}

bool isGunKind(int kind)
{
    return kind == DeviceKind::LightPhaser || kind == DeviceKind::Menacer || kind == DeviceKind::Justifier;
}

bool keyHeld(const QSet<int>& pressed, const KeyBindingMap& keys, int id)
{
    const auto it = keys.constFind(id);
    return it != keys.constEnd() && it.value() != 0 && pressed.contains(it.value());
}

} // namespace

// Port rules.

bool InputManager::overrideApplies() const
{
    return d->movie.active && d->movie.profile == d->activeProfile;
}

const PlayerConfig& InputManager::activeConfig(int player) const
{
    return overrideApplies() ? d->movie.players[player] : d->players[d->activeProfile][player];
}

// The connection of an adapter or J-Cart port.
bool InputManager::portFlag(int port) const
{
    return overrideApplies() ? d->movie.players[port].connected : d->adapterPlayerConnected[d->activeProfile][port];
}

int InputManager::currentAdapter() const
{
    if (overrideApplies())
        return d->movie.adapter;
    const int stored = d->adapters[d->activeProfile];
    const bool bothPorts
        = stored == ControllerAdapter::TeamPlayerBothPorts || stored == ControllerAdapter::MasterTapBothPorts;
    // With a J-Cart on, an adapter on both ports is treated as absent; the stored choice is kept
    // and applies again once the J-Cart is off. A movie's adapter is returned above without this
    // rule.
    if (bothPorts && d->activeProfile == InputProfile::MegaDrive && d->jcartOn)
        return ControllerAdapter::None;
    return stored;
}

// Returns the first of two consecutive ports, or 0 when there is no J-Cart to count; callers test
// for a value above 0.
int InputManager::jcartFirstPort() const
{
    if (d->activeProfile != InputProfile::MegaDrive)
        return 0;
    if (overrideApplies())
        return d->movie.jcart ? d->movie.jcartBase : 0;
    if (!d->jcartOn)
        return 0;
    switch (currentAdapter()) {
    case ControllerAdapter::None: {
        const auto& players = d->players[d->activeProfile];
        // A second Justifier behind the one in port 1 takes port 2, so the J-Cart moves up to
        // ports 3 and 4 instead of 2 and 3.
        const bool secondGun
            = players[1].connected && players[1].controllerType == DeviceKind::Justifier && players[2].connected;
        return secondGun ? 3 : 2;
    }
    case ControllerAdapter::FourWayPlay:
        return 4;
    case ControllerAdapter::TeamPlayerBothPorts:
    case ControllerAdapter::MasterTapBothPorts:
        return 8;
    default:
        return 5;
    }
}

bool InputManager::portConnected(int port) const
{
    // The J-Cart ports come first because the adapter test below would refuse them: with
    // FourWayPlay the J-Cart sits at ports 4 and 5, beyond the adapter's own.
    const int base = jcartFirstPort();
    if (base > 0 && (port == base || port == base + 1))
        return portFlag(port);
    const int adapter = currentAdapter();
    if (adapter != ControllerAdapter::None)
        return port < adapterPlayerCount(adapter) && portFlag(port);
    if (port == 0 || port == 1)
        return activeConfig(port).connected;
    // Without an adapter, port 2 exists just for a second Justifier, and it counts only while the
    // first one is connected too.
    if (port == 2 && d->activeProfile == InputProfile::MegaDrive)
        return activeConfig(1).connected && activeConfig(1).controllerType == DeviceKind::Justifier
            && activeConfig(2).connected;
    return false;
}

int InputManager::portDeviceKind(int port) const
{
    // Adapter and J-Cart ports carry pads only, so the stored type, say a mouse, is ignored there
    // without being changed.
    if (currentAdapter() != ControllerAdapter::None)
        return DeviceKind::Pad;
    const int base = jcartFirstPort();
    if (base > 0 && (port == base || port == base + 1))
        return DeviceKind::Pad;
    return activeConfig(port).controllerType;
}

// Player 0 counts as a connected plain pad while the first port is a pad.
bool InputManager::playerCounts(int player) const
{
    return portConnected(player) || (player == 0 && d->firstPortAsPad);
}

int InputManager::evaluationKind(int player) const
{
    return player == 0 && d->firstPortAsPad ? int(DeviceKind::Pad) : portDeviceKind(player);
}

// Live keyboard state and its gates.

bool InputManager::isGameKey(int key) const
{
    const int k = normalizeKeyCode(key);
    if (k == 0 || isReservedKey(normalizeKeyCombination(k)))
        return false;
    // Players are not tested for being connected, so a key bound for an absent player is claimed
    // as well.
    for (int player = 0; player < kPlayerCount; ++player) {
        const PlayerConfig& config = activeConfig(player);
        for (int id : buttonList(d->activeProfile, config.sixButton, evaluationKind(player))) {
            if (config.key.value(id, 0) == k || config.keySecondary.value(id, 0) == k)
                return true;
        }
    }
    return false;
}

// The result tells whether the key belongs to the game, not whether it had an effect: while the
// keyboard is off or a capture runs, a bound key is claimed but not recorded.
bool InputManager::handleKey(int key, bool pressed)
{
    const int k = normalizeKeyCode(key);
    if (!isGameKey(k))
        return false;
    if (!d->keyboardActive || d->capture.active)
        return true;
    if (pressed)
        d->pressedKeys.insert(k);
    else
        d->pressedKeys.remove(k);
    // A key event does not step the stick pointers; poll passes true, so that their motion is
    // timed by the polls.
    updateState(false);
    return true;
}

void InputManager::releaseAllKeys()
{
    d->pressedKeys.clear();
    updateState(false);
}

void InputManager::setKeyboardActive(bool active)
{
    if (active == d->keyboardActive)
        return;
    d->keyboardActive = active;
    stopAnalog();
    if (!active)
        d->pressedKeys.clear();
    // Latching has to precede updateState, which would otherwise announce a command whose pad
    // control is held across the switch.
    latchCommands();
    updateState(false);
}

void InputManager::setBackgroundGamepadActive(bool active)
{
    // Without the enabling setting, a request to switch on counts as off.
    const bool value = active && d->backgroundGamepadEnabled;
    if (value == d->backgroundGamepadActive)
        return;
    d->backgroundGamepadActive = value;
    latchCommands();
    stopAnalog();
    updateState(false);
}

void InputManager::setFirstPortAsPad(bool on)
{
    if (on == d->firstPortAsPad)
        return;
    d->firstPortAsPad = on;
    // Player 0's button list changes with the kind, so axis states held under the old list are
    // dropped.
    clearPlayerHysteresis(0);
    stopAnalog();
    updateState(false);
}

void InputManager::poll()
{
    refreshDevices();
    pollCapture();
    updateState(true);
}

quint32 InputManager::gunButtonMask(int player, int mouseButtons) const
{
    if (player < 0 || player >= kPlayerCount || !d->keyboardActive || d->capture.active)
        return 0;
    if (!isConnected(player) || (player == 0 && d->firstPortAsPad) || deviceType(player) == DeviceKind::Pad)
        return 0;
    const PlayerConfig& config = activeConfig(player);
    // An aim source of 1 means that the stick drives the device, see updateAnalogDevices, so the
    // mouse gives it no buttons.
    if (config.aimSource == 1)
        return 0;
    const QMap<int, int> primary = config.mouse.value(config.controllerType);
    const QMap<int, int> secondary = config.mouseSecondary.value(config.controllerType);
    quint32 mask = 0;
    for (int id : buttonList(d->activeProfile, config.sixButton, config.controllerType)) {
        // An unbound button reads as 0 and matches nothing. With id 4 bound to mouse button 2,
        // mouseButtons 3 matches, since 3 & 2 is 2, and bit 4, 0x10, is set.
        const int first = primary.value(id, 0);
        const int second = secondary.value(id, 0);
        if ((first & mouseButtons) != 0 || (second & mouseButtons) != 0)
            mask |= 1u << id;
    }
    return mask;
}

// Evaluation.

bool InputManager::inputGateOpen() const
{
    return (d->keyboardActive || d->backgroundGamepadActive) && !d->capture.active;
}

void InputManager::updateState(bool withPointerDevices)
{
    const PadAssignment pads = assignDevices();
    const bool gateOpen = inputGateOpen();
    // One array serves all players: a command held on any assigned pad is pressed, and it is
    // announced once after the loop.
    std::array<bool, HotkeyCommand::kCount> commandsPressed {};
    for (int player = 0; player < kPlayerCount; ++player) {
        const bool counts = playerCounts(player);
        // The preview ignores the gate, so pad presses show there even while the game gets none.
        const quint32 fromPad = counts && pads[player] ? padPart(player, *pads[player]) : 0;
        if (fromPad != d->previewMasks[player]) {
            d->previewMasks[player] = fromPad;
            emit previewChanged(player, fromPad);
        }
        // A closed gate yields mask 0, and the comparison below then announces the release of
        // whatever was held.
        const quint32 mask = gateOpen && counts ? fromPad | keyboardPart(player) : 0;
        if (mask != d->gameMasks[player]) {
            d->gameMasks[player] = mask;
            emit maskChanged(player, mask);
        }
        if (gateOpen && pads[player])
            evaluatePadCommands(player, *pads[player], commandsPressed);
    }
    announceCommands(commandsPressed);
    if (withPointerDevices)
        updateAnalogDevices(pads);
}

// Both bindings of every button are read, so that each keeps its axis
// hysteresis.
quint32 InputManager::padPart(int player, const PadHandle& pad)
{
    const PlayerConfig& config = activeConfig(player);
    auto& held = d->axisHeld[player];
    quint32 mask = 0;
    for (int id : buttonList(d->activeProfile, config.sixButton, evaluationKind(player))) {
        const PadBinding primary = config.pad.value(id);
        const PadBinding secondary = config.padSecondary.value(id);
        const bool first = !primary.isNone()
            && isButtonBindingActive(pad, d->activeProfile, id, primary, config.deadzone, held[id][0]);
        const bool second = !secondary.isNone()
            && isButtonBindingActive(pad, d->activeProfile, id, secondary, config.deadzone, held[id][1]);
        if (first || second)
            mask |= 1u << id;
    }
    return mask;
}

quint32 InputManager::keyboardPart(int player) const
{
    // The gate is left to updateState. When only the background pad gate is open the set is empty:
    // setKeyboardActive clears it on switching off, and handleKey adds nothing until the keyboard
    // is on.
    if (d->pressedKeys.isEmpty())
        return 0;
    const PlayerConfig& config = activeConfig(player);
    quint32 mask = 0;
    for (int id : buttonList(d->activeProfile, config.sixButton, evaluationKind(player))) {
        if (keyHeld(d->pressedKeys, config.key, id) || keyHeld(d->pressedKeys, config.keySecondary, id))
            mask |= 1u << id;
    }
    return mask;
}

// Only the bindings a player has for ids 16..35 are read.
void InputManager::evaluatePadCommands(int player, const PadHandle& pad,
                                       std::array<bool, HotkeyCommand::kCount>& pressed)
{
    const PlayerConfig& config = activeConfig(player);
    auto& held = d->axisHeld[player];
    int slot = 0;
    for (const PadBindingMap* bindings : {&config.pad, &config.padSecondary}) {
        // The map is sorted by id, so lowerBound skips the game buttons below kFirst.
        for (auto it = bindings->lowerBound(HotkeyCommand::kFirst);
             it != bindings->end() && it.key() <= HotkeyCommand::kLast; ++it) {
            const int command = it.key();
            // Entries are only ever set to true here, since the other slot and other players' pads
            // write to the same array.
            if (isCommandBindingActive(pad, it.value(), config.deadzone, held[command][slot]))
                pressed[command - HotkeyCommand::kFirst] = true;
        }
        ++slot;
    }
}

// A latched command counts as released until its controls were seen
// released.
void InputManager::announceCommands(const std::array<bool, HotkeyCommand::kCount>& pressed)
{
    const bool gateOpen = inputGateOpen();
    for (int index = 0; index < HotkeyCommand::kCount; ++index) {
        bool down = pressed[index];
        // While the gate is closed, commands are not evaluated and look released, so a latch must
        // not be dropped then. With the gate open, a latched command seen as held, held, released,
        // held is reported up, up, up, down.
        if (gateOpen && d->commandLatches[index]) {
            if (!down)
                d->commandLatches[index] = false;
            down = false;
        }
        if (down != d->commandStates[index]) {
            d->commandStates[index] = down;
            emit commandChanged(HotkeyCommand::kFirst + index, down);
        }
    }
}

void InputManager::updateAnalogDevices(const PadAssignment& pads)
{
    const bool enabled = inputGateOpen();
    bool pointerPresent = false;
    for (int player = 0; player < kPlayerCount; ++player) {
        const int kind = evaluationKind(player);
        const bool driven = enabled && playerCounts(player) && activeConfig(player).aimSource == 1 && pads[player];
        if (driven && isStickPointerKind(kind)) {
            pointerPresent = true;
            d->paddles[player].active = false;
        } else if (driven && kind == DeviceKind::SmsPaddle) {
            updatePaddle(player, *pads[player]);
        } else {
            d->paddles[player].active = false;
        }
    }
    if (!pointerPresent) {
        d->analogClock.invalidate();
        return;
    }
    // The first pass with a pointer only starts the clock; motion begins with the next poll.
    if (!d->analogClock.isValid()) {
        d->analogClock.start();
        return;
    }
    const double seconds = std::min(double(d->analogClock.nsecsElapsed()) / 1e9, kMaximumStepSeconds);
    d->analogClock.restart();
    for (int player = 0; player < kPlayerCount; ++player) {
        // portDeviceKind still reports the configured device, so player 0 must be skipped here, or
        // a gun or mouse would move while its port counts as a pad.
        if (player == 0 && d->firstPortAsPad)
            continue;
        const bool driven = enabled && portConnected(player) && activeConfig(player).aimSource == 1 && pads[player];
        if (driven && isStickPointerKind(portDeviceKind(player)))
            moveStickPointer(player, *pads[player], seconds);
    }
}

void InputManager::updatePaddle(int player, const PadHandle& pad)
{
    Impl::Paddle& paddle = d->paddles[player];
    int x = 0;
    if (!readLeftStickX(pad, x)) {
        paddle.active = false;
        return;
    }
    const int deadzone = activeConfig(player).deadzone * 32767 / 100;
    int position = 0;
    if (std::abs(x) > deadzone) {
        // The travel beyond the deadzone is stretched to the full range: a deadzone of 20 is 6553,
        // and x = 20000 gives 13447 * 32767 / 26214 = 16808. The cap matters at x = -32768 with a
        // deadzone of 0, which would give 32768.
        position = std::min((std::abs(x) - deadzone) * 32767 / (32767 - deadzone), 32767);
        if (x < 0)
            position = -position;
    }
    // An inactive paddle reports even an unchanged position, so listeners get it again after an
    // interruption.
    if (paddle.active && paddle.position == position)
        return;
    paddle.position = position;
    paddle.active = true;
    emit paddleMoved(player, position);
}

// A fully deflected stick moves a mouse by 300 units × sensitivity / 100 and
// an aim point by 0.65 per second, in the stick's direction.
void InputManager::moveStickPointer(int player, const PadHandle& pad, double seconds)
{
    int rawX = 0;
    int rawY = 0;
    if (!readLeftStick(pad, rawX, rawY))
        return;
    const PlayerConfig& config = activeConfig(player);
    const double x = rawX / 32768.0;
    const double y = rawY / 32768.0;
    const double length = std::hypot(x, y);
    const double deadzone = config.deadzone / 100.0;
    if (length <= deadzone)
        return;
    // Speed starts from 0 at the deadzone's edge: a deadzone of 0.2 and a length of 0.6 give 0.5,
    // which at sensitivity 100 over 0.016 s is 2.4 mouse units. A diagonal can be longer than 1,
    // hence the min.
    const double scaled = (std::min(length, 1.0) - deadzone) / (1.0 - deadzone);
    const int kind = portDeviceKind(player);
    if (isGunKind(kind)) {
        const double step = scaled * kAimPerSecond * seconds;
        emit aimMoved(player, x / length * step, y / length * step);
        return;
    }
    const double step = config.analogSensitivity * (scaled * kMouseUnitsPerSecond) / 100.0 * seconds;
    emit mouseMotion(player, x / length * step, y / length * step);
}

void InputManager::clearHysteresis()
{
    for (auto& player : d->axisHeld)
        for (auto& flags : player)
            flags = {false, false};
}

void InputManager::clearPlayerHysteresis(int player)
{
    for (auto& flags : d->axisHeld[player])
        flags = {false, false};
}

// The time until the next poll is then not counted as motion, and each driven paddle sends its
// position afresh.
void InputManager::stopAnalog()
{
    d->analogClock.invalidate();
    for (Impl::Paddle& paddle : d->paddles)
        paddle.active = false;
}

// Commands are latched whether held or not; one that is not held loses its latch in the next
// updateState with an open gate.
void InputManager::latchCommands()
{
    d->commandLatches.fill(true);
}
