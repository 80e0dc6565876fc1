// The OpenGL game view through the whole window, judged by what the X
// server shows (root-window captures by xwd): the menu bar beside the view,
// and each overlay kind drawn over the running game.
#include "scripting/script_command.h"
#include "session/emulation_session.h"
#include "support/gui_thread_spy.h"
#include "support/root_capture.h"
#include "media/archive_fixtures.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/stderr_capture.h"
#include "ui/main_window.h"
#include "video/game_view.h"
#include "video/shader_chain.h"
#include "video/shader_view.h"

#include <QApplication>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

QString standInCore()
{
    // VC_CORE_DIR is a string literal from the build, joined to the file name by the compiler, so
    // the path does not depend on the working directory.
    return QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so");
}

// The part of a root capture that lies under widget.
QImage under(const QImage& root, const QWidget& widget)
{
    // The widget's global position is used directly as an offset into the capture, so root has to
    // be the whole screen with its origin at (0, 0). A null capture gives a null part.
    return root.copy(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()));
}

double meanGrey(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    }
    // A null image yields 0 instead of a division by zero, so a failed capture fails the tests
    // that ask for a minimum brightness.
    return image.isNull() ? 0.0 : sum / (double(image.width()) * image.height());
}

// Each channel is compared on its own. With red 105 and a tolerance of 12, reds from 93 to 117
// pass.
bool nearColour(QRgb pixel, const QColor& colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match)
{
    int found = 0;
    // Clipping keeps pixel() inside the image. An area wholly outside becomes empty, its bottom
    // lies above its top, and the count is 0. QRect's bottom() and right() are the last row and
    // column inside, hence the <= below.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            found += match(image.pixel(x, y)) ? 1 : 0;
    }
    return found;
}

// The overlays' accent (box borders), blended where a pen covers part of
// a pixel.
bool accentLike(QRgb pixel)
{
    // The red test keeps white and grey out: (105, 238, 244) passes since 105 < 188, while white
    // fails since 255 is not below 205.
    return qGreen(pixel) > 150 && qBlue(pixel) > 150 && qRed(pixel) < qGreen(pixel) - 50;
}

int accentPixels(const QImage& image, const QRect& area)
{
    return countPixels(image, area, accentLike);
}

// Each test gets a fresh data folder, session and shown window. Tests call openAndSeeFrames()
// first when they need a running game, then change the view and compare captures from
// viewOnScreen(). Areas are in view pixels, sized with units() so that they follow the overlay
// scale.
class GlViewScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so no test touches the null
        // view.
        if (qgetenv("QT_XCB_GL_INTEGRATION") == "none")
            GTEST_SKIP() << "needs OpenGL contexts";
        game = data.filePath(QStringLiteral("demo.md"));
        ASSERT_TRUE(writeBuiltInGame(game));
        // Started before the window is built, so the time counted includes the window's own
        // start-up.
        started.start();
        window = std::make_unique<MainWindow>(&session, data.path(), true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view = qobject_cast<GameView*>(window->centralWidget());
        ASSERT_NE(view, nullptr);
    }

    void openAndSeeFrames()
    {
        window->openGame(game, true);
        // Waiting for either signal ends the wait at once on a load error. Past this line, an
        // empty loaded means that failed holds an entry, so the message below can read
        // failed.first().
        ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty() || !failed.isEmpty(); }));
        ASSERT_FALSE(loaded.isEmpty()) << failed.first().first().toString().toStdString();
        ASSERT_TRUE(waitFor([&] { return view->hasFrame() && view->frameCounter() > 30; }));
        ShaderView* gpu = window->findChild<ShaderView*>(QStringLiteral("gpuVideo"));
        ASSERT_NE(gpu, nullptr) << "the OpenGL view is in use";
        // Frames can be counted before the shader chain exists, so it is waited for separately.
        ASSERT_TRUE(waitFor([&] { return gpu->chain() != nullptr; }));
    }

    // The view on screen after a few more frames.
    QImage viewOnScreen(int settleMs = 300)
    {
        // qWait keeps the event loop running, so frames and repaints go on until the capture. At
        // 60 frames a second, 300 ms is about 18 frames.
        QTest::qWait(settleMs);
        return under(captureRootWindow(), *view);
    }

    // Converts overlay canvas units to view pixels at the current scale: at 1.5, 220 units are 330
    // pixels. After a resize, areas have to be computed again.
    int units(double canvasUnits) const { return int(std::lround(canvasUnits * view->overlayScale())); }

    // The member order matters: the session is built from data's path and the spies from the
    // session. Destruction runs backwards, so the window goes before the session it points to, and
    // the folder goes last.
    QTemporaryDir data;
    QString game;
    QElapsedTimer started;
    EmulationSession session {standInCore(), data.path()};
    GuiThreadSpy loaded {&session, &EmulationSession::gameLoaded};
    GuiThreadSpy failed {&session, &EmulationSession::errorOccurred};
    std::unique_ptr<MainWindow> window;
    // Not owned: this is the window's central widget, set in SetUp.
    GameView* view = nullptr;
};

