#include "video/shader_view.h"

#include "video/game_view.h"
#include "video/shader_chain.h"

#include <QOpenGLContext>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

ShaderView::ShaderView(GameView* owner)
    : QOpenGLWidget(owner)
    , m_owner(owner)
{
}

ShaderView::~ShaderView()
{
    if (QOpenGLContext* current = context()) {
        disconnect(current, nullptr, this, nullptr);
        makeCurrent();
        releaseChain();
        doneCurrent();
    }
}

void ShaderView::replaceChain(std::unique_ptr<ShaderChain> chain)
{
    releaseChain();
    m_chain = std::move(chain);
}

void ShaderView::releaseChain()
{
    if (m_chain)
        m_chain->release();
    m_chain.reset();
}

void ShaderView::contextAboutToBeDestroyed()
{
    makeCurrent();
    releaseChain();
    m_initialized = false;
    doneCurrent();
}

void ShaderView::initializeGL()
{
    m_initialized = true;
    initializeOpenGLFunctions();
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &ShaderView::contextAboutToBeDestroyed,
            Qt::DirectConnection);
    if (context()->isOpenGLES()) {
        reportFailure(QStringLiteral("Desktop OpenGL 2.1 or newer is required for GLSL video shaders."));
        return;
    }
    auto chain = std::make_unique<ShaderChain>();
    QString error;
    if (chain->build(m_owner->shaderPreset(), error)) {
        replaceChain(std::move(chain));
        return;
    }
    chain->release();
    reportFailure(error);
}

void ShaderView::paintGL()
{
    if (!m_owner->hasFrame() || !m_chain) {
        QPainter painter(this);
        paintRasterLayer(painter, QRectF(), true);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize viewport(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    const QRect target = deviceRect(m_owner->displayRect(), ratio);
    QPainter painter(this);
    painter.beginNativePainting();
    QString error;
    if (!m_chain->render(m_owner->currentFrame(), defaultFramebufferObject(), viewport, target,
                         m_owner->frameCounter(), m_owner->isRewinding() ? -1 : 1, error,
                         m_owner->spriteOwnershipImage(), m_owner->displayAspect()))
        reportFailure(error);
    painter.endNativePainting();
    paintRasterLayer(painter,
                     QRectF(target.left() / ratio, target.top() / ratio, target.width() / ratio, target.height() / ratio),
                     false);
}

// The overlays (and without a chain the whole picture) are drawn by the
// raster engine into a layer, so that they look exactly as on the raster
// path.
void ShaderView::paintRasterLayer(QPainter& painter, const QRectF& frameRect, bool withFrame)
{
    if (!withFrame && !m_owner->overlaysMayDraw())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize size(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    if (m_rasterLayer.size() != size) {
        m_rasterLayer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_rasterLayer.setDevicePixelRatio(ratio);
    }
    m_rasterLayer.fill(Qt::transparent);
    {
        QPainter layer(&m_rasterLayer);
        if (withFrame)
            m_owner->paintFrame(layer);
        m_owner->paintOverlays(layer, frameRect);
    }
    painter.drawImage(QPointF(0, 0), m_rasterLayer);
}

void ShaderView::reportFailure(const QString& message)
{
    if (m_errorReported)
        return;
    m_errorReported = true;
    QPointer<ShaderView> self(this);
    QTimer::singleShot(0, this, [self, message] {
        if (self && self->m_owner->shaderView() == self)
            self->m_owner->fallBackToRaster(message);
    });
}
