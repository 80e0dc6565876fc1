#pragma once

// The black bars beside the picture in the OpenGL window's back buffer.
// Where the back buffer survives a swap (a software renderer copies it to
// the window), bars cleared once stay black, so a frame drawn over the same
// picture rectangle clears only what the overlays drew over them instead of
// the whole window. Used only with the window's context current.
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
    // Before a frame's render into the window: when the back buffer still
    // holds the last render's bars over the same picture rectangle, clears
    // only what the overlays drew over them (device pixels, top-left origin)
    // and returns true, so that the frame keeps the rest as it is.
    bool clearOnlyWhatWasDrawnOver(QSize viewport, const QRect& picture);
    // What the render into the window just left: black bars when the picture
    // was drawn (cleared or kept), and the area drawn over them.
    void rendered(QSize viewport, const QRect& picture, bool pictureDrawn, const QRect& drawnOver);

private:
    bool m_probed = false;
    bool m_kept = false;
    bool m_black = false;
    QSize m_viewport;
    QRect m_picture;
    QRect m_drawnOver;
};
