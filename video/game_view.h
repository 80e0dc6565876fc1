#pragma once

#include "video/display_geometry.h"
#include "video/input_display.h"
#include "video/overlay_style.h"
#include "video/premultiplied_frame.h"
#include "video/script_overlay.h"
#include "video/script_overlay_cache.h"
#include "video/script_overlay_painter.h"
#include "video/ntsc_raster_filter.h"
#include "video/shader_preset.h"
#include "video/status_display.h"
#include "video/achievement_popups.h"
#include "video/toast_board.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <array>

class PaintBounds;
class QPainter;
class ShaderView;
class WaylandMouseCapture;

// A light gun's crosshair: the aim as fractions of the picture.
struct CrosshairState {
    double x = 0.5;
    double y = 0.5;
    bool enabled = false;
    bool visible = true;
    bool aimValid = false;
    bool offscreen = true;
    int style = 1;
};

// Where a crosshair's sprite goes, in logical pixels, and what clips it.
struct CrosshairPlacement {
    int slot = 0;
    const QImage* sprite = nullptr;
    QRectF area;
    QRectF clip;
};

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

    // Pointer input: the mouse plays players 0..2's light guns, MD Mouse
    // (kind 4), SMS Paddle (5) and Sports Pad (6).

    // -1..2; ends capture and releases the old gun's input.
    void setGunPlayer(int player);
    // Player -1..2 with kind 4..6 (ignored for -1).
    void setPointerDevice(int player, int kind);
    // With capture mode on, plain motion drives nothing and a left click
    // on the picture captures the mouse.
    void setMouseCaptureMode(bool enabled);
    // Mouse-driven game input at all (window active, view focused, game
    // running).
    void setMouseCaptureAllowed(bool allowed);
    bool startMouseCapture();
    // True when capture was active.
    bool releaseMouseCapture();
    bool isMouseCaptured() const { return m_captured; }
    // Ordinal below 2 draws style 1, otherwise style 2.
    void setCrosshairEnabled(uint player, bool enabled, uint ordinal);
    void setCrosshairVisible(uint player, bool visible);
    // The sink of every aim; a non-finite aim hides the crosshair.
    void setCrosshairPosition(uint player, QPointF aim, bool offscreen);
    // Clamped to 0..60; 0 never hides the idle cursor.
    void setCursorIdleSeconds(int seconds);
    int cursorIdleIntervalMs() const { return m_idleTimer.interval(); }
    bool isCursorHidden() const { return m_cursorHidden; }
    CrosshairState crosshair(uint player) const { return m_crosshairs.at(player); }
    int gunPlayer() const { return m_gunPlayer; }
    int pointerPlayer() const { return m_pointerPlayer; }
    int pointerKind() const { return m_pointerKind; }
    bool gunAimActive() const;
    bool pointerDeviceActive() const;

    // Shaders. A GLSL preset runs on the OpenGL child "gpuVideo"; ntscPreset
    // 2..4 (without a path) picks a built-in NTSC mode. A refused preset
    // changes nothing; one that fails while running falls back to raster
    // and is reported through shaderFailed.
    bool setShaderPreset(const QString& path, QString* error, int ntscPreset);
    // Clamped to the parameter's range; false for an unknown id or a value
    // that is not finite.
    bool setShaderParameter(const QString& id, float value);
    void requestShaderHistoryReset();
    // The frame as the active chain or filter renders it, at native size.
    QImage renderDisplayedFrame();
    QString shaderPresetPath() const { return m_preset.path; }
    const QList<ShaderParameter>& shaderParameters() const { return m_preset.parameters; }
    const ShaderPreset& shaderPreset() const { return m_preset; }
    ShaderView* shaderView() const { return m_shaderView; }
    const NtscRasterFilter& ntscRasterFilter() const { return m_ntscRaster; }
    bool isGlUnavailable() const { return m_glUnavailable; }
    // Drops a GLSL preset and the OpenGL child; the picture goes on on the
    // raster path.
    void fallBackToRaster(const QString& message);

    bool hasFrame() const { return !m_frame.isNull(); }
    const QImage& currentFrame() const { return m_frame; }
    const QImage& spriteOwnershipImage() const { return m_spriteOwnership; }
    bool isRewinding() const { return m_status.rewinding(); }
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
    void paintOverlaysAboveScripts(QPainter& painter);
    // Paints the OpenGL view's overlay layer, transparent, in its device
    // pixels at its ratio: with wholePicture over the frame or the idle
    // screen. bounds gets where the painting may have changed it.
    void paintLayer(QImage& layer, bool wholePicture, PaintBounds& bounds);
    // False only when the overlay pass surely draws nothing.
    bool overlaysMayDraw() const;
    const StatusDisplay& statusDisplay() const { return m_status; }
    const ToastBoard& toastBoard() const { return m_toasts; }

    // Toasts and the save-slot strip; both are ignored while the on-screen
    // display is off. Durations are clamped to 500..12000 ms.
    void showToast(const QString& text, int durationMs, const QString& key = QString());
    void showSlotIndicator(int slot, unsigned occupiedMask, int durationMs);

    // The input display strip; drawn only with the OSD on.
    void setInputDisplayState(const PortInputSnapshot& state);
    void setInputDisplayEnabled(bool enabled);
    const InputDisplay& inputDisplay() const { return m_inputDisplay; }

    // Achievement cards: queued, each shown 4 s with its badge (asked for
    // through achievementBadgeRequested). The last notice is kept for
    // tests.
    struct AchievementPopupText {
        QString header;
        QString line;
        QString description;
        QString badge;
        bool withBadge = false;
    };
    void showAchievementNotice(const QString& header, const QString& line, const QString& description,
                               const QString& badge, bool sound);
    const AchievementPopupText& lastAchievementNotice() const { return m_lastAchievementNotice; }
    const AchievementPopups& achievementPopups() const { return m_popups; }
    void clearAchievementPopups();
    // 0..5; any other value is 0.
    void setAchievementPopupCorner(int corner);
    // Renders the front card again (shown, resized, a badge arrived).
    void layoutAchievementPopup();

