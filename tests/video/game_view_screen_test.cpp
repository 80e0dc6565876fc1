// A real window on an X server: a screenshot of the game view showing a
// stand-in frame with the pause box. The screenshot is kept beside the test
// program as game_view_screen.png.
#include "video/game_view.h"
#include "tests/video/drawn_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The backdrop's three channels all differ, so a swapped or blended channel shows up in the exact
// comparisons below.
const QColor kBackdrop(0x20, 0x40, 0xA0);
const QColor kBox(0xF0, 0xC0, 0x10);
const QColor kAccent(0x7E, 0xE0, 0xE9);

// The box covers x 80 to 119 and y 56 to 83 of 320 × 224. Stretched to 960 × 720 the factors are 3
// and about 3.21, so it lands on x 240 to 359 and y 180 to 269, which is where the sample points
// of the first test come from.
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
    // The fill is black, so only the share of the colour that shines through is left: 255 - 218 =
    // 37 parts of 255. For kBackdrop that gives 32 to 5, 64 to 9 and 160 to 23.
    const auto blend = [](int channel) { return int(std::lround(channel * (255 - 0xDA) / 255.0)); };
    return QColor(blend(colour.red()), blend(colour.green()), blend(colour.blue()));
}

// Compares channel by channel. The default tolerance of 2 covers rounding in the blend; the card
// test passes 40 because scaled border pixels mix with their surroundings.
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
    // Without margins the view gets the whole window, so window pixels and view pixels are the
    // same coordinates.
    layout->setContentsMargins(0, 0, 0, 0);
    // The view is a child of the window on the stack and is deleted with it.
    auto* view = new GameView(&window);
    layout->addWidget(view);
    window.resize(960, 720);
    window.show();
    // A window that is not yet exposed has nothing on screen to grab, so the test stops here on
    // failure.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->presentFrame(standInFrame(), 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
    view->setPaused(true);
    // Runs the event loop so that the frame and the pause box are painted and reach the screen
    // before the grab.
    QTest::qWait(300);
    ASSERT_EQ(view->size(), QSize(960, 720));
    ASSERT_DOUBLE_EQ(view->overlayScale(), 1.0);

    // Reads the pixels from the screen instead of asking the widget to paint itself, so the result
    // includes what the window system really shows.
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    shot.save(QStringLiteral(VC_BIN_DIR "/game_view_screen.png"));
    // A device pixel ratio other than 1 would give a grab of another size, and every fixed
    // coordinate below would point elsewhere.
    ASSERT_EQ(shot.size(), QSize(960, 720));

    // The picture fills the 4:3 window, scaled without smoothing.
    EXPECT_EQ(shot.pixelColor(900, 650), kBackdrop) << describe(shot.pixelColor(900, 650));
    EXPECT_EQ(shot.pixelColor(300, 220), kBox) << describe(shot.pixelColor(300, 220));
    // Column 239 maps to 239 / 3 = 79.67, source column 79, the last one before the box; column
    // 240 maps to 80, its first. Smoothing would mix the two colours here.
    EXPECT_EQ(shot.pixelColor(239, 220), kBackdrop) << "nearest-neighbour edge of the box";
    EXPECT_EQ(shot.pixelColor(240, 220), kBox);

    // The pause box: its accent border from (12, 12), the box fill inside,
    // white text, and the frame again beyond it.
    int width = 0;
    // Measures the box by walking along its top border until the colour changes. The bound is
    // tested first, so no pixel outside the image is read; a missing border leaves 0 and fails the
    // range checks below.
    while (12 + width < shot.width() && shot.pixelColor(12 + width, 12) == kAccent)
        ++width;
    int height = 0;
    while (12 + height < shot.height() && shot.pixelColor(12, 12 + height) == kAccent)
        ++height;
    EXPECT_GT(width, 40);
    EXPECT_LT(width, 200);
    EXPECT_GT(height, 20);
    EXPECT_LT(height, 60);
    // One pixel left of the border, which shows that the box starts at 12 and not earlier.
    EXPECT_EQ(shot.pixelColor(11, 20), kBackdrop);
    EXPECT_EQ(shot.pixelColor(12 + width - 1, 12 + height / 2), kAccent) << "right border";
    EXPECT_EQ(shot.pixelColor(12 + width, 12 + height / 2), kBackdrop);
    // The point (14, 14) lies inside the one-pixel border and before the text, so it shows the
    // bare fill over the backdrop, about (5, 9, 23).
    EXPECT_TRUE(near(shot.pixelColor(14, 14), underBoxFill(kBackdrop))) << describe(shot.pixelColor(14, 14));
    // The rectangle leaves out the border on all four sides, since QRect built from two points
    // includes both. The background colour is taken from the shot itself, so blending differences
    // do not count as text.
    EXPECT_TRUE(drawn_text::showsText(shot, QRect(QPoint(13, 13), QPoint(12 + width - 2, 12 + height - 2)),
                                      qRgb(0xF4, 0xF9, 0xFA), shot.pixel(14, 14), 30))
        << "the word ПАУЗА";
    EXPECT_EQ(shot.pixelColor(12, 12 + height + 6), kBackdrop) << "nothing below the one box";
}

