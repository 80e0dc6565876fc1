/*
 * Draws the game view's current frame through the shader chain and lays the overlays over it, into
 * the window or into an off-screen target for a grab. The surface calls render with its context
 * current, and the first render also sets up OpenGL, the overlay layer and the chain. The overlay
 * layer is repainted only when its key changes or its content is moving. A failure is reported
 * once and hands the picture to the owner's raster path from the event loop, not from inside the
 * render.
 */
#include "video/shader_view.h"

#include "video/game_view.h"
#include "video/shader_chain.h"
#include "video/shader_surface.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

// A failed render is handed to the game view after the frame in flight.
constexpr int kFallBackDelayMs = 15;
// Frames come at least this often while a game runs (50 Hz and up); an
// overlay change waits for the next frame only while they do.
constexpr int kFrameGapMs = 25;
// The frame size most games show.
constexpr QSize kWarmUpFrame(320, 224);

} // namespace

ShaderView::ShaderView(GameView* owner, const QSurfaceFormat& format)
    : QWidget(owner)
    , m_owner(owner)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    m_surface = new ShaderSurface(format, [this](QSize viewport) { return render(0, viewport); });
    connect(m_surface, &ShaderSurface::frameSwapped, this, &ShaderView::frameSwapped);
    // The container takes ownership of the window, so the surface and its context still exist
    // while the destructor's body runs.
    m_container = QWidget::createWindowContainer(m_surface, this);
    m_container->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_container->setFocusPolicy(Qt::NoFocus);
    m_container->setGeometry(rect());
}

ShaderView::~ShaderView()
{
    // Without a first render there are no OpenGL objects to free; with one, they must go while the
    // context is current.
    if (m_initialized && makeCurrent()) {
        releaseChain();
        m_overlays.release();
        doneCurrent();
    }
}

bool ShaderView::isValid() const
{
    return m_surface->hasContext();
}

QOpenGLContext* ShaderView::context() const
{
    return m_surface->hasContext() ? m_surface->context() : nullptr;
}

bool ShaderView::makeCurrent()
{
    return m_surface->makeCurrent();
}

void ShaderView::doneCurrent()
{
    m_surface->doneCurrent();
}

GLuint ShaderView::defaultFramebufferObject() const
{
    return m_surface->hasContext() ? m_surface->context()->defaultFramebufferObject() : 0;
}

void ShaderView::replaceChain(std::unique_ptr<ShaderChain> chain)
{
    releaseChain();
    m_chain = std::move(chain);
}

void ShaderView::releaseChain()
{
    // Does not make the context current itself, so the caller of this or of replaceChain must have
    // done so.
    if (m_chain)
        m_chain->release();
    m_chain.reset();
}

void ShaderView::scheduleRender(bool frameExpected)
{
    // At 50 Hz frames are 20 ms apart, so within the 25 ms wait the next frame normally renders
    // first and cancels the timer. If the game stops, the timer still shows the change.
    const bool framesComing = frameExpected
        || (m_owner->hasFrame() && m_sinceFrame.isValid() && m_sinceFrame.elapsed() < kFrameGapMs);
    m_surface->scheduleRender(framesComing ? kFrameGapMs : 0);
}

void ShaderView::renderNow()
{
    m_surface->renderNow();
}

void ShaderView::renderFrame()
{
    m_sinceFrame.start();
    m_surface->renderNow();
}

void ShaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_container->setGeometry(rect());
}

// The native window covers the widget; nothing is painted under it.
void ShaderView::paintEvent(QPaintEvent*)
{
}

bool ShaderView::initializeGL()
{
    // Set before anything can fail, so a failed setup is not tried again on each render and the
    // destructor still releases what was made.
    m_initialized = true;
    initializeOpenGLFunctions();
    QOpenGLContext* current = m_surface->context();
    if (current->isOpenGLES()) {
        reportFailure(QStringLiteral("Desktop OpenGL 2.1 or newer is required for GLSL video shaders."));
        return false;
    }
    QString error;
    if (!m_overlays.initialize(error)) {
        reportFailure(error);
        return false;
    }
    auto chain = std::make_unique<ShaderChain>();
    if (chain->build(m_owner->shaderPreset(), error)) {
        replaceChain(std::move(chain));
        warmUpChain();
        return true;
    }
    // A partly built chain is freed here, while the context is current. Returning true lets render
    // go on to its own check, which stops because an error is reported and there is no chain.
    chain->release();
    reportFailure(error);
    return true;
}

// The driver prepares its drawing state at a program's first draw: one
// draw of a stock-size frame into a pixel of the back buffer, which the
// render that follows clears, keeps that work off the game's first frame.
void ShaderView::warmUpChain()
{
    QImage frame(kWarmUpFrame, QImage::Format_RGB32);
    frame.fill(Qt::black);
    QString error;
    // The error is ignored: a chain that cannot draw reports it at the first real frame. The
    // history reset after it is for the black frame, which is not part of the game.
    m_chain->render(frame, defaultFramebufferObject(), m_surface->deviceSize(), QRect(0, 0, 1, 1), 0, 1, error);
    m_chain->requestHistoryReset();
}

