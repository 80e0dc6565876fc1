// What an accepted key, gamepad element or mouse button does to the
// page's edited bindings, and clearing bindings.
#include "input/controls_page.h"

#include "app/text_lookup.h"
#include "input/game_buttons.h"
#include "input/input_manager.h"
#include "input/key_codes.h"
#include "input/pad_binding.h"

#include <QComboBox>
#include <QTimer>

#include <utility>

namespace {

// The two bindings of an action after value was accepted; zero-like values
// are "no binding".
template<typename Value>
std::pair<Value, Value> addToBindingPair(Value primary, Value secondary, Value value, bool inSequence, Value none)
{
    // Tested first, so an empty value clears both slots during a sequence as well.
    if (value == none)
        return {none, none};
    // A sequence step starts the action afresh: whatever was bound before gives way to the one new
    // value.
    if (inSequence)
        return {value, none};
    // Accepting a value twice changes nothing, so the same key cannot fill both slots.
    if (value == primary || value == secondary)
        return {primary, secondary};
    // With the second slot taken, the first value is dropped and the rest moves up: (A, B) plus C
    // gives (B, C). A lone secondary moves up the same way: (none, B) plus C gives (B, C).
    if (secondary != none)
        return {secondary, value};
    // A free second slot is filled without touching the first: (A, none) plus B gives (A, B).
    if (primary != none)
        return {primary, value};
    return {value, none};
}

// The pair once value was taken away; the remaining binding moves first.
template<typename Value>
std::pair<Value, Value> removeFromPair(Value primary, Value secondary, Value value, Value none)
{
    // (A, B) without A gives (B, none). If both slots hold A, the inner test empties the pair
    // instead of moving A forward.
    if (primary == value)
        return {secondary == value ? none : secondary, none};
    if (secondary == value)
        return {primary, none};
    return {primary, secondary};
}

// Both maps are written even for an empty slot, with 0 meaning no key, so a cleared action stays
// present as an explicit entry.
void writeKeyPair(PlayerConfig& config, int action, std::pair<int, int> keys)
{
    config.key.insert(action, keys.first);
    config.keySecondary.insert(action, keys.second);
}

// Pad counterpart of writeKeyPair(): a cleared slot is stored as an empty PadBinding rather than
// removed from the map.
void writePadPair(PlayerConfig& config, int action, std::pair<PadBinding, PadBinding> pads)
{
    config.pad.insert(action, pads.first);
    config.padSecondary.insert(action, pads.second);
}

// Qt reports number pad keys with this modifier although the user holds nothing down. It is
// therefore kept apart from the real modifiers below.
constexpr int kKeypad = int(Qt::KeypadModifier);
constexpr int kModifiers = int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

} // namespace

// While m_sequence has entries, an accepted input replaces the action's bindings instead of being
// added to them.
bool ControlsPage::inSequence() const
{
    return !m_sequence.isEmpty();
}

