// The mouse as light guns and pointer devices on the offscreen platform:
// capture, aims, paddle positions, releases, crosshairs and the idle cursor.
#include "video/game_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// One flat colour, so a sampled pixel that differs from it must have been drawn over the frame.
const QColor kBackdrop(0x20, 0x40, 0xA0);

QImage backdropFrame()
{
    QImage frame(320, 224, QImage::Format_RGB32);
    frame.fill(kBackdrop);
    return frame;
}

// A plain class instead of a gtest fixture, so that the table-driven tests can build a fresh view
// for each case. At 1000 × 600 a 4:3 picture covers x from 100 to 900 and the full height, which
// leaves strips on both sides for aiming beside the picture.
class PointerFixture {
public:
    PointerFixture()
    {
        view.resize(1000, 600);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The frame and its aspect decide the display rectangle, and at() is measured in that, so
        // this has to come before any mouse event.
        view.presentFrame(backdropFrame(), 4.0 / 3.0, QImage(), QRectF(), ScriptOverlayPointer());
        view.setMouseCaptureAllowed(true);
        QCoreApplication::processEvents();
    }

    // The crosshair's ordinal is set equal to the player. Tests that count signals for an
    // uncaptured gun create their spies after this call or after the press, so the setup itself is
    // not counted.
    void armGun(int player, bool captureMode)
    {
        view.setMouseCaptureMode(captureMode);
        view.setCrosshairEnabled(uint(player), true, uint(player));
        view.setGunPlayer(player);
    }

    QRectF picture() const { return view.displayRect(); }
    // Maps fractions of the picture to view coordinates. Values outside 0 to 1 are allowed and lie
    // beside it: -0.05 is 40 pixels to the left of a picture 800 wide.
    QPointF at(double fx, double fy) const
    {
        const QRectF p = picture();
        return p.topLeft() + QPointF(fx * p.width(), fy * p.height());
    }

    // Derives the global position from the local one, as for a real uncaptured mouse.
    void mouse(QEvent::Type type, QPointF position, Qt::MouseButton button = Qt::NoButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        sendMouse(type, position, view.mapToGlobal(position), button, modifiers);
    }

    // Takes the two positions separately because captured motion is read from the global one: the
    // capture tests keep the local point at the centre and move only the global.
    void sendMouse(QEvent::Type type, QPointF position, QPointF global, Qt::MouseButton button,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt leaves the released button out of buttons(), while a press includes its own.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, position, global, button, held, modifiers);
        // Delivered before the call returns, so spies can be checked on the next line.
        QApplication::sendEvent(&view, &event);
    }

    // Returns whether the view consumed the key, as told by the event's accepted flag.
    bool key(QEvent::Type type, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(type, Qt::Key_Escape, modifiers);
        QApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }

    GameView view;
};

// The argument lists of a spy as (player, value...) rows.
QList<QVariantList> rows(const QSignalSpy& spy)
{
    QList<QVariantList> result;
    for (const QVariantList& row : spy)
        result.append(row);
    return result;
}

} // namespace

