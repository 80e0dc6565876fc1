// Emulation controls of the window: the input timer pass, the frame-step
// entries, held fast-forward and rewind, save-state slots and game speed.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "audio/audio_output.h"
#include "input/input_manager.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>

#include <algorithm>

namespace {

constexpr int kSlotCount = 10;
constexpr int kMaximumSpeed = 200;
constexpr int kSpeedToastMs = 1500;

void setCheckedQuietly(QAction* action, bool checked)
{
    const QSignalBlocker blocker(action);
    action->setChecked(checked);
}

} // namespace

// The 8 ms pass; also run directly after a change of its inputs.
void MainWindow::updateInputFocus()
{
    const bool gameLoaded = session->isGameLoaded();
    closeGameAction->setEnabled(gameLoaded && !loading && !videoExporting);
    updateFrameStepActions();
    screenshotAction->setEnabled(gameLoaded && !loading);
    inputManager->poll();
}

void MainWindow::updateFrameStepActions()
{
    if (!nextFrameAction)
        return;
    const bool usable = session->isGameLoaded() && pauseAction->isChecked() && !loading && !videoExporting
        && !hardcoreActive;
    nextFrameAction->setEnabled(usable);
    previousFrameAction->setEnabled(usable && !movieCommandPending && session->networkSessionMode() == 0);
}

void MainWindow::handlePausedChanged(bool paused)
{
    if (!paused)
        session->setFrameAdvanceHeld(false);
    setCheckedQuietly(pauseAction, paused);
    updateFrameStepActions();
}

void MainWindow::releaseHeldInput()
{
    releaseHeldInputOnFocusLoss(false);
}

// keepToggles leaves a fast-forward or rewind switched on in the menu as it
// is, for focus that only moves to a menu.
void MainWindow::releaseHeldInputOnFocusLoss(bool keepToggles)
{
    resetPointerRemainders();
    session->bumpInputGeneration();
    gameView->resetAnalogPointer();
    session->setFrameAdvanceHeld(false);
    session->setStepBackHeld(false);
    if (!keepToggles && rewindAction->isChecked())
        setCheckedQuietly(rewindAction, false);
    updateRewind();
    inputManager->releaseAllKeys();
    inputManager->setBackgroundGamepadActive(false);
    inputManager->setKeyboardActive(false);
    if (!keepToggles && fastForwardAction->isChecked())
        setCheckedQuietly(fastForwardAction, false);
    updateFastForward();
}

void MainWindow::updateFastForward()
{
    const bool on = !videoExporting && fastForwardAction->isChecked();
    gameView->setFastForwardActive(on);
    if (on == fastForwardActive)
        return;
    fastForwardActive = on;
    if (on)
        audioOutput->reset();
    session->setFastForwardHeld(on);
}

void MainWindow::updateRewind()
{
    session->setRewindHeld(rewindEnabled && !videoExporting && !hardcoreActive && rewindAction->isChecked());
    updateFastForward();
}

// Fast-forward (17) and rewind (26) exclude each other.
void MainWindow::cancelOppositeHold(int command)
{
    if (command == 17) {
        setCheckedQuietly(rewindAction, false);
        updateRewind();
    } else {
        setCheckedQuietly(fastForwardAction, false);
        updateFastForward();
    }
}

void MainWindow::handleMenuShown()
{
    menuOpen = true;
    releaseHeldInputOnFocusLoss(true);
}

void MainWindow::handleMenuHidden()
{
    menuOpen = false;
    for (QAction* action : menuBar()->actions()) {
        if (action->menu() && action->menu()->isVisible())
            menuOpen = true;
    }
    updateInputFocus();
}

void MainWindow::selectStateSlot(int slot)
{
    stateSlot = ((slot % kSlotCount) + kSlotCount) % kSlotCount;
    settings.setValue(QStringLiteral("emulation/slot"), stateSlot);
    if (stateSlot < stateSlotActions.size())
        stateSlotActions[stateSlot]->setChecked(true);
    if (session->isGameLoaded())
        session->selectStateSlot(stateSlot);
}

int MainWindow::effectiveSpeedPercent() const
{
    if (session->networkSessionMode() != 0)
        return 100;
    return hardcoreActive && speedPercent < 100 ? 100 : speedPercent;
}

void MainWindow::setSpeedPercent(int value)
{
    if (!session->isGameLoaded() || loading || videoExporting || session->networkSessionMode() != 0)
        return;
    const int minimum = hardcoreActive ? 100 : 5;
    const int speed = value > kMaximumSpeed ? kMaximumSpeed : std::max(value, minimum);
    if (speed == effectiveSpeedPercent())
        return;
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
    slowDownAction->setEnabled(usable && shown > (hardcoreActive ? 100 : 5));
    speedUpAction->setEnabled(usable && shown < kMaximumSpeed);
    normalSpeedAction->setEnabled(usable && shown != 100);
}
