// The SDL2 gamepad back-end: starting SDL, keeping the list of open pads in
// step with what is plugged in, their identities, which pad drives which
// player, the binding capture and the teardown. Polled, never event-driven.
#include "input/gamepad_reading.h"
#include "input/input_manager.h"
#include "input/input_manager_impl.h"

#include "app/text_lookup.h"

#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

// Compared with a strict greater-than, so a capture is cancelled once 10000 ms have passed.
constexpr qint64 kCaptureTimeoutMs = 9999;
// Distances on SDL's axis scale of -32768 to 32767. Between 8000 and 16000 an axis counts neither
// as resting nor as pushed, so a stick hovering there neither arms nor gets captured.
constexpr int kNearRest = 8000;
constexpr int kFarFromRest = 16000;
// How many polls in a row an axis must be near its rest before it may be captured.
constexpr int kArmed = 2;
// A trigger reading below this is taken to be released at the bottom of its range.
constexpr int kTriggerRestLimit = -29999;

// One bit per direction, with the values of SDL's own hat constants, so a diagonal is a sum: up
// and right together read 3.
constexpr int kHatUp = 1;
constexpr int kHatRight = 2;
constexpr int kHatDown = 4;
constexpr int kHatLeft = 8;

QString sdlError()
{
    const char* error = SDL_GetError();
    return error ? QString::fromUtf8(error) : QString();
}

// A GUID is 32 hexadecimal digits, and the 33rd byte holds the terminator.
QString guidText(SDL_Joystick* joystick)
{
    char buffer[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick), buffer, sizeof buffer);
    return QString::fromLatin1(buffer);
}

// The raw axis of a standard trigger, -1 when there is none.
int triggerAxis(SDL_GameController* controller, SDL_GameControllerAxis axis)
{
    const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(controller, axis);
    return bind.bindType == SDL_CONTROLLER_BINDTYPE_AXIS ? bind.value.axis : -1;
}

// Finds the value of each axis when nobody touches it. The initial value SDL recorded is used
// where there is one, otherwise 0. Sticks rest near 0, but many triggers rest at -32768, and
// taking 0 for those would make an untouched trigger look fully pushed.
std::vector<int> axisRestValues(const PadHandle& pad)
{
    const int count = std::max(0, SDL_JoystickNumAxes(pad.joystick));
    std::vector<int> rest(size_t(count), 0);
    for (int axis = 0; axis < count; ++axis) {
        Sint16 initial = 0;
        if (SDL_JoystickGetAxisInitialState(pad.joystick, axis, &initial))
            rest[size_t(axis)] = initial;
    }
    if (!pad.controller)
        return rest;
    for (SDL_GameControllerAxis trigger : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
        const int axis = triggerAxis(pad.controller, trigger);
        // The recorded initial value of a trigger may not be its released position. If it reads
        // below the limit now, say -32000, it is released and its rest is set to the very bottom.
        if (axis >= 0 && axis < count && SDL_JoystickGetAxis(pad.joystick, axis) < kTriggerRestLimit)
            rest[size_t(axis)] = -32768;
    }
    return rest;
}

// A standard button's raw element matches raw (hats when their masks share
// a bit).
bool sameElement(const SDL_GameControllerButtonBind& bind, const PadBinding& raw)
{
    switch (bind.bindType) {
    case SDL_CONTROLLER_BINDTYPE_BUTTON:
        return raw.kind == PadBinding::Button && raw.index == bind.value.button;
    case SDL_CONTROLLER_BINDTYPE_AXIS:
        return raw.kind == PadBinding::Axis && raw.index == bind.value.axis;
    case SDL_CONTROLLER_BINDTYPE_HAT:
        return raw.kind == PadBinding::Hat && raw.index == bind.value.hat.hat
            && (raw.value & bind.value.hat.hat_mask) != 0;
    default:
        return false;
    }
}

// For pads that SDL has no controller mapping for. Besides the profile's own raw binding, the
// directions also accept the first two axes: id 4 (up) matches axis 1 with value -1, and id 7
// (right) matches axis 0 with value 1.
bool isRawAutoElement(int profile, int id, const PadBinding& raw)
{
    if (raw == profileRawAutoBinding(profile, id))
        return true;
    if (id < 4 || id > 7 || raw.kind != PadBinding::Axis)
        return false;
    const int axis = id <= 5 ? 1 : 0;
    const int direction = id == 4 || id == 6 ? -1 : 1;
    return raw.index == axis && raw.value == direction;
}

} // namespace

