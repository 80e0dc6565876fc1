/*
 * Double-buffers a raster layer in front of one texture. A caller paints into the image from
 * beginLayer, and a commit then finds the painted rectangle by comparing pixels with the
 * background, uploads as little as it can justify and swaps the two images. drawLayer later draws
 * that rectangle as one quad, while sprites go through the same quad code from textures of their
 * own. m_content and m_background describe the image on the texture, m_layerContent and
 * m_layerBackground the image painted next, so the two pairs must move together with the swap.
 */
#include "video/gl_overlay_layer.h"

#include "video/texture_uploads.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Positions arrive in clip space, so there is no matrix here; drawQuad does the conversion from
// pixels.
const char* const kVertexSource = "attribute vec2 position;\n"
                                  "attribute vec2 texCoord;\n"
                                  "varying vec2 uv;\n"
                                  "void main() { gl_Position = vec4(position, 0.0, 1.0); uv = texCoord; }\n";

// The textures hold premultiplied pixels.
const char* const kFragmentSource = "uniform sampler2D sprite;\n"
                                    "varying vec2 uv;\n"
                                    "void main() { gl_FragColor = texture2D(sprite, uv); }\n";

const quint32* row(const QImage& image, int y)
{
    // Valid for formats of four bytes per pixel. constScanLine does not detach, so reading never
    // copies a shared image.
    return reinterpret_cast<const quint32*>(image.constScanLine(y));
}

// A row is tested whole (a loop the compiler vectorises) before its ends
// are searched.
bool rowEmpty(const quint32* pixels, int width, quint32 background)
{
    // XOR leaves zero for a pixel equal to the background and OR keeps every differing bit:
    // 0xFF000001 against 0xFF000000 leaves 1.
    quint32 any = 0;
    for (int x = 0; x < width; ++x)
        any |= pixels[x] ^ background;
    return any == 0;
}

} // namespace

bool GlOverlayLayer::initialize(QString& error)
{
    // Resolves the gl functions for the current context, so it has to precede every direct gl call
    // made by this class.
    initializeOpenGLFunctions();
    if (!m_program.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexSource)
        || !m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentSource) || !m_program.link()) {
        error = QStringLiteral("Cannot compile the overlay program:\n%1").arg(m_program.log());
        return false;
    }
    // Linking assigns the attribute locations, so they are looked up after it.
    m_positionAttribute = m_program.attributeLocation("position");
    m_texCoordAttribute = m_program.attributeLocation("texCoord");
    m_initialized = true;
    return true;
}

void GlOverlayLayer::release()
{
    // Makes a second call, or one without a successful initialize, do nothing.
    if (!m_initialized)
        return;
    m_program.removeAllShaders();
    if (m_layerTexture.name != 0)
        glDeleteTextures(1, &m_layerTexture.name);
    // Resetting the size along with the name sends the next commit through the full upload.
    m_layerTexture = Texture();
    for (Texture& sprite : m_sprites) {
        if (sprite.name != 0)
            glDeleteTextures(1, &sprite.name);
        sprite = Texture();
    }
    m_shown = QImage();
    m_layer = QImage();
    m_content = QRect();
    m_layerContent = QRect();
    m_exact = QRect();
    m_background = 0;
    m_layerBackground = 0;
    m_opaque = false;
    m_hidden = false;
    m_initialized = false;
}

QImage& GlOverlayLayer::beginLayer(QSize size, qreal ratio)
{
    // A full clear is needed for a new size, and when the buffer last held an opaque layer, whose
    // background fills every pixel outside its content. The returned reference names m_layer
    // itself, which a commit exchanges for the other image, so it must be fetched again for each
    // layer.
    if (m_layer.size() != size || m_layerBackground != 0) {
        if (m_layer.size() != size)
            m_layer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_layer.fill(0);
    } else {
        // Only the part painted two layers ago can hold anything.
        const QRect used = m_layerContent & m_layer.rect();
        for (int y = used.top(); y <= used.bottom(); ++y)
            std::memset(m_layer.scanLine(y) + used.left() * 4, 0, size_t(used.width()) * 4);
    }
    m_layer.setDevicePixelRatio(ratio);
    return m_layer;
}

void GlOverlayLayer::commitLayer(const PaintBounds& bounds)
{
    commit(paintedRect(bounds, 0), 0, false);
}

void GlOverlayLayer::commitOpaqueLayer(const PaintBounds& bounds)
{
    // The background has to be read before commit swaps the images; a null image has no first row
    // to read.
    const quint32 background = m_layer.isNull() ? 0 : row(m_layer, 0)[0];
    commit(paintedRect(bounds, background), background, true);
}

