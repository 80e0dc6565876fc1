/*
 * Shows game frames fitted into a widget, with the scripts' drawing, status text, achievement
 * cards, a loading screen and crosshairs above them. presentFrame() takes a frame in, and
 * showPresentedFrame() passes it to the shader view if there is one, or else to paintEvent()
 * through update(). Most setters store their value in a helper object and ask for a repaint when
 * it reports a change. Toasts and cards are timed by one clock and one timer, which stops when
 * neither is left. Changes that move the picture also reset the analog pointer.
 */
#include "video/game_view.h"

#include "app/text_lookup.h"
#include "video/image_native_size.h"
#include "video/overlay_boxes.h"
#include "video/overlay_text.h"
#include "video/shader_chain.h"
#include "video/shader_view.h"
#include "video/wayland_mouse_capture.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kIdleBackground(0x11, 0x14, 0x1B);
const QColor kIdleSymbol(0x74, 0xBE, 0xCD);
const QColor kIdleTitle(0xEF, 0xF2, 0xF7);
const QColor kIdleHint(0xA6, 0xAE, 0xBD);

constexpr int kOverlayTickMs = 90;
constexpr int kDefaultIdleCursorMs = 1000;
constexpr double kIdleAspect = 4.0 / 3.0;
constexpr qsizetype kLoadingLabelLimit = 220;

// The family of the bundled pixel font, registered once; the system's
// fixed-pitch family when the font cannot be used.
QString osdFontFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/osd.ttf"));
        // addApplicationFont() returns -1 on failure, which leaves the list empty and leads to the
        // fallback.
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family() : families.first();
    }();
    return family;
}

} // namespace

GameView::GameView(QWidget* parent)
    : QWidget(parent)
{
    // On X11 a native view turns its siblings (the menu bar) into native
    // windows that the OpenGL child's window cannot be composed with.
    if (parent && QGuiApplication::platformName() != QLatin1String("xcb"))
        setAttribute(Qt::WA_NativeWindow);
    // Qt then no longer erases the background, so paintEvent() has to cover every pixel itself;
    // the bars around the picture are part of that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports mouse moves only while a button is held.
    setMouseTracking(true);
    setMinimumSize(400, 280);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_osdFont = OverlayFont::withPixelSize(QFont(osdFontFamily()), OverlayFont::kPixelSize);
    m_scriptPainter = std::make_unique<ScriptOverlayPainter>(osdFontFamily());
    m_appIcon = QImage(QStringLiteral(":/icons/app.png"));
    // Scaled down once here, as the icon is handed to each card layout.
    if (!m_appIcon.isNull())
        m_appIcon = m_appIcon.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Toast and card deadlines are readings of this clock, so it must run before the first of them
    // is set.
    m_overlayClock.start();
    m_overlayTimer.setInterval(kOverlayTickMs);
    connect(&m_overlayTimer, &QTimer::timeout, this, &GameView::overlayTick);
    m_waylandCapture = new WaylandMouseCapture(this);
    connect(m_waylandCapture, &WaylandMouseCapture::motion, this, &GameView::applyRelativeMotion);
    connect(m_waylandCapture, &WaylandMouseCapture::lost, this, &GameView::releaseMouseCapture);
    // Each start of the timer leads to one hiding of the cursor, not to a repeated one.
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setTimerType(Qt::PreciseTimer);
    m_idleTimer.setInterval(kDefaultIdleCursorMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &GameView::hideIdleCursor);
}

GameView::~GameView()
{
    restoreCursor(false);
    releaseMouseCapture();
    // A child left to QWidget's destructor would outlive the members of this class; deleting it
    // here ends it while they still exist.
    delete m_shaderView;
    m_shaderView = nullptr;
}

