// The View and Sound menus: their entries, the settings they read and
// write, the display rules tied to the OSD entry, mute and the volume
// slider.
#include "tests/ui/window_fixture.h"

#include "audio/audio_output.h"
#include "input/input_types.h"
#include "video/game_view.h"

#include <QSlider>
#include <QTest>

namespace {

// Drives a main window through its View and Sound menus and checks the outcome in the widgets, in
// settings.ini and in the calls recorded by the session port. Stored values are written before
// createWindow(), because the window takes them up while it is built. window.reset() ends one
// window so that the next one can start from the same data folder. The helpers search the current
// window on each call, so they need a live window, and pointers they return must not be used after
// a reset.
class ViewMenusTest : public WindowFixture {
protected:
    // Searches by object name and hides WindowFixture::action(), which searches by visible text.
    // In this class a search by text goes through entry().
    QAction* action(const QString& name) const { return window->findChild<QAction*>(name); }
    // The title is compared with its mnemonic mark, so callers pass "&Вид" and not "Вид". The
    // result is null when no menu matches.
    QMenu* menuTitled(const QString& title) const
    {
        for (QAction* entry : window->menuBar()->actions())
            if (entry->menu() && entry->text() == title)
                return entry->menu();
        return nullptr;
    }
    // Only the part before a tab is compared: an entry "Без звука\tM" would match "Без звука", so
    // a shortcut shown after the tab does not matter.
    QAction* entry(QMenu* menu, const QString& text) const
    {
        for (QAction* a : menu->actions())
            if (a->text().section(QLatin1Char('\t'), 0, 0) == text)
                return a;
        return nullptr;
    }
    GameView* view() const { return qobject_cast<GameView*>(window->centralWidget()); }
    QSlider* slider() const { return window->findChild<QSlider*>(QStringLiteral("masterVolumeSlider")); }
};

} // namespace