// Handles both game buttons and hotkey commands; an empty sequence clears the action. Returns true
// when the key is accepted, including when it was already bound, and false when it is refused. A
// refusal for the key itself is explained in the status line.
bool ControlsPage::assignKey(int action, const QKeySequence& keys)
{
    if (m_updating || action < 0)
        return false;
    // Key and modifiers are packed into one integer, the form in which the bindings are stored and
    // compared; 0 means no key.
    const int combination = keys.isEmpty() ? 0 : keys[0].toCombined();
    // Ctrl+S is refused for a game button but passes this test for a command. A sequence of
    // several key strokes is refused for both.
    if (keys.count() > 1 || (action < kGameButtonCount && (combination & kModifiers & ~kKeypad) != 0)) {
        setStatus(translateText(QStringLiteral("Для кнопки игры назначьте одну клавишу без Ctrl, Alt или Shift.")), true);
        return false;
    }
    if (isReservedKey(combination)) {
        setStatus(translateText(QStringLiteral("Эта клавиша или сочетание зарезервированы.")), true);
        return false;
    }
    const QString assigned = translateText(QStringLiteral("Клавиша назначена."));
    if (action >= HotkeyCommand::kFirst) {
        QList<int>& list = m_commandKeys[action];
        // The pair logic below reads list[0] and list[1], so a missing or short entry is padded
        // with 0 first.
        while (list.size() < 2)
            list.append(0);
        // Skipped during a sequence, where pressing an already bound key must still reduce the
        // pair to that key.
        if (combination != 0 && !inSequence() && list.mid(0, 2).contains(combination)) {
            setStatus(assigned, false);
            return true;
        }
        if (combination != 0) {
            // A command key works for the whole page, so it is taken from the other commands and,
            // through profile -1, from the game buttons of every profile and player.
            removeKeyFromCommands(combination, action);
            releaseGameKey(combination, -1, -1, -1);
        }
        const auto pair = addToBindingPair(list[0], list[1], combination, inSequence(), 0);
        m_commandKeys[action] = {pair.first, pair.second};
        m_commandKeysChanged = true;
    } else {
        PlayerConfig& config = editedConfig();
        const int primary = config.key.value(action);
        const int secondary = config.keySecondary.value(action);
        if (combination != 0 && !inSequence() && (combination == primary || combination == secondary)) {
            setStatus(assigned, false);
            return true;
        }
        if (combination != 0) {
            // A game key has to be free only within its own profile, so the same key can serve
            // another profile. The action being edited is exempt, which keeps its other slot
            // intact.
            releaseGameKey(combination, currentProfile(), currentPlayer(), action);
            // No command has the id -1, so here none is exempt.
            removeKeyFromCommands(combination, -1);
        }
        // releaseGameKey() may have gone through editedConfigFor() for other players in the
        // meantime, so the configuration is fetched again instead of using the earlier reference.
        PlayerConfig& edited = editedConfig();
        writeKeyPair(edited, action,
                     addToBindingPair(edited.key.value(action), edited.keySecondary.value(action), combination,
                                      inSequence(), 0));
        markDirty();
    }
    refreshKeyCell(action);
    setStatus(combination != 0 ? assigned : translateText(QStringLiteral("Клавиша очищена.")), false);
    return true;
}

// A negative profile removes the key everywhere. Otherwise the search stays in that profile, and
// exceptAction of the given player keeps its key.
void ControlsPage::releaseGameKey(int key, int profile, int player, int exceptAction)
{
    if (key == 0)
        return;
    const int base = jcartBase();
    for (int p = 0; p < InputProfile::kCount; ++p) {
        if (profile >= 0 && p != profile)
            continue;
        for (int q = 0; q < kPlayerCount; ++q) {
            // One number for each pair of profile and player; takePadElementAway() marks its
            // changes in m_dirty with the same formula.
            const int configKey = p * kPlayerCount + q;
            // A copy, so the writes through editedConfigFor() below do not disturb the values
            // being examined.
            const PlayerConfig config = configFor(p, q);
            // Another player of the same profile gives up the key only if it is listed in the
            // player box and is connected, or is a J-Cart pad without edits so far. Players out of
            // play keep their bindings.
            if (profile >= 0 && q != player) {
                const bool listed = m_playerBox->findData(q) >= 0;
                const bool jcartPad = base != 0 && q >= base && q < base + 2 && !m_dirty.contains(configKey);
                if (!listed || !(config.connected || jcartPad))
                    continue;
            }
            // Collected from both maps, since an action may have an entry in just one of them.
            QSet<int> actions;
            for (auto it = config.key.constBegin(); it != config.key.constEnd(); ++it)
                actions.insert(it.key());
            for (auto it = config.keySecondary.constBegin(); it != config.keySecondary.constEnd(); ++it)
                actions.insert(it.key());
            for (int action : actions) {
                if (p == profile && q == player && action == exceptAction)
                    continue;
                const int primary = config.key.value(action);
                const int secondary = config.keySecondary.value(action);
                if (key != primary && key != secondary)
                    continue;
                writeKeyPair(editedConfigFor(p, q), action, removeFromPair(primary, secondary, key, 0));
                m_dirty.insert(configKey);
                // The table shows one player of one profile; changes to others have no cell to
                // redraw.
                if (p == currentProfile() && q == currentPlayer())
                    refreshKeyCell(action);
            }
        }
    }
}

// Takes the key from the commands other than exceptCommand. Remaining keys move to the front and
// the list is padded with 0 to two entries: (A, B) without A becomes (B, 0).
void ControlsPage::removeKeyFromCommands(int key, int exceptCommand)
{
    if (key == 0)
        return;
    for (int command : hotkeyCommandList()) {
        if (command == exceptCommand || !m_commandKeys.value(command).contains(key))
            continue;
        QList<int> kept;
        for (int other : m_commandKeys.value(command)) {
            if (other != 0 && other != key)
                kept.append(other);
        }
        while (kept.size() < 2)
            kept.append(0);
        m_commandKeys[command] = kept;
        m_commandKeysChanged = true;
        refreshKeyCell(command);
    }
}

