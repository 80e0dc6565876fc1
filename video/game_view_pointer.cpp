// The mouse as the consoles' light guns, MD Mouse, paddle and Sports Pad:
// aims, held buttons, motion and paddle positions, mouse capture, and the
// guns' crosshairs.
#include "video/game_view.h"

#include "app/text_lookup.h"
#include "video/wayland_mouse_capture.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Keeps the low five bits of Qt::MouseButton: left 1, right 2, middle 4, back 8 and forward 16. A
// further button masks to 0, which pressPointer() and releasePointer() leave unhandled.
constexpr uint kButtonMask = 0x1F;
constexpr int kCaptureToastMs = 1800;
constexpr int kCaptureFailedToastMs = 2600;
// A captured gun may move this fraction of the picture past each edge, so that it can still aim
// off screen, yet it comes back after a short motion.
constexpr double kCaptureOvershoot = 0.05;
constexpr int kMaxCrosshairs = 2;
const QString kCaptureToastKey = QStringLiteral("mouse-capture");
const QColor kCrosshairShadow(0, 0, 0, 0xEB);
const QColor kCrosshairStyle1(0x42, 0xE4, 0xEE);
const QColor kCrosshairStyle2(0xFF, 0x87, 0x70);

// The range of indexes used on m_crosshairs. The setters also accept -1 for no player, which fails
// here and so turns off whatever depends on the player.
bool isValidPlayer(int player)
{
    return player >= 0 && player <= 2;
}

