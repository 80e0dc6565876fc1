// The sound-channel window on its own: channel rows by the game's hardware,
// mute and gain signals, and which inspection answers reach its state page.
#include "debug/ui/debug_audio_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Tests a DebugAudioDialog by finding its widgets through their object names, feeding it with
// setChannels and setInspection, and watching its signals. Channels are bit positions in 64-bit
// masks, one for what the hardware has and one for what is muted, while a gain array holds a
// percentage for each channel. Values set through setChannels must stay silent, whereas changes
// made in the widgets must be reported. The state page is separate: it asks for data and accepts
// it only while the window is shown with that page current, apart from errors, which it shows
// regardless.
DebugAudioDialog::Gains allGains(qint32 percent)
{
    DebugAudioDialog::Gains gains;
    gains.fill(percent);
    return gains;
}

// A valid answer with one audio row "PSG / Тон 1" of the given value.
DebugInspectionSnapshot audioSnapshot(quint64 value, quint32 pages = DebugInspectionPage::Audio)
{
    auto info = QSharedPointer<InspectInfoRecord>::create();
    info->version = InspectInfoRecord::kVersion;
    info->size = InspectInfoRecord::kSize;
    std::strcpy(info->systemName, "Mega Drive");
    info->fieldCount = 1;
    info->fields[0].groups = DebugInspectionPage::Audio;
    info->fields[0].value = value;
    std::strcpy(info->fields[0].device, "PSG");
    std::strcpy(info->fields[0].name, "Tone 1");
    DebugInspectionSnapshot snapshot;
    // Set apart from the row's own groups value, so a test can build an answer for another page
    // that still carries an audio row.
    snapshot.captureMask = pages;
    snapshot.info = info;
    return snapshot;
}

class DebugAudioDialogTest : public ::testing::Test {
protected:
    // The lookups depend on object names made of a prefix and the channel number, such as
    // "debugAudio5". findChild returns null for an unknown name and most callers use the result
    // unchecked, so renaming a widget crashes these tests instead of failing them.
    QCheckBox* box(int channel) const
    {
        return dialog.findChild<QCheckBox*>(QStringLiteral("debugAudio%1").arg(channel));
    }
    QSlider* slider(int channel) const
    {
        return dialog.findChild<QSlider*>(QStringLiteral("debugAudioGain%1").arg(channel));
    }
    QSpinBox* percent(int channel) const
    {
        return dialog.findChild<QSpinBox*>(QStringLiteral("debugAudioPercent%1").arg(channel));
    }
    QPushButton* button(const char* name) const { return dialog.findChild<QPushButton*>(QLatin1String(name)); }
    QTableWidget* stateTable() const { return dialog.findChild<QTableWidget*>(QStringLiteral("debugAudioState")); }
    QTabWidget* tabs() const { return dialog.findChild<QTabWidget*>(QStringLiteral("debugAudioTabs")); }

    // The titles of the visible groups and the names of their visible rows.
    QStringList visibleGroups() const
    {
        QStringList titles;
        for (QGroupBox* group : dialog.findChildren<QGroupBox*>()) {
            // isVisibleTo tells whether the group would show if the dialog did, so the helpers
            // also work in tests that don't call show().
            if (group->isVisibleTo(&dialog))
                titles << group->title();
        }
        return titles;
    }
    // Walks the channels by number, so the names come out in bit order and not in layout order.
    QStringList visibleChannels() const
    {
        QStringList names;
        for (int channel = 0; channel < DebugAudioDialog::kChannelCount; ++channel) {
            if (box(channel)->isVisibleTo(&dialog))
                names << box(channel)->text();
        }
        return names;
    }

    DebugAudioDialog dialog;
};