void GameView::presentFrame(QImage frame, double aspect, QImage spriteOwnership, QRectF inputViewport,
                            ScriptOverlayPointer overlay)
{
    // The old values are kept because the steps below depend on what this frame changed, and the
    // members are overwritten on the way.
    const QSize oldNativeSize = m_nativeSize;
    const double oldAspect = m_displayAspect;
    const bool hadFrame = hasFrame();
    const bool hadOverlay = m_scriptOverlay != nullptr;

    // A viewport without area, such as the QRectF() passed when a game closes, becomes the unit
    // rectangle.
    m_inputViewport = inputViewport.width() > 0.0 && inputViewport.height() > 0.0 ? inputViewport
                                                                                  : QRectF(0.0, 0.0, 1.0, 1.0);
    m_frame = std::move(frame);
    m_nativeSize = imageNativeSize(m_frame);
    // A null frame means that no game picture is shown, so the scripts' drawing goes with it.
    m_scriptOverlay = m_frame.isNull() ? ScriptOverlayPointer() : std::move(overlay);
    if (!m_scriptOverlay)
        m_scriptOverlayCache.clear();
    // The ownership image is kept only for a dither preset, and only if it has one grey byte for
    // each pixel of this frame; otherwise an empty image takes its place.
    const bool ownershipKept = ditherPresetActive() && spriteOwnership.size() == m_frame.size()
        && spriteOwnership.format() == QImage::Format_Grayscale8;
    m_spriteOwnership = ownershipKept ? std::move(spriteOwnership) : QImage();
    // Without a picture there is nothing to point at, so input still held is let go.
    if (m_frame.isNull()) {
        releaseGunInput();
        releasePointerButtons();
        resetAnalogPointer();
    }
    ++m_frameCounter;
    // A refused aspect leaves the last accepted one in force; 0, for example, changes nothing.
    if (isAcceptedDisplayAspect(aspect))
        m_displayAspect = aspect;
    // Either change can move or resize the picture in the view, so an earlier pointer position no
    // longer fits it.
    if (m_nativeSize != oldNativeSize || m_displayAspect != oldAspect)
        resetAnalogPointer();
    if (hadFrame != hasFrame())
        restoreCursor(true);
    // An overlay on the previous frame counts as a change too: its drawing has to disappear even
    // if this frame brings none.
    showPresentedFrame(hadFrame != hasFrame() || m_nativeSize != oldNativeSize || m_displayAspect != oldAspect
                       || m_scriptOverlay != nullptr || hadOverlay);
}

void GameView::showPresentedFrame(bool overlaysChanged)
{
    if (!m_shaderView) {
        update();
        return;
    }
    // When nothing but the picture has changed the generation stays the same, which marks the
    // overlays as still current.
    if (overlaysChanged)
        ++m_overlayGeneration;
    m_shaderView->renderFrame();
}

void GameView::setAspectMode(int mode)
{
    // The mode is stored unchecked; fitDisplayRect() treats an unknown one as the console aspect.
    m_aspectMode = mode;
    resetAnalogPointer();
    requestRepaint();
}

void GameView::setIntegerScaling(bool enabled)
{
    m_integerScaling = enabled;
    resetAnalogPointer();
    requestRepaint();
}

QRectF GameView::displayRect() const
{
    if (m_frame.isNull())
        return {};
    return fitDisplayRect(QSizeF(size()), m_nativeSize, m_aspectMode, m_displayAspect, m_integerScaling);
}

QImage GameView::grabDisplayedImage()
{
    // While this is set, scriptOverlayDrawn() and inputDisplayDrawn() answer false, so the picture
    // is taken without those overlays. It must be lowered again before the repaint below.
    m_grabbing = true;
    const bool onGpu = m_shaderView && m_shaderView->isVisible() && m_shaderView->isValid();
    // grab() runs paintEvent() before it returns, so the flag is still set while the widget
    // paints.
    const QImage image = onGpu ? m_shaderView->grabFramebuffer() : grab(rect()).toImage();
    m_grabbing = false;
    // The overlays left out of the grab come back on screen.
    const bool leftOut = m_scriptOverlay || m_inputDisplayEnabled
        || std::any_of(m_crosshairs.begin(), m_crosshairs.end(), [](const CrosshairState& c) { return c.enabled; });
    if (leftOut)
        requestRepaint();
    return image;
}

