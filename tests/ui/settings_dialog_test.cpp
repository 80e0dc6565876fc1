// The emulator settings dialog on an idle window: the frame, its icons, and
// what OK and Cancel write and tell the session.
#include "app/data_directories.h"
#include "audio/audio_output.h"
#include "core/bios_manager.h"
#include "input/controls_page.h"
#include "net/ban_file.h"
#include "tests/audio/fake_audio_backend.h"
#include "tests/ui/window_fixture.h"
#include "ui/audio_device_list.h"
#include "ui/bios_settings_page.h"
#include "ui/settings_dialog.h"
#include "ui/settings_page_frame.h"
#include "video/game_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

namespace {

// Runs the dialog without a modal loop: the prompts hand it to a function, and the calls the
// window makes to the session are recorded as text in port.calls. A test can thus check the
// settings file, the calls and the widgets one after another.
class SettingsDialogTest : public WindowFixture {
protected:
    // A missing file reads as empty bytes, so a comparison also notices when a file that was not
    // there gets written.
    QByteArray settingsBytes() const
    {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Opens the dialog on page, runs body on it, then presses OK or Cancel.
    void runDialog(int page, const std::function<void(SettingsDialog&)>& body, bool ok)
    {
        // Called from inside showSettingsDialog(), while the references it captures are still in
        // scope. Each runDialog() installs its own handler.
        prompts.dialogHandler = [&](QDialog& shown) {
            auto& dialog = static_cast<SettingsDialog&>(shown);
            // Shown, not executed: visibility checks work, yet the call returns at once and the
            // body runs in a straight line.
            dialog.show();
            body(dialog);
            auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("settingsButtons"));
            // Goes through the real button, so whatever OK checks before accepting takes part. The
            // body may have called accept() itself and been refused; such tests leave with Cancel.
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            return dialog.result();
        };
        window->showSettingsDialog(page);
    }

