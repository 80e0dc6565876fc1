// Emulation controls of the window: the input timer pass with the focus
// pause, the hotkey commands with their held sources, the frame-step
// entries, fast-forward and rewind, save-state slots and game speed.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "audio/audio_output.h"
#include "input/input_manager.h"
#include "input/input_types.h"
#include "debug/ui/cpu_debugger_dialog.h"
#include "ui/key_release_hold.h"
#include "ui/lua_scripts_dialog.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>

#include <algorithm>

namespace {

constexpr int kSlotCount = 10;
constexpr int kMaximumSpeed = 200;
constexpr int kSpeedToastMs = 1500;

// The action's signals are blocked during the change, so handlers of its toggled signal do not run
// for a state set by code. The callers update the session themselves.
void setCheckedQuietly(QAction* action, bool checked)
{
    const QSignalBlocker blocker(action);
    action->setChecked(checked);
}

} // namespace

// The 8 ms pass, also run directly after a change of its inputs: the
// entries' states, the focus pause, which input may drive the game, and the
// input manager's poll.
void MainWindow::updateInputFocus()
{
    const bool gameLoaded = session->isGameLoaded();
    closeGameAction->setEnabled(gameLoaded && !loading && !videoExporting);
    updateFrameStepActions();
    screenshotAction->setEnabled(gameLoaded && !loading);
    updateCheatActions();
    if (luaScriptsDialog)
        luaScriptsDialog->setScriptingAvailable(scriptingAllowed(), scriptingUnavailableReason());

    // An open modal window, menu or blocking popup pauses the game and keeps input from it,
    // whatever the focus setting says.
    const bool modal = QApplication::activeModalWidget() != nullptr;
    const bool menuOrPopup = menuOpen || blockingPopupShown();
    const bool active = QApplication::activeWindow() == this;
    const bool picoActive = picoWindowActive();
    const QWidget* activeWindow = QApplication::activeWindow();
    const bool debuggerActive = cpuDebuggerDialog && activeWindow == cpuDebuggerDialog;
    // The program's own tool windows count as focus kept: stepping over to the debugger or a watch
    // window does not pause the game.
    const bool toolActive =
        picoActive || debuggerActive || ownsScriptWidget(activeWindow) || ownsWatchWidget(activeWindow)
        || ownsInspectorWidget(activeWindow);
    // Once set, this stays set. Until the window has been active for the first time, missing focus
    // does not pause the game.
    hasBeenActive = hasBeenActive || active;
    bool focusPause = false;
    // A video export and a netplay session are not paused by focus. Otherwise, with the setting on
    // and the debugger in front, the bracket is true and the application active, so there is no
    // pause; another program in front gives one.
    if (!videoExporting && !netplayActive()) {
        if (modal || menuOrPopup)
            focusPause = true;
        else if (pauseOnFocusLoss && focusPauseAllowed && hasBeenActive)
            focusPause = !(active || toolActive) || QGuiApplication::applicationState() != Qt::ApplicationActive;
    }
    session->setFocusPaused(focusPause);

    const bool gameInputOk = gameLoaded && !loading && !movieCommandPending && !videoExporting;
    const bool free = !modal && !menuOrPopup;
    const bool viewActive = active && gameView->hasFocus();
    // The keyboard drives the game from the focused game view or from the pico window; either way
    // a game must be ready and no menu or modal window open.
    const bool keyboardActive = (viewActive || picoActive) && gameInputOk && free;
    // Mouse capture is stricter than the keyboard: it needs the game view's focus, and the pico
    // window is not enough.
    gameView->setMouseCaptureAllowed(viewActive && keyboardActive);
    inputManager->setKeyboardActive(keyboardActive);
    // The background gamepad takes over only while the keyboard path is off, so the two are not
    // active together.
    inputManager->setBackgroundGamepadActive(inputManager->backgroundGamepadEnabled() && gameInputOk && free
                                             && !keyboardActive);
    // Polling comes last, so that it works with the permissions just set.
    inputManager->poll();
}

void MainWindow::setFocusPauseAllowed(bool allowed)
{
    focusPauseAllowed = allowed;
    // Applied right away instead of waiting for the next timer pass.
    updateInputFocus();
}

