/*
 * Paints tool glyphs into small transparent images and judges them by the pixels they leave: where
 * they lie, how large they are and which colour they have. Two helpers do the rendering and
 * measuring for the direct painting tests, while the icon test goes through QIcon and the
 * application palette, which it resets at its end.
 */
#include "ui/tool_glyph.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

// Starts from a null rectangle, which the first painted pixel replaces; an image with nothing
// painted therefore gives an empty result, and the tests use that as "drew nothing".
QRect paintedBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

QImage glyphImage(QSize size, int kind)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so without this fill the bounds would mean nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintToolGlyph(painter, QRectF(QPointF(0, 0), QSizeF(size)), kind, Qt::black);
    return image;
}

} // namespace

TEST(ToolGlyph, AWideRectangleGetsASquareGlyphCentredHorizontally)
{
    // The bookmark spans the design grid's x -4..4 and y -6..6 (plus the pen):
    // unscaled in a 32 x 16 rectangle, around x = 16.
    const QRect bounds = paintedBounds(glyphImage(QSize(32, 16), 11));
    ASSERT_FALSE(bounds.isEmpty());
    // QRect::center() gives a pixel index; half a pixel is added to compare it with the coordinate
    // 16.
    EXPECT_NEAR(bounds.center().x() + 0.5, 16.0, 1.0);
    EXPECT_LE(bounds.width(), 11);
    EXPECT_GE(bounds.height(), 12);
    EXPECT_LE(bounds.height(), 15);
}

TEST(ToolGlyph, EveryKnownKindDrawsAndOthersDrawNothing)
{
    for (int kind = 1; kind <= 11; ++kind)
        EXPECT_FALSE(paintedBounds(glyphImage(QSize(16, 16), kind)).isEmpty()) << kind;
    // The values just outside the range 1 to 11, and a negative one, have to be ignored.
    for (int kind : {0, 12, -1})
        EXPECT_TRUE(paintedBounds(glyphImage(QSize(16, 16), kind)).isEmpty()) << kind;
}

TEST(ToolGlyph, ThePainterIsLeftAsItWasFound)
{
    // The image is not cleared because only the painter's state is read.
    QImage image(16, 16, QImage::Format_ARGB32);
    QPainter painter(&image);
    const QPen pen(Qt::red, 3);
    painter.setPen(pen);
    painter.setBrush(Qt::green);
    const QTransform transform = painter.transform();
    paintToolGlyph(painter, QRectF(0, 0, 16, 16), 1, Qt::black);
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush().color(), QColor(Qt::green));
    EXPECT_EQ(painter.transform(), transform);
}

TEST(ToolGlyph, ADisabledIconUsesTheDisabledWindowTextAndItsCloneTheSameKind)
{
    QPalette palette = QGuiApplication::palette();
    // The two groups get clearly different colours, so a pixel shows which one the engine used.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(10, 200, 30));
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(200, 10, 30));
    QGuiApplication::setPalette(palette);

    // QIcon takes ownership of the engine.
    const QIcon icon(new UiSymbol::Engine(2));
    const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    EXPECT_EQ(QColor(disabled.pixel(8, 8)), QColor(10, 200, 30));
    const QImage normal = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage();
    EXPECT_EQ(QColor(normal.pixel(8, 8)), QColor(200, 10, 30));
    EXPECT_EQ(qAlpha(normal.pixel(0, 0)), 0);

    const UiSymbol::Engine engine(9);
    std::unique_ptr<QIconEngine> copy(engine.clone());
    EXPECT_EQ(static_cast<UiSymbol::Engine*>(copy.get())->kind(), 9);

    // The palette belongs to the application and would otherwise carry over into later tests.
    QGuiApplication::setPalette(QPalette());
}