// Shown, the window grows until its channel list shows every row without
// scrolling, and no further than the screen; it never shrinks under the user.
TEST_F(DebugAudioDialogTest, GrowsToShowEveryChannelWithinTheScreen)
{
    const auto* list = dialog.findChild<QScrollArea*>(QStringLiteral("debugAudioChannelList"));
    ASSERT_NE(list, nullptr);
    dialog.show();
    // Lets pending layout and resize events run before the size is read; without it the size could
    // still be the one from before the layout.
    QTest::qWait(20);
    // The floor for every later comparison, since the window must not get smaller than it opened.
    const QSize opened = dialog.size();
    const int screenHeight = dialog.screen()->availableGeometry().height();
    // Bits 0 to 9 and 36 recur in the larger sets; Sega CD adds bits 24 to 33 and 32X adds 34 and
    // 35. The same window goes through them in turn, so 32X with 13 channels follows Sega CD with
    // 21.
    const struct {
        const char* name;
        quint64 available;
    } games[] = {
        {"Master System", 0xF},
        {"Mega Drive", 0x3FF | (quint64(1) << 36)},
        {"Sega CD", 0x3FF | (quint64(0x3FF) << 24) | (quint64(1) << 36)},
        {"32X", 0x3FF | (quint64(0x3) << 34) | (quint64(1) << 36)},
    };
    for (const auto& game : games) {
        SCOPED_TRACE(game.name);
        dialog.setChannels(game.available, 0, true, allGains(100));
        QTest::qWait(20);
        EXPECT_GE(dialog.width(), opened.width());
        EXPECT_GE(dialog.height(), opened.height());
        EXPECT_LE(dialog.frameGeometry().height(), screenHeight);
        // A window that has reached the screen height may have to scroll, so the absence of
        // scrolling is required only below that.
        if (dialog.frameGeometry().height() < screenHeight) {
            EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << "the list scrolls at " << dialog.height();
        }
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    }
}

TEST_F(DebugAudioDialogTest, ShowsTheGroupsAndChannelsTheHardwareHas)
{
    // The masks select runs of bits: 0xF is channels 0 to 3, 0x3F0 is 4 to 9, 0x1F shifted by 19
    // is 19 to 23, 0x3FF000000 is 24 to 33 and 0xC000000000 is 38 and 39. A run can span two
    // groups, as with the eight PCM channels and the two of CDDA.
    const struct {
        quint64 available;
        QStringList groups;
        QStringList channels;
    } cases[] = {
        {0xF, {"PSG"}, {"Тон 1", "Тон 2", "Тон 3", "Шум"}},
        {0x3FF000000ull,
         {"Sega CD PCM", "CDDA"},
         {"Канал 1", "Канал 2", "Канал 3", "Канал 4", "Канал 5", "Канал 6", "Канал 7", "Канал 8", "Левый", "Правый"}},
        {quint64(1) << 37, {"Paprium"}, {"Paprium"}},
        {0x3F0, {"YM2612"}, {"FM 1", "FM 2", "FM 3", "FM 4", "FM 5", "FM 6"}},
        {0xC000000000ull, {"Pico"}, {"ADPCM", "YMF262 (OPL3)"}},
        {quint64(0x1F) << 19, {"YM2413"}, {"Бас-барабан", "Хай-хэт", "Малый барабан", "Том", "Тарелка"}},
    };
    // The dialog is reused without a reset, so each call must also hide the rows of the case
    // before it.
    for (const auto& c : cases) {
        dialog.setChannels(c.available, 0, true, allGains(100));
        EXPECT_EQ(visibleGroups(), c.groups) << c.available;
        EXPECT_EQ(visibleChannels(), c.channels) << c.available;
        EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("debugAudioEmpty"))->isVisibleTo(&dialog));
    }
    dialog.setChannels(0, 0, true, allGains(100));
    EXPECT_TRUE(visibleGroups().isEmpty());
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("debugAudioEmpty"))->isVisibleTo(&dialog));
}

TEST_F(DebugAudioDialogTest, ANewWindowShowsOnlyTheNoGameText)
{
    // Nothing has called setChannels yet, so this is the state straight from the constructor.
    EXPECT_TRUE(visibleGroups().isEmpty());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("debugAudioEmpty"))->text(),
              QStringLiteral("Игра не загружена"));
    EXPECT_FALSE(button("debugRestoreAudio")->isEnabled());
    EXPECT_FALSE(button("debugResetGains")->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Звуковые каналы"));
}

