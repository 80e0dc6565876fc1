// The game view on the offscreen platform: frame hand-over, display
// geometry, the idle screen and its open box, the overlay layer's switches
// and the repaints the setters cause.
#include "tests/support/paint_counter.h"
#include "tests/video/drawn_text.h"
#include "video/game_view.h"

#include "video/image_native_size.h"
#include "video/ntsc_kernel.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A picture like the stand-in core's: a backdrop with a box in it.
QImage standInFrame(int width = 320, int height = 224)
{
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(QColor(0x20, 0x40, 0xA0));
    QPainter painter(&frame);
    // The box starts a quarter in and is an eighth of each side long: for 320 × 224 that is 40 ×
    // 28 at (80, 56). It thus scales with the frame size a test asks for.
    painter.fillRect(QRect(width / 4, height / 4, width / 8, height / 8), QColor(0xF0, 0xC0, 0x10));
    return frame;
}

class GameViewTest : public ::testing::Test {
protected:
    // GoogleTest's fatal assertions cannot be used in a constructor, hence EXPECT. The paint
    // counter is installed only after the window is exposed.
    GameViewTest()
    {
        view.resize(1000, 600);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.installEventFilter(&counter);
        settle();
    }

    void settle() { QCoreApplication::processEvents(); }

    // The paints that follow an action once the event queue has run.
    template <typename Action>
    int paintsAfter(Action action)
    {
        // The first settle flushes paints left over from earlier steps, so they are not charged to
        // the action. Qt merges several update() calls into one paint, so a result of 1 means at
        // least one request, not exactly one.
        settle();
        counter.paints = 0;
        action();
        settle();
        return counter.paints;
    }

    // Hands over the frame without running the event loop, so a test that needs the paint calls
    // repaint() or settles itself. The arguments are taken by value and moved on.
    void present(QImage frame = standInFrame(), double aspect = 4.0 / 3.0, QRectF viewport = QRectF(),
                 ScriptOverlayPointer overlay = ScriptOverlayPointer())
    {
        view.presentFrame(std::move(frame), aspect, QImage(), viewport, std::move(overlay));
    }

    // The centre as the idle screen's layout counts it, with integer division: 999 / 2 = 499 and
    // 599 / 2 = 299 for the 1000 × 600 view.
    int cx() const { return (view.width() - 1) / 2; }
    int cy() const { return (view.height() - 1) / 2; }

    GameView view;
    // Declared after the view and so destroyed before it; Qt removes a destroyed event filter from
    // the watched object by itself.
    PaintCounter counter;
};

TEST_F(GameViewTest, IdleScreenColours)
{
    const QImage shot = view.grabDisplayedImage();
    ASSERT_EQ(shot.size(), QSize(1000, 600));
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(0x11, 0x14, 0x1B));
    EXPECT_EQ(shot.pixelColor(cx(), cy() - 86), QColor(0x74, 0xBE, 0xCD)) << "top edge of the rounded square";
    // Half way between the top of the square and 33 above the centre: (266 + 213) / 2 = 239. The
    // sample 8 pixels left of the centre then falls on the plus sign's horizontal bar.
    const int my = ((cy() - 33) + (cy() - 86)) / 2;
    EXPECT_EQ(shot.pixelColor(cx() - 8, my), QColor(0x74, 0xBE, 0xCD)) << "the plus sign";
    EXPECT_EQ(shot.pixelColor(cx() + 12, cy() - 75), QColor(0x11, 0x14, 0x1B)) << "inside the square, off the plus";
    // The title's and the hint's lines, in their colours as this face blends them.
    EXPECT_TRUE(drawn_text::showsText(shot, QRect(QPoint(20, cy() - 17), QPoint(979, cy() + 16)), 0xEFF2F7, 0x11141B))
        << "title";
    // The hint has its own band of rows, 323 to 348, below the title's 282 to 315, so neither
    // check can be met by the other line's text.
    EXPECT_TRUE(drawn_text::showsText(shot, QRect(QPoint(24, cy() + 24), QPoint(975, cy() + 49)), 0xA6AEBD, 0x11141B))
        << "hint";
}

