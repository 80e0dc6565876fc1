#pragma once

#include "input/pico_book.h"
#include "input/pico_windows.h"

#include <QImage>
#include <QWidget>

#include <functional>

// The widget of the storybook and tablet windows: shows a page picture with
// its touch zones, or in tablet mode the tablet picture, and turns the mouse
// into the Pico pen. Every press, move and release reports the raw pen
// position through the pen handler; the middle button pans and the wheel
// zooms without touching the pen. The owner sets the fields directly and
// repaints.
class PicoWindows::Surface : public QWidget {
public:
    // Raw position (not clamped), inside the target area, left and right
    // button held (both false outside).
    using PenHandler = std::function<void(const QPointF& raw, bool inside, bool left, bool right)>;

    static constexpr QRectF kTabletRawRect {60, 508, 353, 251};
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 4.0;
    static constexpr double kZoomStep = 1.15;

    explicit Surface(QWidget* parent = nullptr);

    QRectF rawRect = PicoPage::kDefaultRawRect;
    int hardwarePage = 0;
    QString imagePath;
    QList<PicoZone> zones;
    QImage pageImage;
    QImage tabletPicture;
    bool showZones = true;
    bool tabletMode = false;
    bool loading = false;
    double zoom = 1.0;
    QPointF pan;
    PenHandler penHandler;

    // The area that stands for the raw rectangle, in widget pixels.
    QRectF targetRect() const;
    // Tablet mode: where the whole tablet picture lies.
    QRectF pictureRect() const;
    // A report of the pen lifted: (0, 0), nothing held.
    void sendLift();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The fitted rectangle of an aspect, centred and panned.
    QRectF fittedRect(double aspect) const;
    void reportPen(const QPointF& position, Qt::MouseButtons buttons);
    void paintZones(QPainter& painter, const QRectF& target);

    QPointF dragOrigin;
    bool panning = false;
    // The zones in widget pixels, kept between paints.
    QList<QRectF> zoneRects;
};