TEST_F(DebugAudioDialogTest, SettingChannelsEmitsNothingAndDropsMutesOfMissingChannels)
{
    QSignalSpy masks(&dialog, &DebugAudioDialog::maskChanged);
    QSignalSpy gains(&dialog, &DebugAudioDialog::gainChanged);
    DebugAudioDialog::Gains levels = allGains(100);
    levels[1] = 30;
    // Mutes channels 1 and 20 while only 0 to 3 are available. A checked box means audible, so box
    // 1 must be clear and box 20 stay checked.
    dialog.setChannels(0xF, 0x2 | (quint64(1) << 20), true, levels);
    EXPECT_FALSE(box(1)->isChecked());
    EXPECT_TRUE(box(0)->isChecked());
    EXPECT_TRUE(box(20)->isChecked()) << "channel 20 is not available, so not muted";
    EXPECT_EQ(slider(1)->value(), 30);
    EXPECT_EQ(percent(1)->value(), 30);
    EXPECT_TRUE(button("debugRestoreAudio")->isEnabled());
    EXPECT_TRUE(button("debugResetGains")->isEnabled());
    // Going back to full gain and no mutes also turns both buttons off, as there is nothing left
    // to restore.
    dialog.setChannels(0xF, 0, true, allGains(100));
    EXPECT_TRUE(box(1)->isChecked());
    EXPECT_EQ(slider(1)->value(), 100);
    EXPECT_EQ(masks.count(), 0);
    EXPECT_EQ(gains.count(), 0);
    EXPECT_FALSE(button("debugRestoreAudio")->isEnabled());
    EXPECT_FALSE(button("debugResetGains")->isEnabled());

    // There is a mute and a lowered gain to undo here, so only the false flag can be what keeps
    // the buttons disabled.
    dialog.setChannels(0xF, 0x2, false, levels);
    EXPECT_FALSE(box(1)->isEnabled()) << "rows are locked while loading or exporting";
    EXPECT_FALSE(button("debugRestoreAudio")->isEnabled());
    EXPECT_FALSE(button("debugResetGains")->isEnabled());
}

TEST_F(DebugAudioDialogTest, MutingAndRestoringReportTheMutedSet)
{
    dialog.setChannels(0xF, 0, true, allGains(100));
    dialog.show();
    QSignalSpy masks(&dialog, &DebugAudioDialog::maskChanged);
    box(1)->click();
    ASSERT_EQ(masks.count(), 1);
    // takeFirst empties the spy, so each following count starts again from zero.
    EXPECT_EQ(masks.takeFirst().at(0).toULongLong(), 0x2u);
    EXPECT_TRUE(button("debugRestoreAudio")->isEnabled());
    box(3)->setChecked(false);
    // The signal carries the whole muted set and not just the change: 0x2 for channel 1 plus 0x8
    // for channel 3 gives 0xA.
    EXPECT_EQ(masks.takeFirst().at(0).toULongLong(), 0xAu);

    // Two boxes change, but one signal with an empty set is expected.
    button("debugRestoreAudio")->click();
    ASSERT_EQ(masks.count(), 1);
    EXPECT_EQ(masks.takeFirst().at(0).toULongLong(), 0u);
    EXPECT_TRUE(box(1)->isChecked());
    EXPECT_TRUE(box(3)->isChecked());
    EXPECT_FALSE(button("debugRestoreAudio")->isEnabled());
    EXPECT_EQ(masks.count(), 0) << "the boxes change without a signal of their own";
}

TEST_F(DebugAudioDialogTest, ATypedGainIsReportedOnceAndMovesTheSlider)
{
    dialog.setChannels(0x3F0, 0, true, allGains(100));
    dialog.show();
    QSignalSpy gains(&dialog, &DebugAudioDialog::gainChanged);
    QLineEdit* edit = percent(5)->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    percent(5)->setFocus();
    // Selecting the old text makes the typed digits replace the 100 instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("55"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Both digits and the Return key lead to one report with 55; a report for the first digit
    // alone would make this two.
    ASSERT_EQ(gains.count(), 1);
    EXPECT_EQ(gains.at(0).at(0).toUInt(), 5u);
    EXPECT_EQ(gains.at(0).at(1).toUInt(), 55u);
    EXPECT_EQ(slider(5)->value(), 55);

    // Slider and number field follow each other, so without a guard each change would bounce back
    // and be reported twice.
    slider(5)->setValue(70);
    EXPECT_EQ(percent(5)->value(), 70);
    EXPECT_EQ(gains.count(), 2) << "the slider moving the number field reports once";
}

