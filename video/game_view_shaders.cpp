// The game view's shader hosting: the active preset, the OpenGL child that
// runs its chain, the fall-back to the raster path, shader parameters and
// screenshots of what the chain renders.
#include "video/game_view.h"

#include "app/failure.h"
#include "video/image_native_size.h"
#include "video/opengl_probe.h"
#include "video/shader_chain.h"
#include "video/shader_view.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPointer>
#include <QSurfaceFormat>
#include <QTimer>

#include <cmath>

namespace {

const QString kNoNativeWindow
    = QStringLiteral("GLSL shaders require a native OpenGL window; this platform only supports raster rendering.");

const QString kNoContext
    = QStringLiteral("Cannot create an OpenGL video context. Raster rendering remains available.");

bool rasterOnlyPlatform()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

bool acceptedNtscRequest(const QString& path, int ntscPreset)
{
    // Accepts 0, 2, 3 and 4. A nonzero one needs an empty path: 3 alone passes, 3 with a shader
    // file is refused, as is 1 in either case.
    const bool known = ntscPreset == 0 || (ntscPreset >= 2 && ntscPreset <= 4);
    return known && (ntscPreset == 0 || path.isEmpty());
}

} // namespace

bool GameView::ditherPresetActive() const
{
    return isBuiltInDitherPreset(m_preset.path, m_preset.passes);
}

QImage GameView::rasterImage()
{
    return m_ntscRaster.apply(m_frame, m_preset.ntscPreset);
}

void GameView::releaseNtscForClosedGame()
{
    // Releasing the chain's lookup needs its context current, so it is skipped without a valid
    // one. The raster copy below is cleared regardless.
    if (m_preset.ntscPreset != 0 && m_shaderView && m_shaderView->chain() && m_shaderView->context()
        && m_shaderView->context()->isValid()) {
        m_shaderView->makeCurrent();
        m_shaderView->chain()->releaseNtscLookup();
        m_shaderView->doneCurrent();
    }
    m_ntscRaster.clear();
}

bool GameView::rebuildChain(const ShaderPreset& preset, QString& error)
{
    QOpenGLContext* context = m_shaderView->context();
    if (!context || !context->isValid())
        return false;
    m_shaderView->makeCurrent();
    auto chain = std::make_unique<ShaderChain>();
    const bool built = chain->build(preset, error);
    // The chain in use is replaced only after the new one has built. A failed chain is released
    // while the context is still current, and the old one goes on running.
    if (built)
        m_shaderView->replaceChain(std::move(chain));
    else
        chain->release();
    m_shaderView->doneCurrent();
    return built;
}

bool GameView::setShaderPreset(const QString& path, QString* error, int ntscPreset)
{
    if (!acceptedNtscRequest(path, ntscPreset)) {
        setError(error, QStringLiteral("Invalid built-in NTSC preset."));
        return false;
    }
    ShaderPreset loaded;
    if (!path.isEmpty()) {
        QString message;
        if (!loadShaderPreset(path, loaded, message)) {
            setError(error, message);
            return false;
        }
        if (rasterOnlyPlatform()) {
            setError(error, kNoNativeWindow);
            return false;
        }
    }
    loaded.ntscPreset = ntscPreset;
    // The chain is rebuilt before m_preset is assigned, so a shader that fails to build leaves the
    // preset and the picture as they were.
    if (m_shaderView && m_shaderView->isInitialized()) {
        QString message;
        if (rebuildChain(loaded, message)) {
            m_shaderView->scheduleRender();
        } else if (ntscPreset == 0) {
            setError(error, message);
            return false;
        } else {
            // An NTSC preset does not need OpenGL: with the shader view gone, rasterImage()
            // applies it, so the failure is not reported as an error.
            dropShaderView();
            m_glUnavailable = true;
        }
    }
    m_preset = std::move(loaded);
    m_ntscRaster.clear();
    m_spriteOwnership = QImage();
    // Must follow the assignment of m_preset, which ditherPresetActive() reads.
    emit spriteOwnershipRequested(ditherPresetActive());
    if (!m_preset.path.isEmpty() && !m_shaderView) {
        // Choosing a shader file gives OpenGL another try after an earlier failure. An NTSC preset
        // alone never creates the view here.
        m_glUnavailable = false;
        if (isVisible())
            ensureShaderView();
    }
    setError(error, QString());
    requestRepaint();
    return true;
}

bool GameView::setShaderParameter(const QString& id, float value)
{
    if (!std::isfinite(value))
        return false;
    for (ShaderParameter& parameter : m_preset.parameters) {
        if (parameter.id != id)
            continue;
        // For a range of 0 to 1 a value of 3 becomes 1. Unlike std::clamp, nested min and max stay
        // defined if a preset gives a minimum above its maximum; the minimum then wins.
        parameter.value = std::max(parameter.minimum, std::min(parameter.maximum, value));
        if (m_shaderView && m_shaderView->chain())
            m_shaderView->chain()->setParameter(id, parameter.value);
        requestRepaint();
        return true;
    }
    return false;
}

