/*
 * Draws a storybook page or the tablet picture and translates mouse positions into raw pen
 * coordinates. Both jobs start from one fitted rectangle, made from the widget size, the aspect,
 * the zoom and the pan, so the pen reports the spot that is drawn under the pointer. Presses,
 * moves and releases go out through the pen handler, while a middle-button drag and the wheel
 * change only the view and send a lift, so that no button stays held from the old view.
 */
#include "input/pico_surface.h"

#include "app/text_lookup.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kBorder = 12;
// The shape of the tablet's raw rectangle, used for a page that has neither a picture nor a raw
// rectangle with a height.
constexpr double kDefaultAspect = 353.0 / 251.0;
constexpr double kTabletWidth = 1536;
constexpr double kTabletHeight = 1024;
// In pixels of the 1536 x 1024 tablet picture: the part of it that stands for the raw rectangle.
constexpr QRectF kTabletActiveArea {150, 104, 1238, 820};
const QColor kBlankPage(230, 230, 224);
const QColor kOutline(110, 110, 110);
const QColor kMessage(55, 55, 55);
const QColor kZoneShadow(20, 35, 45, 230);
const QColor kZoneFill(0, 210, 235, 38);
const QColor kZoneEdge(100, 245, 255);

// Rounded half away from zero and saturated to the int range.
int roundedCoordinate(double value)
{
    // The clamp has to come before the cast, because casting a double outside the int range is
    // undefined.
    return int(std::round(std::clamp(value, double(INT_MIN), double(INT_MAX))));
}

// A rectangle's outline as a pen of the width centred on its edges would
// draw it, as four filled bands that do not overlap.
void fillOutline(QPainter& painter, const QRectF& rect, double width, const QColor& colour)
{
    const double half = width / 2;
    const QRectF outer = rect.adjusted(-half, -half, half, half);
    // The top and bottom bands take the corners and the side bands fill only the height between
    // them, so a translucent colour is not laid twice there. A 10 x 10 rectangle with width 2 has
    // a 12 x 12 outer edge and side bands 8 high.
    painter.fillRect(QRectF(outer.left(), outer.top(), outer.width(), width), colour);
    painter.fillRect(QRectF(outer.left(), outer.bottom() - width, outer.width(), width), colour);
    const double side = outer.height() - 2 * width;
    if (side <= 0)
        return;
    painter.fillRect(QRectF(outer.left(), outer.top() + width, width, side), colour);
    painter.fillRect(QRectF(outer.right() - width, outer.top() + width, width, side), colour);
}

} // namespace

PicoWindows::Surface::Surface(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(240, 170);
    // Without tracking, moves would arrive only while a button is held and a hovering pen would
    // not be reported.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Fits the aspect inside the widget less 6 pixels on each side, then applies zoom and pan. A 512 x
// 352 widget leaves 500 x 340; for aspect 1.5 the width is the limit, giving 500 x 333.3. The pan
// moves the centre and is not scaled by the zoom.
QRectF PicoWindows::Surface::fittedRect(double aspect) const
{
    const double w = width();
    const double h = height();
    const double innerWidth = w - kBorder;
    const double innerHeight = h - kBorder;
    QSizeF size = innerWidth / innerHeight > aspect ? QSizeF(aspect * innerHeight, innerHeight)
                                                    : QSizeF(innerWidth, innerWidth / aspect);
    size *= zoom;
    QRectF rect(QPointF(), size);
    rect.moveCenter(QPointF(w / 2, h / 2) + pan);
    return rect;
}

QRectF PicoWindows::Surface::pictureRect() const
{
    return fittedRect(kTabletWidth / kTabletHeight);
}

QRectF PicoWindows::Surface::targetRect() const
{
    if (tabletMode) {
        const QRectF picture = pictureRect();
        const double sx = picture.width() / kTabletWidth;
        const double sy = picture.height() / kTabletHeight;
        // With the picture drawn at half size, the active area starts 75, 52 into it and measures
        // 619 x 410.
        return QRectF(picture.x() + kTabletActiveArea.x() * sx, picture.y() + kTabletActiveArea.y() * sy,
                      kTabletActiveArea.width() * sx, kTabletActiveArea.height() * sy);
    }
    // A loaded picture decides the shape before the raw rectangle does, so the target may change
    // shape once the picture arrives.
    double aspect = kDefaultAspect;
    if (!pageImage.isNull())
        aspect = double(pageImage.width()) / pageImage.height();
    else if (rawRect.height() > 0)
        aspect = rawRect.width() / rawRect.height();
    return fittedRect(aspect);
}

void PicoWindows::Surface::sendLift()
{
    if (penHandler)
        penHandler(QPointF(0, 0), false, false, false);
}

void PicoWindows::Surface::reportPen(const QPointF& position, Qt::MouseButtons buttons)
{
    const QRectF target = targetRect();
    const QPoint rounded(roundedCoordinate(position.x()), roundedCoordinate(position.y()));
    // Both tests are needed: a zoomed page reaches beyond the widget, and during a drag Qt keeps
    // sending positions from outside the widget.
    const bool inside = target.contains(position) && rect().contains(rounded);
    // A linear map from target pixels to raw units. In the tablet's raw rectangle the middle of
    // the target gives 60 + 176.5 = 236.5 and 508 + 125.5 = 633.5.
    const QPointF raw((position.x() - target.x()) * rawRect.width() / target.width() + rawRect.x(),
                      (position.y() - target.y()) * rawRect.height() / target.height() + rawRect.y());
    if (penHandler)
        penHandler(raw, inside, inside && (buttons & Qt::LeftButton), inside && (buttons & Qt::RightButton));
}

void PicoWindows::Surface::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    if (event->button() == Qt::MiddleButton) {
        panning = true;
        dragOrigin = event->position();
        // Moves are not reported while panning, so a pen button held at this point has to be
        // lifted first.
        sendLift();
        return;
    }
    reportPen(event->position(), event->buttons());
}