double clampFraction(double value)
{
    // NaN is caught first because its comparisons are all false, so std::clamp would hand it back
    // unchanged.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

bool hasArea(const QRectF& rect)
{
    return rect.width() > 0.0 && rect.height() > 0.0;
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

// Half the sprite's side in logical pixels. The glyph's lines end 17 from the centre and the 5
// wide pen adds 2.5, so 19.5 still fits.
constexpr double kSpriteHalf = 20.0;

void drawCrosshairGlyph(QPainter& painter, const QPointF& c)
{
    painter.drawEllipse(QRectF(c.x() - 8, c.y() - 8, 16, 16));
    painter.drawLine(QPointF(c.x() - 17, c.y()), QPointF(c.x() - 11, c.y()));
    painter.drawLine(QPointF(c.x() + 11, c.y()), QPointF(c.x() + 17, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - 17), QPointF(c.x(), c.y() - 11));
    painter.drawLine(QPointF(c.x(), c.y() + 11), QPointF(c.x(), c.y() + 17));
}

// The glyph of one style drawn once at the device pixel ratio; painting
// blits it.
QImage crosshairSprite(int style, double ratio)
{
    // The side is in device pixels: a ratio of 1.5 gives 60. With the ratio set on the image
    // before the painter opens, the drawing below keeps to logical coordinates, with the centre at
    // 20, 20.
    const int side = int(std::ceil(2 * kSpriteHalf * ratio));
    QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
    sprite.setDevicePixelRatio(ratio);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const QPointF centre(kSpriteHalf, kSpriteHalf);
    // The wide dark stroke must come first: the 2 wide coloured one then covers its middle and
    // leaves a 1.5 wide shadow on either side.
    painter.setPen(QPen(kCrosshairShadow, 5, Qt::SolidLine, Qt::RoundCap));
    drawCrosshairGlyph(painter, centre);
    painter.setPen(QPen(style == 2 ? kCrosshairStyle2 : kCrosshairStyle1, 2, Qt::SolidLine, Qt::RoundCap));
    drawCrosshairGlyph(painter, centre);
    return sprite;
}

} // namespace

bool GameView::gunAimActive() const
{
    // isValidPlayer() has to stand before the m_crosshairs lookup, as m_gunPlayer may be -1.
    return m_pointerInputAllowed && isValidPlayer(m_gunPlayer) && m_crosshairs[m_gunPlayer].enabled && hasFrame()
        && !m_loading;
}

bool GameView::pointerDeviceActive() const
{
    return m_pointerInputAllowed && isValidPlayer(m_pointerPlayer) && m_pointerKind >= 4 && m_pointerKind <= 6
        && hasFrame() && !m_loading;
}

void GameView::setGunPlayer(int player)
{
    if (player < -1 || player > 2 || player == m_gunPlayer)
        return;
    // Both releases read m_gunPlayer to address their signals, so they run before it changes;
    // otherwise the old player would keep its buttons held.
    releaseMouseCapture();
    releaseGunInput();
    m_gunPlayer = player;
}

void GameView::setPointerDevice(int player, int kind)
{
    if (player < -1 || player > 2 || (player != -1 && (kind < 4 || kind > 6)))
        return;
    // With player -1 the kind is not checked and is stored as 0, so that repeated calls for no
    // device compare equal and return early whatever kind they pass.
    const int storedKind = player == -1 ? 0 : kind;
    if (player == m_pointerPlayer && storedKind == m_pointerKind)
        return;
    releaseMouseCapture();
    releasePointerButtons();
    resetAnalogPointer();
    m_pointerPlayer = player;
    m_pointerKind = storedKind;
}

void GameView::setMouseCaptureMode(bool enabled)
{
    if (enabled == m_captureMode)
        return;
    releaseMouseCapture();
    m_captureMode = enabled;
    // releaseMouseCapture() does these releases only if the mouse was captured; they are repeated
    // for input held without capture. Button releases that have already been sent are not sent
    // again.
    releaseGunInput();
    releasePointerButtons();
    resetAnalogPointer();
}

void GameView::setMouseCaptureAllowed(bool allowed)
{
    if (allowed == m_pointerInputAllowed)
        return;
    m_pointerInputAllowed = allowed;
    if (!allowed)
        releaseAllPointerInput();
}

void GameView::releaseAllPointerInput()
{
    releaseMouseCapture();
    releaseGunInput();
    releasePointerButtons();
    resetAnalogPointer();
}

void GameView::resetAnalogPointer()
{
    // Forgetting the last point makes the next position a new starting point, so the gap between
    // the two is not sent as motion. Clearing the paddle flag makes the next paddle position go
    // out even if it is unchanged.
    m_hasLastPoint = false;
    m_hasPaddlePosition = false;
    emit analogPointerReset();
}

void GameView::releaseGunInput()
{
    if (!isValidPlayer(m_gunPlayer))
        return;
    if (m_gunButtons != 0) {
        m_gunButtons = 0;
        emit gunButtonsChanged(uint(m_gunPlayer), 0);
    }
    CrosshairState& crosshair = m_crosshairs[m_gunPlayer];
    // The last x and y are kept and sent again with the off-screen flag. If the gun is already off
    // screen nothing is sent, so repeated calls are quiet.
    if (!crosshair.offscreen) {
        crosshair.offscreen = true;
        emit gunAimChanged(uint(m_gunPlayer), crosshair.x, crosshair.y, true);
        requestCrosshairRepaint();
    }
}

void GameView::releasePointerButtons()
{
    if (!isValidPlayer(m_pointerPlayer) || m_pointerButtons == 0)
        return;
    m_pointerButtons = 0;
    emit gunButtonsChanged(uint(m_pointerPlayer), 0);
}

void GameView::setCrosshairEnabled(uint player, bool enabled, uint ordinal)
{
    if (player > 2)
        return;
    CrosshairState& crosshair = m_crosshairs[player];
    // Ordinals 0 and 1 take the first style, 2 and above the second.
    const int style = ordinal < 2 ? 1 : 2;
    if (crosshair.enabled == enabled && crosshair.style == style)
        return;
    // Held buttons are let go here because updateGunAim() and pressPointer() stop serving this gun
    // once enabled is false.
    if (!enabled && int(player) == m_gunPlayer)
        releaseGunInput();
    crosshair.enabled = enabled;
    crosshair.style = style;
    if (!enabled)
        crosshair.aimValid = false;
    requestCrosshairRepaint();
}

void GameView::setCrosshairVisible(uint player, bool visible)
{
    if (player > 2 || m_crosshairs[player].visible == visible)
        return;
    m_crosshairs[player].visible = visible;
    requestCrosshairRepaint();
}

// Sets the crosshair from an aim given by the caller. Unlike updateGunAim() it emits no
// gunAimChanged, so the aim is not echoed. An aim that is not finite hides the crosshair and
// leaves the stored x and y alone.
void GameView::setCrosshairPosition(uint player, QPointF aim, bool offscreen)
{
    if (player > 2)
        return;
    CrosshairState& crosshair = m_crosshairs[player];
    if (!std::isfinite(aim.x()) || !std::isfinite(aim.y())) {
        if (!crosshair.aimValid && crosshair.offscreen)
            return;
        crosshair.aimValid = false;
        crosshair.offscreen = true;
        requestCrosshairRepaint();
        return;
    }
    const QPointF point(std::clamp(aim.x(), 0.0, 1.0), std::clamp(aim.y(), 0.0, 1.0));
    if (crosshair.aimValid && QPointF(crosshair.x, crosshair.y) == point && crosshair.offscreen == offscreen)
        return;
    crosshair.x = point.x();
    crosshair.y = point.y();
    crosshair.aimValid = true;
    crosshair.offscreen = offscreen;
    requestCrosshairRepaint();
}

// The event position, or while captured the virtual cursor on the picture.
QPointF GameView::pointerPoint(const QPointF& position) const
{
    // While captured the argument is ignored, which is why applyRelativeMotion() can pass an empty
    // QPointF through updateGunAim() and movePointerDevice().
    if (!m_captured)
        return position;
    const QRectF picture = displayRect();
    return picture.topLeft()
        + QPointF(m_virtualCursor.x() * picture.width(), m_virtualCursor.y() * picture.height());
}

void GameView::updateGunAim(const QPointF& position)
{
    const QRectF picture = displayRect();
    if (!gunAimActive() || !hasArea(picture))
        return;
    const QPointF point = pointerPoint(position);
    const double x = clampFraction((point.x() - picture.left()) / picture.width());
    const double y = clampFraction((point.y() - picture.top()) / picture.height());
    // Tested on the unclamped point: one 10 pixels left of the picture gives x = 0 and offscreen
    // true, while one exactly on the left edge gives x = 0 and offscreen false.
    const bool offscreen = !picture.contains(point);
    CrosshairState& crosshair = m_crosshairs[m_gunPlayer];
    // Only a changed aim is sent and repainted. The first aim after aimValid was cleared goes out
    // even if it equals the stored one.
    if (crosshair.aimValid && QPointF(crosshair.x, crosshair.y) == QPointF(x, y) && crosshair.offscreen == offscreen)
        return;
    crosshair.x = x;
    crosshair.y = y;
    crosshair.offscreen = offscreen;
    crosshair.aimValid = true;
    emit gunAimChanged(uint(m_gunPlayer), x, y, offscreen);
    requestCrosshairRepaint();
}

void GameView::movePointerDevice(const QPointF& position)
{
    if (!pointerDeviceActive())
        return;
    const QRectF picture = displayRect();
    const QPointF point = pointerPoint(position);
    if (!hasArea(picture) || !picture.contains(point)) {
        // Leaving the picture resets once: the reset clears both flags, so further moves outside
        // emit nothing.
        if (m_hasLastPoint || m_hasPaddlePosition)
            resetAnalogPointer();
        return;
    }
    if (m_pointerKind == 5) {
        // Maps the picture's width to the signed 16-bit range: the left edge gives -32768, the
        // right edge 32767, and the middle -0.5, which lround() takes to -1.
        const double raw = (point.x() - picture.left()) / picture.width() * 65535.0 - 32768.0;
        const int position = int(std::clamp<long>(std::lround(raw), -32768, 32767));
        if (m_hasPaddlePosition && position == m_paddlePosition)
            return;
        m_paddlePosition = position;
        m_hasPaddlePosition = true;
        emit analogPaddleMoved(uint(m_pointerPlayer), position);
        return;
    }
    // Captured motion for these kinds is sent by applyRelativeMotion(); in capture mode without a
    // capture none is sent.
    if (m_captured || m_captureMode)
        return;
    if (m_hasLastPoint) {
        // Turns view pixels into native pixels: with a picture 768 wide and a native width of 256,
        // a move of 3 gives dx = 1.
        const double dx = (point.x() - m_lastPointerPoint.x()) * m_nativeSize.width() / picture.width();
        const double dy = (point.y() - m_lastPointerPoint.y()) * m_nativeSize.height() / picture.height();
        if (dx != 0.0 || dy != 0.0)
            emit analogMouseMotion(uint(m_pointerPlayer), dx, dy);
    }
    m_lastPointerPoint = point;
    m_hasLastPoint = true;
}

void GameView::applyRelativeMotion(double dx, double dy)
{
    const QRectF picture = displayRect();
    if (!m_captured || !hasArea(picture) || (dx == 0.0 && dy == 0.0))
        return;
    // The gun goes first: while its aim is active, the pointer device gets none of the motion.
    if (gunAimActive()) {
        m_virtualCursor.setX(std::clamp(m_virtualCursor.x() + dx / picture.width(), -kCaptureOvershoot,
                                        1.0 + kCaptureOvershoot));
        m_virtualCursor.setY(std::clamp(m_virtualCursor.y() + dy / picture.height(), -kCaptureOvershoot,
                                        1.0 + kCaptureOvershoot));
        updateGunAim(QPointF());
        return;
    }
    if (!pointerDeviceActive())
        return;
    if (m_pointerKind == 5) {
        // The paddle gets no overshoot, because movePointerDevice() treats a point outside the
        // picture as leaving it and would drop the position.
        m_virtualCursor.setX(std::clamp(m_virtualCursor.x() + dx / picture.width(), 0.0, 1.0));
        movePointerDevice(QPointF());
        return;
    }
    emit analogMouseMotion(uint(m_pointerPlayer), m_nativeSize.width() * dx / picture.width(),
                           m_nativeSize.height() * dy / picture.height());
}

bool GameView::startMouseCapture()
{
    if (m_captured)
        return true;
    const bool gun = gunAimActive();
    if (!m_captureMode || (!gun && !pointerDeviceActive()))
        return false;
    // An idle cursor is restored before the capture sets its own blank one, so that m_cursorHidden
    // and the saved cursor do not carry over into the capture.
    restoreCursor(false);
    // The virtual cursor starts where the gun or paddle already is, so capturing causes no jump. A
    // paddle position of 0 gives 32768 / 65535, about 0.5. Other kinds use only relative motion,
    // so the centre serves them.
    if (gun)
        m_virtualCursor = QPointF(m_crosshairs[m_gunPlayer].x, m_crosshairs[m_gunPlayer].y);
    else if (m_pointerKind == 5)
        m_virtualCursor = QPointF((m_paddlePosition + 32768) / 65535.0, 0.5);
    else
        m_virtualCursor = QPointF(0.5, 0.5);
    resetAnalogPointer();
    setFocus(Qt::MouseFocusReason);

    if (onWayland()) {
        if (!m_waylandCapture->start(this)) {
            restoreCursor(true);
            showToast(translateText(QStringLiteral("Захват мыши недоступен.")), kCaptureFailedToastMs);
            return false;
        }
        m_changingCursor = true;
        setCursor(Qt::BlankCursor);
        m_changingCursor = false;
        m_captured = true;
    } else {
        const QRectF picture = displayRect();
        m_savedCursorPos = QCursor::pos();
        const QPointF centre(picture.left() + picture.width() * 0.5, picture.top() + picture.height() * 0.5);
        m_captureCentre = mapToGlobal(QPoint(int(std::lround(centre.x())), int(std::lround(centre.y()))));
        m_changingCursor = true;
        grabMouse(Qt::BlankCursor);
        m_changingCursor = false;
        // grabMouse() reports no result, so the current grabber is checked instead. On failure
        // m_captured is still false and the ordinary cursor handling resumes.
        if (QWidget::mouseGrabber() != this) {
            restoreCursor(true);
            return false;
        }
        // Set before the pointer is moved, so that the move event this causes is read as a
        // captured one with no offset from the centre.
        m_captured = true;
        QCursor::setPos(m_captureCentre);
    }
    showToast(translateText(QStringLiteral("Мышь захвачена · Esc — освободить")), kCaptureToastMs,
              kCaptureToastKey);
    return true;
}

bool GameView::releaseMouseCapture()
{
    if (!m_captured)
        return false;
    // Cleared before anything else: releaseMouse() can send UngrabMouse, whose handler would
    // otherwise call this method again, and pointerPoint() and canHideCursor() depend on it too.
    m_captured = false;
    if (m_waylandCapture->isActive()) {
        m_waylandCapture->stop();
    } else {
        if (QWidget::mouseGrabber() == this)
            releaseMouse();
        // The pointer goes back to where it was only while this window is active and the view
        // visible; otherwise it would be pulled away from whatever the user has turned to.
        if (window()->isActiveWindow() && isVisible() && !onWayland())
            QCursor::setPos(m_savedCursorPos);
    }
    m_changingCursor = true;
    unsetCursor();
    m_changingCursor = false;
    releaseGunInput();
    releasePointerButtons();
    resetAnalogPointer();
    m_toasts.removeToastsWithKey(kCaptureToastKey);
    requestRepaint();
    // Comes last because canHideCursor() needs the capture to be over and the blank cursor to be
    // gone before the idle timer can start.
    restoreCursor(true);
    return true;
}

void GameView::mousePressEvent(QMouseEvent* event)
{
    if (!m_captured)
        trackPointer(event->position());
    if (event->button() == Qt::LeftButton && m_frame.isNull() && !m_loading && isInOpenBox(event->position())) {
        emit openGameRequested();
        event->accept();
        return;
    }
    if (!pressPointer(event, uint(event->button()) & kButtonMask))
        QWidget::mousePressEvent(event);
}

bool GameView::pressPointer(QMouseEvent* event, uint button)
{
    const QPointF position = event->position();
    const bool gun = gunAimActive();
    const bool device = pointerDeviceActive();
    // In capture mode a click before the capture never reaches the console. A left click on the
    // picture starts the capture; other masked buttons, and clicks elsewhere, are just accepted.
    if (m_captureMode && !m_captured && button != 0 && (gun || device)) {
        if (event->button() == Qt::LeftButton && displayRect().contains(position))
            startMouseCapture();
        event->accept();
        return true;
    }
    if (!m_pointerInputAllowed || button == 0)
        return false;
    if (gun) {
        // The aim goes out before the button, so that a receiver of the trigger signal already has
        // the point that was shot at.
        updateGunAim(position);
        if ((m_gunButtons & button) == 0) {
            m_gunButtons |= button;
            emit gunButtonsChanged(uint(m_gunPlayer), m_gunButtons);
        }
        event->accept();
        return true;
    }
    // A gun may fire outside the picture, but a pointer device needs the press on it, unless
    // captured, when the event position means nothing. A refused press goes on to QWidget.
    if (!device || (!m_captured && !displayRect().contains(position)))
        return false;
    movePointerDevice(position);
    if ((m_pointerButtons & button) == 0) {
        m_pointerButtons |= button;
        emit gunButtonsChanged(uint(m_pointerPlayer), m_pointerButtons);
    }
    event->accept();
    return true;
}

void GameView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_captured)
        trackPointer(event->position());
    if (!releasePointer(event, uint(event->button()) & kButtonMask))
        QWidget::mouseReleaseEvent(event);
}

