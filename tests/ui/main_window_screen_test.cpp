// The whole program's path on an X server: the main window on a real
// session with the stand-in core opens a game, shows its frames and the pause
// box, saves and loads a state slot, and stores its settings when it closes.
#include "media/qt_printers.h"
#include "scripting/script_command.h"
#include "session/emulation_session.h"
#include "support/bios_images.h"
#include "support/gui_thread_spy.h"
#include "support/standin_picture.h"
#include "testcore/fixture/disc_writer.h"
#include "tests/ui/screen_support.h"
#include "ui/main_window.h"
#include "video/game_view.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString standInCore()
{
    return QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so");
}

// What the X server shows of a widget.
QImage onScreen(const QWidget& widget)
{
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    return widget.screen()
        ->grabWindow(0, origin.x(), origin.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Pixels of the OSD's accent colour (the border of the status boxes, cyan,
// blended with the box where the scaled pen covers part of a pixel) in the
// area of the left column's first box.
int accentPixelsTopLeft(const QImage& screen)
{
    int found = 0;
    for (int y = 4; y < 60; ++y) {
        for (int x = 4; x < 160; ++x) {
            const QColor pixel = screen.pixelColor(x, y);
            if (pixel.green() > 150 && pixel.blue() > 150 && pixel.red() < pixel.green() - 50)
                ++found;
        }
    }
    return found;
}

// A window on a session with the stand-in core, and what the tests watch.
class MainWindowScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = data.filePath(QStringLiteral("demo.md"));
        ASSERT_TRUE(writeBuiltInGame(game));
        QObject::connect(&session, &EmulationSession::videoFrame, &session,
                         [this](const QImage& frame, double) { lastFrame = frame; });
        window = std::make_unique<MainWindow>(&session, data.path(), true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // An inactive window pauses the game (pause on focus loss).
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view = qobject_cast<GameView*>(window->centralWidget());
    }

    void openAndSeeFrames()
    {
        window->openGame(game, true);
        ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty() || !failed.isEmpty(); }));
        ASSERT_FALSE(loaded.isEmpty()) << failed.first().first().toString().toStdString();
        // The window's reaction follows the session's report on the event loop.
        EXPECT_TRUE(waitFor([&] { return window->windowTitle() == QStringLiteral("demo — Vimo Corvisio"); }));
        ASSERT_TRUE(waitFor([&] { return view->hasFrame() && view->frameCounter() > 10 && !lastFrame.isNull(); }));
    }

    // Pauses through the menu; the frame counter of the last frame.
    quint32 pause()
    {
        menuAction(*window, QStringLiteral("Пауза"))->trigger();
        EXPECT_TRUE(waitFor([&] { return !paused.isEmpty() && paused.last().first().toBool(); }));
        QTest::qWait(200);
        return drawnFrameCounter(lastFrame);
    }

    QTemporaryDir data;
    QString game;
    EmulationSession session {standInCore(), data.path()};
    GuiThreadSpy loaded {&session, &EmulationSession::gameLoaded};
    GuiThreadSpy failed {&session, &EmulationSession::errorOccurred};
    GuiThreadSpy slotReports {&session, &EmulationSession::stateSlotsChanged};
    GuiThreadSpy paused {&session, &EmulationSession::pausedChanged};
    GuiThreadSpy completed {&session, &EmulationSession::actionCompleted};
    QImage lastFrame;
    std::unique_ptr<MainWindow> window;
    GameView* view = nullptr;
};