// On X capture is the widget's mouse grab with the cursor kept on the
// picture's centre; motion arrives as warps away from it.
TEST(GameViewScreen, CaptureGrabsTheMouseAndKeepsTheCursorOnTheCentre)
{
    GameView view;
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    // The view must be the active window before input is sent, as the Escape key at the end is
    // meant for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.presentFrame(standInFrame(), 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
    view.setMouseCaptureAllowed(true);
    view.setCrosshairEnabled(0, true, 0);
    view.setGunPlayer(0);
    // A point well away from the picture's centre, so that the return at the end cannot be
    // confused with a cursor left on the centre.
    const QPoint before = view.mapToGlobal(QPoint(700, 500));
    QCursor::setPos(before);
    QTest::qWait(50);

    const QRectF picture = view.displayRect();
    const QPoint centre = view.mapToGlobal(picture.center().toPoint());
    // The press is off the centre on purpose: the cursor can then only be found there because the
    // view moved it.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, picture.center().toPoint() + QPoint(-100, -50));
    ASSERT_TRUE(view.isMouseCaptured());
    EXPECT_EQ(QWidget::mouseGrabber(), &view);
    QTest::qWait(50);
    EXPECT_EQ(QCursor::pos(), centre);

    // Created after the press and the wait, so the aims caused by starting the capture are not
    // counted.
    QSignalSpy aims(&view, &GameView::gunAimChanged);
    // The second signal argument is the horizontal aim as a fraction of the picture. With a
    // picture 800 wide, 40 pixels right of the centre is 0.5 + 40 / 800 = 0.55.
    QCursor::setPos(centre + QPoint(40, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !aims.isEmpty(); }, 2000)) << "no motion reached the view";
    EXPECT_NEAR(aims.last().at(1).toDouble(), 0.5 + 40.0 / picture.width(), 1e-9);
    // The cursor is put back through the event loop, so the position is polled for up to two
    // seconds rather than read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == centre; }, 2000)) << "the cursor goes back";

    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.isMouseCaptured());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QCursor::pos(), before) << "the cursor returns where it was";
}

// The default window of 920 × 620 lays the overlays out below one unit per
// pixel; the achievement card in the bottom right corner still shows its
// border on the right and at the bottom.
TEST(GameViewScreen, AchievementCardIsWholeBelowScaleOne)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new GameView(&window);
    layout->addWidget(view);
    window.resize(920, 620);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->presentFrame(standInFrame(), 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
    view->setAchievementPopupCorner(5);
    view->showAchievementNotice(QStringLiteral("Achievement unlocked"), QStringLiteral("Title"),
                                QStringLiteral("Text"), QString(), false);
    QTest::qWait(300);
    ASSERT_EQ(view->size(), QSize(920, 620));
    const double scale = view->overlayScale();
    ASSERT_LT(scale, 1.0);
    const AchievementPopups& popups = view->achievementPopups();
    ASSERT_TRUE(popups.hasCard());

    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    shot.save(QStringLiteral(VC_BIN_DIR "/game_view_card_screen.png"));
    ASSERT_EQ(shot.size(), QSize(920, 620));
    // The edges are rounded inwards, towards the card, from its margin of 12 units. At a scale of
    // 0.8, for example, the margin is 9.6 pixels, right is floor(910.4) = 910, and band is
    // ceil(3.2) + 1 = 5.
    const int right = int(std::floor(920 - 12 * scale));
    const int bottom = int(std::floor(620 - 12 * scale));
    const int left = int(std::ceil(920 - (12 + popups.cardWidth()) * scale));
    const int top = int(std::ceil(620 - (12 + popups.cardHeight()) * scale));
    const int band = int(std::ceil(4 * scale)) + 1;
    // Counts accent pixels in an area. QRect's right and bottom are inclusive, hence the <= in
    // both loops.
    const auto accentIn = [&](const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += near(shot.pixelColor(x, y), kAccent, 40) ? 1 : 0;
        return count;
    };
    // Sampling at the middle of each side keeps clear of the corners. Each probe is 5 pixels along
    // the side and one band deep, and a single accent pixel in it is enough.
    const int middleX = (left + right) / 2;
    const int middleY = (top + bottom) / 2;
    EXPECT_GT(accentIn(QRect(left, middleY - 2, band, 5)), 0) << "left border";
    EXPECT_GT(accentIn(QRect(right - band, middleY - 2, band, 5)), 0) << "right border";
    EXPECT_GT(accentIn(QRect(middleX - 2, top, 5, band)), 0) << "top border";
    EXPECT_GT(accentIn(QRect(middleX - 2, bottom - band, 5, band)), 0) << "bottom border";
}

} // namespace

int main(int argc, char** argv)
{
    // The application object has to exist before the first widget, and the tests create theirs
    // inside RUN_ALL_TESTS. It takes its own options out of argv before GoogleTest reads the rest.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
