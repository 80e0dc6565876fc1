#pragma once

// The overlays of the OpenGL view: a layer painted by the raster engine
// only when its content changes, of which only the changed rectangle is
// uploaded and only the painted rectangle drawn, and small sprites (the
// crosshairs) uploaded once and drawn as quads. Used only with its context
// current.
#include "video/paint_bounds.h"

#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QRect>

#include <array>

class GlOverlayLayer : protected QOpenGLFunctions {
public:
    static constexpr int kSpriteSlots = 2;

    bool initialize(QString& error);
    void release();

    // The layer to paint into, transparent, of size (device pixels) with
    // the ratio; it is handed back through commitLayer.
    QImage& beginLayer(QSize size, qreal ratio);
    // Uploads what changed since the last committed layer. Only bounds (and
    // the part the layer last shown was painted in) are searched for the
    // painted and the changed parts: outside them the painting must have
    // left the layer transparent.
    void commitLayer(const PaintBounds& bounds);
    // The same for an opaque layer (the idle screen): only what differs
    // from the colour of its top-left pixel is uploaded and drawn, the rest
    // is cleared to that colour; outside bounds the painting must have left
    // that colour.
    void commitOpaqueLayer(const PaintBounds& bounds);
    // Shows nothing until the next committed layer; the buffers and the
    // texture keep what they hold, so nothing is cleared or uploaded.
    void hideLayer() { m_hidden = true; }
    // Draws the layer's painted part into the bound framebuffer.
    void drawLayer(QSize viewport);
    // Draws sprite (uploaded when it is not the one the slot holds) into
    // area, both in device pixels; clip limits the drawing.
    void drawSprite(int slot, const QImage& sprite, const QRectF& area, const QRect& clip, QSize viewport);

    // Where drawLayer draws (device pixels, top-left origin): all of it for
    // an opaque layer, which clears the framebuffer.
    QRect drawnRect(QSize viewport) const;
    // The pixels the last commit read in search of the painted part.
    qint64 searchedPixels() const { return m_searchedPixels; }

private:
    struct Texture {
        GLuint name = 0;
        QSize size;
        qint64 key = 0;
    };
    void defineTexture(Texture& texture, QSize size);
    void upload(Texture& texture, const QImage& image, const QRect& part);
    void drawQuad(const Texture& texture, const QRectF& area, const QRectF& source, QSize viewport,
                  bool blend = true);
    void commit(const QRect& painted, quint32 background, bool opaque);
    QRect changedRect(const QRect& painted) const;
    QRect paintedRect(const PaintBounds& bounds, quint32 background);
    QRect paintedIn(const QRect& area, quint32 background);

    QOpenGLShaderProgram m_program;
    int m_positionAttribute = -1;
    int m_texCoordAttribute = -1;
    Texture m_layerTexture;
    std::array<Texture, kSpriteSlots> m_sprites {};
    // The layer being painted and the one on the texture.
    QImage m_layer;
    QImage m_shown;
    QRect m_content;
    // What the buffer now in m_layer held when it was last committed.
    QRect m_layerContent;
    // The pixel outside the content of the layer on the texture and of the
    // one being painted (0 unless opaque).
    quint32 m_background = 0;
    quint32 m_layerBackground = 0;
    // Where the texture holds the shown layer.
    QRect m_exact;
    qint64 m_searchedPixels = 0;
    bool m_opaque = false;
    bool m_hidden = false;
    bool m_initialized = false;
};