    // Looks a widget up by object name and records a failure with that name when it is missing.
    // The check is not fatal because the function returns a value, so the caller still receives
    // the null.
    template <typename Widget>
    static Widget* widget(SettingsDialog& dialog, const QString& name)
    {
        auto* found = dialog.findChild<Widget*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // The calls of the settings receivers, without the held input and the
    // focus pass that every dialog's opening and closing sends.
    QStringList settingCalls() const
    {
        static const QStringList passes {QStringLiteral("bumpInputGeneration"), QStringLiteral("setFrameAdvanceHeld"),
                                         QStringLiteral("setStepBackHeld"), QStringLiteral("setRewindHeld"),
                                         QStringLiteral("setFastForwardHeld"), QStringLiteral("setFocusPaused")};
        QStringList kept;
        // A recorded call looks like setRewindHeld(false); the part before the bracket is its
        // name. The order of the calls that are kept is preserved, and one test relies on it.
        for (const QString& call : port.calls) {
            if (!passes.contains(call.section(QLatin1Char('('), 0, 0)))
                kept.append(call);
        }
        return kept;
    }

    // Starts a key capture of the first row's keyboard cell.
    static void startCapture(ControlsPage& page)
    {
        page.findChild<QTableWidget*>(QStringLiteral("gameMappingTable"))->setCurrentCell(0, 1);
        auto* assign = page.findChild<QPushButton*>(QStringLiteral("assignBinding"));
        // A disabled button would ignore the click and leave no capture pending. The check
        // therefore also shows that the page is ready for a new one, which matters where this runs
        // twice on the same page.
        ASSERT_TRUE(assign && assign->isEnabled());
        assign->click();
    }

    // Selects by the entry's data and not by its position or label, so reordering or translating a
    // list does not change what the tests choose. Data that is not in the list leaves the box
    // without a selection.
    static void choose(SettingsDialog& dialog, const QString& combo, const QVariant& data)
    {
        auto* box = widget<QComboBox>(dialog, combo);
        box->setCurrentIndex(box->findData(data));
    }
};

TEST(SettingsDialogFrame, SizeFollowsTheAvailableArea)
{
    // The numbers fit a margin of 48 by 72 and fixed upper bounds. For 1280 by 720 the width is
    // held at 1100 and the height is 720 - 72 = 648. For 800 by 600 both sizes become 752 by 528,
    // so the minimum never exceeds the initial size.
    const struct {
        QSize available, initial, minimum;
    } cases[] = {
        {{1280, 720}, {1100, 648}, {800, 560}},
        {{800, 600}, {752, 528}, {752, 528}},
        {{1920, 1080}, {1100, 720}, {800, 560}},
    };
    for (const auto& c : cases) {
        const SettingsDialogSize size = settingsDialogSize(c.available);
        EXPECT_EQ(size.initial, c.initial) << c.available.width();
        EXPECT_EQ(size.minimum, c.minimum) << c.available.width();
    }
}

TEST(SettingsDialogFrame, IconsDrawInTheTextColoursOfThePalette)
{
    // A light and a dark text colour, so an icon drawn in one fixed colour would fail in one of
    // the two rounds. The highlight is a red that neither text colour resembles.
    for (const bool dark : {false, true}) {
        QPalette palette;
        palette.setColor(QPalette::Text, dark ? QColor(240, 240, 240) : QColor(20, 20, 20));
        palette.setColor(QPalette::HighlightedText, QColor(250, 0, 0));
        const QIcon icon = settingsPageIcon(9, palette);
        const QPixmap normal = icon.pixmap(QSize(24, 24), 2.0, QIcon::Normal);
        const QPixmap selected = icon.pixmap(QSize(24, 24), 2.0, QIcon::Selected);
        // 24 logical pixels at a ratio of 2 make 48 real ones, so the image coordinates below are
        // twice the logical ones: pixel (24, 20) is the point (12, 10).
        ASSERT_EQ(normal.size(), QSize(48, 48));
        EXPECT_EQ(normal.devicePixelRatio(), 2.0);
        // The folder's flap line runs along y = 10 from x = 3 to 21.
        const QColor stroke = normal.toImage().pixelColor(24, 20);
        // Full opacity shows that the sample lies inside the stroke and not on its smoothed edge,
        // where the colour comparison would be unreliable.
        EXPECT_EQ(stroke.alpha(), 255);
        EXPECT_EQ(stroke.rgb(), palette.color(QPalette::Text).rgb());
        EXPECT_EQ(selected.toImage().pixelColor(24, 20).rgb(), QColor(250, 0, 0).rgb());
        // The point (1, 23) near the lower left corner lies outside the drawing and has to stay
        // transparent.
        EXPECT_EQ(normal.toImage().pixelColor(2, 46).alpha(), 0);
    }
    // The pages run from 0 to 9. A number past the last gives an icon with nothing drawn on it,
    // which is why each pixel is checked.
    const QImage empty = settingsPageIcon(10, QPalette()).pixmap(QSize(24, 24), 2.0).toImage();
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x)
            ASSERT_EQ(empty.pixelColor(x, y).alpha(), 0);
}

TEST_F(SettingsDialogTest, OpensOnTheAskedPageAndRemembersTheLast)
{
    createWindow();
    // The cases share one window and depend on their order. With nothing remembered, -1 opens page
    // 0; 42 is held to the last page, 9; after page 3 both -1 and -5 open 3 again. Every round
    // ends with Cancel, so the page is remembered without OK.
    const struct {
        int asked;
        int shown;
    } cases[] = {{-1, 0}, {42, 9}, {3, 3}, {-1, 3}, {-5, 3}, {2, 2}};
    for (const auto& c : cases) {
        // No row has this number, so a dialog that did not open cannot pass for one on page 0.
        int shown = -2;
        QString okText;
        runDialog(c.asked, [&](SettingsDialog& dialog) {
            shown = dialog.navigationList()->currentRow();
            EXPECT_EQ(dialog.pages()->currentIndex(), shown);
            EXPECT_EQ(dialog.pages()->count(), 10);
            okText = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->text();
        }, false);
        EXPECT_EQ(shown, c.shown) << c.asked;
        EXPECT_EQ(okText, QStringLiteral("ОК"));
    }
    emit emulation.videoRecordingChanged(true, true, QStringLiteral("/tmp/x.mov"));
    // The prompts count each dialog handed to them, so an unchanged number means that
    // showSettingsDialog() returned without asking for one.
    const int before = prompts.dialogs;
    window->showSettingsDialog(0);
    EXPECT_EQ(prompts.dialogs, before) << "nothing opens during an export";
}

TEST_F(SettingsDialogTest, UnchangedOddValuesWriteNothing)
{
    // Values the dialog cannot show as they stand, beside some ordinary ones. The controls fall
    // back to something near, 8 MiB to 16 and 12 to 0 for instance, and that correction must not
    // reach the file by itself.
    writeSettings({{QStringLiteral("screenshot/format"), QStringLiteral("JPEG")},
                   {QStringLiteral("view/cursorIdleSeconds"), 0},
                   {QStringLiteral("emulation/rewindMemoryMiB"), 8},
                   {QStringLiteral("emulation/cd32xRamCartMiB"), 12},
                   {QStringLiteral("recording/counterUnit"), QStringLiteral("time")},
                   {QStringLiteral("audio/ym2612Core"), QStringLiteral("mame")},
                   {QStringLiteral("ui/language"), QStringLiteral("system")}});
    createWindow();
    // Taken after the window is built, so anything it stores while starting belongs to the
    // starting point.
    const QByteArray before = settingsBytes();
    // Cancel comes first and OK second on the same window. OK is the stricter round: it has to
    // tell a value the user changed from one the control merely displays differently.
    for (const bool ok : {false, true}) {
        port.calls.clear();
        runDialog(0, [&](SettingsDialog& dialog) {
            EXPECT_EQ(widget<QComboBox>(dialog, QStringLiteral("screenshotFormat"))->currentIndex(), 0);
            EXPECT_EQ(widget<QSpinBox>(dialog, QStringLiteral("rewindMemoryLimit"))->value(), 16);
            EXPECT_EQ(widget<QComboBox>(dialog, QStringLiteral("cd32xRamCart"))->currentData().toInt(), 0);
            for (QSpinBox* spin : dialog.findChildren<QSpinBox*>()) {
                // The cursor delay has no object name, so it is found among the unnamed spin
                // boxes. The stored 0 seconds is shown as 1.
                if (spin->objectName().isEmpty()) {
                    EXPECT_EQ(spin->value(), 1);
                }
            }
        }, ok);
        EXPECT_EQ(settingsBytes(), before) << (ok ? "OK" : "Cancel");
        EXPECT_TRUE(settingCalls().isEmpty()) << settingCalls().join(QLatin1Char(' ')).toStdString();
    }
    auto* view = window->findChild<GameView*>();
    // The file keeps its 0, but the view receives what the dialog showed: 1 second, which is 1000
    // ms.
    EXPECT_EQ(view->cursorIdleIntervalMs(), 1000) << "OK passes the shown second";
}

TEST_F(SettingsDialogTest, ChangedValuesAreWrittenAndSent)
{
    // The spelling with a capital letter is not taken for frames: the box shows its first entry,
    // and OK stores that entry as time although the test does not touch the box.
    writeSettings({{QStringLiteral("recording/counterUnit"), QStringLiteral("Frames")},
                   {QStringLiteral("emulation/rewindEnabled"), true}});
    createWindow();
    loadGame(writeFile(QStringLiteral("game.md")), QStringLiteral("game"));
    QAction* rewind = window->findChild<QAction*>(QStringLiteral("rewindAction"));
    ASSERT_NE(rewind, nullptr);
    // Switched on beforehand, so that the end of the test can show the action being released when
    // the history is turned off.
    rewind->setChecked(true);
    // Loading the game and switching rewind on send calls of their own; they are dropped so that
    // the list compared below holds just those of the dialog.
    port.calls.clear();
    runDialog(0, [&](SettingsDialog& dialog) {
        EXPECT_EQ(widget<QComboBox>(dialog, QStringLiteral("recordingCounterUnit"))->currentIndex(), 0);
        choose(dialog, QStringLiteral("x32Attachment"), QStringLiteral("connected"));
        widget<QCheckBox>(dialog, QStringLiteral("rewindHistoryEnabled"))->setChecked(false);
        choose(dialog, QStringLiteral("rewindSpeedMode"), false);
        choose(dialog, QStringLiteral("rewindFixedSpeed"), 8);
        choose(dialog, QStringLiteral("spriteLimitMode"), true);
        choose(dialog, QStringLiteral("fastForwardFactor"), 0);
        choose(dialog, QStringLiteral("ym2612Core"), QStringLiteral("nuked"));
    }, true);
    EXPECT_EQ(storedSetting(QStringLiteral("recording/counterUnit")).toString(), QStringLiteral("time"));
    // The test changes the 32X entry alone, yet the CD mode is stored beside it with its shown
    // value. Both also travel in one call, setHardwareAttach(0, 1).
    EXPECT_EQ(storedSetting(QStringLiteral("emulation/cdMode")).toString(), QStringLiteral("auto"));
    EXPECT_EQ(storedSetting(QStringLiteral("emulation/x32Mode")).toString(), QStringLiteral("connected"));
    EXPECT_EQ(storedSetting(QStringLiteral("emulation/rewindEnabled")).toBool(), false);
    EXPECT_EQ(storedSetting(QStringLiteral("emulation/rewindSpeedMode")).toString(), QStringLiteral("fixed"));
    EXPECT_EQ(storedSetting(QStringLiteral("emulation/rewindFixedFactor")).toInt(), 8);
    EXPECT_EQ(storedSetting(QStringLiteral("emulation/removeSpriteLimit")).toBool(), true);
    EXPECT_EQ(storedSetting(QStringLiteral("emulation/fastForwardFactor")).toInt(), 0);
    EXPECT_EQ(storedSetting(QStringLiteral("audio/ym2612Core")).toString(), QStringLiteral("nuked"));
    // The comparison covers the order as well as the content. Seven controls were changed but six
    // calls are expected, since the rewind mode and its fixed speed go out together as
    // setRewindSpeed(false, 8).
    const QStringList expected {QStringLiteral("setHardwareAttach(0, 1)"), QStringLiteral("setFastForwardFactor(0)"),
                                QStringLiteral("setRemoveSpriteLimit(true)"), QStringLiteral("setRewindEnabled(false)"),
                                QStringLiteral("setRewindSpeed(false, 8)"), QStringLiteral("setYm2612Core(true)")};
    EXPECT_EQ(settingCalls(), expected);
    // With the history gone there is nothing to rewind, so the action is both unchecked and
    // disabled; leaving it checked would keep a mode the session no longer offers.
    EXPECT_FALSE(rewind->isEnabled());
    EXPECT_FALSE(rewind->isChecked());
}

TEST_F(SettingsDialogTest, HardcoreLocksTheHardwareControlsLive)
{
    createWindow();
    // Sent before the dialog exists, so the controls have to be locked from the start and not
    // merely when the signal arrives.
    emit emulation.achievementsHardcoreChanged(true);
    port.calls.clear();
    runDialog(1, [&](SettingsDialog& dialog) {
        const QStringList locked {QStringLiteral("cdAttachment"), QStringLiteral("x32Attachment"),
                                  QStringLiteral("cd32xRamCart"), QStringLiteral("autoFixChecksum"),
                                  QStringLiteral("cdLoadingMode"), QStringLiteral("spriteLimitMode")};
        for (const QString& name : locked)
            EXPECT_FALSE(widget<QWidget>(dialog, name)->isEnabled()) << name.toStdString();
        // Shows that the lock is selective: applying patches stays available, and its change goes
        // through at the end.
        EXPECT_TRUE(widget<QWidget>(dialog, QStringLiteral("autoApplyPatches"))->isEnabled());
        // The same dialog has to follow the mode in both directions while it is open. The sprite
        // limit is then changed in the unlocked moment and locked again before OK, which must
        // leave it out while still sending the patch setting.
        emit emulation.achievementsHardcoreChanged(false);
        for (const QString& name : locked)
            EXPECT_TRUE(widget<QWidget>(dialog, name)->isEnabled()) << name.toStdString();
        choose(dialog, QStringLiteral("spriteLimitMode"), true);
        widget<QCheckBox>(dialog, QStringLiteral("autoApplyPatches"))->setChecked(true);
        emit emulation.achievementsHardcoreChanged(true);
    }, true);
    // An invalid value means that the key was never written, which is stricter than finding false
    // there.
    EXPECT_FALSE(storedSetting(QStringLiteral("emulation/removeSpriteLimit")).isValid())
        << "a control changed then locked is skipped";
    EXPECT_EQ(port.count(QStringLiteral("setRemoveSpriteLimit")), 0);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setAutoApplyPatches")), QStringList {QStringLiteral("setAutoApplyPatches(true)")});
}

TEST_F(SettingsDialogTest, SoundControlsActAtOnceAndSurviveCancel)
{
    createWindow();
    // The window sends its sound settings while starting; clearing them leaves the calls that the
    // controls cause.
    port.calls.clear();
    runDialog(5, [&](SettingsDialog& dialog) {
        widget<QSlider>(dialog, QStringLiteral("settingsMasterVolumeSlider"))->setValue(35);
        choose(dialog, QStringLiteral("audioLatencyProfile"), 2);
        // Read while the dialog is still open, so the value cannot have come from OK.
        EXPECT_EQ(storedSetting(QStringLiteral("audio/latencyProfile")).toInt(), 2);
        auto* lowPass = widget<QCheckBox>(dialog, QStringLiteral("audioLowPass"));
        // Toggled twice from its unchecked state. Each click must reach the session by itself, so
        // true and then false are expected, and the stored value ends as false.
        lowPass->toggle();
        lowPass->toggle();
        // Changes the volume from outside the dialog. The slider has to follow from 35 to 50, and
        // the output must keep 50 after Cancel.
        window->setVolume(50);
        EXPECT_EQ(widget<QSlider>(dialog, QStringLiteral("settingsMasterVolumeSlider"))->value(), 50);
        // Unlike the controls above, this one waits for OK. As the dialog is cancelled, no call
        // may be sent for it.
        widget<QCheckBox>(dialog, QStringLiteral("firecoreDmcPcm"))->setChecked(false);
    }, false);
    EXPECT_EQ(window->findChild<AudioOutput*>()->latencyProfile(), 2);
    EXPECT_EQ(storedSetting(QStringLiteral("audio/lowPass")).toBool(), false);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setLowPassFilter")),
              (QStringList {QStringLiteral("setLowPassFilter(true)"), QStringLiteral("setLowPassFilter(false)")}));
    EXPECT_EQ(port.count(QStringLiteral("setFirecoreDmcPcm")), 0);
    EXPECT_EQ(window->findChild<AudioOutput*>()->volume(), 50);
}