// A frame handler's drawing on the OpenGL view, the OSD off: the outline at
// its native place in the picture and the hud text in the view's corner,
// neither in the next frame that draws nothing.
TEST_F(GlViewScreen, ScriptDrawingIsDrawnWithItsFrameOnly)
{
    // Connected before the game opens, so the size is known by the time the script pauses.
    QSize native;
    QObject::connect(&session, &EmulationSession::videoFrame, &session,
                     [&](const QImage& frame, double) { native = frame.size(); });
    GuiThreadSpy paused {&session, &EmulationSession::pausedChanged};
    openAndSeeFrames();
    view->setOsdEnabled(false);
    ScriptCommand command;
    command.scriptId = 1;
    command.path = QStringLiteral("draw.lua");
    // The handler draws and pauses on its 20th call, then pauses without drawing on its 21st, so
    // each state stands still for a capture. The rectangle spans x 10 to 40 and y 20 to 60. Its
    // colour is read as red, green, blue, alpha, which makes it opaque red.
    command.source = "n = 0 emu.on('frame', function() n = n + 1 "
                     "  if n == 20 then draw.rect(10, 20, 30, 40, 0xFF0000FF) "
                     "    draw.text(0, 0, 'hi', 0xFFFFFFFF, 'hud') emu.pause() "
                     "  elseif n == 21 then emu.pause() end end)";
    ASSERT_TRUE(session.postScriptCommand(command));
    const auto outlinePixels = [&](const QImage& shot) {
        const QRectF shown = view->displayRect();
        int seen = 0;
        // One point on each edge of the rectangle: top, left, right and bottom.
        for (const QPointF at : {QPointF(25, 20), QPointF(10, 40), QPointF(40, 45), QPointF(25, 60)}) {
            // Native to view pixels: with a 320 pixel wide frame shown 640 wide from x = 80,
            // native x 25 lands at 80 + 25 * 2 = 130.
            const QPoint point(int(shown.x() + at.x() * shown.width() / native.width()),
                               int(shown.y() + at.y() * shown.height() / native.height()));
            // The 3 by 3 square allows for a pixel of rounding. The comparison with 0 counts an
            // edge once at most, so 4 means that all edges were found.
            seen += countPixels(shot, QRect(point - QPoint(1, 1), QSize(3, 3)), [](QRgb pixel) {
                        return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
                    }) > 0;
        }
        return seen;
    };
    const auto cornerText = [](const QImage& shot) {
        return countPixels(shot, QRect(0, 0, 24, 20), [](QRgb pixel) { return qGray(pixel) > 230; });
    };
    ASSERT_TRUE(waitFor([&] { return !paused.isEmpty() && paused.last().first().toBool(); }));
    // outlinePixels divides by this size.
    ASSERT_FALSE(native.isEmpty());
    const QImage drawn = viewOnScreen();
    EXPECT_EQ(outlinePixels(drawn), 4);
    EXPECT_GT(cornerText(drawn), 5);

    // Without clearing, the pause from the 20th call would still be the last entry. Two new
    // entries are expected: the resume, then the script's second pause.
    paused.clear();
    session.setPaused(false);
    ASSERT_TRUE(waitFor([&] { return paused.size() >= 2 && paused.last().first().toBool(); }));
    const QImage plain = viewOnScreen();
    EXPECT_EQ(outlinePixels(plain), 0);
    EXPECT_EQ(cornerText(plain), 0);
}