TEST(GameViewPointerTest, CaptureModeTakesTheFirstClickAndEscapeReleases)
{
    PointerFixture f;
    f.armGun(0, true);
    QSignalSpy aims(&f.view, &GameView::gunAimChanged);
    QSignalSpy buttons(&f.view, &GameView::gunButtonsChanged);

    f.mouse(QEvent::MouseMove, f.at(0.3, 0.3));
    // Before capture a right click neither captures nor reaches the game, and the move before it
    // sends no aim.
    f.mouse(QEvent::MouseButtonPress, f.at(0.5, 0.5), Qt::RightButton);
    EXPECT_FALSE(f.view.isMouseCaptured()) << "a right click is swallowed";
    EXPECT_EQ(aims.count() + buttons.count(), 0);

    f.mouse(QEvent::MouseButtonPress, f.at(0.5, 0.5), Qt::LeftButton);
    ASSERT_TRUE(f.view.isMouseCaptured());
    EXPECT_EQ(buttons.count(), 0) << "the capturing click pulls no trigger";
    // Rounded to whole pixels because QCursor::pos() has no fractions. Capturing moves the real
    // cursor here.
    const QPoint centre = f.view.mapToGlobal(f.at(0.5, 0.5).toPoint());
    EXPECT_EQ(QCursor::pos(), centre);
    ASSERT_EQ(f.view.toastBoard().toasts().size(), 1);
    EXPECT_EQ(f.view.toastBoard().toasts().first().key, QStringLiteral("mouse-capture"));
    f.mouse(QEvent::MouseButtonRelease, f.at(0.5, 0.5), Qt::LeftButton);

    // Far past the right edge: the virtual cursor stops at 1.05.
    f.sendMouse(QEvent::MouseMove, f.at(0.5, 0.5), QPointF(centre) + QPointF(5000, 0), Qt::NoButton);
    ASSERT_FALSE(aims.isEmpty());
    // The value sent is limited to the picture's edge while the virtual cursor itself stands at
    // 1.05; the last argument marks the aim as off-screen.
    EXPECT_DOUBLE_EQ(aims.last().at(1).toDouble(), 1.0);
    EXPECT_TRUE(aims.last().at(3).toBool());
    const double width = f.picture().width();
    // Motion is measured from the centre, not from the previous event: 0.06 of the width to the
    // left takes 1.05 to 0.99, back inside. Without the stop at 1.05 the player would first have
    // to undo the whole 5000 pixels.
    f.sendMouse(QEvent::MouseMove, f.at(0.5, 0.5), QPointF(centre) - QPointF(0.06 * width, 0), Qt::NoButton);
    EXPECT_NEAR(aims.last().at(1).toDouble(), 0.99, 1e-9) << "back from 1.05, not from far beyond";
    EXPECT_FALSE(aims.last().at(3).toBool());

    EXPECT_FALSE(f.key(QEvent::ShortcutOverride, Qt::ShiftModifier));
    EXPECT_FALSE(f.key(QEvent::KeyPress, Qt::ShiftModifier));
    EXPECT_TRUE(f.view.isMouseCaptured()) << "Shift+Escape is not consumed";
    // Qt sends ShortcutOverride ahead of the key press, and accepting it keeps a shortcut on
    // Escape from taking the key. If the override already released the mouse, the press after it
    // would no longer find a capture to end.
    EXPECT_TRUE(f.key(QEvent::ShortcutOverride, Qt::NoModifier));
    EXPECT_TRUE(f.view.isMouseCaptured()) << "the override only claims the key";
    EXPECT_TRUE(f.key(QEvent::KeyPress, Qt::NoModifier));
    EXPECT_FALSE(f.view.isMouseCaptured());
    // The notice goes together with the capture it announced.
    EXPECT_TRUE(f.view.toastBoard().toasts().isEmpty());
    EXPECT_TRUE(aims.last().at(3).toBool()) << "release aims off-screen";
}

TEST(GameViewPointerTest, CaptureCentreAndVirtualCursorTop)
{
    PointerFixture f;
    f.armGun(1, true);
    // The click is at 0.2, 0.2, yet the motion below is measured from the centre: where the
    // capturing click lands does not matter.
    f.mouse(QEvent::MouseButtonPress, f.at(0.2, 0.2), Qt::LeftButton);
    ASSERT_TRUE(f.view.isMouseCaptured());
    // Created after the capture, so the count covers the motion alone.
    QSignalSpy aims(&f.view, &GameView::gunAimChanged);
    const QPointF centre = f.view.mapToGlobal(f.at(0.5, 0.5).toPoint());
    f.sendMouse(QEvent::MouseMove, f.at(0.5, 0.5), centre - QPointF(0, 5000), Qt::NoButton);
    ASSERT_EQ(aims.count(), 1);
    EXPECT_EQ(aims.first().at(0).toUInt(), 1u);
    EXPECT_DOUBLE_EQ(aims.first().at(2).toDouble(), 0.0);
    EXPECT_TRUE(aims.first().at(3).toBool());
}

TEST(GameViewPointerTest, UncapturedGunAimsAndPullsTheTriggerOutsideThePicture)
{
    PointerFixture f;
    f.armGun(0, false);
    QSignalSpy aims(&f.view, &GameView::gunAimChanged);
    QSignalSpy buttons(&f.view, &GameView::gunButtonsChanged);
    const QRectF p = f.picture();
    // The press goes 20 pixels to the left of the picture, so the strip there has to be wider than
    // that.
    ASSERT_GT(p.left(), 20.0);
    f.mouse(QEvent::MouseButtonPress, QPointF(p.left() - 20, p.center().y()), Qt::LeftButton);
    ASSERT_EQ(aims.count(), 1);
    // The x is held at the edge, 0.0, and the flag reports off-screen. The trigger still goes out:
    // a shot beside the picture is valid input, not a stray click.
    EXPECT_EQ(aims.first(), (QVariantList {0u, 0.0, 0.5, true}));
    ASSERT_EQ(buttons.count(), 1);
    EXPECT_EQ(buttons.first(), (QVariantList {0u, 1u}));
    f.mouse(QEvent::MouseMove, f.at(0.25, 0.75));
    EXPECT_EQ(aims.last(), (QVariantList {0u, 0.25, 0.75, false}));
    f.mouse(QEvent::MouseMove, f.at(0.25, 0.75));
    EXPECT_EQ(aims.count(), 2) << "the same point is sent once";
}