TEST_F(GameViewTest, OpenBoxTakesOneLeftClickOnTheIdleScreen)
{
    struct Click {
        const char* name;
        Qt::MouseButton button;
        QPoint offset;
        int expected;
    };
    // The offsets are from the centre and pin the box's inclusive edges: x from -152 to 151 and y
    // from -183 to 64, that is 304 × 248 pixels. Each outside case is a single pixel beyond an
    // edge.
    const Click clicks[] = {
        {"centre", Qt::LeftButton, {0, 0}, 1},
        {"top left corner", Qt::LeftButton, {-152, -183}, 1},
        {"bottom right corner", Qt::LeftButton, {151, 64}, 1},
        {"right of the box", Qt::LeftButton, {152, 0}, 0},
        {"below the box", Qt::LeftButton, {0, 65}, 0},
        {"above the box", Qt::LeftButton, {0, -184}, 0},
        {"right button", Qt::RightButton, {0, 0}, 0},
        {"middle button", Qt::MiddleButton, {0, 0}, 0},
    };
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.name);
        // A new spy for each click starts from zero, so a wrong count is reported for the click
        // that caused it.
        QSignalSpy spy(&view, &GameView::openGameRequested);
        QTest::mouseClick(&view, click.button, Qt::NoModifier, QPoint(cx(), cy()) + click.offset);
        EXPECT_EQ(spy.count(), click.expected);
    }

    QSignalSpy spy(&view, &GameView::openGameRequested);
    // Two reasons to ignore the click share one spy. Loading is switched off again before the
    // frame arrives, so each click meets only one of them.
    view.setLoading(true);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(cx(), cy()));
    view.setLoading(false);
    present();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(cx(), cy()));
    EXPECT_EQ(spy.count(), 0) << "not while loading, not with a frame";
}

TEST_F(GameViewTest, PresentFrameKeepsAUsableAspectAndViewport)
{
    present(standInFrame(), 1.5, QRectF(0.1, 0.2, 0.5, 0.6));
    EXPECT_DOUBLE_EQ(view.displayAspect(), 1.5);
    EXPECT_EQ(view.inputViewport(), QRectF(0.1, 0.2, 0.5, 0.6));
    // An unusable aspect keeps the last good one, here 1.5, whereas a viewport without width falls
    // back to the full picture and not to the earlier viewport.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), 0.25, 5.0, -2.0}) {
        present(standInFrame(), bad, QRectF(0.1, 0.2, 0.0, 0.6));
        EXPECT_DOUBLE_EQ(view.displayAspect(), 1.5) << bad;
        EXPECT_EQ(view.inputViewport(), QRectF(0, 0, 1, 1));
    }
    // One good frame and four with a bad aspect: the bad values are replaced, but the frames
    // themselves are still taken and counted.
    EXPECT_EQ(view.frameCounter(), 5u);
    EXPECT_TRUE(view.hasFrame());
}

