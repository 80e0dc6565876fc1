// The scripts' drawing as the X server shows it, on the OpenGL view and
// (run again without OpenGL contexts) on the raster view: game items stick
// to the picture, hud items to the view's corner.
#include "support/root_capture.h"
#include "video/game_view.h"
#include "video/shader_view.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The hud test reads bare picture as this exact colour. Its red is 0x20 and its lightness 0x60, so
// neither reddish() nor the bright-text count can mistake it for something drawn.
const QColor kBackdrop(0x20, 0x40, 0xA0);

QImage standInFrame()
{
    QImage frame(320, 224, QImage::Format_RGB32);
    frame.fill(kBackdrop);
    return frame;
}

ScriptDrawItem item(qint32 kind, double x, double y, double width, double height, qint32 layer = ScriptDrawItem::Game)
{
    ScriptDrawItem drawn;
    drawn.kind = kind;
    drawn.layer = layer;
    drawn.x = x;
    drawn.y = y;
    drawn.width = width;
    drawn.height = height;
    drawn.pen = QColor(255, 0, 0);
    return drawn;
}

// Thresholds instead of pure red, so that edge pixels slightly mixed with the backdrop still
// count.
bool reddish(const QColor& colour)
{
    return colour.red() > 0xC0 && colour.green() < 0x60 && colour.blue() < 0x80;
}

class ScriptOverlayScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new GameView(&window);
        layout->addWidget(view);
        window.resize(960, 720);
        window.move(0, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // An unset variable reads as empty and so counts as "GL available". The chain may appear
        // only after the window is exposed, so it is polled for up to five seconds; a failed
        // assertion here skips the test body.
        if (qgetenv("QT_XCB_GL_INTEGRATION") != "none") {
            ASSERT_TRUE(QTest::qWaitFor([this] { return view->shaderView() && view->shaderView()->chain(); }, 5000));
        }
    }

    QImage showAndCapture(ScriptOverlayPointer overlay)
    {
        // The aspect ratio equals that of the 960 x 720 view, so the picture fills it without bars
        // and native positions convert by plain factors.
        view->presentFrame(standInFrame(), 960.0 / 720.0, QImage(), QRectF(), std::move(overlay));
        // Runs the event loop while the frame is painted and reaches the X server; a capture taken
        // at once could still show the previous frame.
        QTest::qWait(400);
        const QImage root = captureRootWindow();
        const QPoint corner = view->mapToGlobal(QPoint(0, 0));
        return root.copy(QRect(corner, view->size()));
    }

    QWidget window;
    // Owned by window as its child, so it is not deleted here.
    GameView* view = nullptr;
};

TEST_F(ScriptOverlayScreen, GameItemsScaleWithThePictureAndHudTextSitsAtTheCorner)
{
    // Each pixel position below is worked out for this size.
    ASSERT_EQ(view->size(), QSize(960, 720));
    auto overlay = std::make_shared<ScriptOverlay>();
    overlay->items.append(item(ScriptDrawItem::Rect, 10, 20, 30, 40));
    overlay->items.append(item(ScriptDrawItem::Line, 100, 100, 3, 0));
    ScriptDrawItem text = item(ScriptDrawItem::Text, 0, 0, 0, 0, ScriptDrawItem::Hud);
    text.pen = Qt::white;
    text.text = QStringLiteral("hi");
    overlay->items.append(text);
    // Outside the picture: clipped away.
    overlay->items.append(item(ScriptDrawItem::Rect, 330, 100, 20, 20));
    const QImage shot = showAndCapture(overlay);
    ASSERT_FALSE(shot.isNull()) << "xwd";
    shot.save(QStringLiteral(VC_BIN_DIR "/script_overlay_screen.png"));

    // One native pixel is 3 view pixels across and 720 / 224 down.
    const double sy = 720.0 / 224.0;
    // The rectangle spans native 10 to 40 across and 20 to 60 down, thus view x 30 to 120. Row 40
    // becomes int(128.57) = 128, well between its top and bottom edges.
    EXPECT_TRUE(reddish(shot.pixelColor(30, int(40 * sy)))) << "left edge at native 10";
    EXPECT_TRUE(reddish(shot.pixelColor(120, int(40 * sy)))) << "right edge at native 40";
    EXPECT_TRUE(reddish(shot.pixelColor(75, int(20 * sy)))) << "top edge at native 20";
    EXPECT_EQ(shot.pixelColor(75, int(40 * sy)), kBackdrop) << "the outline only";
    EXPECT_EQ(shot.pixelColor(20, int(40 * sy)), kBackdrop);

    // The line 3 x 0 is 3 native pixels long.
    EXPECT_TRUE(reddish(shot.pixelColor(304, int(100 * sy))));
    EXPECT_TRUE(reddish(shot.pixelColor(308, int(100 * sy))));
    // x 314 is native 104.7, just past the line's end. Below, row 321 + 4 = 325 is already native
    // row 101.
    EXPECT_EQ(shot.pixelColor(314, int(100 * sy)), kBackdrop);
    EXPECT_EQ(shot.pixelColor(304, int(100 * sy) + 4), kBackdrop) << "one native pixel thick";

    // Counts light pixels instead of comparing glyphs, so the test does not depend on the font's
    // exact shapes.
    int bright = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 20; ++x)
            bright += shot.pixelColor(x, y).lightness() > 0xC0;
    }
    EXPECT_GT(bright, 4) << "hud text at the view's top-left";
    EXPECT_EQ(shot.pixelColor(950, int(110 * sy)), kBackdrop) << "nothing drawn beyond the picture";

    // The next frame without drawing has no overlay.
    const QImage next = showAndCapture(nullptr);
    EXPECT_EQ(next.pixelColor(30, int(40 * sy)), kBackdrop);
    EXPECT_EQ(next.pixelColor(304, int(100 * sy)), kBackdrop);
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before the fixture constructs its QWidget.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
