// Full screen on an X server: Escape and Alt+Return both bring the window
// back to the same windowed state, and the next Alt+Return enters full
// screen again.
#include "session/emulation_session.h"
#include "tests/ui/screen_support.h"
#include "ui/main_window.h"
#include "video/game_view.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What the X server shows of the game view.
QImage rootCapture(const QWidget& widget)
{
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    return widget.screen()
        ->grabWindow(0, origin.x(), origin.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Where two captures differ.
QRect changedArea(const QImage& a, const QImage& b)
{
    QRect area;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

class FullScreenScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<MainWindow>(&session, data.path(), true);
        window->resize(920, 620);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view = qobject_cast<GameView*>(window->centralWidget());
        ASSERT_NE(view, nullptr);
        // A still picture: only the FPS box changes what is on the screen.
        QImage frame(320, 224, QImage::Format_RGB32);
        frame.fill(QColor(40, 60, 90));
        view->presentFrame(frame, 4.0 / 3.0, QImage(), QRectF(), {});
        view->setEmulationFps(59.9);
        entry = menuAction(*window, QStringLiteral("Полный экран"));
        ASSERT_NE(entry, nullptr);
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(view, key, modifiers);
        QTest::qWait(300);
    }

    // The FPS box as the X server shows it: what showing it changes.
    QRect fpsBox() const
    {
        view->setEmulationFpsVisible(false);
        QTest::qWait(200);
        const QImage without = rootCapture(*view);
        view->setEmulationFpsVisible(true);
        QTest::qWait(200);
        return changedArea(without, rootCapture(*view));
    }

    QTemporaryDir data;
    EmulationSession session {QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path()};
    std::unique_ptr<MainWindow> window;
    GameView* view = nullptr;
    QAction* entry = nullptr;
};

TEST_F(FullScreenScreen, EscapeAndAltReturnLeaveForTheSameWindowedState)
{
    QTest::qWait(300);
    const double windowedScale = view->overlayScale();
    const QRect windowedBox = fpsBox();
    ASSERT_FALSE(windowedBox.isEmpty()) << "no FPS box on screen";

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } ways[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Alt+Return", Qt::Key_Return, Qt::AltModifier}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        press(Qt::Key_Return, Qt::AltModifier);
        ASSERT_TRUE(window->isFullScreen());
        EXPECT_TRUE(entry->isChecked());
        EXPECT_FALSE(window->menuBar()->isVisible());

        press(way.key, way.modifiers);
        EXPECT_FALSE(window->isFullScreen());
        EXPECT_FALSE(entry->isChecked());
        EXPECT_TRUE(window->menuBar()->isVisible());
        EXPECT_DOUBLE_EQ(view->overlayScale(), windowedScale);
        EXPECT_EQ(fpsBox().size(), windowedBox.size()) << "the FPS box keeps another size";
    }
    press(Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(window->isFullScreen()) << "the next Alt+Return enters full screen";
    EXPECT_TRUE(entry->isChecked());
}

// A window system that ends full screen on its own leaves the window in
// the same windowed state.
TEST_F(FullScreenScreen, AFullScreenEndedByTheWindowSystemIsFollowed)
{
    QTest::qWait(300);
    const double windowedScale = view->overlayScale();
    press(Qt::Key_Return, Qt::AltModifier);
    ASSERT_TRUE(window->isFullScreen());
    // What the widget hears when the window system changes the state.
    window->overrideWindowState(Qt::WindowNoState);
    QTest::qWait(300);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_TRUE(window->menuBar()->isVisible());
    EXPECT_DOUBLE_EQ(view->overlayScale(), windowedScale);
    press(Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(entry->isChecked());
}

} // namespace