// Closing a controller also closes the joystick it was opened with, so the joystick is closed
// separately only when there is no controller; doing both would release it twice. Null is
// accepted.
void closePadHandle(PadHandle* pad)
{
    if (!pad)
        return;
    if (pad->controller)
        SDL_GameControllerClose(pad->controller);
    else if (pad->joystick)
        SDL_JoystickClose(pad->joystick);
    delete pad;
}

// On failure sdlReady is not set, so refreshDevices returns at once and the program goes on
// without pads.
void InputManager::startGamepads()
{
    // Needed before SDL is initialised because the program does not enter through SDL's own main
    // function.
    SDL_SetMainReady();
    // SDL would turn SIGINT and SIGTERM into a quit event that nothing reads;
    // the program handles them itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        const QString message = translateText(QStringLiteral("Геймпады недоступны: %1")).arg(sdlError());
        // Sent from the event loop, so that an owner that connects to the signal after this call
        // still gets the message.
        QTimer::singleShot(0, this, [this, message] { emit notification(message); });
        return;
    }
    d->sdlReady = true;
    SDL_JoystickEventState(SDL_ENABLE);
    SDL_GameControllerEventState(SDL_ENABLE);
}

// The pads go before the subsystems they belong to, since handles must not be closed after SDL has
// shut down. Clearing sdlReady makes a second call skip the shutdown.
void InputManager::destroyImpl()
{
    d->pads.clear();
    if (d->sdlReady)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    d->sdlReady = false;
}

// Compares what is plugged in with what is open, and does both halves before reporting, so
// listeners of devicesChanged see the finished list.
void InputManager::refreshDevices()
{
    if (!d->sdlReady)
        return;
    SDL_PumpEvents();
    SDL_GameControllerUpdate();
    SDL_JoystickUpdate();
    // The state has just been read into SDL by the update calls, and nothing here reads the
    // joystick and controller events. Dropping them keeps the queue from filling up.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);

    QList<int> present;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        // Device indexes shift when a pad is unplugged, while an instance id stays with one
        // connection, so pads are tracked by id. A negative id means the query failed.
        const int id = SDL_JoystickGetDeviceInstanceID(index);
        if (id >= 0)
            present.append(id);
    }
    QStringList notices;
    bool changed = false;
    // Closing comes first so that a replugged pad finds its old identity free again and bindings
    // stored under it still match.
    closeVanishedDevices(present, notices, changed);
    openNewDevices(present, notices, changed);
    if (changed) {
        clearHysteresis();
        emit devicesChanged();
        deliverNotices(notices);
    }
    d->firstRefreshPending = false;
}

void InputManager::closeVanishedDevices(const QList<int>& present, QStringList& notices, bool& changed)
{
    // Walks backwards because entries are erased on the way: erase returns the following element,
    // which has been visited already, and the decrement moves on to the next unvisited one.
    for (auto it = d->pads.end(); it != d->pads.begin();) {
        --it;
        PadHandle& pad = **it;
        if (present.contains(pad.instanceId))
            continue;
        notices.append(translateText(QStringLiteral("Геймпад отключён: %1")).arg(pad.name));
        // Worked out before the erase, which ends the life of the pad that the reference points
        // to.
        const bool capturing = d->capture.active && d->capture.instanceId == pad.instanceId;
        it = d->pads.erase(it);
        changed = true;
        if (capturing) {
            // The capture is ended before the signal goes out, so a slot that asks isCapturing
            // gets false.
            endCapture();
            emit captureCancelled();
            updateState(false);
        }
    }
}

