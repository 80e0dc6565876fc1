#include "video/shader_surface.h"

#include <QEvent>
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

void ShaderSurface::scheduleRender()
{
    if (m_renderScheduled)
        return;
    m_renderScheduled = true;
    requestUpdate();
}

void ShaderSurface::renderNow()
{
    m_renderScheduled = false;
    if (!isExposed() || !makeCurrent())
        return;
    if (m_render(deviceSize()) && isExposed()) {
        m_context.swapBuffers(this);
        emit frameSwapped();
    }
}

bool ShaderSurface::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest) {
        if (m_renderScheduled)
            renderNow();
        return true;
    }
    return QWindow::event(event);
}

void ShaderSurface::exposeEvent(QExposeEvent*)
{
    if (isExposed())
        renderNow();
}