void GameView::resetPointerInput()
{
    m_inputDisplay.clear();
    // The flag falls before the release, so pointer input is already refused while buttons and
    // capture are let go.
    if (m_pointerInputAllowed) {
        m_pointerInputAllowed = false;
        releaseAllPointerInput();
    }
    // -1 stands for no pointer player, in which case there is nothing to release.
    if (m_pointerPlayer != -1) {
        releaseMouseCapture();
        releasePointerButtons();
        resetAnalogPointer();
        m_pointerPlayer = -1;
        m_pointerKind = 0;
    }
    for (int player = 0; player < 3; ++player) {
        CrosshairState& crosshair = m_crosshairs[player];
        // A crosshair already in its reset state is passed over, which saves a repaint.
        if (!crosshair.enabled && crosshair.style == 1)
            continue;
        // Checked while the crosshair is still as the game left it; its fields are reset only
        // afterwards.
        if (player == m_gunPlayer)
            releaseGunInput();
        crosshair.enabled = false;
        crosshair.style = 1;
        crosshair.aimValid = false;
        requestRepaint();
    }
    m_toasts.clear();
    m_popups.clear();
    // Toasts and cards were both just cleared, so the timer has nothing left to expire.
    m_overlayTimer.stop();
    if (m_status.resetForClosedGame())
        requestRepaint();
    releaseNtscForClosedGame();
    // Closing goes through the normal path with a null frame, so the overlay cache, the cursor and
    // the idle screen are dealt with there.
    presentFrame(QImage(), kIdleAspect, QImage(), QRectF(), ScriptOverlayPointer());
    // This has to follow presentFrame(), which counts the null frame as well.
    m_frameCounter = 0;
    requestShaderHistoryReset();
}

double GameView::overlayScale() const
{
    const QWidget* topLevel = window();
    int height = topLevel->height();
    if (topLevel->isFullScreen() && topLevel->screen())
        height = topLevel->screen()->size().height();
    // Sizes are designed for a height of 720: 1080 gives 1.5, and heights under 360 stay at 0.5 so
    // that text does not shrink further.
    return std::max(0.5, height / 720.0);
}

OverlayCanvas GameView::overlayCanvas() const
{
    const double scale = overlayScale();
    // The view's size in overlay units: 1920 × 1080 at scale 1.5 becomes 1280 × 720.
    return {int(std::lround(width() / scale)), int(std::lround(height() / scale)), scale};
}

void GameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The shader view shows the picture and overlays itself, so only black is painted beneath it.
    if (m_shaderView && m_shaderView->isVisible()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (!scriptOverlayDrawn()) {
        paintFrame(painter);
        // The empty rectangle makes paintScriptOverlay() use displayRect().
        paintOverlays(painter, QRectF());
        return;
    }
    // The frame and the scripts' drawing, kept as one picture for repaints.
    const QImage shown = m_shaderView ? m_frame : rasterImage();
    // cacheKey() identifies the contents of the image, so a new picture has a new key. The
    // callback paints the very image the key was taken from.
    const ScriptOverlayCache::Backdrop frame {shown.cacheKey(), [this, &shown](QPainter& onto) {
                                                  paintFrame(onto, shown);
                                              }};
    m_scriptOverlayCache.paint(painter, *m_scriptPainter, m_scriptOverlay, displayRect(), m_nativeSize,
                               m_inputViewport, &frame);
    paintOverlaysAboveScripts(painter);
}

void GameView::paintFrame(QPainter& painter)
{
    if (m_frame.isNull()) {
        // The idle screen draws only a symbol and text, so the background is filled first.
        painter.fillRect(rect(), kIdleBackground);
        paintIdleScreen(painter);
        return;
    }
    paintFrame(painter, m_shaderView ? m_frame : rasterImage());
}

void GameView::paintFrame(QPainter& painter, const QImage& shown)
{
    const QRectF shownRect = displayRect();
    paintBars(painter, shownRect);
    // Without smoothing, enlarged pixels keep hard edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(shownRect, m_premultipliedFrame.of(shown));
}

// Black around the picture: every pixel whose centre the picture leaves out,
// and those half covered at its edges, which the picture then paints.
void GameView::paintBars(QPainter& painter, const QRectF& shownRect)
{
    const QRect all = rect();
    // Rounding is towards the picture: with its top at 10.5, the bar covers rows 0 to 10 and the
    // picture then paints over half of row 10. The clamps keep the bars inside the widget and
    // bottom from falling above top.
    const int top = std::clamp(int(std::ceil(shownRect.top())), all.top(), all.bottom() + 1);
    const int bottom = std::clamp(int(std::floor(shownRect.bottom())), top, all.bottom() + 1);
    const int left = std::clamp(int(std::ceil(shownRect.left())), all.left(), all.right() + 1);
    const int right = std::clamp(int(std::floor(shownRect.right())), left, all.right() + 1);
    // No whole pixel lies inside the picture, so black goes everywhere and the picture paints what
    // it touches.
    if (top >= bottom || left >= right) {
        painter.fillRect(all, Qt::black);
        return;
    }
    // The upper and lower bars take the full width and the side bars only the rows between them,
    // so no pixel is filled twice.
    painter.fillRect(QRect(all.left(), all.top(), all.width(), top - all.top()), Qt::black);
    painter.fillRect(QRect(all.left(), bottom, all.width(), all.bottom() + 1 - bottom), Qt::black);
    painter.fillRect(QRect(all.left(), top, left - all.left(), bottom - top), Qt::black);
    painter.fillRect(QRect(right, top, all.right() + 1 - right, bottom - top), Qt::black);
}