TEST_F(MainWindowScreen, OpensAGameShowsItsFramesAndStoresItsSettingsOnClose)
{
    openAndSeeFrames();
    const quint32 first = pause();
    EXPECT_GT(first, 0u);
    menuAction(*window, QStringLiteral("Следующий кадр"))->trigger();
    ASSERT_TRUE(waitFor([&] { return drawnFrameCounter(lastFrame) > first; }));
    menuAction(*window, QStringLiteral("3"))->trigger();

    const QSize size = window->size();
    EXPECT_TRUE(window->close());
    window.reset();
    QSettings settings(QDir(data.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    EXPECT_FALSE(settings.value(QStringLiteral("window/geometry")).toByteArray().isEmpty());
    EXPECT_EQ(settings.value(QStringLiteral("emulation/slot")).toInt(), 3);
    EXPECT_EQ(settings.value(QStringLiteral("recent/files")).toStringList(),
              QStringList {QFileInfo(game).absoluteFilePath()});
    MainWindow reopened(&session, data.path(), true);
    EXPECT_EQ(reopened.size(), size);
}

// X is B of the first Mega Drive player; the stand-in shows the pad word
// it was given in its next frames.
TEST_F(MainWindowScreen, AKeyBoundToBPressesTheButtonTheGameReads)
{
    openAndSeeFrames();
    view->setFocus();
    ASSERT_TRUE(waitFor([&] { return view->hasFocus(); }));
    QTest::qWait(50);
    EXPECT_FALSE(drawnPadBit(lastFrame, 0, 0));
    QTest::keyPress(view, Qt::Key_X);
    EXPECT_TRUE(waitFor([&] { return drawnPadBit(lastFrame, 0, 0); }));
    EXPECT_FALSE(drawnPadBit(lastFrame, 1, 0)) << "the second player's port is not connected";
    QTest::keyRelease(view, Qt::Key_X);
    EXPECT_TRUE(waitFor([&] { return !drawnPadBit(lastFrame, 0, 0); }));
}

TEST_F(MainWindowScreen, AQuickLoadBringsTheFrameCounterBack)
{
    openAndSeeFrames();
    const quint32 saved = pause();
    menuAction(*window, QStringLiteral("3"))->trigger();
    menuAction(*window, QStringLiteral("Быстрое сохранение"))->trigger();
    ASSERT_TRUE(waitFor([&] { return !slotReports.isEmpty() && (slotReports.last().at(1).toUInt() & (1u << 3)); }));

    menuAction(*window, QStringLiteral("Пауза"))->trigger();
    ASSERT_TRUE(waitFor([&] { return drawnFrameCounter(lastFrame) >= saved + 60; }));
    const quint32 ran = pause();
    EXPECT_GE(ran, saved + 60);

    menuAction(*window, QStringLiteral("Быстрая загрузка"))->trigger();
    QTest::qWait(300);
    menuAction(*window, QStringLiteral("Следующий кадр"))->trigger();
    ASSERT_TRUE(waitFor([&] { return drawnFrameCounter(lastFrame) < ran; }));
    const quint32 back = drawnFrameCounter(lastFrame);
    EXPECT_GE(back, saved);
    EXPECT_LE(back, saved + 2);
}

TEST_F(MainWindowScreen, APausedGameShowsThePauseBoxOverItsPicture)
{
    openAndSeeFrames();
    EXPECT_EQ(accentPixelsTopLeft(onScreen(*view)), 0);
    pause();
    QTest::qWait(100);
    const QImage screen = onScreen(*view);
    EXPECT_GT(accentPixelsTopLeft(screen), 40) << "no pause box";
    // The picture, scaled without smoothing: each sampled frame pixel is seen
    // at the middle of its block on screen.
    const QImage frame = lastFrame.convertToFormat(QImage::Format_RGB32);
    const QRectF shown = view->displayRect();
    ASSERT_FALSE(shown.isEmpty());
    for (const QPoint at : {QPoint(160, 112), QPoint(40, 200), QPoint(300, 60), QPoint(200, 150)}) {
        const QColor expected = frame.pixelColor(at);
        const QColor seen = screen.pixelColor(int(shown.x() + (at.x() + 0.5) * shown.width() / frame.width()),
                                              int(shown.y() + (at.y() + 0.5) * shown.height() / frame.height()));
        EXPECT_EQ(seen.rgb(), expected.rgb()) << at.x() << ", " << at.y();
    }
}

// A frame handler's drawing is shown with its frame, the OSD off: the game
// item sticks to the picture, the hud item to the view's corner. The next
// frame without drawing shows none.
TEST_F(MainWindowScreen, AScriptsDrawingShowsWithItsFrameOnly)
{
    openAndSeeFrames();
    view->setOsdEnabled(false);
    auto command = std::make_shared<ScriptCommand>();
    command->scriptId = 1;
    command->path = QStringLiteral("draw.lua");
    command->source = "n = 0 emu.on('frame', function() n = n + 1 "
                      "  if n == 20 then draw.rect(10, 20, 30, 40, 0xFF0000FF) "
                      "    draw.text(0, 0, 'hi', 0xFFFFFFFF, 'hud') emu.pause() "
                      "  elseif n == 21 then emu.pause() end end)";
    ASSERT_TRUE(session.postScriptCommand(*command));
    const auto red = [](const QColor& pixel) { return pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60; };
    // The outline's edges, at native points, and the white of the text in
    // the view's corner.
    const auto outlineSeen = [&](const QImage& screen) {
        const QRectF shown = view->displayRect();
        const QSizeF native = lastFrame.size();
        int seen = 0;
        for (const QPointF at : {QPointF(25, 20), QPointF(10, 40), QPointF(40, 45), QPointF(25, 60)})
            seen += red(screen.pixelColor(int(shown.x() + at.x() * shown.width() / native.width()),
                                          int(shown.y() + at.y() * shown.height() / native.height())));
        return seen;
    };
    const auto whiteInCorner = [](const QImage& screen) {
        int found = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 24; ++x)
                found += screen.pixelColor(x, y).lightness() > 230;
        return found;
    };
    ASSERT_TRUE(waitFor([&] { return !paused.isEmpty() && paused.last().first().toBool(); }));
    QTest::qWait(200);
    const QImage drawn = onScreen(*view);
    EXPECT_EQ(outlineSeen(drawn), 4);
    EXPECT_GT(whiteInCorner(drawn), 5);

    paused.clear();
    menuAction(*window, QStringLiteral("Пауза"))->trigger();
    ASSERT_TRUE(waitFor([&] { return paused.size() >= 2 && paused.last().first().toBool(); }));
    QTest::qWait(200);
    const QImage plain = onScreen(*view);
    EXPECT_EQ(outlineSeen(plain), 0);
    EXPECT_EQ(whiteInCorner(plain), 0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// Three CUE discs of a USA game in their folders and the M3U that lists them.
QString writeThreeDiscGame(const QDir& folder)
{
    vcstandin::DataTrackRecipe data;
    data.regionByte = 'U';
    const QByteArray track = toBytes(vcstandin::buildDataTrack(data));
    QStringList entries;
    for (int disc = 1; disc <= 3; ++disc) {
        const QString name = QStringLiteral("disc%1").arg(disc);
        folder.mkpath(name);
        QFile bin(folder.filePath(name + QStringLiteral("/track01.bin")));
        EXPECT_TRUE(bin.open(QIODevice::WriteOnly) && bin.write(track) == track.size());
        QFile cue(folder.filePath(name + QLatin1Char('/') + name + QStringLiteral(".cue")));
        EXPECT_TRUE(cue.open(QIODevice::WriteOnly));
        cue.write(QByteArray::fromStdString(vcstandin::cueSheetText({{"track01.bin"}}, false)));
        entries.append(name + QLatin1Char('/') + name + QStringLiteral(".cue"));
    }
    QFile list(folder.filePath(QStringLiteral("Trilogy.m3u")));
    EXPECT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(entries.join(QLatin1Char('\n')).toUtf8());
    return list.fileName();
}

TEST_F(MainWindowScreen, AThreeDiscPlaylistFillsTheDriveMenuAndTheTrayFollowsTheSession)
{
    ASSERT_TRUE(writeSegaCdBios(QDir(data.path()).filePath(QStringLiteral("bios/usa.bin")), 'U'));
    const QString playlist = writeThreeDiscGame(QDir(data.path()));
    window->openGame(playlist, true);
    ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty() || !failed.isEmpty(); }));
    ASSERT_FALSE(loaded.isEmpty()) << failed.first().first().toString().toStdString();

    QMenu* drive = window->findChild<QMenu*>(QStringLiteral("discDriveMenu"));
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(waitFor([&] { return window->findChild<QAction*>(QStringLiteral("discChoice2")) != nullptr; }));
    EXPECT_TRUE(drive->isEnabled());
    EXPECT_EQ(drive->title(), QStringLiteral("Sega CD"));
    for (int disc = 0; disc < 3; ++disc) {
        const QAction* choice = window->findChild<QAction*>(QStringLiteral("discChoice%1").arg(disc));
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->text(), QStringLiteral("%1. disc%1.cue").arg(disc + 1));
        EXPECT_EQ(choice->isChecked(), disc == 0);
    }

    QAction* eject = window->findChild<QAction*>(QStringLiteral("ejectDisc"));
    ASSERT_NE(eject, nullptr);
    EXPECT_FALSE(eject->isChecked());
    eject->trigger();
    ASSERT_TRUE(waitFor([&] { return !completed.isEmpty() && completed.last().first() == QStringLiteral("Привод открыт"); }));
    EXPECT_TRUE(waitFor([&] { return eject->isChecked(); }));
    eject->trigger();
    ASSERT_TRUE(waitFor([&] { return completed.last().first() == QStringLiteral("Привод закрыт"); }));
    EXPECT_TRUE(waitFor([&] { return !eject->isChecked(); }));

    // The power cycle starts the disc game again from frame 0.
    ASSERT_TRUE(waitFor([&] { return !lastFrame.isNull() && drawnFrameCounter(lastFrame) > 60; }));
    menuAction(*window, QStringLiteral("Перезапуск питания"))->trigger();
    ASSERT_TRUE(waitFor([&] { return completed.last().first() == QStringLiteral("Перезапуск питания"); }));
    EXPECT_TRUE(failed.isEmpty()) << failed.last().first().toString().toStdString();
    EXPECT_TRUE(waitFor([&] { return drawnFrameCounter(lastFrame) < 30; }));
    const quint64 frames = view->frameCounter();
    EXPECT_TRUE(waitFor([&] { return view->frameCounter() > frames + 10; }));
    EXPECT_TRUE(drive->isEnabled());
}

} // namespace