void GlOverlayLayer::commit(const QRect& painted, quint32 background, bool opaque)
{
    // New texture storage has undefined contents, so the whole layer goes up and m_exact covers
    // all of it.
    if (m_layerTexture.size != m_layer.size()) {
        defineTexture(m_layerTexture, m_layer.size());
        upload(m_layerTexture, m_layer, m_layer.rect());
        m_exact = m_layer.rect();
    } else if (background == m_background && m_exact.contains(painted | m_content)) {
        // Both layers hold their background outside their painted parts,
        // and the texture holds the shown layer where they may differ.
        const QRect changed = changedRect(painted);
        if (!changed.isEmpty())
            upload(m_layerTexture, m_layer, changed);
    } else {
        // Only the painted part is drawn: the rest of the texture may keep
        // an older layer.
        if (!painted.isEmpty())
            upload(m_layerTexture, m_layer, painted);
        // Everything outside the painted part may now be stale. An empty painted part leaves
        // m_exact empty, and the next commit then uploads its whole painted part.
        m_exact = painted;
    }
    // The old values are saved before they are overwritten: they describe the image that the swap
    // below turns into the next paint buffer.
    m_layerContent = m_content;
    m_content = painted;
    m_layerBackground = m_background;
    m_background = background;
    m_opaque = opaque;
    m_hidden = false;
    // This exchanges the image handles without copying pixels. It must follow the uploads and
    // changedRect, which read m_layer as the new image and m_shown as the old one.
    std::swap(m_layer, m_shown);
    // The next layer's buffer is made now, off the path of the next change.
    if (m_layer.size() != m_shown.size()) {
        m_layer = QImage(m_shown.size(), QImage::Format_ARGB32_Premultiplied);
        m_layer.fill(0);
        // The fresh buffer is transparent everywhere, so beginLayer has nothing left over to clear
        // in it.
        m_layerContent = QRect();
        m_layerBackground = 0;
    }
}