void GameView::paintIdleScreen(QPainter& painter)
{
    const int w = width();
    const int h = height();
    // isInOpenBox() computes the same centre, so the box that takes the click moves with the
    // drawing; change both together.
    const int cx = (w - 1) / 2;
    const int cy = (h - 1) / 2;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kIdleSymbol, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(cx - 27, cy - 86, 54, 54), 11, 11, Qt::AbsoluteSize);
    // The middle of the frame's first and last rows, cy - 86 and cy - 33, so the cross is centred
    // in the rounded square.
    const int my = ((cy - 33) + (cy - 86)) / 2;
    const int mx = ((cx + 26) + (cx - 27)) / 2;
    painter.drawLine(QPoint(cx - 15, my), QPoint(cx + 14, my));
    painter.drawLine(QPoint(mx, cy - 74), QPoint(mx, cy - 45));

    painter.setFont(idleTitleFont());
    painter.setPen(kIdleTitle);
    // A QRect made from two points includes both, so 20 to w - 21 leaves 20 pixels free on either
    // side.
    painter.drawText(QRect(QPoint(20, cy - 17), QPoint(w - 21, cy + 16)), Qt::AlignCenter,
                     QStringLiteral("Vimo Corvisio"));

    painter.setFont(idleHintFont());
    painter.setPen(kIdleHint);
    painter.drawText(QRect(QPoint(24, cy + 24), QPoint(w - 25, cy + 49)), Qt::AlignCenter,
                     translateText(QStringLiteral("Нажмите + или Ctrl+O · перетащите игру сюда")));
    painter.drawText(QRect(QPoint(24, cy + 51), QPoint(w - 25, h - 1)),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     translateText(QStringLiteral("Поддержка: MD, GEN, BIN, SMD, 32X, SMS, GG, SG, 68K, CUE, ISO, CHD, "
                                                  "M3U, MegaLD (MMI), Firecore (ATF, BIN), Pico (PCO, BIN, MD)")));
    painter.restore();
}

QFont GameView::idleTitleFont() const
{
    QFont titleFont = font();
    // pointSize() is -1 for a font sized in pixels; the lower limit then gives 16 rather than 6. A
    // 12 point font gives 19.
    titleFont.setPointSize(std::max(16, titleFont.pointSize() + 7));
    titleFont.setWeight(QFont::DemiBold);
    return titleFont;
}

QFont GameView::idleHintFont() const
{
    QFont hintFont = font();
    hintFont.setPointSize(std::max(9, hintFont.pointSize()));
    return hintFont;
}

bool GameView::isInOpenBox(const QPointF& position) const
{
    const int cx = (width() - 1) / 2;
    const int cy = (height() - 1) / 2;
    // Both corners are included, so the box is 304 × 248 pixels, reaching higher above the centre
    // than below it.
    return QRect(QPoint(cx - 152, cy - 183), QPoint(cx + 151, cy + 64)).contains(position.toPoint());
}

// Qt 6.4 has no event of its own for a device-pixel-ratio change; moving to
// another screen is when the ratio can change.
bool GameView::event(QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        resetAnalogPointer();
    // Pointer events are offered first, and one that is handled does not reach QWidget.
    if (handlePointerEvent(event))
        return true;
    return QWidget::event(event);
}

void GameView::resizeEvent(QResizeEvent* event)
{
    // The capture ends before the new size takes effect, as it belongs to the old geometry.
    releaseMouseCapture();
    QWidget::resizeEvent(event);
    restoreCursor(true);
    resetAnalogPointer();
    if (m_shaderView)
        m_shaderView->setGeometry(rect());
    // The overlay scale and the view size both enter the card's rendering, so a card on screen is
    // rendered again.
    if (!m_popups.isEmpty())
        layoutAchievementPopup();
}

void GameView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ensureShaderView();
    // Size, scale or pixel ratio may have changed while the view was hidden.
    if (!m_popups.isEmpty())
        layoutAchievementPopup();
}

