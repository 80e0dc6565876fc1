/*
 * Creates the OpenGL context and decides when the render callback runs: at once, after a delay, or
 * when the window is exposed. All three ways go through renderNow, which cancels a pending timer,
 * so one render answers every request made before it.
 */
#include "video/shader_surface.h"

#include <QExposeEvent>

#include <cmath>

ShaderSurface::ShaderSurface(const QSurfaceFormat& format, Renderer render)
    : m_render(std::move(render))
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(format);
    setFlag(Qt::WindowTransparentForInput);
    m_context.setFormat(format);
    m_context.create();
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_renderTimer, &QTimer::timeout, this, [this] {
        if (m_renderScheduled)
            renderNow();
    });
}

ShaderSurface::~ShaderSurface() = default;

bool ShaderSurface::makeCurrent()
{
    if (!m_context.isValid())
        return false;
    if (!handle())
        create();
    return m_context.makeCurrent(this);
}

void ShaderSurface::doneCurrent()
{
    m_context.doneCurrent();
}

QSize ShaderSurface::deviceSize() const
{
    const qreal ratio = devicePixelRatio();
    return {int(std::lround(width() * ratio)), int(std::lround(height() * ratio))};
}

void ShaderSurface::scheduleRender(int delayMs)
{
    // The first deadline stands: a request for 0 ms made while one for 25 ms is waiting does not
    // bring it forward.
    if (m_renderScheduled)
        return;
    m_renderScheduled = true;
    m_renderTimer.start(delayMs);
}

void ShaderSurface::renderNow()
{
    // Cleared before the checks, so a render dropped while the window is hidden does not block
    // later requests; exposeEvent draws again.
    m_renderScheduled = false;
    m_renderTimer.stop();
    if (!isExposed() || !makeCurrent())
        return;
    if (m_render(deviceSize()) && isExposed()) {
        m_context.swapBuffers(this);
        emit frameSwapped();
    }
}

void ShaderSurface::exposeEvent(QExposeEvent*)
{
    if (isExposed())
        renderNow();
}
