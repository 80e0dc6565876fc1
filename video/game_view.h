#pragma once

#include "video/display_geometry.h"
#include "video/overlay_style.h"
#include "video/script_overlay.h"
#include "video/status_display.h"
#include "video/toast_board.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QWidget>

class QPainter;

// The surface on which the console is seen; the main window's central
// widget. It shows every presented frame at the chosen geometry on its
// raster path, paints the overlay layer (status display, toasts, save-slot
// strip, loading screen) over it, and without a game shows an idle screen
// that invites opening one. GUI thread only.
class GameView : public QWidget {
    Q_OBJECT

public:
    explicit GameView(QWidget* parent = nullptr);
    ~GameView() override;

    // Frames and display.

    // Shows frame (null returns to the idle screen) with its display aspect;
    // an aspect that is not finite or not in (0.25, 5) keeps the previous
    // one. The viewport is the light-gun area as fractions of the native
    // frame; an empty one means the whole frame. The overlay is kept only
    // with a frame. The sprite-ownership image serves only the built-in
    // dither preset of the shader path.
    void presentFrame(QImage frame, double aspect, QImage spriteOwnership, QRectF inputViewport,
                      ScriptOverlayPointer overlay);
    void setAspectMode(int mode);
    void setIntegerScaling(bool enabled);
    // The picture's rectangle in logical pixels; empty without a frame.
    QRectF displayRect() const;
    QRectF inputViewport() const { return m_inputViewport; }
    // The view as shown, without the overlays that belong to one player's
    // screen only.
    QImage grabDisplayedImage();
    // The game closed: the whole view returns to its idle state.
    void resetPointerInput();
    // Receivers drop any accumulated analog pointer motion.
    void resetAnalogPointer();

    bool hasFrame() const { return !m_frame.isNull(); }
    quint64 frameCounter() const { return m_frameCounter; }
    double displayAspect() const { return m_displayAspect; }
    bool isLoading() const { return m_loading; }

    // Overlay layer.

    // max(0.5, top-level window height / 720); the screen's height in full
    // screen.
    double overlayScale() const;
    // Draws the overlay layer over a frame drawn in frameRect (empty: the
    // display rectangle).
    void paintOverlays(QPainter& painter, const QRectF& frameRect);
    const StatusDisplay& statusDisplay() const { return m_status; }
    const ToastBoard& toastBoard() const { return m_toasts; }

    // Toasts and the save-slot strip; both are ignored while the on-screen
    // display is off. Durations are clamped to 500..12000 ms.
    void showToast(const QString& text, int durationMs, const QString& key = QString());
    void showSlotIndicator(int slot, unsigned occupiedMask, int durationMs);

public slots:
    // Status display.
    void setOsdEnabled(bool enabled);
    void setPaused(bool paused);
    void setMuted(bool muted);
    void setFastForwardActive(bool active);
    void setFastForwardFactor(int factor);
    void setRewinding(bool rewinding);
    void setRewindProgress(qint64 remainingMs, qint64 totalMs);
    void setWaitingForConnection(bool waiting);
    void setWaitingForReadiness(bool waiting);
    void setRunTimerMode(int mode);
    void setRunTime(quint64 frames, quint64 microseconds);
    void setMovieCounter(int mode, quint64 frame, quint64 length, double fps);
    void setRecordingCounterInTime(bool inTime);
    void setVideoRecordingIndicator(bool recording);
    void setEmulationFpsVisible(bool visible);
    void setEmulationFps(double framesPerSecond);
    // The loading screen with an optional second line (at most 220 units);
    // turning it on paints it at once.
    void setLoading(bool on, const QString& label = QString());

signals:
    void openGameRequested();
    void analogPointerReset();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintFrame(QPainter& painter);
    void paintIdleScreen(QPainter& painter);
    void paintStatusDisplay(QPainter& painter, const OverlayCanvas& canvas);
    void paintLoadingScreen(QPainter& painter, const OverlayCanvas& canvas);
    bool isInOpenBox(const QPointF& position) const;
    OverlayCanvas overlayCanvas() const;
    void overlayTick();
    void startOverlayTimer();
    void requestRepaint();
    // The held light-gun and pointer-device input of the mouse; the gun and
    // pointer devices join here with the pointer input.
    void releaseHeldPointerInput();

    QImage m_frame;
    QSize m_nativeSize;
    double m_displayAspect = 4.0 / 3.0;
    QRectF m_inputViewport {0.0, 0.0, 1.0, 1.0};
    ScriptOverlayPointer m_scriptOverlay;
    quint64 m_frameCounter = 0;
    qint32 m_aspectMode = AspectConsole;
    bool m_integerScaling = false;
    bool m_grabbing = false;
    bool m_loading = false;
    QString m_loadingLabel;

    StatusDisplay m_status;
    ToastBoard m_toasts;
    OverlayFont m_osdFont;
    QElapsedTimer m_overlayClock;
    QTimer m_overlayTimer;
};
