// The main window's construction, start-up pushes, menus, full screen and
// closing.
#include "tests/ui/stderr_capture.h"
#include "tests/ui/window_fixture.h"

#include "input/input_manager.h"
#include "session/emulation_session.h"
#include "video/game_view.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

// The titles in the order of the bar, with the "&" that marks the mnemonic, so a changed access
// key fails the comparison too.
QStringList menuTitles(const MainWindow& window)
{
    QStringList titles;
    for (QAction* action : window.menuBar()->actions())
        titles.append(action->text());
    return titles;
}

using MainWindowTest = WindowFixture;

TEST_F(MainWindowTest, IsBuiltWithItsViewAndTheNineMenus)
{
    MainWindow& w = createWindow();
    EXPECT_EQ(w.objectName(), QStringLiteral("mainWindow"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vimo Corvisio"));
    EXPECT_EQ(w.minimumSize(), QSize(640, 440));
    // The default size, as no geometry is stored yet. The tests that restore a geometry use other
    // sizes, so the default cannot pass for a restored one.
    EXPECT_EQ(w.size(), QSize(920, 620));
    EXPECT_TRUE(w.acceptDrops());
    EXPECT_NE(qobject_cast<GameView*>(w.centralWidget()), nullptr);
    // The menu bar is kept inside the window on every platform, not handed to the desktop.
    EXPECT_FALSE(w.menuBar()->isNativeMenuBar());
    EXPECT_EQ(menuTitles(w),
              (QStringList {QStringLiteral("&Файл"), QStringLiteral("&Эмуляция"), QStringLiteral("&Вид"),
                            QStringLiteral("&Звук"), QStringLiteral("&Сетевая игра"), QStringLiteral("Читы"),
                            QStringLiteral("&Настройки"), QStringLiteral("&Отладка"), QStringLiteral("&Справка")}));
}

// The gamepads start SDL, which would take SIGINT and SIGTERM for a quit
// event nobody reads; the program's own handling needs them left alone.
TEST_F(MainWindowTest, StartingTheGamepadsLeavesTheTerminationSignalsAlone)
{
    // Sets a known start: the test process may have inherited ignored signals or another handler,
    // and the comparison below would then say nothing about the window.
    for (const int number : {SIGINT, SIGTERM})
        ASSERT_NE(std::signal(number, SIG_DFL), SIG_ERR);
    createWindow();
    for (const int number : {SIGINT, SIGTERM}) {
        // The word struct is needed because a function has the same name. With a null new action
        // the call just reads the current handler and changes nothing.
        struct sigaction now {};
        ASSERT_EQ(::sigaction(number, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << number;
    }
}

// Compares the complete list of calls that building the window makes. A new push, a dropped one, a
// repeated one or a changed order fails this test, so a new setting needs its line at the right
// place.
TEST_F(MainWindowTest, StartUpPushesReachTheSessionInOrder)
{
    // Written before the window exists, since it reads its settings while it is built. Several
    // values change form on the way: "connected" and "disconnected" become setHardwareAttach(1,
    // 2), rewindSeconds 0 becomes setRewindEnabled(false), "nuked" becomes setYm2612Core(true) and
    // runTimerMode 2 becomes setRunTimerMode(true).
    writeSettings({{QStringLiteral("emulation/region"), 2},
                   {QStringLiteral("emulation/cdMode"), QStringLiteral("connected")},
                   {QStringLiteral("emulation/x32Mode"), QStringLiteral("disconnected")},
                   {QStringLiteral("emulation/fastForwardFactor"), 8},
                   {QStringLiteral("emulation/rewindSeconds"), 0},
                   {QStringLiteral("emulation/cd32xRamCartMiB"), 16},
                   {QStringLiteral("audio/ym2612Core"), QStringLiteral("nuked")},
                   {QStringLiteral("view/emulationFps"), true},
                   {QStringLiteral("view/runTimerMode"), 2},
                   {QStringLiteral("achievements/enabled"), true}});
    createWindow();
    QStringList expected {QStringLiteral("setControllerAdapter(0)")};
    // Each port gives two calls, connection first. Just port 0 starts connected, while six buttons
    // are on for all eight. The loop variable hides the fixture's port member inside the loop.
    for (int port = 0; port < 8; ++port) {
        expected.append(QStringLiteral("setPortConnected(%1, %2)").arg(port).arg(port == 0 ? "true" : "false"));
        expected.append(QStringLiteral("setSixButton(%1, true)").arg(port));
    }
    // Settings not written above show their defaults here, for example a speed of 100 percent and
    // 128 MiB of rewind memory.
    expected += QStringList {
        QStringLiteral("setRegion(2)"),
        QStringLiteral("setGameGearLcd(false)"),
        QStringLiteral("setMasterSystemFm(true)"),
        QStringLiteral("setLowPassFilter(false)"),
        QStringLiteral("setFirecoreDmcPcm(true)"),
        QStringLiteral("setYm2612Core(true)"),
        QStringLiteral("setAutoApplyPatches(false)"),
        QStringLiteral("setAutoFixChecksum(false)"),
        QStringLiteral("setFastCdLoading(false)"),
        QStringLiteral("setPerGameCdBackup(true)"),
        QStringLiteral("setRemoveSpriteLimit(false)"),
        QStringLiteral("setHardwareAttach(1, 2)"),
        QStringLiteral("setCd32xRamCart(16)"),
        QStringLiteral("setFastForwardFactor(8)"),
        QStringLiteral("setSpeedPercent(100)"),
        QStringLiteral("setRewindEnabled(false)"),
        QStringLiteral("setRewindAudio(true)"),
        QStringLiteral("setRewindSpeed(true, 1)"),
        QStringLiteral("setRewindMemoryMiB(128)"),
        QStringLiteral("setShowEmulationFps(true)"),
        QStringLiteral("setInputDisplay(false)"),
        QStringLiteral("setRunTimerMode(true)"),
    };
    // Port 2 is the Mega Drive's second Justifier gun, unplugged by default.
    for (int port = 0; port < 8; ++port)
        expected.append(QStringLiteral("setPortDeviceType(%1, %2)").arg(port).arg(port == 2 ? 3 : 0));
    // The pad and the unplugged ports aim nowhere.
    for (int port = 0; port < 3; ++port)
        expected.append(QStringLiteral("setGunAim(%1, 0, 0, true)").arg(port));
    // The last push. With it the list has 1 + 16 + 22 + 8 + 3 + 1 = 51 calls.
    expected.append(QStringLiteral("setAchievementsEnabled(true, false)"));
    // The view's geometry settings reset the analog pointer, which is no
    // setting of the session.
    QStringList pushes = port.calls;
    // Works on a copy, so the port's own record stays whole. The call is dropped wherever it
    // occurs, so its place and number are not checked.
    pushes.removeAll(QStringLiteral("bumpInputGeneration()"));
    EXPECT_EQ(pushes, expected);
}

TEST_F(MainWindowTest, WithoutAGameTheGameEntriesAreDisabledAndTheChoicesUsable)
{
    createWindow();
    for (const char* text : {"Пауза", "Сброс", "Перезапуск питания", "Следующий кадр", "Предыдущий кадр", "Ускорение",
                             "Перемотка назад", "Быстрое сохранение", "Быстрая загрузка", "Сохранить в файл…",
                             "Загрузить из файла…", "Сохранить скриншот", "Закрыть игру"}) {
        // Names the entry in a failure message, since the loop runs the same two checks for every
        // text.
        SCOPED_TRACE(text);
        // A renamed entry stops the test here with its text instead of crashing on a null pointer
        // in the next line.
        ASSERT_NE(action(QString::fromUtf8(text)), nullptr);
        EXPECT_FALSE(action(QString::fromUtf8(text))->isEnabled());
    }
    // The region, the slot and the focus choice are settings and can be made before a game is
    // open.
    EXPECT_TRUE(window->findChild<QMenu*>(QStringLiteral("regionMenu"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("Пауза при потере фокуса"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("Открыть игру…"))->isEnabled());
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_TRUE(action(QString::number(slot))->isEnabled());
    // Menus of later parts are there but not usable yet.
    EXPECT_FALSE(topMenu(QStringLiteral("&Отладка"))->menuAction()->isEnabled());
    EXPECT_TRUE(topMenu(QStringLiteral("&Эмуляция"))->menuAction()->isEnabled());
    EXPECT_TRUE(topMenu(QStringLiteral("&Настройки"))->menuAction()->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("Управление…"))->isEnabled());
}

TEST_F(MainWindowTest, ALoadedGameEnablesItsEntries)
{
    // With rewinding off in the settings, its entry has to stay disabled even though a game is
    // loaded.
    writeSettings({{QStringLiteral("emulation/rewindEnabled"), false}});
    createWindow();
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    for (const char* text : {"Пауза", "Сброс", "Перезапуск питания", "Ускорение", "Быстрое сохранение",
                             "Быстрая загрузка", "Сохранить в файл…", "Загрузить из файла…", "Сохранить скриншот",
                             "Закрыть игру"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(action(QString::fromUtf8(text))->isEnabled());
    }
    EXPECT_FALSE(action(QStringLiteral("Перемотка назад"))->isEnabled());
    // Frame steps need the pause.
    EXPECT_FALSE(action(QStringLiteral("Следующий кадр"))->isEnabled());
    // This is the session's report and not a user's click. It has to tick the entry without
    // sending setPaused back, which the zero count below checks; an echo would answer each report
    // with a command.
    emit emulation.pausedChanged(true);
    EXPECT_TRUE(action(QStringLiteral("Пауза"))->isChecked());
    EXPECT_TRUE(action(QStringLiteral("Следующий кадр"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("Предыдущий кадр"))->isEnabled());
    EXPECT_EQ(port.count(QStringLiteral("setPaused")), 0);

    // The entry is checked by now, so triggering it unchecks it and asks for setPaused(false).
    action(QStringLiteral("Пауза"))->trigger();
    EXPECT_EQ(port.callsNamed(QStringLiteral("setPaused")), QStringList {QStringLiteral("setPaused(false)")});
}

TEST_F(MainWindowTest, SlotAndRegionChoicesWithAndWithoutAGame)
{
    createWindow();
    // Start-up already pushed a setRegion, which would spoil the exact lists below.
    port.calls.clear();
    action(QStringLiteral("7"))->trigger();
    EXPECT_TRUE(action(QStringLiteral("7"))->isChecked());
    EXPECT_EQ(storedSetting(QStringLiteral("emulation/slot")).toInt(), 7);
    // Without a game the slot is kept in the settings alone; the session is not told.
    EXPECT_EQ(port.count(QStringLiteral("selectStateSlot")), 0);

    action(QStringLiteral("США (NTSC-U)"))->trigger();
    // The region, unlike the slot, goes to the session even when no game is loaded.
    EXPECT_EQ(port.callsNamed(QStringLiteral("setRegion")), QStringList {QStringLiteral("setRegion(2)")});
    EXPECT_EQ(storedSetting(QStringLiteral("emulation/region")).toInt(), 2);

    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    action(QStringLiteral("3"))->trigger();
    // The list holds this one call: the earlier choice of slot 7 was not sent later by the load
    // either.
    EXPECT_EQ(port.callsNamed(QStringLiteral("selectStateSlot")), QStringList {QStringLiteral("selectStateSlot(3)")});
    action(QStringLiteral("Быстрое сохранение"))->trigger();
    action(QStringLiteral("Быстрая загрузка"))->trigger();
    // Both quick commands carry the slot chosen last, so 3 and no longer the 7 from before the
    // load.
    EXPECT_EQ(port.callsNamed(QStringLiteral("quickSave")), QStringList {QStringLiteral("quickSave(3)")});
    EXPECT_EQ(port.callsNamed(QStringLiteral("quickLoad")), QStringList {QStringLiteral("quickLoad(3)")});

    // Stepping the slot wraps around in both directions.
    window->selectStateSlot(10);
    // There are ten slots, 0 to 9: one past the end, 10, becomes 0, and -1 becomes 9.
    EXPECT_TRUE(action(QStringLiteral("0"))->isChecked());
    window->selectStateSlot(-1);
    EXPECT_TRUE(action(QStringLiteral("9"))->isChecked());
}

TEST_F(MainWindowTest, EjectFollowsOnlyTheReportedTray)
{
    createWindow();
    QAction* eject = window->findChild<QAction*>(QStringLiteral("ejectDisc"));
    ASSERT_NE(eject, nullptr);
    EXPECT_FALSE(eject->isEnabled());
    // One disc, the first chosen, tray closed and no MegaLD. That enables ejecting, but a list of
    // one leaves nothing to select, so its menu stays disabled.
    emit emulation.discStateChanged({writeFile(QStringLiteral("disc.cue"))}, 0, false, false);
    EXPECT_TRUE(eject->isEnabled());
    EXPECT_FALSE(window->findChild<QMenu*>(QStringLiteral("discSelectionMenu"))->isEnabled());

    eject->trigger();
    EXPECT_EQ(port.callsNamed(QStringLiteral("setDiscTrayOpen")),
              QStringList {QStringLiteral("setDiscTrayOpen(true)")});
    // Triggering a checkable action flips its tick by itself. The window has to undo that, because
    // the tick shows the tray the session reported and not the one that was asked for.
    EXPECT_FALSE(eject->isChecked());
    // The same disc reported with the tray open; this is what sets the tick.
    emit emulation.discStateChanged({writeFile(QStringLiteral("disc.cue"))}, 0, true, false);
    EXPECT_TRUE(eject->isChecked());
}

TEST_F(MainWindowTest, DiscListAndMegaLdSides)
{
    createWindow();
    const QStringList discs {writeFile(QStringLiteral("one.cue")), writeFile(QStringLiteral("two.cue"))};
    emit emulation.discStateChanged(discs, 0, false, false);
    QMenu* list = window->findChild<QMenu*>(QStringLiteral("discSelectionMenu"));
    ASSERT_EQ(list->actions().size(), 2);
    EXPECT_TRUE(list->isEnabled());
    // Entries count from 1 and show the file name without its folder, while the command below
    // counts from 0: the entry "2. two.cue" sends selectDisc(1).
    EXPECT_EQ(list->actions()[1]->text(), QStringLiteral("2. two.cue"));

    // A choice stays unchecked until the session reports the new disc.
    list->actions()[1]->trigger();
    EXPECT_EQ(port.callsNamed(QStringLiteral("selectDisc")), QStringList {QStringLiteral("selectDisc(1)")});
    EXPECT_TRUE(list->actions()[0]->isChecked());

    // The last argument says MegaLD. The same entries then stand for sides of a disc, so the names
    // passed in are not shown: "a" appears as "Сторона 1". The eject entry is hidden.
    emit emulation.discStateChanged({QStringLiteral("a"), QStringLiteral("b")}, 1, false, true);
    EXPECT_EQ(window->findChild<QMenu*>(QStringLiteral("discDriveMenu"))->title(), QStringLiteral("MegaLD"));
    EXPECT_EQ(list->title(), QStringLiteral("Стороны диска"));
    EXPECT_EQ(list->actions()[0]->text(), QStringLiteral("Сторона 1"));
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("ejectDisc"))->isVisible());
}

TEST_F(MainWindowTest, GameSpeedStepsWithinItsLimits)
{
    createWindow();
    QMenu* speed = window->findChild<QMenu*>(QStringLiteral("gameSpeedMenu"));
    EXPECT_FALSE(speed->isEnabled());
    EXPECT_EQ(speed->title(), QStringLiteral("Скорость игры: 100%"));
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    EXPECT_TRUE(speed->isEnabled());
    // At 100 percent there is nothing to reset, so the entry is enabled by a changed speed and not
    // by the game alone.
    EXPECT_FALSE(action(QStringLiteral("Вернуть 100%"))->isEnabled());

    action(QStringLiteral("Ускорить на 5%"))->trigger();
    EXPECT_EQ(speed->title(), QStringLiteral("Скорость игры: 105%"));
    action(QStringLiteral("Вернуть 100%"))->trigger();
    // mid(1) skips the setSpeedPercent(100) pushed at start-up and leaves the two calls made here,
    // 105 and then 100.
    EXPECT_EQ(port.callsNamed(QStringLiteral("setSpeedPercent")).mid(1),
              (QStringList {QStringLiteral("setSpeedPercent(105)"), QStringLiteral("setSpeedPercent(100)")}));
    // Values outside 5 to 200 are brought to the nearer limit: 1 gives 5 and 500 gives 200. At a
    // limit, the entry that would step past it is disabled.
    window->setSpeedPercent(1);
    EXPECT_EQ(window->effectiveSpeedPercent(), 5);
    EXPECT_FALSE(action(QStringLiteral("Замедлить на 5%"))->isEnabled());
    window->setSpeedPercent(500);
    EXPECT_EQ(window->effectiveSpeedPercent(), 200);
    EXPECT_FALSE(action(QStringLiteral("Ускорить на 5%"))->isEnabled());
}

TEST_F(MainWindowTest, FastForwardAndRewindExcludeEachOther)
{
    createWindow();
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    port.calls.clear();
    QAction* fastForward = action(QStringLiteral("Ускорение"));
    QAction* rewind = action(QStringLiteral("Перемотка назад"));
    // setChecked() emits toggled() but not triggered(), so this holds only while the window
    // listens for the change of state.
    fastForward->setChecked(true);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setFastForwardHeld")),
              QStringList {QStringLiteral("setFastForwardHeld(true)")});
    // Holding one lets go of the other: the session must be told that fast forward has ended, and
    // its entry must lose the tick.
    rewind->setChecked(true);
    EXPECT_FALSE(fastForward->isChecked());
    EXPECT_EQ(port.callsNamed(QStringLiteral("setFastForwardHeld")).last(),
              QStringLiteral("setFastForwardHeld(false)"));
    EXPECT_EQ(port.callsNamed(QStringLiteral("setRewindHeld")).last(), QStringLiteral("setRewindHeld(true)"));
    // Hardcore mode takes the rewind away.
    emit emulation.achievementsHardcoreChanged(true);
    // Disabling the entry is not enough while the rewind is held. It has to be released too, or
    // the session would go on rewinding.
    EXPECT_FALSE(rewind->isChecked());
    EXPECT_FALSE(rewind->isEnabled());
    EXPECT_EQ(port.callsNamed(QStringLiteral("setRewindHeld")).last(), QStringLiteral("setRewindHeld(false)"));
}

TEST_F(MainWindowTest, PadMasksOfTheEightPortsReachTheSession)
{
    createWindow();
    port.calls.clear();
    auto* input = window->findChild<InputManager*>();
    // The call is recorded in decimal, so the mask 0x30 appears as 48.
    emit input->maskChanged(5, 0x30);
    // Ports run from 0 to 7. The numbers on either side, 8 and -1, must be dropped before they
    // reach the session, so the list below holds one call.
    emit input->maskChanged(8, 0x1);
    emit input->maskChanged(-1, 0x1);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setPadState")), QStringList {QStringLiteral("setPadState(5, 48)")});
}

TEST_F(MainWindowTest, OpenAndQuitKeysWorkInFullScreenWithoutTheMenuBar)
{
    MainWindow& w = createWindow();
    w.show();
    w.activateWindow();
    // Key shortcuts work in the active window only, so the keys have to wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.setFullScreen(true);
    // The point of the test: with the menu bar hidden, the keys must still work without it.
    ASSERT_FALSE(w.isMenuBarVisible());
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    // The file prompt shows that the key arrived. Its title tells it apart from other requests for
    // a file.
    ASSERT_EQ(prompts.fileRequests.size(), 1);
    EXPECT_EQ(prompts.fileRequests[0].title, QStringLiteral("Открыть игру"));
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, EscapeLeavesFullScreenAsTheFullScreenKeyDoes)
{
    MainWindow& w = createWindow();
    w.show();
    QAction* entry = action(QStringLiteral("Полный экран"));
    ASSERT_NE(entry, nullptr);
    // Sent straight to the window with sendEvent(), so the test needs neither focus nor an active
    // window.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &escape);
    // Outside full screen, Escape changes nothing. In particular it must not act as a toggle and
    // enter full screen.
    EXPECT_FALSE(w.isFullScreen());
    EXPECT_TRUE(w.isMenuBarVisible());

    w.setFullScreen(true);
    EXPECT_TRUE(w.isFullScreen());
    EXPECT_TRUE(entry->isChecked());
    EXPECT_FALSE(w.isMenuBarVisible());
    QApplication::sendEvent(&w, &escape);
    // Leaving must bring back three things together: the window state, the tick of the entry and
    // the menu bar.
    EXPECT_FALSE(w.isFullScreen());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_TRUE(w.isMenuBarVisible());

    w.setFullScreen(true);
    // An extra Shift makes it another key, so the window has to stay in full screen.
    QKeyEvent altShiftReturn(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&w, &altShiftReturn);
    EXPECT_TRUE(w.isFullScreen());
    // The Enter key of the number pad comes with the keypad modifier. It must be ignored in the
    // comparison, so that Alt with this key works as Alt with Return does.
    QKeyEvent altEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
    QApplication::sendEvent(&w, &altEnter);
    EXPECT_FALSE(w.isFullScreen());
    EXPECT_FALSE(entry->isChecked());
    EXPECT_TRUE(w.isMenuBarVisible());
}

TEST_F(MainWindowTest, ClosingInFullScreenStoresTheGeometryOfTheFirstRequest)
{
    MainWindow& w = createWindow();
    w.show();
    w.resize(800, 500);
    w.setFullScreen(true);
    // A second request while already in full screen must not replace the remembered geometry. If
    // it did, the size of the screen would be stored in place of 800 by 500.
    w.setFullScreen(true);
    EXPECT_TRUE(w.isFullScreen());
    EXPECT_TRUE(w.close());
    // The first window is gone before the second reads the settings from the same folder.
    window.reset();
    MainWindow restored(port, prompts, data.path(), true);
    EXPECT_EQ(restored.size(), QSize(800, 500));
}

// The session of the program itself: the window's commands reach its queue.
TEST(MainWindowOnASession, TheSettingsFileHoldsTheGeometryAfterwards)
{
    // Declared first and so destroyed last: the session and the windows use this folder until
    // their end.
    QTemporaryDir data;
    // A path with no core behind it is enough, as the test opens no game and looks at the stored
    // geometry alone.
    EmulationSession session(QStringLiteral("/nonexistent/core.so"), data.path());
    const QString settingsPath = QDir(data.path()).filePath(QStringLiteral("settings.ini"));
    {
        // The block ends the window by its destructor, without a call of close(). The geometry has
        // to be in the file by then.
        MainWindow window(&session, data.path(), true);
        window.show();
        EXPECT_EQ(window.size(), QSize(920, 620));
        window.resize(700, 500);
    }
    EXPECT_FALSE(
        QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("window/geometry")).toByteArray().isEmpty());
    MainWindow restored(&session, data.path(), true);
    // 700 by 500 differs from the default of 920 by 620, so the size can only come from the file.
    EXPECT_EQ(restored.size(), QSize(700, 500));
}

// Starts each test with a shown window, a loaded game and an empty record of calls. The script
// question is replaced by a counter with a set answer, so a test can tell how often a close asked
// and what a refusal does.
class ClosingTest : public WindowFixture {
protected:
    int scriptQuestions = 0;
    bool scriptAnswer = true;

    void SetUp() override
    {
        createWindow().show();
        // The first check is left out; the second is the question about scripts. The function
        // refers to this fixture, which owns the window and outlives it.
        window->setDiscardChecks(nullptr, [this] {
            ++scriptQuestions;
            return scriptAnswer;
        });
        loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
        // The calls from start-up and loading are dropped, so the counts in the tests are those of
        // the close alone.
        port.calls.clear();
    }
};

TEST_F(ClosingTest, DecliningTheScriptQuestionStopsNothing)
{
    port.movieRecording = true;
    // The question comes before any command that stops something. A refusal therefore leaves the
    // recording and the game running, which the two zero counts show.
    scriptAnswer = false;
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(scriptQuestions, 1);
    EXPECT_EQ(port.count(QStringLiteral("closeGame")), 0);
    EXPECT_EQ(port.count(QStringLiteral("stopMovie")), 0);
}

TEST_F(ClosingTest, ARecordingIsFinishedFirstAndTheRetryAsksNoMore)
{
    port.movieRecording = true;
    EXPECT_FALSE(window->close());
    // The first close was agreed to and is still waiting for the recording. Trying again must
    // neither ask nor send closeGame a second time, so both counts stay at 1.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(port.count(QStringLiteral("closeGame")), 1);
    EXPECT_EQ(scriptQuestions, 1);
    EXPECT_TRUE(window->isVisible());

    // The flag is cleared before the signal, which carries no state of its own. The pending close
    // then goes through without another call of close().
    port.movieRecording = false;
    emit emulation.movieFileOperationChanged();
    // The window closes on a later pass of the event loop and not within the emit.
    QTest::qWait(20);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(scriptQuestions, 1);
    EXPECT_FALSE(storedSetting(QStringLiteral("window/geometry")).toByteArray().isEmpty());
}

TEST_F(ClosingTest, ARecordingWaitingForItsFileIsStoppedInsteadOfClosed)
{
    // With a recording that still lacks its file, the close sends stopMovie in place of closeGame.
    // The window stays open in the meantime.
    port.unsavedRecording = true;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(port.count(QStringLiteral("stopMovie")), 1);
    EXPECT_EQ(port.count(QStringLiteral("closeGame")), 0);
}

TEST_F(ClosingTest, AnErrorWhileWaitingKeepsTheWindowAndTheNextCloseAsksAgain)
{
    port.movieRecording = true;
    EXPECT_FALSE(window->close());
    // An error ends the pending close, so that the user can react to it. The text reaches the
    // prompt unchanged, tags included.
    emit emulation.errorOccurred(QStringLiteral("<b>disk full</b>"));
    EXPECT_EQ(prompts.warnings, QStringList {QStringLiteral("<b>disk full</b>")});
    port.movieRecording = false;
    // The same report that finishes a pending close in the test of the finished recording must do
    // nothing here, since the error has cleared it.
    emit emulation.movieFileOperationChanged();
    QTest::qWait(20);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->close());
    // One question for the close that was given up and one for the new close: consent does not
    // outlast the error.
    EXPECT_EQ(scriptQuestions, 2);
}

TEST_F(ClosingTest, AVideoExportIsStoppedAndTheWindowClosesWhenItEnds)
{
    // While the video is exported, the emulation menu and the entry for opening a game are
    // disabled, so no other game can be opened from there.
    emit emulation.videoRecordingChanged(true, true, QString());
    EXPECT_FALSE(topMenu(QStringLiteral("&Эмуляция"))->menuAction()->isEnabled());
    EXPECT_FALSE(action(QStringLiteral("Открыть игру…"))->isEnabled());
    EXPECT_FALSE(window->close());
    // The close asks the export to stop and waits. The report of its end is what closes the
    // window, without a second question.
    EXPECT_EQ(port.count(QStringLiteral("stopVideoRecording")), 1);
    EXPECT_TRUE(window->isVisible());
    emit emulation.videoRecordingFinished(data.filePath(QStringLiteral("v.mov")), QString());
    QTest::qWait(20);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(scriptQuestions, 1);
}

// What a termination signal does: a close that asks nothing, past a modal
// dialog that was open, stored as a close by the user is.
TEST_F(ClosingTest, ACloseWithoutQuestionsAsksNothingAndEndsAnOpenDialog)
{
    // If the question were asked after all, this answer would stop the close, so the test would
    // fail twice.
    scriptAnswer = false;
    QDialog dialog(window.get());
    dialog.setModal(true);
    // -1 is neither Rejected (0) nor Accepted (1), so it cannot be mistaken for a result of the
    // dialog.
    int dialogResult = -1;
    // exec() blocks until the dialog ends, so the close is queued first. The zero timer fires
    // inside the dialog's own event loop, as a close from outside would.
    QTimer::singleShot(0, window.get(), [&] { window->closeWithoutQuestions(); });
    dialogResult = dialog.exec();
    EXPECT_EQ(dialogResult, int(QDialog::Rejected));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(scriptQuestions, 0);
    EXPECT_FALSE(storedSetting(QStringLiteral("window/geometry")).toByteArray().isEmpty());
}

// The session reports a failed save RAM write while it stops: no box
// pops up for a window that is gone, the line on stderr remains.
TEST_F(ClosingTest, AfterTheCloseErrorsGoToStderrAlone)
{
    const QString text = QStringLiteral("Не удалось записать сохранение");
    EXPECT_TRUE(window->close());
    // The capture must equal the text and one line break, so anything else written to stderr fails
    // as well.
    EXPECT_EQ(stderrOf([&] { emit emulation.errorOccurred(text); }), text.toUtf8() + '\n');
    EXPECT_TRUE(prompts.warnings.isEmpty());

    // The program's own end after the event loop, as in the test modes.
    createWindow();
    // The new window is not closed here. stopPrompting() alone must have the same effect: the
    // error goes to stderr and no warning is shown.
    window->stopPrompting();
    EXPECT_EQ(stderrOf([&] { emit emulation.errorOccurred(text); }), text.toUtf8() + '\n');
    EXPECT_TRUE(prompts.warnings.isEmpty());
}

TEST_F(ClosingTest, ACloseWithoutQuestionsStillWaitsForTheRecording)
{
    port.movieRecording = true;
    // Asking nothing does not mean waiting for nothing: the recording is still finished before the
    // window goes, and the refusing answer shows that no question slipped in.
    scriptAnswer = false;
    window->closeWithoutQuestions();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(port.count(QStringLiteral("closeGame")), 1);
    port.movieRecording = false;
    // Finishes the waiting close just as in the case with questions; the count of questions is
    // still 0 afterwards.
    emit emulation.movieFileOperationChanged();
    QTest::qWait(20);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(scriptQuestions, 0);
}

TEST_F(ClosingTest, ARefusedCloseCommandClearsThePendingCloseWithAMessage)
{
    port.movieRecording = true;
    // The full queue is played by refusing closeGame. No report could ever end a wait for a
    // command that was not accepted, so the close must not stay pending.
    port.refused.insert(QStringLiteral("closeGame"));
    EXPECT_FALSE(window->close());
    const GameView* view = qobject_cast<GameView*>(window->centralWidget());
    ASSERT_FALSE(view->toastBoard().toasts().isEmpty());
    EXPECT_EQ(view->toastBoard().toasts().last().text,
              QStringLiteral("Команда не принята: очередь эмуляции переполнена."));
    port.refused.clear();
    EXPECT_FALSE(window->close());
    // A refused call is recorded too, so the count is 2: one refused and one accepted. The second
    // close runs from the start and asks again, which it would not do if the first were still
    // pending.
    EXPECT_EQ(port.count(QStringLiteral("closeGame")), 2);
    EXPECT_EQ(scriptQuestions, 2);
}

} // namespace