TEST_F(GlViewScreen, MenuBarIsDrawnBesideTheRunningOpenGlView)
{
    QImage root;
    // The capture is taken inside the call, so messages printed while the game runs and is
    // captured are collected too.
    const QByteArray errors = stderrOf([&] {
        openAndSeeFrames();
        // Waits until 4 seconds after the start of SetUp's timer: if 2500 ms have passed, 1500
        // remain, and if more than 4000 have, none.
        QTest::qWait(int(std::max<qint64>(0, 4000 - started.elapsed())));
        root = captureRootWindow();
    });
    ASSERT_FALSE(root.isNull()) << "xwd could not capture the screen";
    const QImage bar = under(root, *window->menuBar());
    EXPECT_GT(meanGrey(bar), 120.0) << "the menu bar strip is drawn";
    EXPECT_GT(meanGrey(under(root, *view)), 20.0) << "the game is drawn";
    EXPECT_FALSE(errors.contains("makeCurrent")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("QRhiGles2")) << errors.toStdString();
}

TEST_F(GlViewScreen, FrameRateCounterIsDrawn)
{
    openAndSeeFrames();
    const QRect topRight(view->width() - units(220), 0, units(220), units(70));
    // The game's own picture may hold accent-like pixels, so the test asks for a rise over this
    // count, not for a fixed number.
    const int before = accentPixels(viewOnScreen(), topRight);
    view->setEmulationFpsVisible(true);
    view->setEmulationFps(59.9);
    EXPECT_GT(accentPixels(viewOnScreen(), topRight), before + 40);
}

TEST_F(GlViewScreen, ToastIsDrawn)
{
    openAndSeeFrames();
    // A toast is a dark box with light text.
    const QRect left(0, 0, units(420), units(260));
    const auto textPixels = [&](const QImage& shot) {
        return countPixels(shot, left, [](QRgb pixel) { return qGray(pixel) > 200; });
    };
    const int before = textPixels(viewOnScreen());
    // Six seconds outlast the settling time, so the toast is still up when the capture is taken.
    view->showToast(QStringLiteral("Toast drawn over the game"), 6000);
    EXPECT_GT(textPixels(viewOnScreen()), before + 40);
}

TEST_F(GlViewScreen, PauseBoxIsDrawn)
{
    openAndSeeFrames();
    const QRect left(0, 0, units(420), units(260));
    const int before = accentPixels(viewOnScreen(), left);
    view->setPaused(true);
    EXPECT_GT(accentPixels(viewOnScreen(), left), before + 40);
}

TEST_F(GlViewScreen, InputDisplayLightsThePressedButton)
{
    openAndSeeFrames();
    const QColor lit(0x69, 0xEE, 0xF4);
    const QRect bottomLeft(0, view->height() - units(90), units(160), units(90));
    const auto litPixels = [&](const QImage& shot) {
        return countPixels(shot, bottomLeft, [&](QRgb pixel) { return nearColour(pixel, lit, 12); });
    };
    PortInputSnapshot state {};
    state[0] = 1; // port 0: a Mega Drive 3-button pad
    view->setInputDisplayEnabled(true);
    view->setInputDisplayState(state);
    const QImage released = viewOnScreen();
    // Accent and light grey pixels both count as the pad. An accent of (105, 238, 244) has grey
    // 193 and counts twice, so the sum is a sign of drawing, not an exact area.
    EXPECT_GT(accentPixels(released, bottomLeft) + countPixels(released, bottomLeft, [](QRgb pixel) {
                  return qGray(pixel) > 180;
              }),
              20) << "the pad is drawn";
    // Shows that the lit colour is absent before the press, so that finding it afterwards means
    // the button.
    EXPECT_LT(litPixels(released), 3);
    state[2] = 1 << 1; // its A button
    view->setInputDisplayState(state);
    EXPECT_GT(litPixels(viewOnScreen()), 10);
}

