// Binding capture on the controls page: what a capture waits for, the
// application-wide filter that feeds it keys and table clicks, and
// sequential assignment.
#include "input/controls_page.h"

#include "app/text_lookup.h"
#include "input/game_buttons.h"
#include "input/input_manager.h"
#include "input/key_codes.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTimer>

namespace {

// A modifier alone does not finish a capture; the page goes on waiting for the key pressed with
// it.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt
        || key == Qt::Key_AltGr;
}

const QString kCancelled = QStringLiteral("Назначение отменено.");

} // namespace

// Works out which gamepad each player would get from the edited settings. A named device is kept
// as it is. Players on "auto" take the first gamepad not held by an active player, or the first in
// the list when all are held. Without gamepads their entries stay empty.
QStringList ControlsPage::effectiveGamepads() const
{
    const int profile = currentProfile();
    const int adapter = editedAdapter();
    QList<PlayerConfig> configs;
    for (int player = 0; player < kPlayerCount; ++player)
        configs.append(configFor(profile, player));
    // Decides who really plays: J-Cart players, the players an adapter has room for, or ports 0
    // and 1. Without an adapter player 2 counts only as the second Justifier on Mega Drive.
    auto active = [&](int player) {
        const PlayerConfig& config = configs[player];
        if (isJcartPlayer(player))
            return config.connected;
        if (adapter != ControllerAdapter::None)
            return player < adapterPlayerCount(adapter) && config.connected;
        if (player <= 1)
            return config.connected;
        return player == 2 && profile == InputProfile::MegaDrive && configs[1].connected
            && configs[1].controllerType == DeviceKind::Justifier && config.connected;
    };
    QStringList entries(kPlayerCount);
    QList<bool> activePlayers(kPlayerCount);
    for (int player = 0; player < kPlayerCount; ++player) {
        activePlayers[player] = active(player);
        if (configs[player].device != QLatin1String("auto"))
            entries[player] = configs[player].device;
    }
    const QList<GamepadInfo> pads = m_input->gamepads();
    // Active players choose first, so an idle port cannot take a gamepad from them. With pads A
    // and B, player 0 on "auto" and player 1 set to A, player 0 gets B; an idle player 2 finds
    // both held and falls back to A.
    for (bool pass : {true, false}) {
        for (int player = 0; player < kPlayerCount; ++player) {
            if (configs[player].device != QLatin1String("auto") || activePlayers[player] != pass || pads.isEmpty())
                continue;
            QString chosen = pads.first().identifier;
            for (const GamepadInfo& pad : pads) {
                bool taken = false;
                // Only active players reserve a gamepad, so several idle ones may be given the
                // same.
                for (int other = 0; other < kPlayerCount; ++other)
                    taken = taken || (activePlayers[other] && entries[other] == pad.identifier);
                if (!taken) {
                    chosen = pad.identifier;
                    break;
                }
            }
            entries[player] = chosen;
        }
    }
    return entries;
}

QString ControlsPage::currentPortGamepad() const
{
    const int player = currentPlayer();
    return player >= 0 && player < kPlayerCount ? effectiveGamepads().at(player) : QStringLiteral("auto");
}

// Replaces the current capture with one for the given action. A game button the player's device
// lacks is ignored and leaves the current capture as it was. Unlike its callers it does not end a
// sequence, because nextSequenceStep() calls it for each step.
void ControlsPage::startCapture(int action, int column)
{
    if (action >= 0 && action < kGameButtonCount && !playerActions().contains(action))
        return;
    const int profile = currentProfile();
    const QString name = action >= HotkeyCommand::kFirst ? hotkeyCommandName(action)
                                                        : buttonName(profile, action, shownConfig().controllerType);
    // A mouse button is chosen in the cell's own selector, so the manager is not asked to listen;
    // the selector only gets the focus.
    if (column == 3) {
        markPending(m_captureAction, m_captureKind, false);
        m_captureAction = action;
        m_captureKind = 3;
        markPending(action, 3, true);
        selectAction(action);
        setStatus(translateText(QStringLiteral("Назначение «%1»: выберите кнопку мыши в списке. Esc — отмена.")).arg(name),
                  false);
        const int row = rowOf(m_gameTable, action);
        if (row >= 0) {
            m_gameTable->setCurrentCell(row, 3);
            m_gameTable->scrollToItem(m_gameTable->item(row, 0));
            if (QWidget* cell = m_gameTable->cellWidget(row, 3)) {
                if (auto* selector = cell->findChild<QComboBox*>())
                    selector->setFocus(Qt::OtherFocusReason);
            }
        }
        updateButtons();
        return;
    }
    int kind = 1;
    QString gamepad;
    // The port's device may be a name from the settings whose gamepad is unplugged, so it counts
    // only if the manager lists it now.
    if (column != 1) {
        const QString device = currentPortGamepad();
        for (const GamepadInfo& pad : m_input->gamepads()) {
            if (pad.identifier == device)
                gamepad = device;
        }
        if (!gamepad.isEmpty()) {
            // Column 0, or -1 when the table has no current cell, gives kind 0 with a gamepad.
            // Without one, kind stays 1 and only a key is awaited.
            kind = column == 2 ? 2 : 0;
        } else if (column == 2) {
            // Nothing could ever answer this capture, so it ends here, along with the sequence
            // that may have asked for it.
            endCapture();
            setStatus(translateText(QStringLiteral("Для назначения кнопки подключите геймпад.")), true);
            return;
        }
    }
    markPending(m_captureAction, m_captureKind, false);
    m_captureAction = action;
    m_captureKind = kind;
    markPending(action, kind, true);
    selectAction(action);
    setFocus(Qt::OtherFocusReason);
    const bool command = action >= HotkeyCommand::kFirst;
    QString prompt;
    if (kind == 1)
        prompt = command ? QStringLiteral("Назначение «%1»: нажмите сочетание клавиш. Esc — отмена.")
                         : QStringLiteral("Назначение «%1»: нажмите клавишу. Esc — отмена.");
    else if (kind == 2)
        prompt = QStringLiteral("Назначение «%1»: нажмите кнопку геймпада. Esc — отмена.");
    else
        prompt = command ? QStringLiteral("Назначение «%1»: нажмите сочетание клавиш или кнопку геймпада. Esc — отмена.")
                         : QStringLiteral("Назначение «%1»: нажмите клавишу или кнопку геймпада. Esc — отмена.");
    setStatus(translateText(prompt).arg(name), false);
    // gamepad is empty for every key-only capture, so the manager listens only for kinds 0 and 2.
    if (!gamepad.isEmpty())
        m_input->beginCapture(gamepad, currentPlayer());
    updateButtons();
}