TEST(AudioDeviceList, NamesTheDefaultAndKeepsTheRememberedDevice)
{
    auto fake = std::make_shared<FakeAudio>();
    // With no device at all the list still has its default entry, whose text says that there is
    // nothing behind it.
    fake->present = false;
    AudioOutput output(std::make_shared<FakeAudioBackend>(fake));
    QComboBox combo;
    refreshAudioDeviceList(&combo, output);
    ASSERT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Системное по умолчанию (нет устройства)"));

    output.setPreferredDevice("unplugged");
    // An emptied box holds no choice, so the refresh falls back to the output's preferred device.
    combo.clear();
    fake->present = true;
    refreshAudioDeviceList(&combo, output);
    // The default entry, the missing device and the two that the fake reports. The missing one
    // stays in the list and selected, so that OK does not silently swap the remembered device for
    // another.
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("Недоступно — используется системное"));
    EXPECT_EQ(combo.currentIndex(), 1);

    // The choice in the box now counts for more than the preferred device, which is still the
    // unplugged one. The extra entry disappears and three remain.
    combo.setCurrentIndex(combo.findData(QByteArray("second")));
    refreshAudioDeviceList(&combo, output);
    EXPECT_EQ(combo.count(), 3) << "a present choice needs no unavailable entry";
    EXPECT_EQ(combo.currentData().toByteArray(), QByteArray("second"));
}