TEST_F(GameViewTest, NativeSizeKeysDriveSquarePixelsAndIntegerScaling)
{
    QImage wide = standInFrame(512, 448);
    // The text keys say that the 512 × 448 image stands for a native picture of 256 × 224, so
    // geometry follows these numbers and not the image's own.
    wide.setText(nativeWidthKey(), QStringLiteral("256"));
    wide.setText(nativeHeightKey(), QStringLiteral("224"));
    view.setAspectMode(AspectSquarePixels);
    present(wide);
    QRectF rect = view.displayRect();
    EXPECT_NEAR(rect.width() / rect.height(), 256.0 / 224.0, 1e-9);
    EXPECT_DOUBLE_EQ(rect.height(), 600.0);
    // The factor is the whole part of 600 / 224 = 2.68, so 2, which gives 512 × 448. Without the
    // keys it would be the whole part of 600 / 448.
    view.setIntegerScaling(true);
    rect = view.displayRect();
    EXPECT_DOUBLE_EQ(rect.height(), 448.0) << "two native heights of 224, not one of 448";
    EXPECT_DOUBLE_EQ(rect.width(), 512.0);

    QImage broken = standInFrame(512, 448);
    // A key that is not a plain number makes the view fall back to the size of the image.
    broken.setText(nativeWidthKey(), QStringLiteral("256px"));
    broken.setText(nativeHeightKey(), QStringLiteral("224"));
    present(broken);
    EXPECT_DOUBLE_EQ(view.displayRect().height(), 448.0) << "one height of the image itself";
    EXPECT_DOUBLE_EQ(view.displayRect().width(), 512.0);

    // Integer scaling is still on here, and stretching overrides it. A null frame leaves an empty
    // rectangle.
    view.setAspectMode(AspectStretch);
    EXPECT_EQ(view.displayRect(), QRectF(0, 0, 1000, 600));
    view.presentFrame(QImage(), 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
    EXPECT_EQ(view.displayRect(), QRectF());
}

TEST_F(GameViewTest, AnalogPointerResetsOnGeometryChanges)
{
    QSignalSpy resets(&view, &GameView::analogPointerReset);
    present();
    // The first frame may cause more than one reset, so the count is taken as the base and later
    // steps are measured against it.
    const int afterFirst = resets.count();
    EXPECT_GE(afterFirst, 1) << "a new native size";
    present();
    EXPECT_EQ(resets.count(), afterFirst) << "same size and aspect";
    present(standInFrame(), 1.25);
    EXPECT_EQ(resets.count(), afterFirst + 1);
    // Each of the two setters emits one reset, which accounts for the difference of 2 to the step
    // before.
    view.setAspectMode(AspectConsole);
    view.setIntegerScaling(false);
    EXPECT_EQ(resets.count(), afterFirst + 3) << "even when unchanged";
}

TEST_F(GameViewTest, ResetPointerInputReturnsToTheIdleState)
{
    auto overlay = std::make_shared<ScriptOverlay>();
    overlay->items.append(ScriptDrawItem {});
    present(standInFrame(), 1.4, QRectF(0.2, 0.2, 0.5, 0.5), overlay);
    present();
    view.setPaused(true);
    view.setFastForwardActive(true);
    view.setMovieCounter(2, 10, 100, 60.0);
    // Five seconds is far longer than the test runs, so the toast can only be gone because the
    // reset removed it.
    view.showToast(QStringLiteral("toast"), 5000);
    view.resetPointerInput();
    EXPECT_EQ(view.frameCounter(), 0u);
    EXPECT_FALSE(view.hasFrame());
    EXPECT_DOUBLE_EQ(view.displayAspect(), 4.0 / 3.0);
    EXPECT_EQ(view.inputViewport(), QRectF(0, 0, 1, 1));
    EXPECT_TRUE(view.toastBoard().toasts().isEmpty());
    EXPECT_FALSE(view.statusDisplay().paused());
    EXPECT_TRUE(view.statusDisplay().leftColumn().isEmpty());
    EXPECT_EQ(view.grabDisplayedImage().pixelColor(2, 2), QColor(0x11, 0x14, 0x1B));
}

// The grab paints once itself; a second paint puts the grab-hidden overlays
// back on screen.
TEST_F(GameViewTest, GrabRepaintsAfterwardsOnlyWhenAScriptOverlayIsShown)
{
    present();
    EXPECT_EQ(paintsAfter([this] { view.grabDisplayedImage(); }), 1);
    auto overlay = std::make_shared<ScriptOverlay>();
    // One default item is enough for the overlay to count as shown.
    overlay->items.append(ScriptDrawItem {});
    present(standInFrame(), 4.0 / 3.0, QRectF(), overlay);
    EXPECT_EQ(paintsAfter([this] { view.grabDisplayedImage(); }), 2);
    view.presentFrame(QImage(), 4.0 / 3.0, QImage(), QRectF(), overlay);
    EXPECT_EQ(paintsAfter([this] { view.grabDisplayedImage(); }), 1) << "no frame, no overlay";
}

TEST_F(GameViewTest, SettersRepaintOnlyOnVisibleChanges)
{
    present();
    EXPECT_EQ(paintsAfter([this] { view.setPaused(true); }), 1);
    EXPECT_EQ(paintsAfter([this] { view.setPaused(true); }), 0);
    EXPECT_EQ(paintsAfter([this] { view.setEmulationFpsVisible(true); }), 1);
    // Rounded to one decimal, 59.94 and 59.91 are both 59.9, so the second value changes nothing
    // on screen and asks for no paint.
    EXPECT_EQ(paintsAfter([this] { view.setEmulationFps(59.94); }), 1);
    EXPECT_EQ(paintsAfter([this] { view.setEmulationFps(59.91); }), 0);
    EXPECT_EQ(paintsAfter([this] { view.setRunTimerMode(1); }), 0) << "no value yet";
    // The timer mode was set in the step before, so the first value makes the timer appear.
    EXPECT_EQ(paintsAfter([this] { view.setRunTime(60, 1000000); }), 1);
    // Fast forward is not active, so its factor is not on screen.
    EXPECT_EQ(paintsAfter([this] { view.setFastForwardFactor(8); }), 0);
    EXPECT_EQ(paintsAfter([this] { view.setMovieCounter(2, 10, 20, 60.0); }), 1);
    // A step from 10 to 11 does not ask for a paint of its own, unlike the counter's first
    // appearance.
    EXPECT_EQ(paintsAfter([this] { view.setMovieCounter(2, 11, 20, 60.0); }), 0);
    EXPECT_EQ(paintsAfter([this] { view.setOsdEnabled(true); }), 1) << "always";
    // Called outside paintsAfter; its own repaint is flushed by the settle at the start of the
    // next measurement.
    view.setOsdEnabled(false);
    EXPECT_EQ(paintsAfter([this] { view.setMuted(true); }), 0);
    EXPECT_EQ(paintsAfter([this] { view.showToast(QStringLiteral("x"), 1000); }), 0);
    EXPECT_TRUE(view.toastBoard().toasts().isEmpty()) << "ignored while off";
}

TEST_F(GameViewTest, OsdOffLeavesThePlainFrame)
{
    // This view is never shown, as grabbing does not need a visible window. It takes the size of
    // the tested view, because images of different sizes would never compare equal.
    GameView reference;
    reference.resize(view.size());
    reference.presentFrame(standInFrame(), 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
    const QImage plain = reference.grabDisplayedImage();

    present();
    view.setEmulationFpsVisible(true);
    view.setPaused(true);
    view.setMuted(true);
    view.setLoading(true, QStringLiteral("game.md"));
    view.showSlotIndicator(2, 5, 4000);
    // Shows that the overlays do change the picture; without this the equality below would also
    // hold if they were never drawn.
    EXPECT_NE(view.grabDisplayedImage(), plain);
    view.setOsdEnabled(false);
    EXPECT_EQ(view.grabDisplayedImage(), plain);
    EXPECT_FALSE(view.toastBoard().slotStripShown());
}

TEST_F(GameViewTest, LoadingScreenDimsTheViewAndCutsItsLabel)
{
    view.setLoading(true, QString(300, QLatin1Char('a')));
    EXPECT_TRUE(view.isLoading());
    const QImage loading = view.grabDisplayedImage();
    // The corner pixel is far from the label, so its change comes from the dimming and not from
    // text.
    EXPECT_NE(loading.pixelColor(2, 2), QColor(0x11, 0x14, 0x1B)) << "dimmed";
    // 300 and 220 characters are both cut to the same label, so the limit is at most 220 and the
    // second call changes nothing visible.
    EXPECT_EQ(paintsAfter([this] { view.setLoading(true, QString(220, QLatin1Char('a'))); }), 0)
        << "the same label after the cut";
    view.setLoading(false);
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.grabDisplayedImage().pixelColor(2, 2), QColor(0x11, 0x14, 0x1B));
}

TEST_F(GameViewTest, ToastExpiresOnTheOverlayTimer)
{
    // The requested 100 ms is raised to the minimum. After 400 ms the toast must still be there,
    // and after 700 ms it must have gone, with no other event to trigger its removal.
    view.showToast(QStringLiteral("short"), 100);
    ASSERT_EQ(view.toastBoard().toasts().size(), 1);
    QTest::qWait(400);
    EXPECT_EQ(view.toastBoard().toasts().size(), 1) << "shown for at least 500 ms";
    QTest::qWait(300);
    EXPECT_TRUE(view.toastBoard().toasts().isEmpty());
}

} // namespace