void ControlsPage::assignSelected()
{
    endCapture();
    if (m_selectedAction >= 0)
        startCapture(m_selectedAction, shownTable()->currentColumn());
}

void ControlsPage::onDiagramDoubleClicked(int action)
{
    endCapture();
    // Column 0 lets either a key or a gamepad button answer.
    startCapture(action, 0);
}

void ControlsPage::startSequence()
{
    endCapture();
    m_sequenceColumn = shownTable()->currentColumn();
    m_sequence = isCommandTab() ? hotkeyCommandList() : playerActions();
    m_sequencePosition = 0;
    if (!m_sequence.isEmpty())
        startCapture(m_sequence.first(), m_sequenceColumn);
}

void ControlsPage::scheduleNextStep()
{
    // The zero delay lets the event that finished this step return before the next capture starts.
    // With the page as context, the timer is dropped if the page is destroyed.
    QTimer::singleShot(0, this, &ControlsPage::nextSequenceStep);
}

void ControlsPage::clearCaptureState()
{
    markPending(m_captureAction, m_captureKind, false);
    m_captureAction = -1;
    m_captureKind = 0;
}

void ControlsPage::nextSequenceStep()
{
    // The sequence may have been cancelled while the timer was waiting.
    if (m_sequence.isEmpty())
        return;
    // For three actions, positions 1 and 2 start captures and position 3 ends the sequence.
    ++m_sequencePosition;
    if (m_sequencePosition < m_sequence.size()) {
        startCapture(m_sequence[m_sequencePosition], m_sequenceColumn);
        return;
    }
    m_sequence.clear();
    clearCaptureState();
    setStatus(translateText(QStringLiteral("Последовательное назначение завершено.")), false);
    updateButtons();
}

void ControlsPage::onSkip()
{
    if (m_captureAction < 0 || m_sequence.isEmpty())
        return;
    // The flag goes up before cancelCapture(), whose cancellation notice may arrive during the
    // call.
    m_skipping = true;
    clearCaptureState();
    m_input->cancelCapture();
    // A key-only capture never started listening in the manager, so a notice need not come. If one
    // has already run onCaptureCancelled(), the flag is down and this does nothing; otherwise it
    // makes the step itself.
    QTimer::singleShot(0, this, [this] {
        if (m_skipping)
            onCaptureCancelled();
    });
}

// Has three cases: a skipped step goes on to the next action, a cancellation made by the page
// itself finds no action and is ignored, and any other ends the capture and the sequence.
void ControlsPage::onCaptureCancelled()
{
    if (m_skipping) {
        m_skipping = false;
        scheduleNextStep();
        return;
    }
    if (m_captureAction < 0)
        return;
    clearCaptureState();
    m_sequence.clear();
    setStatus(translateText(QStringLiteral("Назначение отменено или время ожидания истекло.")), false);
    updateButtons();
}