void PicoWindows::Surface::mouseMoveEvent(QMouseEvent* event)
{
    if (panning) {
        pan += event->position() - dragOrigin;
        // Each move adds only the step since the last one, so the origin follows the pointer.
        dragOrigin = event->position();
        update();
        return;
    }
    reportPen(event->position(), event->buttons());
}

void PicoWindows::Surface::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        panning = false;
        return;
    }
    reportPen(event->position(), event->buttons());
}

void PicoWindows::Surface::wheelEvent(QWheelEvent* event)
{
    // Nine steps up from 1.0 give about 3.52; the tenth would give 4.05 and is cut to 4.
    zoom = event->angleDelta().y() > 0 ? zoom * kZoomStep : zoom / kZoomStep;
    if (zoom < kMinZoom) {
        zoom = kMinZoom;
        // Back at the smallest zoom the pan is dropped, so the page is centred again.
        pan = QPointF();
    } else if (zoom > kMaxZoom) {
        zoom = kMaxZoom;
    } else if (zoom == kMinZoom) {
        pan = QPointF();
    }
    // The same pointer position now stands for another raw position, so the pen is lifted until
    // the next mouse event reports it.
    sendLift();
    update();
    event->accept();
}

void PicoWindows::Surface::leaveEvent(QEvent* event)
{
    // During a pan the lift was already sent when the middle button went down.
    if (!panning)
        sendLift();
    QWidget::leaveEvent(event);
}

void PicoWindows::Surface::hideEvent(QHideEvent* event)
{
    sendLift();
    // The release of the middle button may not reach a hidden widget, which would otherwise still
    // be panning when shown again.
    panning = false;
    QWidget::hideEvent(event);
}

// The zones are mapped into widget pixels and their outlines filled as
// bands: stroking thousands of rectangles with a wide pen, or through a
// scaled painter, held the GUI thread for tens of milliseconds.
void PicoWindows::Surface::paintZones(QPainter& painter, const QRectF& target)
{
    if (rawRect.width() <= 0 || rawRect.height() <= 0 || zones.isEmpty())
        return;
    const double sx = target.width() / rawRect.width();
    const double sy = target.height() / rawRect.height();
    zoneRects.resize(zones.size());
    for (qsizetype k = 0; k < zones.size(); ++k) {
        const QRectF& raw = zones[k].rect;
        zoneRects[k] = QRectF(target.x() + (raw.x() - rawRect.x()) * sx, target.y() + (raw.y() - rawRect.y()) * sy,
                              raw.width() * sx, raw.height() * sy);
    }
    painter.save();
    // Keeps zones that reach past the raw rectangle from being drawn outside the page.
    painter.setClipRect(target, Qt::ReplaceClip);
    for (const QRectF& rect : std::as_const(zoneRects)) {
        painter.fillRect(rect, kZoneFill);
        fillOutline(painter, rect, 4, kZoneShadow);
    }
    // The edges go in a second pass, so that the fill or shadow of a later, overlapping zone does
    // not cover them. A 2 pixel edge over a 4 pixel shadow leaves 1 dark pixel on either side.
    for (const QRectF& rect : std::as_const(zoneRects))
        fillOutline(painter, rect, 2, kZoneEdge);
    painter.restore();
}

void PicoWindows::Surface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Window));
    const QRectF target = targetRect();
    if (tabletMode && !tabletPicture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(pictureRect(), tabletPicture);
    } else {
        painter.fillRect(target, kBlankPage);
    }
    if (!pageImage.isNull())
        painter.drawImage(target, pageImage);
    // The tablet has no zones, outline or missing-page message.
    if (tabletMode)
        return;
    if (showZones)
        paintZones(painter, target);
    painter.setPen(kOutline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(target);
    if (pageImage.isNull()) {
        painter.setPen(kMessage);
        painter.drawText(QRectF(16, 16, width() - 32, height() - 32), Qt::AlignCenter | Qt::TextWordWrap,
                         translateText(loading ? QStringLiteral("Загрузка изображения…")
                                               : QStringLiteral("Изображение страницы отсутствует")));
    }
}