void GameView::requestShaderHistoryReset()
{
    if (m_shaderView && m_shaderView->chain())
        m_shaderView->chain()->requestHistoryReset();
}

void GameView::ensureShaderView()
{
    if (m_shaderView || m_glUnavailable || m_creatingShaderView || rasterOnlyPlatform())
        return;
    // Qt cannot show an OpenGL widget where no context can be made (the
    // window's flush then crashes), so the child is made only after a probe.
    if (!vc::video::openGlContextsAvailable()) {
        m_glUnavailable = true;
        // Deferred until control is back in the event loop, so that setShaderPreset() finishes
        // first; it returns true, and the failure then arrives through shaderFailed.
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                fallBackToRaster(kNoContext);
        });
        return;
    }
    m_creatingShaderView = true;
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::NoProfile);
    format.setSwapInterval(1);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    // A visual of the window's own depth: X gives undefined pixels for a
    // child of another depth to anything that reads the window's area.
    format.setAlphaBufferSize(0);
    m_shaderView = new ShaderView(this, format);
    m_shaderView->setFocusPolicy(Qt::NoFocus);
    m_shaderView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_shaderView->setMouseTracking(true);
    m_shaderView->installEventFilter(this);
    m_shaderView->setObjectName(QStringLiteral("gpuVideo"));
    m_shaderView->setGeometry(rect());
    m_shaderView->show();
    m_shaderView->raise();
    m_creatingShaderView = false;
    // The context is checked from the event loop, once show() and the calls around it have
    // finished.
    QTimer::singleShot(0, this, &GameView::checkShaderViewContext);
}

void GameView::checkShaderViewContext()
{
    if (m_shaderView && isVisible() && !m_shaderView->isValid())
        fallBackToRaster(kNoContext);
}

void GameView::dropShaderView()
{
    if (!m_shaderView)
        return;
    m_shaderView->hide();
    // Deletion waits for the event loop, in case the call came from the view's own event. The
    // pointer is cleared at once, so the other methods already act as if there were no view.
    m_shaderView->deleteLater();
    m_shaderView = nullptr;
}

void GameView::fallBackToRaster(const QString& message)
{
    // Only a preset with a path is dropped and reported. An NTSC preset has none, so it stays in
    // m_preset and goes on through the raster path without shaderFailed.
    const bool hadPreset = !m_preset.path.isEmpty();
    if (hadPreset)
        m_preset = ShaderPreset();
    m_spriteOwnership = QImage();
    emit spriteOwnershipRequested(false);
    m_glUnavailable = true;
    dropShaderView();
    requestRepaint();
    if (hadPreset)
        emit shaderFailed(message);
}

QImage GameView::renderThroughChain(QSize nativeSize)
{
    ShaderChain* chain = m_shaderView->chain();
    if (!chain)
        return QImage();
    m_shaderView->makeCurrent();
    QImage result;
    {
        // The inner scope destroys the framebuffer object while the context is still current,
        // which freeing its OpenGL resources needs.
        QOpenGLFramebufferObject target(nativeSize, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D);
        QString error;
        const QRect onScreen = deviceRect(displayRect(), m_shaderView->devicePixelRatioF());
        if (target.isValid()
            && chain->render(m_frame, target.handle(), nativeSize, QRect(QPoint(0, 0), nativeSize), m_frameCounter,
                             isRewinding() ? -1 : 1, error, m_spriteOwnership, m_displayAspect, onScreen.size()))
            result = target.toImage();
    }
    // Rendering leaves other framebuffers bound, so the widget's own is bound again before the
    // context is given up; if it has none yet, the context's default is used.
    const GLuint screen = m_shaderView->defaultFramebufferObject();
    QOpenGLContext* context = m_shaderView->context();
    context->functions()->glBindFramebuffer(GL_FRAMEBUFFER, screen != 0 ? screen : context->defaultFramebufferObject());
    m_shaderView->doneCurrent();
    return result;
}

QImage GameView::renderDisplayedFrame()
{
    if (m_frame.isNull())
        return QImage();
    const QSize native = imageNativeSize(m_frame);
    const bool presetActive = !m_preset.path.isEmpty() || m_preset.ntscPreset != 0;
    if (m_shaderView && m_shaderView->isVisible() && m_shaderView->isValid() && presetActive)
        return renderThroughChain(native);
    const QImage raster = rasterImage();
    // copy() detaches the result, so a screenshot shares no pixels with the frame or the NTSC
    // raster.
    if (raster.size() == native)
        return raster.copy();
    if (m_preset.ntscPreset != 0)
        return resampleByCentres(raster, native);
    // Fast scaling picks the nearest pixel, so the screenshot keeps the frame's own colours
    // unblended.
    return raster.scaled(native, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