TEST_F(DebugAudioDialogTest, FullGainForAllReportsOnlyTheChangedChannels)
{
    DebugAudioDialog::Gains levels = allGains(100);
    levels[2] = 50;
    levels[4] = 100;
    levels[20] = 10; // not available: stays as it is
    // Channels 0 to 5 are available. Channel 2 is the only one of them below 100; channel 4 is
    // already full and must not be reported.
    dialog.setChannels(0x3F, 0, true, levels);
    QSignalSpy gains(&dialog, &DebugAudioDialog::gainChanged);
    ASSERT_TRUE(button("debugResetGains")->isEnabled());
    button("debugResetGains")->click();
    ASSERT_EQ(gains.count(), 1);
    EXPECT_EQ(gains.at(0).at(0).toUInt(), 2u);
    EXPECT_EQ(gains.at(0).at(1).toUInt(), 100u);
    EXPECT_EQ(percent(2)->value(), 100);
    EXPECT_EQ(slider(20)->value(), 10);
    EXPECT_FALSE(button("debugResetGains")->isEnabled());

    // Lowering the gain enables the button, and returning to 100 by hand does not disable it
    // again.
    slider(3)->setValue(40);
    slider(3)->setValue(100);
    EXPECT_TRUE(button("debugResetGains")->isEnabled()) << "enabled until the next setChannels";
}

TEST_F(DebugAudioDialogTest, TheStatePageTakesDataOnlyWhileShownAndCurrent)
{
    QSignalSpy changes(&dialog, &DebugAudioDialog::inspectionChanged);
    // A mask of 0 means the window wants no data, which holds while it is hidden.
    EXPECT_EQ(dialog.inspectionRequest().captureMask, 0u);
    dialog.show();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(dialog.inspectionRequest().captureMask, 0u) << "the control page is current";
    dialog.setInspection(audioSnapshot(7));
    EXPECT_EQ(stateTable()->rowCount(), 0) << "a snapshot for the control page leaves the state page";

    tabs()->setCurrentIndex(1);
    EXPECT_EQ(changes.count(), 2);
    const DebugInspectionRequest request = dialog.inspectionRequest();
    EXPECT_EQ(request.captureMask, quint32(DebugInspectionPage::Audio));
    EXPECT_EQ(request.pageDomain, 2u);
    EXPECT_EQ(request.pageLength, 256u);
    dialog.setInspection(audioSnapshot(7));
    ASSERT_EQ(stateTable()->rowCount(), 1);
    EXPECT_EQ(stateTable()->item(0, 2)->text(), QStringLiteral("7"));
    // The answer holds an audio row with value 9, but its capture mask names the video page only.
    // The mask decides, so the table keeps 7.
    dialog.setInspection(audioSnapshot(9, DebugInspectionPage::Video));
    EXPECT_EQ(stateTable()->item(0, 2)->text(), QStringLiteral("7")) << "an answer for another view";

    tabs()->setCurrentIndex(0);
    EXPECT_EQ(stateTable()->rowCount(), 0) << "leaving the page clears it";
    tabs()->setCurrentIndex(1);
    dialog.setInspection(audioSnapshot(7));
    // Hidden with the state page current and filled, so the clearing is due to hiding and not to a
    // page change.
    dialog.hide();
    EXPECT_EQ(stateTable()->rowCount(), 0) << "hiding clears the state page";
    EXPECT_EQ(dialog.inspectionRequest().captureMask, 0u);
    // One for show, three for the page switches to 1, 0 and 1, and one for hide.
    EXPECT_EQ(changes.count(), 5);
}

TEST_F(DebugAudioDialogTest, ErrorsReachTheStatePageEvenWhenHidden)
{
    DebugInspectionSnapshot error;
    error.errorText = QStringLiteral("Просмотр состояния недоступен в Hardcore.");
    // The window has not been shown, and the snapshot carries only an error text, with no info and
    // no capture mask. It must get through all the same.
    dialog.setInspection(error);
    // Takes the first label found beside the table, without a name, so adding another label ahead
    // of the heading would make this test read the wrong one.
    auto* heading = stateTable()->parentWidget()->findChild<QLabel*>();
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), error.errorText);
    // With neither error nor data the heading falls back to its placeholder, so an old error
    // doesn't linger.
    dialog.setInspection(DebugInspectionSnapshot());
    EXPECT_EQ(heading->text(), QStringLiteral("Нет данных снимка"));
}

} // namespace
