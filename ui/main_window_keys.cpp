// The application-wide event filter: secondary window decoration, focus and
// activation losses, drops on the game view, and the routing of every key
// to the dialogs, the held-command bookkeeping, the volume, the hotkeys,
// Escape, the slot digits and the game's buttons.
#include "ui/main_window.h"

#include "netplay/netplay_controller.h"

#include "input/input_manager.h"
#include "input/game_buttons.h"
#include "input/input_types.h"
#include "input/key_codes.h"
#include "input/pico_windows.h"
#include "ui/key_release_hold.h"
#include "ui/session_port.h"
#include "video/game_view.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int kVolumeStep = 5;
constexpr int kCombinationModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool accept(QEvent* event)
{
    event->accept();
    return true;
}

bool isHeldCommand(int command)
{
    return command == HotkeyCommand::FastForward || command == HotkeyCommand::Rewind
        || command == HotkeyCommand::NextFrame || command == HotkeyCommand::PreviousFrame;
}

// The combination bit of a modifier key; 0 for other keys.
int modifierBitOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return Qt::AltModifier;
    default:
        return 0;
    }
}

bool isDecoratedWindowType(Qt::WindowFlags flags)
{
    const Qt::WindowFlags type = flags & Qt::WindowType_Mask;
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

bool isKeyEvent(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

} // namespace

void MainWindow::installKeyFilters()
{
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
}

// Netplay runs while the controller holds a session, and while the session
// is still in a network mode after it.
bool MainWindow::netplayActive() const
{
    return (netplayController && netplayController->isActive()) || session->networkSessionMode() != 0;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!gameView || !inputManager)
        return QMainWindow::eventFilter(watched, event);
    if (isKeyEvent(event->type()))
        return isOwnReceiver(watched) && routeKey(static_cast<QKeyEvent*>(event));
    if (filterWindowEvent(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// This window, a widget inside it or its native window, or a widget of a
// Pico window.
bool MainWindow::isOwnReceiver(QObject* watched) const
{
    if (watched->isWidgetType()) {
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        return window == this || (picoWindows && picoWindows->ownsWindow(window));
    }
    return watched->isWindowType() && watched == windowHandle();
}

// The events other than keys; true when the event was taken.
bool MainWindow::filterWindowEvent(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Polish:
        if (watched->isWidgetType())
            decorateSecondaryWindow(static_cast<QWidget*>(watched));
        return false;
    case QEvent::WindowBlocked:
        if (watched == this) {
            if (!netplayActive() && !videoExporting)
                session->setFocusPaused(true);
            releaseHeldInput();
        }
        return false;
    case QEvent::DragEnter:
        if (watched != this && watched != gameView)
            return false;
        dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        return event->isAccepted();
    case QEvent::Drop:
        if (watched != this && watched != gameView)
            return false;
        dropEvent(static_cast<QDropEvent*>(event));
        return event->isAccepted();
    case QEvent::ApplicationDeactivate:
        releaseHeldInputOnFocusLoss(false);
        return false;
    case QEvent::WindowDeactivate:
        if (picoWindows && watched->isWidgetType() && picoWindows->ownsWindow(static_cast<QWidget*>(watched)))
            releaseHeldInputOnFocusLoss(false);
        return false;
    case QEvent::FocusOut:
        if (watched == gameView) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            releaseHeldInputOnFocusLoss(menuOpen || QApplication::activePopupWidget()
                                        || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason);
        }
        return false;
    default:
        return false;
    }
}

// Secondary windows get a title bar with a close button only; file dialogs
// keep their own.
void MainWindow::decorateSecondaryWindow(QWidget* widget)
{
    if (widget == this || qobject_cast<QFileDialog*>(widget) || !isDecoratedWindowType(widget->windowFlags()))
        return;
    const Qt::WindowFlags old = widget->windowFlags();
    const Qt::WindowFlags flags = (old
                                   & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                       | Qt::WindowContextHelpButtonHint))
        | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (flags != old)
        widget->setWindowFlags(flags);
}