void MainWindow::updateFrameStepActions()
{
    // The menu may not be built yet. This one entry stands for the others used below.
    if (!nextFrameAction)
        return;
    // Stepping needs a paused game, which is read from the pause entry; callers have to set its
    // check mark first.
    const bool usable = session->isGameLoaded() && pauseAction->isChecked() && !loading && !videoExporting
        && !hardcoreActive;
    nextFrameAction->setEnabled(usable);
    // Stepping back has two more conditions than stepping forward: no movie command waiting and no
    // netplay.
    previousFrameAction->setEnabled(usable && !movieCommandPending && !netplayActive());
    // When the entry becomes disabled during a hold, both sources are dropped and the session is
    // told to stop. Otherwise it would go on stepping back until the key is released.
    if (!previousFrameAction->isEnabled() && (stepBackHeldByKey || stepBackHeldByPad)) {
        stepBackHeldByKey = false;
        stepBackHeldByPad = false;
        session->setStepBackHeld(false);
    }
}

void MainWindow::handlePausedChanged(bool paused)
{
    // Resuming ends a held frame advance from both sources, so that the next pause does not start
    // with stepping still on.
    if (!paused) {
        gameView->setPauseReason(QString());
        frameAdvanceHeldByKey = false;
        frameAdvanceHeldByPad = false;
        session->setFrameAdvanceHeld(false);
    }
    // The check mark comes before the frame-step entries, which read it.
    setCheckedQuietly(pauseAction, paused);
    updateFrameStepActions();
}

// Most commands act once on the press through their menu entry, so that a
// disabled entry disables its hotkey too; fast-forward, rewind and the frame
// steps are held, by a key and a gamepad button separately.
void MainWindow::handleCommand(int command, bool pressed, bool fromKeyboard)
{
    const bool heldCommand = command == HotkeyCommand::FastForward || command == HotkeyCommand::Rewind
        || command == HotkeyCommand::NextFrame || command == HotkeyCommand::PreviousFrame;
    // During a video export, gamepad presses are dropped, but releases of held commands still
    // pass. A button that was down when the export began would otherwise stay marked as held.
    if (!fromKeyboard && videoExporting && (pressed || !heldCommand))
        return;
    switch (command) {
    case HotkeyCommand::FastForward:
        (fromKeyboard ? fastForwardHeldByKey : fastForwardHeldByPad) = pressed;
        // A press takes over from the menu toggle. With the entry checked, pressing the key
        // unchecks it and fast-forward stays on; releasing the key then ends it.
        if (pressed) {
            cancelOppositeHold(HotkeyCommand::FastForward);
            setCheckedQuietly(fastForwardAction, false);
        }
        updateFastForward();
        return;
    case HotkeyCommand::Rewind:
        if (pressed)
            cancelOppositeHold(HotkeyCommand::Rewind);
        (fromKeyboard ? rewindHeldByKey : rewindHeldByPad) = pressed;
        if (pressed)
            setCheckedQuietly(rewindAction, false);
        updateRewind();
        return;
    case HotkeyCommand::NextFrame:
        // Only the press depends on the entry. A release is let through even when the entry is
        // disabled by now, so the hold can end.
        if (pressed && !(nextFrameAction && nextFrameAction->isEnabled()))
            return;
        holdFrameStep(frameAdvanceHeldByKey, frameAdvanceHeldByPad, fromKeyboard, pressed, true);
        return;
    case HotkeyCommand::PreviousFrame:
        if (pressed && !(previousFrameAction && previousFrameAction->isEnabled()))
            return;
        holdFrameStep(stepBackHeldByKey, stepBackHeldByPad, fromKeyboard, pressed, false);
        return;
    default:
        break;
    }
    if (!pressed)
        return;
    // A command with a menu entry ends here even when the entry is disabled; it does not fall
    // through to the cases below.
    if (QAction* action = commandAction(command)) {
        if (action->isEnabled())
            action->activate(QAction::Trigger);
        return;
    }
    // Adding 9 is one step back in ten slots once selectStateSlot wraps the sum: slot 3 gives 12
    // and becomes 2, slot 0 gives 9.
    if (command == HotkeyCommand::NextSlot)
        selectStateSlot(stateSlot + 1);
    else if (command == HotkeyCommand::PreviousSlot)
        selectStateSlot(stateSlot + 9);
    else if (command == HotkeyCommand::Menu)
        openMenuFromCommand();
}