TEST(GameViewPointerTest, PaddleEdgesAndRepeats)
{
    PointerFixture f;
    f.view.setMouseCaptureMode(false);
    f.view.setPointerDevice(1, 5);
    QSignalSpy paddle(&f.view, &GameView::analogPaddleMoved);
    f.mouse(QEvent::MouseMove, f.at(0.0, 0.5));
    f.mouse(QEvent::MouseMove, f.at(1.0, 0.5));
    f.mouse(QEvent::MouseMove, f.at(1.0, 0.2));
    f.mouse(QEvent::MouseMove, f.at(0.5, 0.5));
    // The picture's width maps to -32768 up to 32767. The middle is 0.5 × 65535 - 32768 = -0.5,
    // which becomes -1. Four moves give three signals because the third changes only the height.
    ASSERT_EQ(paddle.count(), 3) << "the centre rounds -0.5 away from zero";
    EXPECT_EQ(rows(paddle), (QList<QVariantList> {{1u, -32768}, {1u, 32767}, {1u, -1}}));
}

TEST(GameViewPointerTest, MouseMotionStartsFromAReference)
{
    PointerFixture f;
    f.view.setMouseCaptureMode(false);
    f.view.setPointerDevice(0, 4);
    QSignalSpy motion(&f.view, &GameView::analogMouseMotion);
    // Motion is relative, so the first position has nothing to be compared with and sends nothing.
    f.mouse(QEvent::MouseMove, f.at(0.5, 0.5));
    EXPECT_EQ(motion.count(), 0);
    f.mouse(QEvent::MouseMove, f.at(0.6, 0.5));
    ASSERT_EQ(motion.count(), 1);
    // The distance is counted in frame pixels, not view pixels: 0.1 × 320 = 32, whatever size the
    // picture is shown at.
    EXPECT_NEAR(motion.first().at(1).toDouble(), 32.0, 1e-9) << "a tenth of the 320-pixel frame";
    EXPECT_DOUBLE_EQ(motion.first().at(2).toDouble(), 0.0);
    // Forgets the reference; otherwise the next move would send the jump from the old position.
    f.view.resetAnalogPointer();
    f.mouse(QEvent::MouseMove, f.at(0.7, 0.5));
    EXPECT_EQ(motion.count(), 1) << "the first move after a reset only sets the reference";
}