// True consumes the event; a ShortcutOverride that is accepted keeps the
// key away from the menu shortcuts.
bool MainWindow::routeKey(QKeyEvent* event)
{
    if (picoWindows && picoWindows->keyboardCaptured())
        return false;
    const bool picoActive = picoWindowActive();
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    const bool mainActive = QApplication::activeWindow() == this;
    if (!mainActive && !picoActive)
        return false;
    const bool gameFocus = !mainActive || gameView->hasFocus();
    const int physicalKey = physicalKeyFromEvent(*event);
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->type() == QEvent::ShortcutOverride && (physicalKey & Qt::KeypadModifier))
        return accept(event);
    const int combination = physicalKeyCombinationFromEvent(*event);
    if (event->type() == QEvent::KeyRelease && !event->isAutoRepeat() && !heldCommandKeys.isEmpty())
        releaseHeldCommandKeys(event, combination);
    bool viaCommands = false;
    if (routeVolumeKey(event, physicalKey, modifiers, viaCommands))
        return true;
    const int command = commandForKey(combination, event->key(), modifiers);
    if (command >= 0 && routeCommandKey(event, command, combination, gameFocus))
        return true;
    if (!viaCommands && physicalKey == Qt::Key_Escape && modifiers == Qt::NoModifier && routeEscape(event))
        return true;
    return routeGameKey(event, physicalKey, modifiers, gameFocus, picoActive);
}

// Releasing the main key of a held command ends it whatever modifiers are
// down; releasing a modifier ends the held commands whose keys have it.
void MainWindow::releaseHeldCommandKeys(QKeyEvent* event, int combination)
{
    const int modifierBit = modifierBitOfKey(event->key());
    const int releasedKey = combination & ~kCombinationModifiers;
    for (auto it = heldCommandKeys.begin(); it != heldCommandKeys.end();) {
        const bool sameKey = (it.key() & ~kCombinationModifiers) == releasedKey && releasedKey != 0;
        if (!sameKey && !(modifierBit != 0 && (it.key() & modifierBit))) {
            ++it;
            continue;
        }
        const int command = it.value();
        it = heldCommandKeys.erase(it);
        const bool stillHeld = std::any_of(heldCommandKeys.cbegin(), heldCommandKeys.cend(),
                                           [command](int held) { return held == command; });
        if (!stillHeld)
            handleCommand(command, false, true);
    }
}

// "=" and "+" raise and "-" lowers the volume. With Control, Alt, Meta or
// AltGr "=" and "+" are hotkeys instead (viaCommands).
bool MainWindow::routeVolumeKey(QKeyEvent* event, int physicalKey, Qt::KeyboardModifiers modifiers,
                                bool& viaCommands)
{
    int step = 0;
    if (physicalKey == Qt::Key_Equal || physicalKey == Qt::Key_Plus) {
        const Qt::KeyboardModifiers others
            = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (others != Qt::NoModifier) {
            viaCommands = true;
            return false;
        }
        step = kVolumeStep;
    } else if (physicalKey == Qt::Key_Minus && modifiers == Qt::NoModifier) {
        step = -kVolumeStep;
    } else {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride)
        return accept(event);
    if (event->type() == QEvent::KeyPress)
        setVolume(volume + step);
    return true;
}

// True when the key ran (or keeps holding) its command.
bool MainWindow::routeCommandKey(QKeyEvent* event, int command, int combination, bool gameFocus)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    const QAction* action = commandAction(command);
    if (action && !action->isEnabled())
        return false;
    const bool heldDirection = command == HotkeyCommand::FastForward || command == HotkeyCommand::Rewind;
    if (heldDirection && (!gameFocus || videoExporting))
        return false;
    if (type == QEvent::ShortcutOverride)
        return accept(event);
    if (event->isAutoRepeat())
        return true;
    if (isHeldCommand(command)) {
        const bool alreadyHeld = std::any_of(heldCommandKeys.cbegin(), heldCommandKeys.cend(),
                                             [command](int held) { return held == command; });
        heldCommandKeys.insert(combination, command);
        if (alreadyHeld)
            return true;
    }
    handleCommand(command, true, true);
    return true;
}