// The scripts' drawing, which goes first into the frame's rectangle, joins
// this pass with its painter; the crosshairs go last.
void GameView::paintOverlays(QPainter& painter, const QRectF& frameRect)
{
    paintScriptOverlay(painter, frameRect);
    paintOverlaysAboveScripts(painter);
}

void GameView::paintOverlaysAboveScripts(QPainter& painter)
{
    paintOverlayLayer(painter);
    paintCrosshairs(painter);
}

bool GameView::scriptOverlayDrawn() const
{
    // paintEvent() picks its path by the same test that paintScriptOverlay() uses, so the two
    // cannot disagree about whether the scripts are drawn.
    return m_scriptOverlay && !m_scriptOverlay->items.isEmpty() && !m_loading && !m_grabbing && !m_frame.isNull();
}

void GameView::paintScriptOverlay(QPainter& painter, const QRectF& frameRect)
{
    if (!scriptOverlayDrawn())
        return;
    // A caller with its own frame rectangle passes it in; an empty one stands for the widget's.
    const QRectF target = frameRect.isEmpty() ? displayRect() : frameRect;
    m_scriptOverlayCache.paint(painter, *m_scriptPainter, m_scriptOverlay, target, m_nativeSize, m_inputViewport);
}

bool GameView::overlaysMayDraw() const
{
    // Deliberately broad: a script overlay counts even when it has no items, so true does not
    // promise that something is drawn.
    return statusLayerDrawn() || m_scriptOverlay != nullptr
        || std::any_of(m_crosshairs.begin(), m_crosshairs.end(), [](const CrosshairState& c) { return c.enabled; });
}

bool GameView::statusLayerDrawn() const
{
    // With the OSD off the whole layer is hidden, including the loading screen and the achievement
    // cards.
    if (!m_status.osdEnabled())
        return false;
    return m_status.wanted(m_toasts.hasTimedContent(), !m_frame.isNull(), m_loading) || m_loading
        || inputDisplayDrawn() || m_popups.hasCard();
}

void GameView::paintOverlayLayer(QPainter& painter)
{
    if (!statusLayerDrawn())
        return;
    const bool inputShown = inputDisplayDrawn();
    const OverlayCanvas canvas = overlayCanvas();
    painter.save();
    // Everything up to restore() is placed in overlay units. The loading screen is painted last so
    // that it lies above the rest of the layer; the crosshairs follow later, in unscaled
    // coordinates.
    painter.scale(canvas.scale, canvas.scale);
    if (inputShown)
        m_inputDisplay.paint(painter, canvas.width, canvas.height);
    paintStatusDisplay(painter, canvas);
    m_popups.paint(painter, canvas.width, canvas.height);
    if (m_loading)
        paintLoadingScreen(painter, canvas);
    painter.restore();
}

void GameView::paintStatusDisplay(QPainter& painter, const OverlayCanvas& canvas)
{
    m_statusBottom =
        m_status.paint(painter, canvas, m_osdFont, m_overlayClock.elapsed(), hasFrame(), m_loading, m_toasts);
}

void GameView::paintLoadingScreen(QPainter& painter, const OverlayCanvas& canvas)
{
    drawLoadingScreen(painter, canvas, font(), m_loadingLabel);
}

void GameView::requestRepaint(bool frameExpected)
{
    // A new generation marks the drawn overlays as out of date, which a render of the same frame
    // would not show by itself.
    ++m_overlayGeneration;
    if (m_shaderView)
        m_shaderView->scheduleRender(frameExpected);
    else
        update();
}

// Unlike requestRepaint(), this leaves the overlay generation alone, so moving a crosshair does
// not mark the other overlays as changed.
void GameView::requestCrosshairRepaint()
{
    if (m_shaderView)
        m_shaderView->scheduleRender();
    else
        update();
}

bool GameView::overlayAnimating() const
{
    // Blinking text needs no animation while its layer is hidden.
    return statusLayerDrawn() && m_status.blinks();
}

void GameView::startOverlayTimer()
{
    // Starting an active timer would begin its interval anew, so a quick series of toasts could
    // keep putting off the next tick.
    if (!m_overlayTimer.isActive())
        m_overlayTimer.start();
}

