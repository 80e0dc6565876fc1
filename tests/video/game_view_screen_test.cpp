// A real window on an X server: a screenshot of the game view showing a
// stand-in frame with the pause box. The screenshot is kept beside the test
// program as game_view_screen.png.
#include "video/game_view.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

const QColor kBackdrop(0x20, 0x40, 0xA0);
const QColor kBox(0xF0, 0xC0, 0x10);
const QColor kAccent(0x7E, 0xE0, 0xE9);

QImage standInFrame()
{
    QImage frame(320, 224, QImage::Format_RGB32);
    frame.fill(kBackdrop);
    QPainter painter(&frame);
    painter.fillRect(QRect(80, 56, 40, 28), kBox);
    return frame;
}

// The box fill #DA000000 over a colour.
QColor underBoxFill(const QColor& colour)
{
    const auto blend = [](int channel) { return int(std::lround(channel * (255 - 0xDA) / 255.0)); };
    return QColor(blend(colour.red()), blend(colour.green()), blend(colour.blue()));
}

bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(const QColor& colour)
{
    return colour.name().toStdString();
}

TEST(GameViewScreen, PausedFrameShowsThePictureAndThePauseBox)
{
    // 720 pixels high: the overlays are laid out one unit per pixel.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new GameView(&window);
    layout->addWidget(view);
    window.resize(960, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->presentFrame(standInFrame(), 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
    view->setPaused(true);
    QTest::qWait(300);
    ASSERT_EQ(view->size(), QSize(960, 720));
    ASSERT_DOUBLE_EQ(view->overlayScale(), 1.0);

    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    shot.save(QStringLiteral(VC_BIN_DIR "/game_view_screen.png"));
    ASSERT_EQ(shot.size(), QSize(960, 720));

    // The picture fills the 4:3 window, scaled without smoothing.
    EXPECT_EQ(shot.pixelColor(900, 650), kBackdrop) << describe(shot.pixelColor(900, 650));
    EXPECT_EQ(shot.pixelColor(300, 220), kBox) << describe(shot.pixelColor(300, 220));
    EXPECT_EQ(shot.pixelColor(239, 220), kBackdrop) << "nearest-neighbour edge of the box";
    EXPECT_EQ(shot.pixelColor(240, 220), kBox);

    // The pause box: its accent border from (12, 12), the box fill inside,
    // white text, and the frame again beyond it.
    int width = 0;
    while (12 + width < shot.width() && shot.pixelColor(12 + width, 12) == kAccent)
        ++width;
    int height = 0;
    while (12 + height < shot.height() && shot.pixelColor(12, 12 + height) == kAccent)
        ++height;
    EXPECT_GT(width, 40);
    EXPECT_LT(width, 200);
    EXPECT_GT(height, 20);
    EXPECT_LT(height, 60);
    EXPECT_EQ(shot.pixelColor(11, 20), kBackdrop);
    EXPECT_EQ(shot.pixelColor(12 + width - 1, 12 + height / 2), kAccent) << "right border";
    EXPECT_EQ(shot.pixelColor(12 + width, 12 + height / 2), kBackdrop);
    EXPECT_TRUE(near(shot.pixelColor(14, 14), underBoxFill(kBackdrop))) << describe(shot.pixelColor(14, 14));
    int textPixels = 0;
    for (int y = 13; y < 12 + height - 1; ++y)
        for (int x = 13; x < 12 + width - 1; ++x)
            textPixels += shot.pixelColor(x, y) == QColor(0xF4, 0xF9, 0xFA) ? 1 : 0;
    EXPECT_GT(textPixels, 30) << "the word ПАУЗА";
    EXPECT_EQ(shot.pixelColor(12, 12 + height + 6), kBackdrop) << "nothing below the one box";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