TEST_F(SettingsDialogTest, ControlsPageOpensOnTheGameProfileAndGatesOk)
{
    createWindow();
    loadGame(writeFile(QStringLiteral("game.sms")), QStringLiteral("game"), ConsoleProfile::MasterSystem);
    const QByteArray before = settingsBytes();
    runDialog(7, [&](SettingsDialog& dialog) {
        ASSERT_NE(dialog.controls(), nullptr);
        // Profile 1 belongs to the Master System game loaded above, so the page opens on the
        // running game's console without being told.
        EXPECT_EQ(dialog.controls()->viewState().profile, 1);
        EXPECT_FALSE(dialog.validationLabel()->isVisible());
        // Moves to the second port and leaves with Cancel. Nothing is stored, yet the next dialog
        // must start on this port.
        dialog.controls()->findChild<QTabBar*>(QStringLiteral("mappingTabs"))->setCurrentIndex(1);
    }, false);
    // -1 asks for the last page, which is 7, so this dialog opens directly on the controls.
    runDialog(-1, [&](SettingsDialog& dialog) {
        ControlsPage* page = dialog.controls();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->viewState().profile, 1);
        EXPECT_EQ(page->viewState().player, 1) << "the port last shown for sms";
        page->findChild<QTabBar*>(QStringLiteral("mappingTabs"))->setCurrentIndex(0);
        startCapture(*page);
        // Leaving the page has to end the pending capture. The second startCapture() depends on
        // this, as it requires the assign button to be enabled again.
        dialog.selectPage(0);
        dialog.selectPage(7);
        startCapture(*page);
        // OK with a capture pending is refused: the dialog stays on page 7 with a message. The
        // result is compared with Accepted because a refusal leaves it unset.
        dialog.accept();
        EXPECT_EQ(dialog.currentPage(), 7) << "a pending capture selects the controls page";
        EXPECT_EQ(dialog.validationLabel()->text(), QStringLiteral("Завершите или отмените текущее назначение."));
        EXPECT_NE(dialog.result(), int(QDialog::Accepted));
        dialog.selectPage(2);
        EXPECT_TRUE(dialog.validationLabel()->text().isEmpty()) << "leaving page 7 clears the message";
    }, false);
    // Neither the change of port nor the abandoned captures may touch the file.
    EXPECT_EQ(settingsBytes(), before);
}