TEST_F(GlViewScreen, GunCrosshairIsDrawnAtTheFrameCentre)
{
    openAndSeeFrames();
    const QColor crosshair(0x42, 0xE4, 0xEE);
    const QPoint centre = view->displayRect().center().toPoint();
    // 21 pixels to each side of the centre pixel, 43 in all.
    const QRect atCentre(centre - QPoint(21, 21), QSize(43, 43));
    // Shifted by 120, more than the 43 pixel width, so the squares do not overlap. It shows that
    // the colour stays at the centre.
    const QRect aside = atCentre.translated(120, 0);
    const auto crosshairPixels = [&](const QImage& shot, const QRect& area) {
        return countPixels(shot, area, [&](QRgb pixel) { return nearColour(pixel, crosshair, 10); });
    };
    EXPECT_LT(crosshairPixels(viewOnScreen(), atCentre), 5);
    view->setCrosshairEnabled(0, true, 0);
    view->setCrosshairVisible(0, true);
    view->setCrosshairPosition(0, QPointF(0.5, 0.5), false);
    const QImage shot = viewOnScreen();
    EXPECT_GT(crosshairPixels(shot, atCentre), 40);
    EXPECT_LT(crosshairPixels(shot, aside), 5);
}

TEST_F(GlViewScreen, AchievementCardIsDrawn)
{
    openAndSeeFrames();
    view->setAchievementPopupCorner(4);
    const QRect bottomCentre(view->width() / 2 - units(200), view->height() - units(140), units(400), units(140));
    const int before = accentPixels(viewOnScreen(), bottomCentre);
    view->showAchievementNotice(QStringLiteral("Achievement unlocked"), QStringLiteral("First steps"),
                                QStringLiteral("Ran the demo"), QString(), false);
    EXPECT_GT(accentPixels(viewOnScreen(), bottomCentre), before + 40);
}

int nonBlackPixels(const QImage& image, const QRect& area)
{
    // The limit is on the sum of the channels: (8, 8, 8) gives 24 and still counts as black, (9,
    // 8, 8) does not.
    return countPixels(image, area, [](QRgb pixel) { return qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 24; });
}

// The bar right of the picture.
QRect rightBar(const GameView& view)
{
    // Rounding up and then skipping one more column keeps the picture's blended edge out. With the
    // edge at 700.4 in an 800 pixel view, the bar starts at 702 and is 98 wide.
    const int right = int(std::ceil(view.displayRect().right()));
    return QRect(right + 1, 0, view.width() - right - 1, view.height());
}

// On a renderer whose back buffer survives the swap, frames with nothing
// beside the picture leave the bars as they are: they stay black after the
// idle screen, after an overlay drawn into them goes and after a resize.
TEST_F(GlViewScreen, BarsBesideThePictureStayBlack)
{
    openAndSeeFrames();
    // A toast still on screen could put light pixels into the bar.
    ASSERT_TRUE(waitFor([&] { return view->toastBoard().toasts().isEmpty(); }, 15000));
    // An empty bar would count 0 pixels and pass every black check below.
    ASSERT_GT(rightBar(*view).width(), 20);
    EXPECT_EQ(nonBlackPixels(viewOnScreen(), rightBar(*view)), 0) << "after the idle screen";
    view->setEmulationFpsVisible(true);
    view->setEmulationFps(59.9);
    // If the counter did not reach the bar, the check after hiding it would prove nothing.
    EXPECT_GT(nonBlackPixels(viewOnScreen(), rightBar(*view)), 40) << "the counter reaches into the bar";
    view->setEmulationFpsVisible(false);
    EXPECT_EQ(nonBlackPixels(viewOnScreen(), rightBar(*view)), 0) << "after the counter";
    // Only the width grows, so the room goes to the bars beside the picture. The wait below lets
    // the new layout arrive before the capture.
    window->resize(window->width() + 120, window->height());
    ASSERT_TRUE(waitFor([&] { return rightBar(*view).width() > 60; }));
    EXPECT_EQ(nonBlackPixels(viewOnScreen(500), rightBar(*view)), 0) << "after a resize";
}