TEST_F(ViewMenusTest, EntriesAndObjectNames)
{
    createWindow();
    QMenu* viewMenu = menuTitled(QStringLiteral("&Вид"));
    ASSERT_NE(viewMenu, nullptr);
    EXPECT_TRUE(viewMenu->isEnabled());
    for (const char* name : {"osdAction", "emulationFpsAction", "inputDisplayAction", "runTimerOffAction",
                             "runTimerTimeAction", "runTimerFramesAction", "shaderOff", "ntsc2", "ntsc3", "ntsc4",
                             "gameGearLcd", "shaderDither", "shaderMmpx", "shaderCustom", "shaderParameters",
                             "smsFmAction"})
        EXPECT_NE(action(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_NE(window->findChild<QMenu*>(QStringLiteral("shaderMenu")), nullptr);
    EXPECT_NE(window->findChild<QMenu*>(QStringLiteral("runTimerMenu")), nullptr);
    EXPECT_TRUE(action(QStringLiteral("shaderOff"))->isChecked());
    EXPECT_FALSE(action(QStringLiteral("shaderCustom"))->isEnabled()) << "it only shows a user preset";
    EXPECT_FALSE(action(QStringLiteral("shaderParameters"))->isEnabled());
    // No game has been loaded at this point, so entries tied to one console are still hidden.
    EXPECT_FALSE(action(QStringLiteral("gameGearLcd"))->isVisible());
    EXPECT_TRUE(action(QStringLiteral("osdAction"))->isChecked());

    QMenu* soundMenu = menuTitled(QStringLiteral("&Звук"));
    ASSERT_NE(soundMenu, nullptr);
    EXPECT_TRUE(soundMenu->isEnabled());
    QAction* mute = entry(soundMenu, QStringLiteral("Без звука"));
    ASSERT_NE(mute, nullptr);
    EXPECT_TRUE(mute->isCheckable());
    QAction* fm = action(QStringLiteral("smsFmAction"));
    EXPECT_FALSE(fm->isVisible());
    EXPECT_EQ(fm->toolTip(), QStringLiteral("Применяется при следующей загрузке игры или перезапуске питания."));
    ASSERT_NE(slider(), nullptr);
    EXPECT_EQ(slider()->maximum(), 100);
    // No settings were written, so 80 is the volume of a fresh data folder.
    EXPECT_EQ(slider()->value(), 80);
    EXPECT_EQ(window->commandAction(HotkeyCommand::Mute), mute);

    // The signal is emitted by hand, so no game or core is needed. The next check follows with no
    // pass of the event loop, so the window has to react within the emit.
    emit emulation.masterSystemChanged(true);
    EXPECT_TRUE(fm->isVisible());
}

TEST_F(ViewMenusTest, StoredValuesOutsideTheirRanges)
{
    struct Case {
        int runTimerMode;
        const char* checked;
        int aspect;
        // Index of the entry expected to be checked. -1 equals no index of the loop below and so
        // means that none is checked.
        int aspectChecked;
    };
    // The run timer mode is brought into 0 to 2: 7 ends at the frames entry and -1 at the off
    // entry. An aspect of 3 is not moved to a neighbour but leaves all three entries unchecked,
    // while 1 checks the second.
    const Case cases[] = {{7, "runTimerFramesAction", 3, -1}, {-1, "runTimerOffAction", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runTimerMode);
        writeSettings({{QStringLiteral("view/runTimerMode"), c.runTimerMode},
                       {QStringLiteral("view/aspect"), c.aspect},
                       {QStringLiteral("audio/volume"), 150}});
        createWindow();
        EXPECT_TRUE(action(QString::fromLatin1(c.checked))->isChecked());
        QMenu* aspect = nullptr;
        for (QMenu* menu : window->findChildren<QMenu*>())
            if (menu->title() == QStringLiteral("Соотношение сторон"))
                aspect = menu;
        ASSERT_NE(aspect, nullptr);
        for (int mode = 0; mode < 3; ++mode)
            EXPECT_EQ(aspect->actions().at(mode)->isChecked(), mode == c.aspectChecked) << mode;
        EXPECT_EQ(slider()->value(), 100);
        EXPECT_EQ(window->findChild<AudioOutput*>()->volume(), 100);
        // The window goes before the file is read, so the check also covers anything written while
        // it closes. It also keeps two windows from overlapping, since createWindow() builds the
        // new one before the old pointer is replaced.
        window.reset();
        EXPECT_EQ(storedSetting(QStringLiteral("audio/volume")).toInt(), 150) << "nothing written back";
    }
}

TEST_F(ViewMenusTest, FpsEntryWithTheOsdOffWaitsForTheOsd)
{
    writeSettings({{QStringLiteral("view/osd"), false}});
    createWindow();
    // Drops the calls made while the window was built, so that the exact list compared below holds
    // only what the FPS entry causes.
    port.calls.clear();
    action(QStringLiteral("emulationFpsAction"))->setChecked(true);
    EXPECT_EQ(storedSetting(QStringLiteral("view/emulationFps")).toBool(), true);
    EXPECT_TRUE(view()->statusDisplay().frameRateLines().isEmpty());
    // The setting is stored as true, yet the port is told false: what it gets is the entry's state
    // combined with that of the OSD.
    EXPECT_EQ(port.callsNamed(QStringLiteral("setShowEmulationFps")), QStringList {QStringLiteral("setShowEmulationFps(false)")});
    action(QStringLiteral("osdAction"))->setChecked(true);
    EXPECT_FALSE(view()->statusDisplay().frameRateLines().isEmpty());
    EXPECT_EQ(port.callsNamed(QStringLiteral("setShowEmulationFps")).last(), QStringLiteral("setShowEmulationFps(true)"));
    EXPECT_TRUE(action(QStringLiteral("emulationFpsAction"))->isChecked());
    EXPECT_EQ(storedSetting(QStringLiteral("view/osd")).toBool(), true);
}

TEST_F(ViewMenusTest, RunTimerEntriesStoreTheModeAndCountOnlyWithTheOsd)
{
    createWindow();
    port.calls.clear();
    action(QStringLiteral("runTimerTimeAction"))->trigger();
    EXPECT_EQ(storedSetting(QStringLiteral("view/runTimerMode")).toInt(), 1);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setRunTimerMode")).last(), QStringLiteral("setRunTimerMode(true)"));
    action(QStringLiteral("osdAction"))->setChecked(false);
    // The port only learns whether to count, so mode 1 arrived as true above. With the OSD off it
    // gets false although a timer mode is still chosen.
    EXPECT_EQ(port.callsNamed(QStringLiteral("setRunTimerMode")).last(), QStringLiteral("setRunTimerMode(false)"));
}

TEST_F(ViewMenusTest, MuteCommandAndStoredMute)
{
    createWindow();
    window->handleCommand(HotkeyCommand::Mute, true, true);
    QAction* mute = window->commandAction(HotkeyCommand::Mute);
    EXPECT_TRUE(mute->isChecked());
    EXPECT_EQ(storedSetting(QStringLiteral("audio/muted")).toBool(), true);
    EXPECT_TRUE(window->findChild<AudioOutput*>()->isMuted());
    EXPECT_TRUE(view()->statusDisplay().muted());
    // Ends the first window before the file is rewritten, so that the second one starts from the
    // stored mute and the volume 35.
    window.reset();

    writeSettings({{QStringLiteral("audio/muted"), true}, {QStringLiteral("audio/volume"), 35}});
    createWindow();
    EXPECT_TRUE(window->commandAction(HotkeyCommand::Mute)->isChecked());
    EXPECT_TRUE(window->findChild<AudioOutput*>()->isMuted());
    EXPECT_EQ(slider()->value(), 35);
    EXPECT_EQ(window->findChild<AudioOutput*>()->volume(), 35);
}

TEST_F(ViewMenusTest, SliderDragWritesTheVolumeOnceAfterTheLastMove)
{
    createWindow();
    // Sixty moves, from 79 down to 20, with no pass of the event loop between them, so a timer
    // cannot fire during the drag.
    for (int value = 79; value >= 20; --value)
        slider()->setValue(value);
    EXPECT_FALSE(storedSetting(QStringLiteral("audio/volume")).isValid()) << "nothing during the drag";
    QTest::qWait(250);
    EXPECT_FALSE(storedSetting(QStringLiteral("audio/volume")).isValid());
    // The two waits bracket the delay of the write: nothing is stored after about 250 ms, and the
    // last value, 20, is there after about 500 ms. A changed delay in the program needs changed
    // waits here.
    QTest::qWait(250);
    EXPECT_EQ(storedSetting(QStringLiteral("audio/volume")).toInt(), 20);
    EXPECT_EQ(window->findChild<AudioOutput*>()->volume(), 20);

    window->setVolume(25);
    EXPECT_EQ(slider()->value(), 25) << "volume changes elsewhere move the slider";
}

TEST_F(ViewMenusTest, IdleCursorSettingsReachTheView)
{
    struct Case {
        bool hide;
        int seconds;
        int intervalMs;
    };
    // The seconds are kept within 1 to 60 before they become milliseconds: 0 gives 1000 and 61
    // gives 60000. With hiding switched off the interval is 0, whatever the seconds say.
    for (const Case& c : {Case {true, 0, 1000}, Case {true, 61, 60000}, Case {false, 5, 0}}) {
        SCOPED_TRACE(c.seconds);
        writeSettings({{QStringLiteral("view/hideIdleCursor"), c.hide}, {QStringLiteral("view/cursorIdleSeconds"), c.seconds}});
        createWindow();
        EXPECT_EQ(view()->cursorIdleIntervalMs(), c.intervalMs);
        window.reset();
    }
}