void GameView::overlayTick()
{
    const qint64 now = m_overlayClock.elapsed();
    if (m_toasts.expire(now))
        requestRepaint();
    // Expiry is seen only on a tick. If the timer starts with the card, ticks come every 90 ms and
    // its 4000 ms end at the 45th, after 4050 ms. The next card then gets its full time from that
    // moment.
    if (m_popups.expired(now)) {
        m_popups.popFront();
        if (!m_popups.isEmpty())
            startAchievementPopup();
        else
            requestRepaint();
    }
    // startOverlayTimer() runs again with the next toast, slot indicator or card.
    if (!m_toasts.hasTimedContent() && m_popups.isEmpty())
        m_overlayTimer.stop();
}

void GameView::showToast(const QString& text, int durationMs, const QString& key)
{
    // The hidden layer would not show the toast, so it is dropped rather than kept for later.
    if (!m_status.osdEnabled())
        return;
    if (!m_toasts.showToast(text, durationMs, key, m_overlayClock.elapsed()))
        return;
    startOverlayTimer();
    requestRepaint();
}

void GameView::showAchievementNotice(const QString& header, const QString& line, const QString& description,
                                     const QString& badge, bool sound)
{
    if (!m_status.osdEnabled() || m_loading)
        return;
    // Read before the card is queued: only a card that enters an empty queue starts at once, while
    // later ones wait for overlayTick() to reach them.
    const bool wasEmpty = m_popups.isEmpty();
    if (!m_popups.enqueue(header, line, description, badge, sound))
        return;
    // Stored only once the queue has accepted the card, so a dropped notice does not replace the
    // last one.
    m_lastAchievementNotice = {header, line, description, badge, sound};
    if (wasEmpty)
        startAchievementPopup();
    // Over-long URLs are queued without a badge: the cache would ignore
    // the request.
    if (!badge.isEmpty() && badge.size() <= AchievementPopups::kBadgeUrlLimit)
        emit achievementBadgeRequested(badge);
}

void GameView::startAchievementPopup()
{
    // The queue must not be empty here, since the sound flag is read from its front card. The
    // signal comes last, when the card is rendered and its deadline set.
    m_popups.start(m_overlayClock.elapsed());
    layoutAchievementPopup();
    startOverlayTimer();
    requestRepaint();
    emit achievementPopupStarted(m_popups.front().sound);
}

void GameView::layoutAchievementPopup()
{
    m_popups.layout(font(), overlayScale(), devicePixelRatioF(), width(), height(), m_appIcon);
}

void GameView::setAchievementBadge(const QString& url, const QImage& image)
{
    // False when only waiting cards got the image, or none did; a waiting card is rendered with
    // its badge when its turn comes.
    if (!m_popups.setBadge(url, image))
        return;
    layoutAchievementPopup();
    requestRepaint();
}

void GameView::clearAchievementPopups()
{
    if (!m_popups.isEmpty())
        resetAchievementPopups();
}

void GameView::resetAchievementPopups()
{
    m_popups.clear();
    // A toast still on screen needs the timer to expire, so it keeps running in that case.
    if (!m_toasts.hasTimedContent())
        m_overlayTimer.stop();
    requestRepaint();
}

void GameView::setAchievementPopupCorner(int corner)
{
    // The corner decides only where the card goes, so it is painted again without a new layout.
    if (m_popups.setCorner(corner) && !m_popups.isEmpty())
        requestRepaint();
}

bool GameView::inputDisplayDrawn() const
{
    return m_inputDisplayEnabled && hasFrame() && !m_loading && !m_grabbing;
}

void GameView::setInputDisplayState(const PortInputSnapshot& state)
{
    bool shownChanged = false;
    // setState() comes first in the condition, so the state is recorded even while the display is
    // off; the later terms only save a repaint.
    if (m_inputDisplay.setState(state, shownChanged) && shownChanged && m_status.osdEnabled()
        && m_inputDisplayEnabled)
        requestRepaint();
}

void GameView::setInputDisplayEnabled(bool enabled)
{
    if (enabled == m_inputDisplayEnabled)
        return;
    m_inputDisplayEnabled = enabled;
    if (!enabled)
        m_inputDisplay.dropCache();
    requestRepaint();
}

void GameView::showSlotIndicator(int slot, unsigned occupiedMask, int durationMs)
{
    if (!m_status.osdEnabled())
        return;
    m_toasts.showSlotIndicator(slot, occupiedMask, durationMs, m_overlayClock.elapsed());
    startOverlayTimer();
    requestRepaint();
}