// One step when the first source starts holding, the session repeats while
// either holds.
void MainWindow::holdFrameStep(bool& byKey, bool& byPad, bool fromKeyboard, bool pressed, bool forward)
{
    // A reference to the flag of the source that reported, so that writing it changes the caller's
    // member.
    bool& source = fromKeyboard ? byKey : byPad;
    // A repeated press or release of the same source changes nothing, so a repeated key press
    // makes no extra step.
    if (source == pressed)
        return;
    // Key down: before is false and after true, so there is one step and the repeat goes on.
    // Button down too, then key up: both values stay true and nothing happens. Button up: the
    // repeat goes off.
    const bool before = byKey || byPad;
    source = pressed;
    const bool after = byKey || byPad;
    if (before == after)
        return;
    if (after) {
        if (forward)
            session->frameAdvance();
        else
            session->stepBackFrame();
    }
    if (forward)
        session->setFrameAdvanceHeld(after);
    else
        session->setStepBackHeld(after);
}

void MainWindow::openMenuFromCommand()
{
    // In full screen the command toggles the menu bar instead of moving the focus to it.
    if (isFullScreen()) {
        toggleMenuBarInFullScreen();
        return;
    }
    menuBar()->setFocus(Qt::OtherFocusReason);
    const QList<QAction*> menus = menuBar()->actions();
    if (!menus.isEmpty())
        menuBar()->setActiveAction(menus.first());
}

void MainWindow::releaseHeldInput()
{
    releaseHeldInputOnFocusLoss(false);
}

// Every held command of both sources ends; a key or button still down must
// be pressed again. keepToggles leaves a fast-forward or rewind switched on
// in the menu as it is, for focus that only moves to a menu.
void MainWindow::releaseHeldInputOnFocusLoss(bool keepToggles)
{
    // The remembered keys are forgotten as well, along with the held flags of both sources.
    heldCommandKeys.clear();
    gameView->setMouseCaptureAllowed(false);
    resetPointerState();
    fastForwardHeldByKey = false;
    fastForwardHeldByPad = false;
    frameAdvanceHeldByKey = false;
    frameAdvanceHeldByPad = false;
    session->setFrameAdvanceHeld(false);
    stepBackHeldByKey = false;
    stepBackHeldByPad = false;
    session->setStepBackHeld(false);
    rewindHeldByKey = false;
    rewindHeldByPad = false;
    if (!keepToggles && rewindAction->isChecked())
        setCheckedQuietly(rewindAction, false);
    // Runs after the rewind flags and the toggle are cleared, because it computes the new state
    // from them.
    updateRewind();
    keyReleaseHold->clear();
    inputManager->releaseAllKeys();
    // Input is switched off here; the next pass of updateInputFocus decides whether it may come
    // back.
    inputManager->setBackgroundGamepadActive(false);
    inputManager->setKeyboardActive(false);
    if (!keepToggles && fastForwardAction->isChecked())
        setCheckedQuietly(fastForwardAction, false);
    // The call inside updateRewind came before the fast-forward toggle was cleared, so the state
    // has to be computed once more.
    updateFastForward();
}

// On while a key or button holds it, otherwise while the menu entry is
// checked; never during a video export.
void MainWindow::updateFastForward()
{
    bool on = false;
    // An export only masks the holds and the toggle and does not clear them, so they count again
    // when the state is computed after it.
    if (!videoExporting)
        on = fastForwardHeldByKey || fastForwardHeldByPad || (fastForwardAction && fastForwardAction->isChecked());
    gameView->setFastForwardActive(on);
    // The view is told on every call, the session only when the state really changes; audio is
    // reset just on switching on.
    if (on == fastForwardActive)
        return;
    fastForwardActive = on;
    if (on)
        audioOutput->reset();
    session->setFastForwardHeld(on);
}

void MainWindow::updateRewind()
{
    const bool wanted = rewindHeldByKey || rewindHeldByPad || rewindAction->isChecked();
    // The setting, an export and hardcore mode mask the wish to rewind without clearing the held
    // flags or the menu toggle.
    session->setRewindHeld(rewindEnabled && !videoExporting && !hardcoreActive && wanted);
    updateFastForward();
}