// Releases clear held buttons even after pointer input was forbidden.
bool GameView::releasePointer(QMouseEvent* event, uint button)
{
    if (button == 0)
        return false;
    // The held bit decides, not the current state: a button whose press was never recorded here
    // falls through, and after releaseGunInput() has cleared the bits the physical release is not
    // sent a second time.
    if (isValidPlayer(m_gunPlayer) && (m_gunButtons & button) != 0) {
        m_gunButtons &= ~button;
        if (gunAimActive())
            updateGunAim(event->position());
        emit gunButtonsChanged(uint(m_gunPlayer), m_gunButtons);
        event->accept();
        return true;
    }
    if (!isValidPlayer(m_pointerPlayer) || (m_pointerButtons & button) == 0)
        return false;
    m_pointerButtons &= ~button;
    if (pointerDeviceActive())
        movePointerDevice(event->position());
    emit gunButtonsChanged(uint(m_pointerPlayer), m_pointerButtons);
    event->accept();
    return true;
}

void GameView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_captured) {
        trackPointer(event->position());
        if (!m_captureMode) {
            if (gunAimActive())
                updateGunAim(event->position());
            if (pointerDeviceActive())
                movePointerDevice(event->position());
        }
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // This kind of capture never sets m_captureCentre, so the offset below would be meaningless;
    // the event is only accepted.
    if (m_waylandCapture->isActive())
        return;
    // Each move is measured from the centre and the pointer then put back there, so it never runs
    // into a screen edge. The move caused by setPos() has no offset and is not recentred, which
    // ends the cycle.
    const QPointF delta = event->globalPosition() - QPointF(m_captureCentre);
    applyRelativeMotion(delta.x(), delta.y());
    if (!delta.isNull())
        QCursor::setPos(m_captureCentre);
}