bool ControlsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ApplicationDeactivate) {
        // Once another application is active, key releases no longer arrive here. A code left in
        // the set would make the next press of that key look like a held one.
        m_pressedKeys.clear();
        if (m_captureAction >= 0 || !m_sequence.isEmpty()) {
            endCapture();
            setStatus(translateText(kCancelled), false);
        }
        return QWidget::eventFilter(watched, event);
    }
    if (filterTableMouse(watched, event))
        return true;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys are taken only from widgets in the page's own window, so other dialogs keep their input
    // during a capture.
    if (isVisible() && widget && widget->window() == window() && filterCaptureKey(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool ControlsPage::filterTableMouse(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) || !isVisible())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool leftPress = type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton;
    const bool middlePress = type == QEvent::MouseButtonPress && mouse->button() == Qt::MiddleButton;
    const bool leftDouble = type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton;
    if (!leftPress && !middlePress && !leftDouble)
        return false;
    QTableWidget* table = shownTable();
    QWidget* viewport = table->viewport();
    auto* widget = qobject_cast<QWidget*>(watched);
    // Widgets placed in cells are children of the viewport, so clicks on them count as clicks on
    // their cell.
    if (!widget || (widget != viewport && !viewport->isAncestorOf(widget)))
        return false;
    // indexAt() expects viewport coordinates, while the event's position is relative to the widget
    // that was hit.
    const QPoint position = widget->mapTo(viewport, mouse->position().toPoint());
    const QModelIndex index = table->indexAt(position);
    if (!index.isValid() || index.row() < 0 || index.column() < 0)
        return false;
    const int row = index.row();
    const int column = index.column();
    const int action = actionOfRow(table, row);
    if (leftPress) {
        // Pressing the awaited cell itself keeps the capture; any other cell ends it. A capture
        // for column 1 has kind 1, so a press in column 2 of the same row ends it.
        if (m_captureAction >= 0 && (action != m_captureAction || column != m_captureKind))
            endCapture();
        table->setCurrentCell(row, column);
        // The table still needs the press for its own selection.
        return false;
    }
    table->setCurrentCell(row, column);
    if (middlePress) {
        // Column 0 holds no binding to clear, but the click is swallowed all the same.
        if (column != 0)
            clearBinding(action, column);
        return true;
    }
    // The mouse column is edited through the selector in its cell, so a double click starts no
    // capture there.
    if (column != 3) {
        endCapture();
        startCapture(action, column);
    }
    return true;
}

bool ControlsPage::filterCaptureKey(QEvent* event)
{
    const QEvent::Type type = event->type();
    // Handled before the test for a running capture, because a key is accepted on its press: by
    // the time of its release the capture is usually over, and the release must not reach the
    // focused widget.
    if (type == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int code = physicalKeyFromEvent(*key);
        if (!m_pressedKeys.contains(code))
            return false;
        // Auto-repeat also produces releases; the key is still down then and its code must stay.
        if (!key->isAutoRepeat())
            m_pressedKeys.remove(code);
        return true;
    }
    if (m_captureAction < 0)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of firing a
        // shortcut, so keys used by menus can be captured.
        event->accept();
        return true;
    }
    if (type != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = physicalKeyFromEvent(*key);
    // A key still held from the previous step of a sequence is swallowed, so it cannot bind the
    // next action as well.
    if (key->isAutoRepeat() || m_pressedKeys.contains(code))
        return true;
    m_pressedKeys.insert(code);
    // Escape always cancels and so cannot be bound by a capture. Its code is already recorded, so
    // its release is swallowed too.
    if (key->key() == Qt::Key_Escape) {
        endCapture();
        setStatus(translateText(kCancelled), false);
        return true;
    }
    // Gamepad and mouse captures swallow keys without binding them.
    if (m_captureKind == 2 || m_captureKind == 3)
        return true;
    if (isModifierKey(key->key()) || key->key() == 0 || key->key() == Qt::Key_unknown)
        return true;
    // Qt keeps modifiers in bits above the key code: code 0x51 with Ctrl (0x04000000) gives
    // 0x04000051. The keypad flag is removed, or a numpad key would look like a combination.
    const int combination = m_captureAction < kGameButtonCount
        ? code | int(key->modifiers() & ~Qt::KeypadModifier)
        : physicalKeyCombinationFromEvent(*key);
    if (assignKey(m_captureAction, QKeySequence(QKeyCombination::fromCombined(combination))))
        finishAcceptedKey();
    return true;
}

void ControlsPage::finishAcceptedKey()
{
    // State is cleared before the manager is told to stop. A cancellation notice then finds no
    // action and returns; in the other order it would clear m_sequence and end the run after one
    // key.
    clearCaptureState();
    if (m_input->isCapturing())
        m_input->cancelCapture();
    if (!m_sequence.isEmpty())
        scheduleNextStep();
    updateButtons();
}

void ControlsPage::keyPressEvent(QKeyEvent* event)
{
    // Covers Escape when the filter does not take it, as between two steps of a sequence, when no
    // action is awaited.
    if (event->key() == Qt::Key_Escape && (m_captureAction >= 0 || !m_sequence.isEmpty() || m_input->isCapturing())) {
        endCapture();
        setStatus(translateText(kCancelled), false);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ControlsPage::hideEvent(QHideEvent* event)
{
    // A hidden page filters no keys, so a capture left running could not be answered or cancelled
    // from the keyboard, and releases would be missed.
    endCapture();
    m_pressedKeys.clear();
    QWidget::hideEvent(event);
}
