// The mouse as a light gun on an X server, through the whole program: the
// main window on a real session with the stand-in core, whose gun-cursor
// option draws a white cross where the console's gun points; the input
// display, the mute key and the restored volume.
#include "audio/audio_output.h"
#include "core/controller_types.h"
#include "input/input_manager.h"
#include "input/input_types.h"
#include "session/emulation_session.h"
#include "support/gui_thread_spy.h"
#include "tests/ui/screen_support.h"
#include "ui/main_window.h"
#include "video/game_view.h"
#include "video/input_display.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The centre of the stand-in's gun cross: the column and the row with the
// longest white runs.
QPoint crossCentre(const QImage& frame)
{
    // Converting to RGB32 gives pixel() one layout whatever the session delivers, and the 0xFFFFFF
    // masks below drop the alpha byte, so pure white is the one colour that counts.
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    QPoint best(-1, -1);
    int bestColumn = 0;
    int bestRow = 0;
    for (int x = 0; x < image.width(); ++x) {
        int count = 0;
        // Both scans leave out the top 16 rows, so white there neither adds to a column's count
        // nor can be taken for the cross's row.
        for (int y = 16; y < image.height(); ++y)
            count += (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
        // The strict comparison keeps the first of equal columns: counts of 3, 15, 15 give the x
        // of the first 15. The row scan below does the same.
        if (count > bestColumn) {
            bestColumn = count;
            best.setX(x);
        }
    }
    for (int y = 16; y < image.height(); ++y) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
        if (count > bestRow) {
            bestRow = count;
            best.setY(y);
        }
    }
    // Both arms need at least 10 white pixels, so a few stray ones are no cross. A null image runs
    // neither loop, leaves both counts at 0 and also gives (-1, -1).
    return bestColumn >= 10 && bestRow >= 10 ? best : QPoint(-1, -1);
}

class PointerScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = data.filePath(QStringLiteral("demo.md"));
        ASSERT_TRUE(writeBuiltInGame(game));
        // The settings are on disk before createWindow makes the window that should find them.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("view/inputDisplay"), true);
        settings.setValue(QStringLiteral("input/mouseCapture"), false);
        settings.sync();
        // With session as the context object, the lambda runs in the thread that object belongs
        // to. Each frame replaces the one before, so the tests look at the latest.
        QObject::connect(&session, &EmulationSession::videoFrame, &session,
                         [this](const QImage& frame, double) { lastFrame = frame; });
    }

    QString settingsPath() const { return QDir(data.path()).filePath(QStringLiteral("settings.ini")); }

    void createWindow()
    {
        window = std::make_unique<MainWindow>(&session, data.path(), true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view = qobject_cast<GameView*>(window->centralWidget());
        input = window->findChild<InputManager*>();
    }

    // The order of these members matters: session is built from data's path and loaded from
    // session, and destruction in reverse takes the window away before the session it points to.
    QTemporaryDir data;
    QString game;
    EmulationSession session {QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path()};
    GuiThreadSpy loaded {&session, &EmulationSession::gameLoaded};
    QImage lastFrame;
    std::unique_ptr<MainWindow> window;
    // Borrowed from the window: both dangle after window.reset() until createWindow finds them
    // again.
    GameView* view = nullptr;
    InputManager* input = nullptr;
};

TEST_F(PointerScreen, ThePictureCentreAimsTheConsolesGunAtTheFrameCentre)
{
    createWindow();
    input->setMouseCaptureEnabled(false);
    // The stored configuration is changed and handed back, so the fields not named here keep their
    // values. Index 1 is also the player that gunPlayer() and the input display's record are
    // checked for below.
    PlayerConfig menacer = input->storedPlayerConfig(0, 1);
    menacer.connected = true;
    menacer.controllerType = DeviceKind::Menacer;
    menacer.aimSource = 0;
    input->setPlayerConfig(0, 1, menacer);

    window->openGame(game, true);
    ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty() && view->hasFrame() && !lastFrame.isNull(); }));
    view->setFocus();
    ASSERT_TRUE(waitFor([&] { return view->hasFocus() && view->gunAimActive(); }));
    EXPECT_EQ(view->gunPlayer(), 1);

    // The aim point is the centre of the picture, not of the view, which may be larger than the
    // picture.
    const QRectF picture = view->displayRect();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, picture.center().toPoint());
    ASSERT_TRUE(waitFor([&] { return crossCentre(lastFrame) != QPoint(-1, -1); })) << "no gun cross";
    const QPoint centre = crossCentre(lastFrame);
    // One pixel of slack on each axis: a frame 320 wide accepts columns 159 to 161.
    EXPECT_LE(std::abs(centre.x() - lastFrame.width() / 2), 1) << centre.x();
    EXPECT_LE(std::abs(centre.y() - lastFrame.height() / 2), 1) << centre.y();
    // The button is still held here; the release has to come after this wait. The mask 0x6 accepts
    // either of bits 1 and 2.
    ASSERT_TRUE(waitFor([&] {
        const InputDisplay::Record gun = InputDisplay::readRecords(view->inputDisplay().state())[1];
        return gun.code == PortCodeMenacer && (gun.buttons & 0x6) != 0;
    })) << "the input display shows the trigger";
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, picture.center().toPoint());

    QTest::keyClick(view, Qt::Key_M);
    ASSERT_TRUE(waitFor([&] { return QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("audio/muted")).toBool(); }));
    EXPECT_TRUE(window->commandAction(HotkeyCommand::Mute)->isChecked());
    EXPECT_TRUE(view->statusDisplay().muted());

    // The first window is closed and destroyed before the volume is written, so nothing it saves
    // on the way out can replace the 35 that the second window must restore.
    window->close();
    window.reset();
    QSettings(settingsPath(), QSettings::IniFormat).setValue(QStringLiteral("audio/volume"), 35);
    createWindow();
    EXPECT_EQ(window->findChild<QSlider*>(QStringLiteral("masterVolumeSlider"))->value(), 35);
    EXPECT_EQ(window->findChild<AudioOutput*>()->volume(), 35);
    EXPECT_TRUE(window->commandAction(HotkeyCommand::Mute)->isChecked());
}

} // namespace

int main(int argc, char** argv)
{
    // Read by the stand-in when it is loaded: its gun cursor on by default.
    ::setenv("VCSTANDIN_CONTROLS", "option_values=genesis_plus_gx_gun_cursor:enabled|disabled", 1);
    // Must exist before a test creates a widget, and outlives them all by standing in main.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