bool ShaderView::render(GLuint target, QSize viewport)
{
    if (!m_initialized && !initializeGL())
        return false;
    // A chain set later through replaceChain gets past this check, although m_errorReported is
    // never cleared.
    if (m_errorReported && !m_chain)
        return false;
    // Only the window has bars worth keeping from one render to the next; a grab draws into a new
    // target, so m_bars neither advises it nor records it.
    const bool toWindow = target == defaultFramebufferObject();
    if (toWindow && m_surface->isExposed())
        m_bars.probe(*m_surface->context(), *m_surface);
    const qreal ratio = m_surface->devicePixelRatio();
    const bool framed = m_owner->hasFrame() && m_chain;
    const QRect picture = framed ? deviceRect(m_owner->displayRect(), ratio) : QRect();
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, viewport.width(), viewport.height());
    bool pictureDrawn = false;
    if (framed) {
        if (toWindow && m_bars.clearOnlyWhatWasDrawnOver(viewport, picture))
            m_chain->keepOutsideOnce();
        QString error;
        pictureDrawn = m_chain->render(m_owner->currentFrame(), target, viewport, picture, m_owner->frameCounter(),
                                       m_owner->isRewinding() ? -1 : 1, error, m_owner->spriteOwnershipImage(),
                                       m_owner->displayAspect());
        // Only the report follows a failed draw: the overlays are still drawn and the result is
        // still shown until the fallback runs.
        if (!pictureDrawn)
            reportFailure(error);
    } else {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    const QRect drawnOver = drawOverlays(target, viewport, !framed);
    if (toWindow)
        m_bars.rendered(viewport, picture, pictureDrawn && !picture.isEmpty(), drawnOver);
    return true;
}

// Without a frame or a chain the layer holds the whole picture (the idle
// screen); otherwise only the overlays.
QRect ShaderView::drawOverlays(GLuint target, QSize viewport, bool wholePicture)
{
    updateOverlayLayer(viewport, wholePicture);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, viewport.width(), viewport.height());
    const QRect layer = m_overlays.drawnRect(viewport);
    m_overlays.drawLayer(viewport);
    // When the layer holds the whole picture, crosshairs are not drawn as sprites and the layer's
    // bounds are the full answer.
    return wholePicture ? layer : layer | drawCrosshairs(viewport);
}

void ShaderView::updateOverlayLayer(QSize viewport, bool wholePicture)
{
    const qreal ratio = m_surface->devicePixelRatio();
    const LayerKey key {m_owner->m_overlayGeneration, viewport, ratio, m_owner->m_grabbing};
    // With a frame but no chain the game picture itself is painted into the layer. It changes
    // without the key changing, so the layer is then never reused.
    const bool frameInLayer = wholePicture && m_owner->hasFrame();
    if (m_layerValid && key == m_layerKey && !frameInLayer && !m_owner->overlayAnimating())
        return;
    // Stored before the hide below as well, so a layer with nothing to show is also remembered and
    // not examined again until the key changes.
    m_layerKey = key;
    m_layerValid = true;
    if (!wholePicture && !m_owner->statusLayerDrawn() && !m_owner->scriptOverlayDrawn()) {
        m_overlays.hideLayer();
        return;
    }
    PaintBounds bounds;
    m_owner->paintLayer(m_overlays.beginLayer(viewport, ratio), wholePicture, bounds);
    // Only the idle screen is committed as opaque; in the other cases the layer goes through the
    // ordinary commit.
    if (wholePicture && !m_owner->hasFrame())
        m_overlays.commitOpaqueLayer(bounds);
    else
        m_overlays.commitLayer(bounds);
}

QRect ShaderView::drawCrosshairs(QSize viewport)
{
    const qreal ratio = m_surface->devicePixelRatio();
    std::array<CrosshairPlacement, GlOverlayLayer::kSpriteSlots> placements;
    const int count = m_owner->crosshairPlacements(ratio, placements);
    QRect drawn;
    for (int i = 0; i < count; ++i) {
        const CrosshairPlacement& placement = placements[size_t(i)];
        // Placements are in widget units and are scaled to device pixels without rounding. At
        // ratio 1.5 a 9x9 sprite at (10.5, 20) becomes 13.5x13.5 at (15.75, 30). The bounds below
        // round outwards to 15x14 at (15, 30), so partly covered pixels count as drawn.
        const QRectF area(placement.area.topLeft() * ratio, placement.area.size() * ratio);
        const QRect clip = deviceRect(placement.clip, ratio);
        m_overlays.drawSprite(placement.slot, *placement.sprite, area, clip, viewport);
        drawn |= area.toAlignedRect() & clip;
    }
    return drawn;
}

QImage ShaderView::grabFramebuffer()
{
    if (!makeCurrent())
        return QImage();
    const QSize viewport = m_surface->deviceSize();
    QImage image;
    {
        // The inner block destroys the target before doneCurrent, while its context can still free
        // it. If the target or the render fails, the image stays null and is returned so.
        QOpenGLFramebufferObject target(viewport, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D);
        if (target.isValid() && render(target.handle(), viewport)) {
            makeOpaque();
            image = target.toImage();
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    doneCurrent();
    // The layer drawn for the grab leaves some overlays out.
    m_layerValid = false;
    image.setDevicePixelRatio(m_surface->devicePixelRatio());
    return image;
}

// Sets the bound target's alpha to 1 and keeps its colours, as the window
// shows them.
void ShaderView::makeOpaque()
{
    // glClear obeys the scissor and the colour mask: a scissor left on would limit the change to
    // part of the image, and a mask left on would keep colours out of later draws.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void ShaderView::reportFailure(const QString& message)
{
    // Later failures are dropped, so the owner is asked to fall back at most once per view.
    if (m_errorReported)
        return;
    m_errorReported = true;
    QPointer<ShaderView> self(this);
    QTimer::singleShot(kFallBackDelayMs, this, [self, message] {
        // By the time the timer fires the owner may have switched to another shader view; a
        // failure of this one must not turn that one off.
        if (self && self->m_owner->shaderView() == self)
            self->m_owner->fallBackToRaster(message);
    });
}
