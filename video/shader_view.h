#pragma once

// The game view's OpenGL child: shows each frame through the active preset's
// pass chain and then draws the view's overlays over the picture.
#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <memory>

class GameView;
class ShaderChain;

class ShaderView : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT

public:
    explicit ShaderView(GameView* owner);
    ~ShaderView() override;

    ShaderChain* chain() const { return m_chain.get(); }
    // Replaces the chain (the old one is released with the context current).
    void replaceChain(std::unique_ptr<ShaderChain> chain);
    void releaseChain();
    bool isInitialized() const { return m_initialized; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void reportFailure(const QString& message);
    void paintRasterLayer(QPainter& painter, const QRectF& frameRect, bool withFrame);
    void contextAboutToBeDestroyed();

    GameView* m_owner;
    std::unique_ptr<ShaderChain> m_chain;
    QImage m_rasterLayer;
    bool m_initialized = false;
    bool m_errorReported = false;
};
