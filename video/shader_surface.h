#pragma once

// The native OpenGL window of the shader view, with a context of its own:
// it renders and swaps without recomposing the widgets around it, and
// lets every input event through to the widget below.
#include <QOpenGLContext>
#include <QTimer>
#include <QWindow>

#include <functional>

class ShaderSurface : public QWindow {
    Q_OBJECT

public:
    // render is called with the context current and the viewport's size
    // in device pixels; it returns false when nothing was drawn.
    using Renderer = std::function<bool(QSize viewport)>;
    ShaderSurface(const QSurfaceFormat& format, Renderer render);
    ~ShaderSurface() override;

    QOpenGLContext* context() { return &m_context; }
    bool hasContext() const { return m_context.isValid(); }
    bool makeCurrent();
    void doneCurrent();
    QSize deviceSize() const;
    // A render after delayMs unless one is made before.
    void scheduleRender(int delayMs);
    // Renders and swaps now when the window is shown on screen.
    void renderNow();

signals:
    void frameSwapped();

protected:
    void exposeEvent(QExposeEvent* event) override;

private:
    QOpenGLContext m_context;
    Renderer m_render;
    QTimer m_renderTimer;
    bool m_renderScheduled = false;
};
