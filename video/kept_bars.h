#pragma once

// The black bars beside the picture in the OpenGL window's back buffer.
// Where the back buffer survives a swap (a software renderer copies it to
// the window), bars cleared once stay black, so a frame drawn over the same
// picture rectangle leaves them as they are instead of clearing the whole
// window again. Used only with the window's context current.
#include <QOpenGLFunctions>
#include <QRect>
#include <QSize>

class QOpenGLContext;
class QSurface;

class KeptBars : protected QOpenGLFunctions {
public:
    // Once, on the window's first render: whether a pixel cleared before a
    // swap is still there after it. Only software renderers are asked,
    // since a GPU driver may switch to flipping buffers at any time.
    void probe(QOpenGLContext& context, QSurface& window);
    // The bars still hold the black of the last render into the window.
    bool stillBlack(QSize viewport, const QRect& picture) const;
    // What the render into the window just left outside the picture: black
    // only when it cleared or kept it and drew nothing over it.
    void rendered(QSize viewport, const QRect& picture, bool onlyPicture);
    void forget() { m_black = false; }
    bool backBufferKept() const { return m_kept; }

private:
    bool m_probed = false;
    bool m_kept = false;
    bool m_black = false;
    QSize m_viewport;
    QRect m_picture;
};