// Prefers the controller interface and falls back to a raw joystick for pads SDL has no mapping
// for. A pad that cannot be opened is skipped without a notice and tried again at the next
// refresh.
void InputManager::openNewDevices(const QList<int>& present, QStringList& notices, bool& changed)
{
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        const int id = SDL_JoystickGetDeviceInstanceID(index);
        // The index may point to a pad that arrived after the snapshot was taken; it is left for
        // the next refresh.
        if (id < 0 || !present.contains(id) || openPad(id))
            continue;
        SDL_GameController* controller = SDL_IsGameController(index) ? SDL_GameControllerOpen(index) : nullptr;
        SDL_Joystick* joystick = controller ? SDL_GameControllerGetJoystick(controller) : nullptr;
        if (controller && !joystick) {
            SDL_GameControllerClose(controller);
            controller = nullptr;
        }
        if (!joystick)
            joystick = SDL_JoystickOpen(index);
        if (!joystick)
            continue;
        PadHandlePointer pad(new PadHandle);
        pad->joystick = joystick;
        pad->controller = controller;
        pad->instanceId = SDL_JoystickInstanceID(joystick);
        const char* name = SDL_JoystickName(joystick);
        pad->name = name ? QString::fromUtf8(name) : QString();
        pad->guid = guidText(joystick);
        const char* serial = SDL_JoystickGetSerial(joystick);
        const bool hasSerial = serial && serial[0] != '\0';
        // The identity is what configurations store, so it must be the same after a restart. With
        // a serial number it follows the physical pad; without one, identical models are told
        // apart by the order in which they were opened.
        pad->identity = uniqueIdentity(pad->guid
                                       + (hasSerial ? QStringLiteral("|serial:") + QString::fromUtf8(serial)
                                                    : QStringLiteral("|ordinal")));
        notices.append(translateText(QStringLiteral("Геймпад подключён: %1")).arg(pad->name));
        d->pads.push_back(std::move(pad));
        changed = true;
    }
}

// Two equal pads without serial numbers get "<guid>|ordinal" and "<guid>|ordinal#1". The new pad
// must not be in the list yet, or it would collide with itself.
QString InputManager::uniqueIdentity(const QString& base) const
{
    const auto taken = [this](const QString& identity) {
        return std::any_of(d->pads.begin(), d->pads.end(),
                           [&identity](const PadHandlePointer& pad) { return pad->identity == identity; });
    };
    QString identity = base;
    for (int counter = 1; taken(identity); ++counter)
        identity = base + QLatin1Char('#') + QString::number(counter);
    return identity;
}

// The notices of the first refresh reach the event loop first, so that the
// owner that is still connecting sees them.
void InputManager::deliverNotices(const QStringList& notices)
{
    for (const QString& message : notices) {
        if (d->firstRefreshPending)
            postNotification(message);
        else
            emit notification(message);
    }
}

void InputManager::postNotification(const QString& message)
{
    QTimer::singleShot(0, this, [this, message] { emit notification(message); });
}

PadHandle* InputManager::openPad(int instanceId) const
{
    for (const PadHandlePointer& pad : d->pads) {
        if (pad->instanceId == instanceId)
            return pad.get();
    }
    return nullptr;
}

QList<GamepadInfo> InputManager::gamepads() const
{
    QList<GamepadInfo> list;
    for (const PadHandlePointer& pad : d->pads)
        list.append(GamepadInfo {pad->instanceId, pad->identity, pad->name});
    return list;
}

// Named pads first; then the "auto" players, those that count before the
// others, each taking the first pad no counting player has yet, or the
// first pad when all are taken.
InputManager::PadAssignment InputManager::assignDevices() const
{
    PadAssignment assigned {};
    if (d->pads.empty())
        return assigned;
    std::array<bool, kPlayerCount> counts {};
    for (int player = 0; player < kPlayerCount; ++player)
        counts[player] = playerCounts(player);
    for (int player = 0; player < kPlayerCount; ++player) {
        const QString& device = activeConfig(player).device;
        if (device == QLatin1String("auto") || device == QLatin1String("none"))
            continue;
        for (const PadHandlePointer& pad : d->pads) {
            if (pad->identity == device) {
                assigned[player] = pad.get();
                break;
            }
        }
    }
    // Asks just about counting players, so a pad held by one who does not count can still be
    // handed out.
    const auto takenByCountingPlayer = [&](const PadHandle* pad) {
        for (int player = 0; player < kPlayerCount; ++player) {
            if (counts[player] && assigned[player] == pad)
                return true;
        }
        return false;
    };
    // With pads A and B and three automatic players, of whom 0 and 1 count, these get A and B.
    // Player 2 comes in the second pass, finds both taken and shares A.
    for (bool counting : {true, false}) {
        for (int player = 0; player < kPlayerCount; ++player) {
            if (counts[player] != counting || activeConfig(player).device != QLatin1String("auto"))
                continue;
            PadHandle* choice = d->pads.front().get();
            for (const PadHandlePointer& pad : d->pads) {
                if (!takenByCountingPlayer(pad.get())) {
                    choice = pad.get();
                    break;
                }
            }
            assigned[player] = choice;
        }
    }
    return assigned;
}