// The offscreen platform has no OpenGL windows: a GLSL preset is refused,
// the NTSC modes and clearing are taken, anything else is refused.
TEST_F(GameViewTest, ShaderRequestsOnARasterOnlyPlatform)
{
    const QString invalid = QStringLiteral("Invalid built-in NTSC preset.");
    // The order matters: mode 3 is accepted near the end, and the last case clears it again, so
    // the plain frame can be checked after the loop. The .slangp file does not exist, yet it is
    // refused for its type.
    const struct {
        QString path;
        int ntsc;
        bool accepted;
        QString message;
    } cases[] = {
        {kDitherPresetPath, 0, false,
         QStringLiteral("GLSL shaders require a native OpenGL window; this platform only supports raster rendering.")},
        {QStringLiteral("/nonexistent/p.slangp"), 0, false,
         QStringLiteral("Only GLSL .glsl and .glslp files are supported. Slang and Cg require a different renderer.")},
        {kDitherPresetPath, 3, false, invalid},
        {QString(), 1, false, invalid},
        {QString(), 5, false, invalid},
        {QString(), 3, true, QString()},
        {QString(), 0, true, QString()},
    };
    QSignalSpy ownership(&view, &GameView::spriteOwnershipRequested);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(c.ntsc));
        const int before = view.shaderPreset().ntscPreset;
        // A leftover text in error shows that the call overwrites it in both directions: with the
        // reason when refused, with an empty string when accepted.
        QString error = QStringLiteral("stale");
        EXPECT_EQ(view.setShaderPreset(c.path, &error, c.ntsc), c.accepted);
        EXPECT_EQ(error, c.message);
        // A refused request leaves the mode that was set before untouched.
        EXPECT_EQ(view.shaderPreset().ntscPreset, c.accepted ? c.ntsc : before);
        EXPECT_TRUE(view.shaderPresetPath().isEmpty());
    }
    // Only the two accepted requests emit the signal; the five refused ones stay silent.
    EXPECT_EQ(ownership.size(), 2);
    EXPECT_EQ(view.shaderView(), nullptr);
    EXPECT_FALSE(view.setShaderParameter(QStringLiteral("DITHER_STRENGTH"), 0.5f));
    present();
    EXPECT_EQ(view.renderDisplayedFrame(), standInFrame()) << "the raster path at native size";
}