// With the mouse captured Escape only releases it; otherwise it leaves
// full screen.
bool MainWindow::routeEscape(QKeyEvent* event)
{
    const bool captured = gameView->isMouseCaptured();
    if (!captured && !isFullScreen())
        return false;
    if (event->type() == QEvent::ShortcutOverride)
        return accept(event);
    if (event->type() == QEvent::KeyPress && !event->isAutoRepeat()) {
        if (captured)
            gameView->releaseMouseCapture();
        else
            setFullScreen(false);
    }
    return true;
}

// Game buttons are plain keys; the main-row digits choose the state slot.
// In a Pico window every key without a game button is still kept from the
// window's own widgets.
bool MainWindow::routeGameKey(QKeyEvent* event, int physicalKey, Qt::KeyboardModifiers modifiers, bool gameFocus,
                              bool picoActive)
{
    if (!session->isGameLoaded() || loading || videoExporting || !gameFocus)
        return false;
    if (picoActive)
        updateInputFocus();
    const QEvent::Type type = event->type();
    if (physicalKey >= Qt::Key_0 && physicalKey <= Qt::Key_9 && modifiers == Qt::NoModifier) {
        if (type == QEvent::ShortcutOverride)
            return accept(event);
        if (type == QEvent::KeyPress && !event->isAutoRepeat())
            selectStateSlot(physicalKey - Qt::Key_0);
        return true;
    }
    if (type == QEvent::ShortcutOverride) {
        if (picoActive || (modifiers == Qt::NoModifier && inputManager->isGameKey(physicalKey)))
            return accept(event);
        return false;
    }
    if (event->isAutoRepeat())
        return true;
    if (inputManager->isGameKey(physicalKey)) {
        if (type == QEvent::KeyRelease && keyReleaseHold->holdRelease(physicalKey, event->timestamp()))
            return true;
        if (type == QEvent::KeyPress && keyReleaseHold->continuesHeldKey(physicalKey, event->timestamp()))
            return true;
    }
    if (type == QEvent::KeyPress && modifiers != Qt::NoModifier)
        return picoActive;
    return inputManager->handleKey(physicalKey, type == QEvent::KeyPress) || picoActive;
}

// Alt+Return, and Alt+Enter, AltGr+Return or Ctrl+Alt+Return, toggle full
// screen while the full-screen command keeps its default key.
int MainWindow::commandForKey(int combination, int key, Qt::KeyboardModifiers modifiers) const
{
    const auto found = commandKeyMap.constFind(combination);
    if (found != commandKeyMap.constEnd() && found.value() >= 0)
        return found.value();
    const int fullScreenKey = defaultCommandKey(HotkeyCommand::FullScreen);
    if (commandKeyMap.value(fullScreenKey, -1) != HotkeyCommand::FullScreen)
        return -1;
    const int plainKey = key & ~int(Qt::KeypadModifier);
    const bool returnKey = plainKey == Qt::Key_Return || plainKey == Qt::Key_Enter;
    const bool alt = modifiers & (Qt::AltModifier | Qt::GroupSwitchModifier);
    const bool shiftOrMeta = modifiers & (Qt::ShiftModifier | Qt::MetaModifier);
    return returnKey && alt && !shiftOrMeta ? int(HotkeyCommand::FullScreen) : -1;
}

// The raw keyboard messages need handling only where the system opens the
// menu bar on a lone Alt release; on X11 and Wayland Alt+Enter goes through
// the key filter like every other hotkey.
bool MainWindow::nativeEventFilter(const QByteArray&, void*, qintptr*)
{
    return false;
}

// A borderless full-screen window stays on its whole monitor without help
// from the window messages here.
bool MainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    return QMainWindow::nativeEvent(eventType, message, result);
}