// Tells whether raw, an element of the physical pad, is what the binding stands for. An explicit
// binding is a plain comparison; an automatic one is resolved through the pad's mapping and, for a
// mapped controller, must also be pressed at this moment.
bool InputManager::isBindingActiveOnDevice(int profile, const QString& identifier, int id, const PadBinding& binding,
                                           const PadBinding& raw) const
{
    if (binding.isNone() || raw.isNone())
        return false;
    if (binding.kind != PadBinding::Auto)
        return binding == raw;
    if (id < 0 || id >= kGameButtonCount)
        return false;
    const PadHandle* pad = nullptr;
    for (const PadHandlePointer& candidate : d->pads) {
        if (candidate->identity == identifier) {
            pad = candidate.get();
            break;
        }
    }
    if (!pad)
        return false;
    if (!pad->controller)
        return isRawAutoElement(profile, id, raw);
    const SDL_GameControllerButton button = autoControllerButton(profile, id);
    if (button != SDL_CONTROLLER_BUTTON_INVALID
        && sameElement(SDL_GameControllerGetBindForButton(pad->controller, button), raw)
        && SDL_GameControllerGetButton(pad->controller, button))
        return true;
    if (id < 4 || id > 7)
        return false;
    // The left stick doubles as the direction buttons. SDL's Y axis grows downwards, so up (id 4)
    // is -1: a reading of -20000 becomes 20000 and passes. The conversion to int matters because
    // -32768 negated does not fit 16 bits.
    const SDL_GameControllerAxis axis = id <= 5 ? SDL_CONTROLLER_AXIS_LEFTY : SDL_CONTROLLER_AXIS_LEFTX;
    const int direction = id == 4 || id == 6 ? -1 : 1;
    return sameElement(SDL_GameControllerGetBindForAxis(pad->controller, axis), raw)
        && direction * int(SDL_GameControllerGetAxis(pad->controller, axis)) > 15999;
}

// Takes a snapshot of the pad so that whatever is held now is not mistaken for the answer. The
// result comes later from pollCapture through a signal.
void InputManager::beginCapture(const QString& device, int player)
{
    // Drops a running capture before the refresh, which would otherwise report it as cancelled if
    // its pad had just been unplugged.
    d->capture.active = false;
    refreshDevices();
    if (player < 0 || player >= kPlayerCount) {
        emit captureCancelled();
        return;
    }
    PadHandle* pad = nullptr;
    if (device == QLatin1String("auto")) {
        pad = assignDevices()[player];
    } else {
        for (const PadHandlePointer& candidate : d->pads) {
            if (candidate->identity == device) {
                pad = candidate.get();
                break;
            }
        }
    }
    if (!pad) {
        endCapture();
        emit captureCancelled();
        return;
    }
    Impl::Capture& capture = d->capture;
    capture.instanceId = pad->instanceId;
    capture.player = player;
    capture.active = true;
    latchCommands();
    const int axes = std::max(0, SDL_JoystickNumAxes(pad->joystick));
    // The rest values are worked out once per pad and kept; they are redone if the number of axes
    // no longer matches.
    if (int(pad->axisRest.size()) != axes)
        pad->axisRest = axisRestValues(*pad);
    capture.axisRest = pad->axisRest;
    capture.buttonsHeld.assign(size_t(std::max(0, SDL_JoystickNumButtons(pad->joystick))), 0);
    for (size_t button = 0; button < capture.buttonsHeld.size(); ++button)
        capture.buttonsHeld[button] = SDL_JoystickGetButton(pad->joystick, int(button));
    capture.hatsHeld.assign(size_t(std::max(0, SDL_JoystickNumHats(pad->joystick))), 0);
    for (size_t hat = 0; hat < capture.hatsHeld.size(); ++hat)
        capture.hatsHeld[hat] = SDL_JoystickGetHat(pad->joystick, int(hat));
    capture.axisStart.assign(size_t(axes), 0);
    capture.axisArming.assign(size_t(axes), 0);
    for (int axis = 0; axis < axes; ++axis) {
        const int value = SDL_JoystickGetAxis(pad->joystick, axis);
        capture.axisStart[size_t(axis)] = value;
        // An axis near its rest may be captured at once. One that is already deflected starts at 0
        // and has to return to rest first.
        capture.axisArming[size_t(axis)] = std::abs(value - capture.axisRest[size_t(axis)]) <= kNearRest ? kArmed : 0;
    }
    capture.clock.start();
    stopAnalog();
    updateState(false);
    emit captureReady();
}

