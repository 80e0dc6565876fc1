// The drawn-text judge on text drawn here in the test fonts: it takes text
// in its colour, in a large and a small face, and refuses a paler or a
// brighter shade of the same hue, another hue, and a blank.
#include "tests/video/drawn_text.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

constexpr QRgb kBackground = 0x11141B;
constexpr QRgb kTitle = 0xEFF2F7;
constexpr QRgb kHint = 0xA6AEBD;

QImage drawn(const QString& text, QRgb colour, int pointSize, QFont::Weight weight)
{
    QImage image(480, 60, QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter painter(&image);
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(colour));
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

TEST(DrawnText, TakesTextInItsColourAndRefusesAnotherShade)
{
    const QString title = QStringLiteral("Vimo Corvisio");
    const QString hint = QStringLiteral("Press + or Ctrl+O · drop a game here");
    const struct {
        const char* name;
        QString text;
        QRgb drawnIn;
        int pointSize;
        QFont::Weight weight;
        QRgb judgedAs;
        bool shows;
    } cases[] = {
        {"title in its colour", title, kTitle, 16, QFont::DemiBold, kTitle, true},
        {"title in the hint's grey", title, kHint, 16, QFont::DemiBold, kTitle, false},
        {"hint in its grey", hint, kHint, 9, QFont::Normal, kHint, true},
        {"hint in the title's white", hint, kTitle, 9, QFont::Normal, kHint, false},
        {"title in another hue", title, 0xE05050, 16, QFont::DemiBold, kTitle, false},
        {"nothing drawn", QString(), kTitle, 16, QFont::DemiBold, kTitle, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = drawn(c.text, c.drawnIn, c.pointSize, c.weight);
        const drawn_text::Ink ink = drawn_text::inkOf(image, image.rect(), c.judgedAs, kBackground);
        EXPECT_EQ(drawn_text::showsText(image, image.rect(), c.judgedAs, kBackground), c.shows)
            << "ink " << ink.pixels << ", off the blend " << ink.offBlend << ", at the colour " << ink.full
            << ", strongest " << ink.strongest;
    }
}

} // namespace