// Accepts a gamepad element while capture kind 0 or 2 is pending. Kind 0 also waits for a key, as
// markPending() shows by marking both columns.
void ControlsPage::onBindingCaptured(PadBinding captured)
{
    if (m_captureAction < 0 || (m_captureKind != 0 && m_captureKind != 2))
        return;
    // Copied before the capture state is cleared, because the rest of the method still needs the
    // action.
    const int action = m_captureAction;
    clearCaptureState();
    const QString device = currentPortGamepad();
    const int profile = currentProfile();
    const QString assigned = translateText(QStringLiteral("Назначено: %1")).arg(padBindingDisplayText(captured));
    PlayerConfig& config = editedConfig();
    const PadBinding primary = config.pad.value(action);
    const PadBinding secondary = config.padSecondary.value(action);
    // Bindings are compared by their effect on this gamepad, not by equality, so an Auto binding
    // counts as a match when it leads to the captured element.
    auto active = [&](const PadBinding& binding) {
        return m_input->isBindingActiveOnDevice(profile, device, action, binding, captured);
    };
    // The element already triggers this action, so adding it would fill the second slot with a
    // duplicate. A sequence skips this test because it replaces the pair anyway.
    if (!inSequence() && (active(primary) || active(secondary))) {
        bool replaced = false;
        for (PadBindingMap* map : {&config.pad, &config.padSecondary}) {
            const PadBinding binding = map->value(action);
            // An Auto binding that matches is replaced by the captured element itself, which fixes
            // the assignment. An explicit match stays as it is and does not mark the page as
            // changed.
            if (binding.kind == PadBinding::Auto && active(binding)) {
                map->insert(action, captured);
                replaced = true;
            }
        }
        if (replaced)
            markDirty();
        refreshPadCell(action);
        setStatus(assigned, false);
        updateButtons();
        return;
    }
    // Other actions release the element before the pair is read again and written, so it does not
    // end up bound twice within the reach of this call.
    takePadElementAway(device, action, captured);
    PlayerConfig& edited = editedConfig();
    const PadBinding first = edited.pad.value(action);
    const PadBinding second = edited.padSecondary.value(action);
    if (inSequence())
        writePadPair(edited, action, {captured, PadBinding {}});
    else if (!(captured == first || captured == second))
        writePadPair(edited, action, addToBindingPair(first, second, captured, false, PadBinding {}));
    markDirty();
    refreshPadCell(action);
    if (inSequence()) {
        scheduleNextStep();
        return;
    }
    setStatus(assigned, false);
    updateButtons();
}

// Frees the captured element on every player whose effective gamepad is this device. Hotkey
// commands give it up in each of those configurations. Game buttons do so for the shown player, or
// for all of these players when the element was captured for a command.
void ControlsPage::takePadElementAway(const QString& device, int action, const PadBinding& captured)
{
    const int profile = currentProfile();
    const int shown = currentPlayer();
    const bool commandCaptured = action >= HotkeyCommand::kFirst;
    const QStringList gamepads = effectiveGamepads();
    for (int q = 0; q < kPlayerCount; ++q) {
        if (gamepads[q] != device)
            continue;
        const PlayerConfig config = configFor(profile, q);
        // Behind an adapter or on a J-Cart the device counts as a pad, whatever kind the
        // configuration still holds.
        const int kind = editedAdapter() == ControllerAdapter::None && !isJcartPlayer(q) ? config.controllerType
                                                                                        : DeviceKind::Pad;
        const auto buttons = buttonList(profile, config.sixButton, kind);
        QSet<int> actions;
        for (auto it = config.pad.constBegin(); it != config.pad.constEnd(); ++it)
            actions.insert(it.key());
        for (auto it = config.padSecondary.constBegin(); it != config.padSecondary.constEnd(); ++it)
            actions.insert(it.key());
        for (int b : actions) {
            if (q == shown && b == action)
                continue;
            const bool isCommand = b >= HotkeyCommand::kFirst;
            const bool listed = std::find(buttons.begin(), buttons.end(), b) != buttons.end();
            // Example: players 0 and 1 share a gamepad and a game button is captured for player 0.
            // Player 1 loses a command on that element but keeps its game button. Buttons that the
            // current device does not list are left alone.
            if (!isCommand && !(listed && (q == shown || commandCaptured)))
                continue;
            PadBinding first = config.pad.value(b);
            PadBinding second = config.padSecondary.value(b);
            bool changed = false;
            for (PadBinding* binding : {&first, &second}) {
                if (m_input->isBindingActiveOnDevice(profile, device, b, *binding, captured)) {
                    *binding = PadBinding {};
                    changed = true;
                }
            }
            if (!changed)
                continue;
            // Keeps the rule that a single remaining binding sits in the first slot.
            if (first.isNone())
                std::swap(first, second);
            writePadPair(editedConfigFor(profile, q), b, {first, second});
            m_dirty.insert(profile * kPlayerCount + q);
            if (q == shown)
                refreshPadCell(b);
        }
    }
}