// The card is on screen while the GUI thread is busy listing an archive:
// the capture runs while this thread sleeps.
TEST_F(GlViewScreen, LoadingCardIsShownBeforeALongListing)
{
    openAndSeeFrames();
    const QRect middle(view->width() / 2 - units(200), view->height() / 2 - units(80), units(400), units(160));
    // A square just inside the picture's top left, away from the card, to measure the dimming
    // alone.
    QRect corner = view->displayRect().toRect().adjusted(10, 10, 0, 0);
    corner.setSize(QSize(units(60), units(60)));
    const QImage before = viewOnScreen();
    view->setLoading(true, QStringLiteral("archive.zip"));
    view->showLoadingBeforeBusyWait();
    QProcess xwd;
    startRootCapture(xwd);
    // A plain sleep handles no events, unlike qWait, so a card on screen must have been drawn by
    // the call above. xwd is a process of its own and captures meanwhile.
    QThread::msleep(1500);
    const QImage busy = under(finishRootCapture(xwd), *view);
    ASSERT_FALSE(busy.isNull());
    EXPECT_GT(accentPixels(busy, middle), accentPixels(before, middle) + 40) << "the card";
    // Dimmed means below 70% of the earlier brightness: from 100, anything under 70 passes.
    EXPECT_LT(meanGrey(busy.copy(corner)), 0.7 * meanGrey(before.copy(corner))) << "the dimmed game";
}

// The window lists an archive on the GUI thread: it draws the loading card
// before the listing starts, within the call that opens the archive.
TEST_F(GlViewScreen, OpeningAnArchiveDrawsTheLoadingCardFirst)
{
    openAndSeeFrames();
    const QString zip = data.filePath(QStringLiteral("pack.zip"));
    ASSERT_TRUE(writeArchive(zip, FixtureFormat::Zip, {filledEntry("game.md", 4096)}));
    ShaderView* gpu = window->findChild<ShaderView*>(QStringLiteral("gpuVideo"));
    ASSERT_NE(gpu, nullptr);
    int swaps = 0;
    // The direct connection counts each swap as it happens, without waiting for the event loop, so
    // only swaps within openGame are counted.
    const QMetaObject::Connection counting
        = QObject::connect(gpu, &ShaderView::frameSwapped, gpu, [&swaps] { ++swaps; }, Qt::DirectConnection);
    window->openGame(zip, true);
    // Ends the count before the checks, and before swaps, which the lambda holds by reference,
    // goes out of scope.
    QObject::disconnect(counting);
    EXPECT_GE(swaps, 1) << "no frame was drawn while the window opened the archive";
    EXPECT_TRUE(view->isLoading());
}

// Without a busy wait, the card waits for the game's first frame; when
// none comes, it shows by itself within a frame gap.
TEST_F(GlViewScreen, LoadingCardShowsWhenNoFrameComes)
{
    // No game is opened here, so no first frame can bring the card up.
    const QRect middle(view->width() / 2 - units(200), view->height() / 2 - units(80), units(400), units(160));
    const QImage idle = viewOnScreen();
    view->setLoading(true, QStringLiteral("slow.cue"));
    EXPECT_GT(accentPixels(viewOnScreen(), middle), accentPixels(idle, middle) + 40) << "the card";
}

} // namespace

int main(int argc, char** argv)
{
    // The application has to exist before any test builds its widgets. Qt takes its own arguments
    // first, then GoogleTest reads what is left.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