void GameView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    resetAnalogPointer();
    trackPointer(event->position());
}

void GameView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_pointerInside = false;
    restoreCursor(false);
    // A capture outlives the pointer leaving the view, so held buttons and the aim are kept;
    // without one, no release could be relied on to arrive here.
    if (m_captured)
        return;
    releaseGunInput();
    releasePointerButtons();
    resetAnalogPointer();
}

void GameView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    restoreCursor(true);
}

void GameView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    releaseAllPointerInput();
    restoreCursor(false);
}

// The pointer cases of the view's events; true when the event was handled.
bool GameView::handlePointerEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        releaseMouseCapture();
        restoreCursor(false);
        return false;
    case QEvent::Hide:
        releaseMouseCapture();
        restoreCursor(false);
        m_pointerInside = false;
        releaseGunInput();
        releasePointerButtons();
        resetAnalogPointer();
        return false;
    case QEvent::WindowActivate:
        restoreCursor(true);
        return false;
    case QEvent::UngrabMouse:
        // Handles a grab lost to something else. During releaseMouseCapture() m_captured is
        // already false, so its own ungrab passes by.
        if (m_captured && !m_waylandCapture->isActive())
            releaseMouseCapture();
        return false;
    // Accepting ShortcutOverride makes Qt deliver Escape as a KeyPress instead of triggering a
    // shortcut, and that KeyPress then ends the capture.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        return handleCapturedEscape(event);
    case QEvent::CursorChange:
        // Someone else set a cursor while the idle one was hidden. Dropping the hidden state keeps
        // restoreCursor() from overwriting the new cursor with the saved one.
        if (m_cursorHidden && !m_changingCursor) {
            m_cursorHidden = false;
            m_idleTimer.stop();
        }
        return false;
    default:
        return false;
    }
}