// Outside both painted rectangles both layers hold the same background.
QRect GlOverlayLayer::changedRect(const QRect& painted) const
{
    if (m_shown.size() != m_layer.size())
        return m_layer.rect();
    const QRect scan = (painted | m_content) & m_layer.rect();
    // left and right start just outside the scan, so the first differing row replaces both; top
    // stays -1 while no difference is found. Differences at (12,6) and (17,8) give a rectangle 6
    // wide and 3 high.
    int top = -1, bottom = -1, left = scan.right() + 1, right = scan.left() - 1;
    for (int y = scan.top(); y <= scan.bottom(); ++y) {
        const quint32* now = row(m_layer, y);
        const quint32* before = row(m_shown, y);
        // A row that passes this test has a differing pixel within the scan, which is what stops
        // the two unbounded searches below.
        if (std::memcmp(now + scan.left(), before + scan.left(), size_t(scan.width()) * 4) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int x = scan.left();
        while (now[x] == before[x])
            ++x;
        left = std::min(left, x);
        x = scan.right();
        while (now[x] == before[x])
            --x;
        right = std::max(right, x);
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect GlOverlayLayer::paintedRect(const PaintBounds& bounds, quint32 background)
{
    m_searchedPixels = 0;
    if (bounds.whole())
        return paintedIn(m_layer.rect(), background);
    QRect painted;
    // The union is a bounding box, so it can include unpainted gaps between the rectangles. Pixels
    // in overlapping rectangles are searched and counted more than once.
    for (int i = 0; i < bounds.count(); ++i)
        painted |= paintedIn(bounds.at(i) & m_layer.rect(), background);
    return painted;
}

// The bounds of what differs from background within area.
QRect GlOverlayLayer::paintedIn(const QRect& area, quint32 background)
{
    if (area.isEmpty())
        return QRect();
    const int first = area.left();
    const int last = area.right();
    // Widening before the multiplication keeps a large area from overflowing int.
    m_searchedPixels += qint64(area.width()) * area.height();
    int top = -1, bottom = -1, left = last + 1, right = first - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const quint32* pixels = row(m_layer, y);
        // Skipping empty rows guarantees that both searches below meet a pixel that is not
        // background before leaving the area.
        if (rowEmpty(pixels + first, area.width(), background))
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int x = first;
        while (pixels[x] == background)
            ++x;
        left = std::min(left, x);
        int end = last;
        while (pixels[end] == background)
            --end;
        right = std::max(right, end);
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

void GlOverlayLayer::defineTexture(Texture& texture, QSize size)
{
    // The name is made once and reused when the size changes. Storage is left unfilled, so both
    // callers upload the full image straight afterwards.
    if (texture.name == 0)
        glGenTextures(1, &texture.name);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    // The default minifying filter expects mipmaps, which are never made here; without this the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    texture.size = size;
}

void GlOverlayLayer::upload(Texture& texture, const QImage& image, const QRect& part)
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The row length is in pixels. Together with the skips it lets the pointer stay at the image's
    // start: for a part at (16,4) reading begins 4 rows down and 16 pixels in.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image.bytesPerLine() / 4));
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, part.left());
    glPixelStorei(GL_UNPACK_SKIP_ROWS, part.top());
    glTexSubImage2D(GL_TEXTURE_2D, 0, part.left(), part.top(), part.width(), part.height(), GL_BGRA,
                    GL_UNSIGNED_BYTE, image.constBits());
    // Unpack settings belong to the context, so later uploads elsewhere would inherit them if they
    // were not put back.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    textureUploadTally().record(part.width(), part.height());
}

QRect GlOverlayLayer::drawnRect(QSize viewport) const
{
    // This test has to match the one in drawLayer, or the reported rectangle would differ from
    // what is drawn.
    if (m_hidden || m_layerTexture.name == 0)
        return QRect();
    return m_opaque ? QRect(QPoint(0, 0), viewport) : m_content;
}

void GlOverlayLayer::drawLayer(QSize viewport)
{
    if (m_hidden || m_layerTexture.name == 0)
        return;
    if (m_opaque) {
        // The clear supplies every background pixel that was not uploaded. glClear obeys the
        // scissor test, so that must be off here; drawSprite switches it off when done.
        glClearColor(qRed(m_background) / 255.0f, qGreen(m_background) / 255.0f, qBlue(m_background) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    if (!m_content.isEmpty())
        drawQuad(m_layerTexture, QRectF(m_content), QRectF(m_content), viewport, !m_opaque);
}

void GlOverlayLayer::drawSprite(int slot, const QImage& sprite, const QRectF& area, const QRect& clip,
                                QSize viewport)
{
    if (slot < 0 || slot >= kSpriteSlots || sprite.isNull())
        return;
    Texture& texture = m_sprites[size_t(slot)];
    // Qt changes the cache key when an image is modified, so an equal key means the texture
    // already has these pixels.
    if (texture.key != sprite.cacheKey() || texture.size != sprite.size()) {
        const QImage pixels = sprite.format() == QImage::Format_ARGB32_Premultiplied
            ? sprite
            : sprite.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        defineTexture(texture, pixels.size());
        upload(texture, pixels, pixels.rect());
        // The key is that of the caller's image, not of the converted copy, because the next call
        // compares the caller's image.
        texture.key = sprite.cacheKey();
    }
    glEnable(GL_SCISSOR_TEST);
    // GL counts scissor rows from the bottom. With a viewport 600 high, a clip with top 100 and
    // height 50 has bottom 149 and starts at 600 - 149 - 1 = 450.
    glScissor(clip.left(), viewport.height() - clip.bottom() - 1, clip.width(), clip.height());
    drawQuad(texture, area, QRectF(QPointF(0, 0), QSizeF(texture.size)), viewport);
    glDisable(GL_SCISSOR_TEST);
}

// area and source are in pixels with a top-left origin; texture rows go
// down from t = 0.
void GlOverlayLayer::drawQuad(const Texture& texture, const QRectF& area, const QRectF& source, QSize viewport,
                              bool blend)
{
    const float w = float(viewport.width());
    const float h = float(viewport.height());
    // Pixels become clip coordinates from -1 to 1 with y flipped. In an 800 by 600 viewport, an
    // area at (200,150) of 400 by 300 spans -0.5 to 0.5 in x and 0.5 down to -0.5 in y.
    const float x0 = float(area.left()) * 2.0f / w - 1.0f;
    const float x1 = float(area.left() + area.width()) * 2.0f / w - 1.0f;
    const float y0 = 1.0f - float(area.top()) * 2.0f / h;
    const float y1 = 1.0f - float(area.top() + area.height()) * 2.0f / h;
    const float tw = float(texture.size.width());
    const float th = float(texture.size.height());
    const float s0 = float(source.left()) / tw;
    const float s1 = float(source.left() + source.width()) / tw;
    const float t0 = float(source.top()) / th;
    const float t1 = float(source.top() + source.height()) / th;
    // The order is top left, top right, bottom left, bottom right, so the strip's two triangles
    // share a diagonal.
    const GLfloat positions[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    const GLfloat coordinates[] = {s0, t0, s1, t0, s0, t1, s1, t1};

    m_program.bind();
    m_program.setUniformValue("sprite", 0);
    // With no buffer bound, the attribute pointers below are addresses in client memory; both
    // arrays live until the draw call has read them.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    if (blend) {
        glEnable(GL_BLEND);
        // The colour is already multiplied by alpha, so the source factor is one; using source
        // alpha would darken translucent edges.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnableVertexAttribArray(GLuint(m_positionAttribute));
    glEnableVertexAttribArray(GLuint(m_texCoordAttribute));
    glVertexAttribPointer(GLuint(m_positionAttribute), 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(GLuint(m_texCoordAttribute), 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(GLuint(m_positionAttribute));
    glDisableVertexAttribArray(GLuint(m_texCoordAttribute));
    glDisable(GL_BLEND);
    m_program.release();
}