void InputManager::cancelCapture()
{
    if (!d->capture.active)
        return;
    endCapture();
    emit captureCancelled();
    updateState(false);
}

bool InputManager::isCapturing() const
{
    return d->capture.active;
}

// Resets the ids as well as the flag. The callers do this before they emit their signal, so a slot
// may start a new capture.
void InputManager::endCapture()
{
    d->capture.active = false;
    d->capture.instanceId = -1;
    d->capture.player = -1;
}

// Called repeatedly while a capture runs. Losing the pad and running out of time end in the same
// cancellation; until then, a poll without a fresh element changes nothing visible.
void InputManager::pollCapture()
{
    if (!d->capture.active)
        return;
    PadHandle* pad = openPad(d->capture.instanceId);
    if (!pad || d->capture.clock.elapsed() > kCaptureTimeoutMs) {
        endCapture();
        emit captureCancelled();
        updateState(false);
        return;
    }
    PadBinding binding;
    if (!findCapturedBinding(*pad, binding))
        return;
    endCapture();
    emit bindingCaptured(binding);
    updateState(false);
}

// The first fresh element: a button not held at the start, a newly pushed
// hat direction, or an armed axis far from its rest.
bool InputManager::findCapturedBinding(PadHandle& pad, PadBinding& binding)
{
    Impl::Capture& capture = d->capture;
    for (size_t button = 0; button < capture.buttonsHeld.size(); ++button) {
        const bool down = SDL_JoystickGetButton(pad.joystick, int(button));
        if (down && !capture.buttonsHeld[button]) {
            binding = {PadBinding::Button, int(button), 0};
            return true;
        }
        // Once released, a button held at the start counts as fresh when it is pressed again.
        if (!down)
            capture.buttonsHeld[button] = 0;
    }
    for (size_t hat = 0; hat < capture.hatsHeld.size(); ++hat) {
        const int value = SDL_JoystickGetHat(pad.joystick, int(hat));
        // Keeps just the directions held since the start. With up held (1) and right added (3),
        // the held mask stays 1 and fresh is 3 & ~1 = 2, so right is captured.
        capture.hatsHeld[hat] = quint8(capture.hatsHeld[hat] & value);
        const int fresh = value & ~capture.hatsHeld[hat];
        for (int bit : {kHatUp, kHatDown, kHatLeft, kHatRight}) {
            if (fresh & bit) {
                binding = {PadBinding::Hat, int(hat), bit};
                return true;
            }
        }
    }
    for (size_t axis = 0; axis < capture.axisArming.size(); ++axis) {
        const int value = SDL_JoystickGetAxis(pad.joystick, int(axis));
        const int rest = capture.axisRest[axis];
        const int start = capture.axisStart[axis];
        int& arming = capture.axisArming[axis];
        // A reading away from rest sets the count back to 0, so the polls near rest must follow
        // each other.
        if (arming < kArmed)
            arming = std::abs(value - rest) <= kNearRest ? arming + 1 : 0;
        // Covers a stick that was pushed at the start and thrown to the other side between polls:
        // with rest 0, start 20000 and value -20000 it is armed at once, though it was never seen
        // near its rest.
        const bool swung = std::abs(rest) <= kNearRest && std::abs(start) >= kFarFromRest
            && std::abs(value) >= kFarFromRest && (start < 0) != (value < 0);
        if (swung)
            arming = kArmed;
        if (arming < kArmed)
            continue;
        // Both distances are needed. A trigger resting at -32768 and read at 0 is far from its
        // rest but not yet past the middle; at 20000 it passes both tests and is bound with
        // direction 1.
        if (std::abs(value - rest) >= kFarFromRest && std::abs(value) >= kFarFromRest) {
            binding = {PadBinding::Axis, int(axis), value < 1 ? -1 : 1};
            return true;
        }
    }
    return false;
}