TEST_F(SettingsDialogTest, FolderRowsShowTheStoredFormAndRefuseABlockedFolder)
{
    // Stored through the layout's own writer: the session's thread may have
    // cached the layout already.
    QString error;
    ASSERT_TRUE(DataDirectories::applyLayout(data.path(), {{QStringLiteral("cheats"), QStringLiteral("mine/cheats")}},
                                             &error))
        << error.toStdString();
    // An ordinary file under this name makes it impossible to create the folder blocked/states
    // below.
    writeFile(QStringLiteral("blocked"));
    createWindow();
    port.calls.clear();
    runDialog(0, [&](SettingsDialog& dialog) {
        // The field shows the path as stored, relative to the data folder, and the tooltip shows
        // where it leads.
        auto* cheats = widget<QLineEdit>(dialog, QStringLiteral("folderPath_cheats"));
        EXPECT_EQ(cheats->text(), QStringLiteral("mine/cheats"));
        EXPECT_EQ(cheats->toolTip(), QDir(data.path()).filePath(QStringLiteral("mine/cheats")));
        auto* shaders = widget<QLineEdit>(dialog, QStringLiteral("folderPath_shaders"));
        // Emptied first, so the text can only come from the button. Here the text equals the
        // tooltip: the default is shown in its full form, unlike the relative path in the row
        // above.
        shaders->clear();
        widget<QPushButton>(dialog, QStringLiteral("defaultFolder_shaders"))->click();
        EXPECT_EQ(shaders->text(), shaders->placeholderText());
        EXPECT_EQ(shaders->toolTip(), shaders->text());

        widget<QLineEdit>(dialog, QStringLiteral("folderPath_states"))->setText(QStringLiteral("blocked/states"));
        // A valid change on another page, made to show that one refused folder holds back
        // everything and that OK does not store half of the dialog.
        choose(dialog, QStringLiteral("spriteLimitMode"), true);
        dialog.accept();
        EXPECT_NE(dialog.result(), int(QDialog::Accepted));
        // The dialog was opened on page 0, so being on 9 shows that the refusal led the user to
        // the page with the faulty row.
        EXPECT_EQ(dialog.currentPage(), 9);
        auto* error = widget<QLabel>(dialog, QStringLiteral("folderError_states"));
        // isHidden() asks whether the label itself was hidden, independent of whether its page is
        // the visible one.
        EXPECT_FALSE(error->isHidden());
        EXPECT_TRUE(error->text().startsWith(QStringLiteral("Не удалось создать папку: "))) << error->text().toStdString();
        widget<QLineEdit>(dialog, QStringLiteral("folderPath_videos"))->setText(QStringLiteral("x"));
        EXPECT_FALSE(error->isHidden()) << "typing in another row keeps this row's error";
    }, false);
    EXPECT_FALSE(storedSetting(QStringLiteral("emulation/removeSpriteLimit")).isValid());
    EXPECT_TRUE(settingCalls().isEmpty()) << settingCalls().join(QLatin1Char(' ')).toStdString();
    // The layout still gives the default name, so the refused path was not written either.
    EXPECT_EQ(DataDirectories::configuredFolder(data.path(), QStringLiteral("states")), QStringLiteral("states"));
}