// Fast-forward (17) and rewind (26) exclude each other: both sources of the
// other one are cleared, and its keys must be pressed again.
void MainWindow::cancelOppositeHold(int command)
{
    const int opposite = command == HotkeyCommand::FastForward ? int(HotkeyCommand::Rewind)
                                                                : int(HotkeyCommand::FastForward);
    if (opposite == HotkeyCommand::Rewind) {
        rewindHeldByKey = false;
        rewindHeldByPad = false;
        setCheckedQuietly(rewindAction, false);
    } else {
        fastForwardHeldByKey = false;
        fastForwardHeldByPad = false;
        setCheckedQuietly(fastForwardAction, false);
    }
    // Removes the remembered keys of the opposite command. Erasing returns the next element, so
    // the iterator advances by itself only when nothing was removed.
    for (auto it = heldCommandKeys.begin(); it != heldCommandKeys.end();) {
        if (it.value() == opposite)
            it = heldCommandKeys.erase(it);
        else
            ++it;
    }
    if (opposite == HotkeyCommand::Rewind)
        updateRewind();
    else
        updateFastForward();
}

void MainWindow::handleMenuShown()
{
    menuOpen = true;
    // The pause is set right away, not on the next timer pass. Netplay and exports keep running.
    if (!netplayActive() && !videoExporting)
        session->setFocusPaused(true);
    // The focus only moves to a menu, so a fast-forward or rewind switched on there stays on.
    releaseHeldInputOnFocusLoss(true);
}

void MainWindow::handleMenuHidden()
{
    menuOpen = false;
    // When the user moves along the menu bar, another menu may already be visible as this one
    // hides; the window then still counts as having a menu open.
    for (QAction* action : menuBar()->actions()) {
        if (action->menu() && action->menu()->isVisible())
            menuOpen = true;
    }
    updateInputFocus();
}

void MainWindow::selectStateSlot(int slot)
{
    // Wraps in both directions: 10 becomes 0 and 12 becomes 2. A remainder in C++ can be negative,
    // so -1 stays -1 at first, and adding 10 before the second remainder gives 9.
    stateSlot = ((slot % kSlotCount) + kSlotCount) % kSlotCount;
    settings.setValue(QStringLiteral("emulation/slot"), stateSlot);
    // The menu may have fewer entries than there are slots, or none yet. The slot is kept and
    // saved even without a game.
    if (stateSlot < stateSlotActions.size())
        stateSlotActions[stateSlot]->setChecked(true);
    if (session->isGameLoaded())
        session->selectStateSlot(stateSlot);
}

int MainWindow::effectiveSpeedPercent() const
{
    if (netplayActive())
        return 100;
    // Hardcore mode allows no slowdown: a stored 50 counts as 100, while 150 stays. The stored
    // value itself is not changed.
    return hardcoreActive && speedPercent < 100 ? 100 : speedPercent;
}

void MainWindow::setSpeedPercent(int value)
{
    if (!session->isGameLoaded() || loading || videoExporting || session->networkSessionMode() != 0)
        return;
    // The request is limited to 5 to 200, or 100 to 200 in hardcore mode: 250 becomes 200, 3
    // becomes 5, and 50 in hardcore becomes 100.
    const int minimum = hardcoreActive ? 100 : 5;
    const int speed = value > kMaximumSpeed ? kMaximumSpeed : std::max(value, minimum);
    // Compared with the speed in effect, not the stored one. With 50 stored in hardcore mode, a
    // request for 100 changes nothing.
    if (speed == effectiveSpeedPercent())
        return;
    // Stored before the menu is updated, since updateSpeedMenu computes its title and limits from
    // this value.
    speedPercent = speed;
    session->setSpeedPercent(speed);
    updateSpeedMenu();
    if (osdEnabled)
        showNotice(translateText(QStringLiteral("Скорость игры: %1%")).arg(speed), kSpeedToastMs,
                   QStringLiteral("speed"));
}

void MainWindow::updateSpeedMenu()
{
    if (!gameSpeedMenu)
        return;
    const bool usable = session->isGameLoaded() && !loading && !videoExporting && session->networkSessionMode() == 0;
    const int shown = effectiveSpeedPercent();
    gameSpeedMenu->setTitle(translateText(QStringLiteral("Скорость игры: %1%")).arg(shown));
    gameSpeedMenu->setEnabled(usable);
    // The limits match those of setSpeedPercent, so an entry is disabled when its step could not
    // change the speed.
    slowDownAction->setEnabled(usable && shown > (hardcoreActive ? 100 : 5));
    speedUpAction->setEnabled(usable && shown < kMaximumSpeed);
    normalSpeedAction->setEnabled(usable && shown != 100);
}