bool GameView::handleCapturedEscape(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    if (!m_captured || key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    event->accept();
    // Only a fresh KeyPress releases; the override and auto-repeats are consumed without effect
    // while captured.
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
        releaseMouseCapture();
    return true;
}

// The shader view's moves and enters reach the idle logic through here.
bool GameView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this && (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            const QPointF local = event->type() == QEvent::MouseMove
                ? static_cast<QMouseEvent*>(event)->position()
                : static_cast<QEnterEvent*>(event)->position();
            // The position is in the child's coordinates and must be mapped to the view before it
            // is compared with its rectangles.
            if (!m_captured)
                trackPointer(widget->mapTo(this, local));
        }
    }
    return QWidget::eventFilter(watched, event);
}

int GameView::crosshairPlacements(double ratio, std::array<CrosshairPlacement, 2>& placements)
{
    const QRectF picture = displayRect();
    if (!hasFrame() || m_loading || m_grabbing || !hasArea(picture))
        return 0;
    int drawn = 0;
    for (const CrosshairState& crosshair : m_crosshairs) {
        // Three players may have crosshairs but placements holds two, so the lowest player numbers
        // win.
        if (drawn == kMaxCrosshairs)
            break;
        if (!crosshair.enabled || !crosshair.visible || !crosshair.aimValid || crosshair.offscreen)
            continue;
        const int slot = crosshair.style == 2 ? 1 : 0;
        QImage& sprite = m_crosshairSprites[size_t(slot)];
        // One sprite is kept per style and redrawn only when the ratio changes. The ratio is fixed
        // within a call, so two crosshairs of one style can share a sprite without invalidating
        // the first placement.
        if (sprite.isNull() || sprite.devicePixelRatio() != ratio)
            sprite = crosshairSprite(crosshair.style, ratio);
        const QPointF centre = picture.topLeft() + QPointF(crosshair.x * picture.width(), crosshair.y * picture.height());
        placements[size_t(drawn)] = {slot, &sprite,
                                     QRectF(centre.x() - kSpriteHalf, centre.y() - kSpriteHalf, 2 * kSpriteHalf,
                                            2 * kSpriteHalf),
                                     picture};
        ++drawn;
    }
    return drawn;
}

void GameView::paintCrosshairs(QPainter& painter)
{
    std::array<CrosshairPlacement, 2> placements;
    const int count = crosshairPlacements(painter.device()->devicePixelRatioF(), placements);
    if (count == 0)
        return;
    painter.save();
    for (int i = 0; i < count; ++i) {
        const CrosshairPlacement& placement = placements[size_t(i)];
        // Clipping is needed only for a sprite that crosses the picture's edge. Turning it off
        // explicitly drops the clip left by the previous crosshair.
        if (placement.clip.contains(placement.area))
            painter.setClipping(false);
        else
            painter.setClipRect(placement.clip);
        painter.drawImage(placement.area.topLeft(), *placement.sprite);
    }
    painter.restore();
}