TEST_F(SettingsDialogTest, BrowsingStartsAtTheTypedFolder)
{
    createWindow();
    const QString picked = QDir(data.path()).filePath(QStringLiteral("picked"));
    // The folder exists before the dialog runs, so OK has no reason to refuse it.
    QDir().mkpath(picked);
    prompts.fileAnswers.push_back(picked);
    runDialog(9, [&](SettingsDialog& dialog) {
        auto* videos = widget<QLineEdit>(dialog, QStringLiteral("folderPath_videos"));
        // A relative path that is typed but not saved. The file dialog has to start there,
        // resolved against the data folder, and not at the configured folder.
        videos->setText(QStringLiteral("clips"));
        widget<QPushButton>(dialog, QStringLiteral("browseFolder_videos"))->click();
        EXPECT_EQ(videos->text(), QDir::toNativeSeparators(picked));
    }, true);
    ASSERT_EQ(prompts.fileRequests.size(), 1);
    EXPECT_EQ(prompts.fileRequests[0].directory, QDir(data.path()).filePath(QStringLiteral("clips")));
    EXPECT_EQ(prompts.fileRequests[0].title, QStringLiteral("Папка: Видео"));
    // Read back through the layout after OK, which shows that the browsed path was stored and not
    // just displayed.
    EXPECT_EQ(DataDirectories::folderPath(data.path(), QStringLiteral("videos")), picked);
}