public slots:
    void setAchievementBadge(const QString& url, const QImage& image);
    // Status display.
    void setOsdEnabled(bool enabled);
    void setPaused(bool paused);
    void setPauseReason(const QString& reason);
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
    // The loading screen with an optional second line (at most 220 units).
    // Turning it on paints it at once on the raster view; the OpenGL view
    // waits up to one frame gap for the game's first frame, which replaces it.
    void setLoading(bool on, const QString& label = QString());
    // The GUI thread is about to be held (an archive listed): a loading
    // screen still waiting for its render is drawn now.
    void showLoadingBeforeBusyWait();

signals:
    void shaderFailed(const QString& error);
    void spriteOwnershipRequested(bool enabled);
    void openGameRequested();
    void gunAimChanged(uint player, double x, double y, bool offscreen);
    void gunButtonsChanged(uint player, uint qtButtons);
    void analogMouseMotion(uint player, double dx, double dy);
    void analogPaddleMoved(uint player, int position);
    void analogPointerReset();
    void achievementPopupStarted(bool sound);
    void achievementBadgeRequested(const QString& url);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class ShaderView;

    // Shader hosting.
    void ensureShaderView();
    void checkShaderViewContext();
    void dropShaderView();
    bool rebuildChain(const ShaderPreset& preset, QString& error);
    bool ditherPresetActive() const;
    QImage rasterImage();
    QImage renderThroughChain(QSize nativeSize);
    void releaseNtscForClosedGame();

    void paintFrame(QPainter& painter);
    void paintFrame(QPainter& painter, const QImage& shown);
    void paintBars(QPainter& painter, const QRectF& shownRect);
    void paintIdleScreen(QPainter& painter);
    QFont idleTitleFont() const;
    QFont idleHintFont() const;
    void paintOverlayLayer(QPainter& painter);
    // The scripts' drawing over the rectangle the frame was drawn in (the
    // display rectangle when empty); never while loading or grabbing.
    void paintScriptOverlay(QPainter& painter, const QRectF& frameRect);
    bool scriptOverlayDrawn() const;
    bool statusLayerDrawn() const;
    // Where paintLayer's painting may have changed a layer of layerSize
    // device pixels at ratio.
    void addOverlayBounds(PaintBounds& bounds, QSize layerSize, qreal ratio, bool wholePicture) const;
    void addIdleScreenBounds(PaintBounds& bounds, QSize layerSize, qreal ratio) const;
    void addScriptOverlayBounds(PaintBounds& bounds, QSize layerSize, qreal ratio) const;
    void addStatusLayerBounds(PaintBounds& bounds, QSize layerSize, qreal ratio) const;
    bool inputDisplayDrawn() const;
    void paintStatusDisplay(QPainter& painter, const OverlayCanvas& canvas);
    void paintLoadingScreen(QPainter& painter, const OverlayCanvas& canvas);
    bool isInOpenBox(const QPointF& position) const;
    OverlayCanvas overlayCanvas() const;
    void overlayTick();
    void startOverlayTimer();
    void startAchievementPopup();
    void resetAchievementPopups();
    // Repaints the view (or its OpenGL child) for a changed overlay;
    // frameExpected as for ShaderView::scheduleRender.
    void requestRepaint(bool frameExpected = false);
    // Repaints for a moved, shown or hidden crosshair: the OpenGL child
    // draws the crosshairs apart from the overlay layer.
    void requestCrosshairRepaint();
    // Shows the presented frame; overlaysChanged when what the overlays
    // show depends on the change.
    void showPresentedFrame(bool overlaysChanged);
    // Overlays that change with time alone (the blinking recording dot)
    // and are painted anew for every frame.
    bool overlayAnimating() const;

    // Pointer input.
    bool handlePointerEvent(QEvent* event);
    bool handleCapturedEscape(QEvent* event);
    bool pressPointer(QMouseEvent* event, uint button);
    bool releasePointer(QMouseEvent* event, uint button);
    QPointF pointerPoint(const QPointF& position) const;
    void updateGunAim(const QPointF& position);
    void movePointerDevice(const QPointF& position);
    void applyRelativeMotion(double dx, double dy);
    void releaseGunInput();
    void releasePointerButtons();
    void releaseAllPointerInput();
    void paintCrosshairs(QPainter& painter);
    // The crosshairs to draw (at most two) with their sprites made for ratio.
    int crosshairPlacements(double ratio, std::array<CrosshairPlacement, 2>& placements);

    // Idle cursor.
    bool canHideCursor() const;
    void hideIdleCursor();
    void restoreCursor(bool restart);
    void trackPointer(const QPointF& position);

    QImage m_frame;
    QImage m_spriteOwnership;
    QSize m_nativeSize;
    double m_displayAspect = 4.0 / 3.0;
    QRectF m_inputViewport {0.0, 0.0, 1.0, 1.0};
    ScriptOverlayPointer m_scriptOverlay;
    std::unique_ptr<ScriptOverlayPainter> m_scriptPainter;
    ScriptOverlayCache m_scriptOverlayCache;
    PremultipliedFrame m_premultipliedFrame;
    quint64 m_frameCounter = 0;
    qint32 m_aspectMode = AspectConsole;
    bool m_integerScaling = false;
    bool m_grabbing = false;
    bool m_loading = false;
    QString m_loadingLabel;

    StatusDisplay m_status;
    ToastBoard m_toasts;
    InputDisplay m_inputDisplay;
    bool m_inputDisplayEnabled = false;
    AchievementPopupText m_lastAchievementNotice;
    AchievementPopups m_popups;
    QImage m_appIcon;
    OverlayFont m_osdFont;
    // The canvas height under which the last painted status display drew
    // nothing.
    int m_statusBottom = 0;
    QElapsedTimer m_overlayClock;
    QTimer m_overlayTimer;

    ShaderView* m_shaderView = nullptr;
    // Grows whenever what the overlay layer shows may have changed.
    quint64 m_overlayGeneration = 0;
    ShaderPreset m_preset;
    bool m_glUnavailable = false;
    bool m_creatingShaderView = false;
    NtscRasterFilter m_ntscRaster;

    WaylandMouseCapture* m_waylandCapture = nullptr;
    bool m_pointerInputAllowed = false;
    bool m_captureMode = true;
    bool m_captured = false;
    QPointF m_virtualCursor {0.5, 0.5};
    QPoint m_captureCentre;
    QPoint m_savedCursorPos;
    int m_gunPlayer = -1;
    uint m_gunButtons = 0;
    int m_pointerPlayer = -1;
    int m_pointerKind = 0;
    uint m_pointerButtons = 0;
    QPointF m_lastPointerPoint;
    bool m_hasLastPoint = false;
    bool m_hasPaddlePosition = false;
    int m_paddlePosition = 0;
    std::array<CrosshairState, 3> m_crosshairs {};
    // The two crosshair styles drawn once.
    std::array<QImage, 2> m_crosshairSprites;

    QTimer m_idleTimer;
    QPointF m_lastPointerPos;
    bool m_pointerInside = false;
    bool m_cursorHidden = false;
    QCursor m_savedCursor;
    bool m_savedCursorWasSet = false;
    bool m_changingCursor = false;
};
