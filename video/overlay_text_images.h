#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTransform>

#include <cstddef>
#include <unordered_map>

// The scripts' texts as small premultiplied pictures of the pixels drawing
// them gives, kept from paint to paint: the same text in the same font,
// colour, scale and position within a pixel comes back every frame, and
// blending its picture costs a fraction of laying the text out and drawing
// its glyphs again, in each band it touches. A picture is the text drawn on
// transparent pixels at the same position within a pixel, so its glyphs are
// those the painter draws. Texts unused in the last two paints are let go
// once the pictures hold too much.
class OverlayTextImages {
public:
    struct Picture {
        QImage image;
        // The picture's top-left corner from the whole pixel the text's
        // origin lies in; (0, 0) with a null image for a text without pixels.
        QPoint offset;
        quint64 lastPaint = 0;
    };

    static constexpr std::size_t kMaxPictures = 4096;
    static constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxPictureBytes = 256 * 1024;

    void beginPaint();
    // The picture of the text drawn at origin by a painter in the device's
    // pixels (up to a whole-pixel translation) with the transformation,
    // which scales and translates; nullptr when it is too large to keep.
    // The pointer stays valid until the next beginPaint().
    const Picture* picture(const QString& text, const QFont& font, int fontKey, QColor colour,
                           const QTransform& transform, QPointF origin);
    // The whole pixel a text's origin lies in.
    static QPoint originPixel(const QTransform& transform, QPointF origin);

private:
    struct Key {
        QString text;
        int fontKey = 0;
        QRgb colour = 0;
        double scaleX = 1.0;
        double scaleY = 1.0;
        double fractionX = 0.0;
        double fractionY = 0.0;
        bool operator==(const Key& other) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    // False when the text is too large to keep.
    bool render(Picture& picture, const QString& text, const QFont& font, QColor colour, const QTransform& transform,
                QPointF origin) const;
    void dropUnused();

    std::unordered_map<Key, Picture, KeyHash> m_pictures;
    qsizetype m_bytes = 0;
    quint64 m_paint = 0;
};