TEST_F(SettingsDialogTest, BiosPageShowsAnEmptyFolderAndAStaleChoice)
{
    // Names an image that is not there. The page must show it as unavailable rather than fall back
    // to the automatic choice.
    writeSettings({{QStringLiteral("bios/segaCd2"), QStringLiteral("gone/us.bin")}});
    createWindow();
    const QString source = QDir(data.path()).filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    // One answer for each of the two imports below; the queue is used up in that order. Both point
    // to a folder with nothing in it.
    prompts.fileAnswers = {source, source};
    runDialog(6, [&](SettingsDialog& dialog) {
        EXPECT_EQ(dialog.findChildren<QPushButton*>(QStringLiteral("checkCdBios")).size(), 1);
        const QStringList expected {QStringLiteral("Не готов"), QStringLiteral("Не готов"), QStringLiteral("Не готов")};
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(widget<QLabel>(dialog, QStringLiteral("biosCdStatus%1").arg(row))->text(), QStringLiteral("Не готов"));
            EXPECT_EQ(widget<QLabel>(dialog, QStringLiteral("bios32xStatus%1").arg(row))->text(), QStringLiteral("Встроенный"));
        }
        for (int row = 0; row < 2; ++row)
            EXPECT_EQ(widget<QLabel>(dialog, QStringLiteral("biosLdStatus%1").arg(row))->text(), QStringLiteral("Не установлен"));
        auto* japan = widget<QComboBox>(dialog, QStringLiteral("biosCdChoice0"));
        EXPECT_EQ(japan->count(), 1);
        EXPECT_EQ(japan->itemText(0), QStringLiteral("Автоматически"));
        auto* usa = widget<QComboBox>(dialog, QStringLiteral("biosCdChoice1"));
        // Automatic and the missing file, which is the current one. The first region has no stored
        // choice and so just the automatic entry.
        ASSERT_EQ(usa->count(), 2);
        EXPECT_EQ(usa->currentText(), QStringLiteral("Недоступен: gone/us.bin"));

        widget<QPushButton>(dialog, QStringLiteral("checkCdBios"))->click();
        // Checking fills the boxes again, and that can change their current entry. Such a change
        // must not be stored as though the user had made it, or the stale choice would be lost
        // here.
        EXPECT_EQ(BiosManager::segaCdChoice(data.path(), 2), QStringLiteral("gone/us.bin")) << "a refill chooses nothing";
        widget<QPushButton>(dialog, QStringLiteral("importCdBios"))->click();
        widget<QPushButton>(dialog, QStringLiteral("importLdBios"))->click();
        // Leaving the page and coming back must reuse it; a page built again would add a second
        // button of this name.
        dialog.selectPage(0);
        dialog.selectPage(6);
        EXPECT_EQ(dialog.findChildren<QPushButton*>(QStringLiteral("checkCdBios")).size(), 1) << "built once";
    }, false);
    // The importers name an empty folder as a problem: the box shows it alone.
    ASSERT_EQ(prompts.warnings.size(), 2);
    // The title names the subject and the text holds the problem alone. With nothing imported, the
    // summary line must not appear above it.
    EXPECT_TRUE(prompts.warnings[0].contains(QStringLiteral("BIOS Sega CD"))) << prompts.warnings[0].toStdString();
    EXPECT_FALSE(prompts.warnings[0].contains(QStringLiteral("Импортированы")));
    EXPECT_EQ(prompts.warningTitles, (QStringList {QStringLiteral("BIOS Sega CD"), QStringLiteral("BIOS MegaLD")}));
    EXPECT_EQ(prompts.fileRequests.size(), 2);
}

TEST_F(SettingsDialogTest, ARunningRecordingLocksTheHardware)
{
    createWindow();
    loadGame(writeFile(QStringLiteral("game.md")), QStringLiteral("game"));
    // Sent before the dialog opens, so its controls have to be locked from the first moment.
    emit emulation.movieStatusChanged(2, QStringLiteral("/tmp/take.vcm"), 0, 100, 60.0);
    runDialog(7, [&](SettingsDialog& dialog) {
        int locked = 0;
        for (QComboBox* box : dialog.controls()->findChildren<QComboBox*>()) {
            // Counts boxes that are both disabled and explained by a tooltip, so a box that is
            // disabled for another reason and says nothing does not help the test pass.
            if (!box->toolTip().isEmpty() && !box->isEnabled())
                ++locked;
        }
        EXPECT_GE(locked, 2) << "adapter and device type";
        // The end of hardcore mode removes one reason for the lock while the recording is still
        // another. Unlocking on this signal alone would open the hardware controls during a
        // recording.
        emit emulation.achievementsHardcoreChanged(false);
        EXPECT_FALSE(widget<QWidget>(dialog, QStringLiteral("spriteLimitMode"))->isEnabled());
    }, false);
}