// The slot matters only when a selector is set to no button. A chosen button goes through the
// usual pair rule instead: with (1, 2) bound, picking 4 in either selector gives (2, 4).
void ControlsPage::assignMouseButton(int action, int slot, int button)
{
    if (m_updating)
        return;
    // Mouse bindings are kept separately for each device kind, so changing them here leaves those
    // of other kinds alone.
    const int kind = shownConfig().controllerType;
    PlayerConfig& config = editedConfig();
    const int primary = config.mouse.value(kind).value(action);
    const int secondary = config.mouseSecondary.value(kind).value(action);
    // Choosing from the selector of a different action while a sequence runs counts as an ordinary
    // assignment and does not advance the sequence.
    const bool sequenceStep = inSequence() && m_captureKind == 3 && m_captureAction == action;
    std::pair<int, int> pair;
    if (!sequenceStep && button == 0) {
        // Clearing the second slot keeps the first; clearing the first moves the second up.
        pair = slot == 1 ? std::pair {primary, 0} : std::pair {secondary, 0};
    } else {
        if (!sequenceStep && (button == primary || button == secondary)) {
            // The selector already displays the user's pick although the pair is unchanged, so it
            // is set back to the stored values.
            syncMouseCells(action);
            return;
        }
        if (button != 0) {
            // One mouse button serves one action of the player. Any other action holding it gives
            // it up, and its selectors are redrawn at once.
            for (int other : playerActions()) {
                if (other == action)
                    continue;
                const int first = config.mouse.value(kind).value(other);
                const int second = config.mouseSecondary.value(kind).value(other);
                if (first != button && second != button)
                    continue;
                const auto kept = removeFromPair(first, second, button, 0);
                config.mouse[kind].insert(other, kept.first);
                config.mouseSecondary[kind].insert(other, kept.second);
                syncMouseCells(other);
            }
        }
        pair = addToBindingPair(primary, secondary, button, sequenceStep, 0);
    }
    config.mouse[kind].insert(action, pair.first);
    config.mouseSecondary[kind].insert(action, pair.second);
    markDirty();
    syncMouseCells(action);
    if (sequenceStep) {
        // The finished step is cleared before the next one is scheduled, so the two captures do
        // not overlap.
        clearCaptureState();
        scheduleNextStep();
    }
}

// Columns are those of the binding tables: 1 for keys, 2 for the gamepad, 3 for the mouse. Any
// other column just ends a pending capture.
void ControlsPage::clearBinding(int action, int column)
{
    if (action < 0)
        return;
    endCapture();
    const QString cleared = translateText(QStringLiteral("Назначение кнопки очищено."));
    if (column == 1) {
        // An empty sequence makes assignKey() clear both slots, and that method already tells game
        // buttons from commands.
        assignKey(action, QKeySequence());
    } else if (column == 2) {
        PlayerConfig& config = editedConfig();
        writePadPair(config, action, {PadBinding {}, PadBinding {}});
        markDirty();
        refreshPadCell(action);
        setStatus(cleared, false);
    } else if (column == 3) {
        const int kind = shownConfig().controllerType;
        PlayerConfig& config = editedConfig();
        // Both slots are emptied for the shown device kind; bindings stored for other kinds
        // remain.
        config.mouse[kind].insert(action, 0);
        config.mouseSecondary[kind].insert(action, 0);
        markDirty();
        syncMouseCells(action);
        setStatus(cleared, false);
    }
}