void GameView::setOsdEnabled(bool enabled)
{
    // Switching in either direction drops toasts and cards, so old ones do not reappear when the
    // OSD comes back.
    m_status.setOsdEnabled(enabled);
    m_toasts.clear();
    m_popups.clear();
    m_overlayTimer.stop();
    requestRepaint();
}

void GameView::setPaused(bool paused)
{
    if (m_status.setPaused(paused))
        requestRepaint();
}

void GameView::setPauseReason(const QString& reason)
{
    if (m_status.setPauseReason(reason))
        requestRepaint();
}

void GameView::setMuted(bool muted)
{
    if (m_status.setMuted(muted))
        requestRepaint();
}

void GameView::setFastForwardActive(bool active)
{
    if (m_status.setFastForwardActive(active))
        requestRepaint();
}

void GameView::setFastForwardFactor(int factor)
{
    if (m_status.setFastForwardFactor(factor))
        requestRepaint();
}

void GameView::setRewinding(bool rewinding)
{
    if (m_status.setRewinding(rewinding))
        requestRepaint();
}

void GameView::setRewindProgress(qint64 remainingMs, qint64 totalMs)
{
    if (m_status.setRewindProgress(remainingMs, totalMs))
        requestRepaint();
}

void GameView::setWaitingForConnection(bool waiting)
{
    if (m_status.setWaitingForConnection(waiting))
        requestRepaint();
}

void GameView::setWaitingForReadiness(bool waiting)
{
    if (m_status.setWaitingForReadiness(waiting))
        requestRepaint();
}

void GameView::setRunTimerMode(int mode)
{
    // hasFrame() and m_loading go in as arguments, as they do for painting. When either changes,
    // presentFrame() or setLoading() sees to the repaint.
    if (m_status.setRunTimerMode(mode, hasFrame(), m_loading))
        requestRepaint();
}

void GameView::setRunTime(quint64 frames, quint64 microseconds)
{
    if (m_status.setRunTime(frames, microseconds, hasFrame(), m_loading))
        requestRepaint();
}

void GameView::setMovieCounter(int mode, quint64 frame, quint64 length, double fps)
{
    if (m_status.setMovieCounter(mode, frame, length, fps))
        requestRepaint();
}

void GameView::setRecordingCounterInTime(bool inTime)
{
    if (m_status.setRecordingCounterInTime(inTime))
        requestRepaint();
}

void GameView::setVideoRecordingIndicator(bool recording)
{
    if (m_status.setVideoRecording(recording))
        requestRepaint();
}

void GameView::setEmulationFpsVisible(bool visible)
{
    if (m_status.setEmulationFpsVisible(visible))
        requestRepaint();
}

void GameView::setEmulationFps(double framesPerSecond)
{
    if (m_status.setEmulationFps(framesPerSecond))
        requestRepaint();
}

void GameView::setLoading(bool on, const QString& label)
{
    if (!on) {
        // Ending a wait that is not running must not ask for a repaint.
        if (!m_loading)
            return;
        m_loading = false;
        m_loadingLabel.clear();
        // On the OpenGL view the card goes with the game's first frame
        // rather than through a render of the idle screen just before it.
        requestRepaint(true);
        return;
    }
    // The label is cut before the comparison because the stored one is cut too; a longer label
    // would otherwise never match and would repaint on every call.
    const QString cut = cutToUnits(label, kLoadingLabelLimit);
    if (m_loading && cut == m_loadingLabel)
        return;
    m_loading = true;
    // Cards are dropped to match showAchievementNotice(), which accepts none while loading.
    if (!m_popups.isEmpty())
        resetAchievementPopups();
    // Held buttons and capture are let go, so they do not stay pressed throughout the wait.
    releaseAllPointerInput();
    m_loadingLabel = cut;
    // A quick open shows its first frame before the wait ends, and a card
    // drawn just before it would only delay that frame.
    requestRepaint(true);
    // update() would paint only once control is back in the event loop, so a caller that goes on
    // to block would never show the card. repaint() paints before it returns.
    if (!m_shaderView && m_status.osdEnabled() && isVisible())
        repaint();
}

void GameView::showLoadingBeforeBusyWait()
{
    // The counterpart for the shader view, where setLoading() only schedules a render: a busy
    // thread would not get to it, so it is done now. Without a shader view setLoading() has
    // already painted.
    if (m_shaderView && m_loading && m_status.osdEnabled() && isVisible())
        m_shaderView->renderNow();
}