TEST(BiosImportResult, SummaryComesBeforeTheProblems)
{
    // Each case gives what was imported, the errors and the expected box. Any error makes it a
    // warning, even beside successful imports; the two parts are then separated by an empty line.
    // The case with tags shows that the error text is passed on unchanged.
    const struct {
        QStringList imported;
        QString errors;
        bool warning;
        QString text;
    } cases[] = {
        {{}, {}, false, QStringLiteral("nothing")},
        {{QStringLiteral("a"), QStringLiteral("b")}, {}, false, QStringLiteral("Импортированы: a, b")},
        {{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("<b>x</b> kept"), true,
         QStringLiteral("Импортированы: a, b\n\n<b>x</b> kept")},
        {{}, QStringLiteral("bad"), true, QStringLiteral("bad")},
    };
    for (const auto& c : cases) {
        // New prompts for each case, so the box that must stay unused can be checked by being
        // empty.
        ScriptedPrompts prompts;
        showBiosImportResult(prompts, nullptr, QStringLiteral("BIOS 32X"), c.imported, c.errors, QStringLiteral("nothing"));
        EXPECT_EQ(c.warning ? prompts.warnings : prompts.informations, QStringList {c.text});
        EXPECT_TRUE((c.warning ? prompts.informations : prompts.warnings).isEmpty());
    }
}

TEST_F(SettingsDialogTest, AnEmptyNicknameKeepsTheOldOne)
{
    writeSettings({{QStringLiteral("netplay/nickname"), QStringLiteral("Ann")}});
    createWindow();
    // Spaces alone count as no name and keep Ann. Spaces around a name are cut, so the second case
    // stores Bob. The order matters, because the first case relies on the name written above.
    const struct {
        QString typed;
        QString stored;
    } cases[] = {{QStringLiteral("   "), QStringLiteral("Ann")}, {QStringLiteral("  Bob  "), QStringLiteral("Bob")}};
    for (const auto& c : cases) {
        runDialog(8, [&](SettingsDialog& dialog) {
            auto* field = widget<QLineEdit>(dialog, QStringLiteral("netplayNickname"));
            // Checked at each opening: after the blank entry of the first round the field must
            // show the kept name again.
            EXPECT_FALSE(field->text().isEmpty());
            field->setText(c.typed);
        }, true);
        EXPECT_EQ(storedSetting(QStringLiteral("netplay/nickname")).toString(), c.stored);
    }
}

// Lifting a permanent ban outside a session rewrites the ban file at once;
// Cancel does not bring it back.
TEST_F(SettingsDialogTest, LiftingABanActsAtOnceAndSurvivesCancel)
{
    const QString banFile = QDir(data.path()).filePath(QStringLiteral("netplay-bans.json"));
    const QString ann(64, QLatin1Char('a'));
    const QString bob(64, QLatin1Char('b'));
    QString error;
    // Written before the window is created, so the bans are there however early they are read.
    ASSERT_TRUE(vimo::net::writeBanFile(banFile, {{ann, QStringLiteral("Ann")}, {bob, QStringLiteral("Bob")}}, &error))
        << error.toStdString();
    // Reads the file anew on each call, so it reports what is on the disk and not what the dialog
    // holds in memory.
    const auto storedBans = [&] {
        vimo::net::BanTable bans;
        EXPECT_TRUE(vimo::net::readBanFile(banFile, bans, &error)) << error.toStdString();
        return bans.keys();
    };
    createWindow();
    runDialog(8, [&](SettingsDialog& dialog) {
        auto* list = widget<QListWidget>(dialog, QStringLiteral("netplayPermanentBans"));
        auto* unban = widget<QPushButton>(dialog, QStringLiteral("netplayUnban"));
        ASSERT_EQ(list->count(), 2);
        // The entry shows the name and the first 12 of the key's 64 characters. A shortened key is
        // not enough to lift a ban, so the item keeps the full one as data, which is checked
        // below.
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Ann — aaaaaaaaaaaa…"));
        list->setCurrentRow(0);
        unban->click();
        EXPECT_EQ(storedBans(), QStringList {bob}) << "written before the dialog closes";
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->data(Qt::UserRole).toString(), bob);
        // After the removal no ban is selected, so the button is disabled until the user picks
        // another row.
        EXPECT_FALSE(unban->isEnabled());
    }, false);
    EXPECT_EQ(storedBans(), QStringList {bob});
    // A second dialog fills its list from scratch, which shows that the lifted ban does not return
    // from anything remembered by the first.
    runDialog(8, [&](SettingsDialog& dialog) {
        auto* list = widget<QListWidget>(dialog, QStringLiteral("netplayPermanentBans"));
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Bob — bbbbbbbbbbbb…"));
    }, false);
}

} // namespace