TEST(GameViewPointerTest, EveryReleaseEndsTheTriggerAndAimsOffScreen)
{
    struct Case {
        const char* name;
        std::function<void(PointerFixture&)> action;
    };
    // Each action has to release a held trigger by itself, without a button release from the
    // mouse. Otherwise the game would go on seeing the trigger pulled after the view lost the
    // pointer.
    const Case cases[] = {
        {"leave", [](PointerFixture& f) {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(&f.view, &leave);
         }},
        {"focus out", [](PointerFixture& f) {
             QFocusEvent out(QEvent::FocusOut);
             QApplication::sendEvent(&f.view, &out);
         }},
        {"hide", [](PointerFixture& f) { f.view.hide(); }},
        {"capture mode", [](PointerFixture& f) { f.view.setMouseCaptureMode(true); }},
        {"gun player", [](PointerFixture& f) { f.view.setGunPlayer(1); }},
        {"game closed", [](PointerFixture& f) { f.view.resetPointerInput(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerFixture f;
        f.armGun(0, false);
        f.mouse(QEvent::MouseButtonPress, f.at(0.5, 0.5), Qt::LeftButton);
        // The spies start after the press, so they hold just what the action sends.
        QSignalSpy aims(&f.view, &GameView::gunAimChanged);
        QSignalSpy buttons(&f.view, &GameView::gunButtonsChanged);
        c.action(f);
        // One release and one aim, both for player 0, even where the action hands the gun to
        // player 1: the old player has to be let go. The aim keeps its last point and changes only
        // the off-screen flag.
        EXPECT_EQ(rows(buttons), (QList<QVariantList> {{0u, 0u}}));
        EXPECT_EQ(rows(aims), (QList<QVariantList> {{0u, 0.5, 0.5, true}}));
    }
}

TEST(GameViewPointerTest, CrosshairsDrawTwoAndHideNonFiniteAims)
{
    PointerFixture f;
    const QRectF p = f.picture();
    const double xs[] = {0.25, 0.5, 0.75};
    // All three are enabled with valid aims, so the third is missing because of the limit of two
    // and not for want of a position.
    for (uint player = 0; player < 3; ++player) {
        f.view.setCrosshairEnabled(player, true, player);
        f.view.setCrosshairPosition(player, QPointF(xs[player], 0.5), false);
    }
    // Samples 8 pixels to the right of the aim, where the ring passes; the centre itself would not
    // show the ring.
    const auto ringColour = [&](const QImage& shot, uint player) {
        const QPointF c = p.topLeft() + QPointF(xs[player] * p.width(), 0.5 * p.height());
        return shot.pixelColor(int(c.x()) + 8, int(c.y()));
    };
    // Leaves room for blending at the ring's edge, yet tells the ring from the backdrop: their
    // reds alone, 0x42 and 0x20, are 34 apart.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
            && std::abs(a.blue() - b.blue()) < 24;
    };
    const QColor cyan(0x42, 0xE4, 0xEE);
    const QColor salmon(0xFF, 0x87, 0x70);

    QImage shot = f.view.grab().toImage();
    EXPECT_TRUE(near(ringColour(shot, 0), cyan)) << qPrintable(ringColour(shot, 0).name());
    EXPECT_TRUE(near(ringColour(shot, 1), cyan));
    EXPECT_EQ(ringColour(shot, 2), kBackdrop) << "a third crosshair is never drawn";

    // A non-finite aim hides crosshair 1 without overwriting its stored point. That also frees its
    // place among the two drawn, so the third now appears.
    f.view.setCrosshairPosition(1, QPointF(std::numeric_limits<double>::quiet_NaN(), 0.5), false);
    EXPECT_FALSE(f.view.crosshair(1).aimValid);
    EXPECT_DOUBLE_EQ(f.view.crosshair(1).x, 0.5) << "the last point stays";
    shot = f.view.grab().toImage();
    EXPECT_EQ(ringColour(shot, 1), kBackdrop);
    // The style follows the ordinal, not the order of drawing: ordinals 0 and 1 are cyan, 2 is
    // salmon even as the second one drawn.
    EXPECT_TRUE(near(ringColour(shot, 2), salmon)) << "ordinal 2 draws the second style";

    // grab() above renders the widget with its crosshairs; the displayed image leaves them out.
    const QImage grabbed = f.view.grabDisplayedImage();
    EXPECT_EQ(ringColour(grabbed, 0), kBackdrop);
    EXPECT_EQ(ringColour(grabbed, 2), kBackdrop);
}

TEST(GameViewPointerTest, IdleSecondsClamp)
{
    PointerFixture f;
    // One second is the default. Settings are held to 0 to 60 seconds, so 61 gives 60000 ms and -3
    // gives 0, which turns hiding off.
    EXPECT_EQ(f.view.cursorIdleIntervalMs(), 1000);
    f.view.setCursorIdleSeconds(61);
    EXPECT_EQ(f.view.cursorIdleIntervalMs(), 60000);
    f.view.setCursorIdleSeconds(-3);
    EXPECT_EQ(f.view.cursorIdleIntervalMs(), 0);
}

TEST(GameViewPointerTest, IdleCursorHidesOverThePictureOnly)
{
    struct Case {
        const char* name;
        int seconds;
        double fx;
        bool fullScreen;
        bool hidden;
    };
    // Beside the picture the cursor stays visible in a window but hides in full screen. Zero
    // seconds means never hide, not hide at once.
    const Case cases[] = {
        {"over the picture", 1, 0.5, false, true},
        {"beside the picture", 1, -0.05, false, false},
        {"seconds 0", 0, 0.5, false, false},
        {"beside the picture in full screen", 1, -0.05, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerFixture f;
        if (c.fullScreen)
            f.view.showFullScreen();
        f.view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.view));
        f.view.setCursorIdleSeconds(c.seconds);
        f.mouse(QEvent::MouseMove, f.at(c.fx, 0.5));
        // 150 ms more than the one-second interval. qWait() keeps the event loop running; a plain
        // sleep would block the timer that hides the cursor.
        QTest::qWait(1150);
        EXPECT_EQ(f.view.isCursorHidden(), c.hidden);
        if (c.hidden) {
            // Goes to another height, so this is a real change of position.
            f.mouse(QEvent::MouseMove, f.at(c.fx, 0.4));
            EXPECT_FALSE(f.view.isCursorHidden()) << "motion shows it again";
        }
    }
}