// The raster path filters each frame once, rebuilds the kernel only when
// the width crosses 299, and screenshots show the filtered picture at the
// native size by taking the source pixel under each target pixel's centre.
TEST_F(GameViewTest, NtscRasterPathFiltersEachFrameOnce)
{
    // The error pointer may be null.
    ASSERT_TRUE(view.setShaderPreset(QString(), nullptr, 3));
    // The reference is held across the reset further down, so the filter object must stay the same
    // while its kernel and counters change.
    const NtscRasterFilter& filter = view.ntscRasterFilter();
    const QImage wide = standInFrame();
    // Each present passes a copy that shares its pixels with wide, so the second one is recognised
    // as the same frame and is not filtered again.
    present(wide);
    view.repaint();
    present(wide);
    view.repaint();
    EXPECT_EQ(filter.framesFiltered(), 1);
    EXPECT_EQ(filter.kernelBuilds(), 1);

    // Going from 320 to 256 crosses the width limit, so this frame costs one more kernel as well
    // as one more filter run.
    const QImage small = standInFrame(256, 192);
    present(small);
    const QImage shot = view.renderDisplayedFrame();
    EXPECT_EQ(filter.kernelBuilds(), 2);
    EXPECT_EQ(filter.framesFiltered(), 2);
    const NtscKernel kernel = buildNtscKernel(3, false);
    ASSERT_EQ(shot.size(), QSize(256, 192));
    // 602 is the filtered width of a 256 pixel row with this kernel.
    std::vector<uint32_t> row(602);
    // The first row, one from the middle and the last, so an offset at either end of the picture
    // would show.
    for (int y : {0, 50, 191}) {
        ntscFilterRow(kernel, false, reinterpret_cast<const uint32_t*>(small.constScanLine(y)), 256, row.data());
        // The centre of target pixel x is x + 0.5, and scaled by 602 / 256 this becomes (2x + 1) *
        // 602 / 512 in whole numbers. Pixel 0 reads source 1 and pixel 255 reads source 600, so
        // the index stays inside the row.
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(shot.pixel(x, y), row[size_t((2 * x + 1) * 602 / 512)]) << x << "," << y;
    }
    present(small);
    view.repaint();
    EXPECT_EQ(filter.framesFiltered(), 2) << "a repaint of the same frame costs no filtering";

    // The reset drops the kernel, so even a frame of the same width as before needs a new one.
    view.resetPointerInput();
    present(small);
    view.repaint();
    EXPECT_EQ(filter.kernelBuilds(), 3) << "game close dropped the kernel";
}
