/*
 * Keeps rendered texts in a map keyed by everything that changes their pixels, and returns them by
 * pointer. Each paint begins with beginPaint(), whose counter stamps the pictures used since then.
 * A lookup that misses draws the text on a scratch image, crops it and stores it within limits on
 * count and bytes. When those are reached, pictures not used lately are dropped, and if that frees
 * too little the caller gets nullptr.
 */
#include "video/overlay_text_images.h"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QPainter>

#include <algorithm>
#include <cmath>

void OverlayTextImages::beginPaint()
{
    ++m_paint;
}

QPoint OverlayTextImages::originPixel(const QTransform& transform, QPointF origin)
{
    const QPointF device = transform.map(origin);
    // Floor, unlike a plain cast, also rounds negative positions down: -0.25 lies in pixel -1 with
    // a fraction of 0.75, so fractions stay from 0 up to 1.
    return QPoint(int(std::floor(device.x())), int(std::floor(device.y())));
}

const OverlayTextImages::Picture* OverlayTextImages::picture(const QString& text, const QFont& font, int fontKey,
                                                             QColor colour, const QTransform& transform,
                                                             QPointF origin)
{
    const QPointF device = transform.map(origin);
    constexpr double kFarthest = 1 << 30;
    // Keeps the conversion to int in range. The negated comparison also turns NaN away, since
    // comparing with NaN is false.
    if (!(std::abs(device.x()) < kFarthest) || !(std::abs(device.y()) < kFarthest))
        return nullptr;
    const QPoint pixel = originPixel(transform, origin);
    const Key key {text, fontKey, colour.rgba(), transform.m11(), transform.m22(), device.x() - pixel.x(),
                   device.y() - pixel.y()};
    auto found = m_pictures.find(key);
    if (found != m_pictures.end()) {
        found->second.lastPaint = m_paint;
        return &found->second;
    }
    Picture picture;
    if (!render(picture, text, font, colour, transform, origin))
        return nullptr;
    const qsizetype bytes = picture.image.sizeInBytes();
    if (bytes > kMaxPictureBytes)
        return nullptr;
    if (m_pictures.size() >= kMaxPictures || m_bytes + bytes > kMaxBytes)
        dropUnused();
    // Pictures of this and the previous paint survive dropUnused(), so there may still be no room.
    if (m_pictures.size() >= kMaxPictures || m_bytes + bytes > kMaxBytes)
        return nullptr;
    picture.lastPaint = m_paint;
    m_bytes += bytes;
    // Pointers into an unordered_map survive later insertions and rehashing, so pictures handed
    // out earlier in this paint stay valid.
    return &m_pictures.emplace(key, std::move(picture)).first->second;
}

bool OverlayTextImages::render(Picture& picture, const QString& text, const QFont& font, QColor colour,
                               const QTransform& transform, QPointF origin) const
{
    const QFontMetricsF metrics(font);
    const double scaleX = std::abs(transform.m11());
    const double scaleY = std::abs(transform.m22());
    // Room for glyphs reaching out of their advance and line, and for a
    // right-to-left run ending at the origin.
    const int margin = int(std::ceil(metrics.height() * std::max(scaleX, scaleY))) + 2;
    const int advance = int(std::ceil(metrics.horizontalAdvance(text) * scaleX));
    const int before = advance + margin;
    const int above = int(std::ceil(metrics.ascent() * scaleY)) + margin;
    const int width = before + advance + margin;
    const int height = above + int(std::ceil(metrics.descent() * scaleY)) + margin;
    // The scratch image may take four times the limit of a kept picture, because cropping usually
    // shrinks it a lot. The 64-bit product avoids overflow.
    if (qint64(width) * height * 4 > 4 * kMaxPictureBytes)
        return false;
    const QPoint pixel = originPixel(transform, origin);
    QImage drawn(width, height, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Moves the origin's whole pixel to (before, above) and keeps its fraction, so glyphs are
        // rasterised as at the real position.
        painter.setTransform(transform * QTransform::fromTranslate(before - pixel.x(), above - pixel.y()));
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(origin, text);
    }
    // Cut to the pixels the text has.
    int top = height;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(drawn.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (row[x] == 0)
                continue;
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    // No pixel was touched, as with a text of spaces; the null image is cached too, which saves
    // drawing it again.
    if (bottom < 0) {
        picture.image = QImage();
        picture.offset = QPoint();
        return true;
    }
    picture.image = drawn.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
    picture.offset = QPoint(left - before, top - above);
    return true;
}

void OverlayTextImages::dropUnused()
{
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        // At paint 10, pictures last used in 9 or 10 stay and one from 8 goes.
        if (it->second.lastPaint + 1 < m_paint) {
            m_bytes -= it->second.image.sizeInBytes();
            it = m_pictures.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t OverlayTextImages::KeyHash::operator()(const Key& key) const
{
    std::size_t seed = qHash(key.text);
    seed = qHashMulti(seed, key.fontKey, key.colour, key.scaleX, key.scaleY, key.fractionX, key.fractionY);
    return seed;
}
