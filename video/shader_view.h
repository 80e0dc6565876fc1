#pragma once

// The game view's OpenGL child "gpuVideo": a widget that holds the native
// OpenGL window (ShaderSurface) in which each frame is shown through the
// active preset's pass chain, with the view's overlays drawn over it from
// textures that change only when the overlays do.
#include "video/gl_overlay_layer.h"
#include "video/kept_bars.h"

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLFunctions>
#include <QWidget>

#include <memory>

class GameView;
class QOpenGLContext;
class QSurfaceFormat;
class ShaderChain;
class ShaderSurface;

class ShaderView : public QWidget, protected QOpenGLFunctions {
    Q_OBJECT

public:
    ShaderView(GameView* owner, const QSurfaceFormat& format);
    ~ShaderView() override;

    ShaderChain* chain() const { return m_chain.get(); }
    // Replaces the chain (the old one is released with the context current).
    void replaceChain(std::unique_ptr<ShaderChain> chain);
    void releaseChain();
    bool isInitialized() const { return m_initialized; }
    // The context could be made.
    bool isValid() const;
    QOpenGLContext* context() const;
    bool makeCurrent();
    void doneCurrent();
    GLuint defaultFramebufferObject() const;

    // A render soon (the overlays changed); while frames come, or when one
    // is expected (a game has just loaded), it waits for the next one, which
    // draws the change.
    void scheduleRender(bool frameExpected = false);
    // Renders and swaps now (the loading card).
    void renderNow();
    // Renders and swaps a newly presented frame.
    void renderFrame();
    // What the window shows, rendered off screen.
    QImage grabFramebuffer();

signals:
    void frameSwapped();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct LayerKey {
        quint64 generation = 0;
        QSize size;
        qreal ratio = 0;
        bool grabbing = false;
        bool operator==(const LayerKey&) const = default;
    };
    bool initializeGL();
    void warmUpChain();
    bool render(GLuint target, QSize viewport);
    // Each returns the bounds of what it drew (device pixels).
    QRect drawOverlays(GLuint target, QSize viewport, bool wholePicture);
    void updateOverlayLayer(QSize viewport, bool wholePicture);
    QRect drawCrosshairs(QSize viewport);
    void reportFailure(const QString& message);
    void makeOpaque();

    GameView* m_owner;
    ShaderSurface* m_surface = nullptr;
    // Since the last render of a presented frame.
    QElapsedTimer m_sinceFrame;
    QWidget* m_container = nullptr;
    std::unique_ptr<ShaderChain> m_chain;
    GlOverlayLayer m_overlays;
    KeptBars m_bars;
    LayerKey m_layerKey;
    bool m_layerValid = false;
    bool m_initialized = false;
    bool m_errorReported = false;
};
