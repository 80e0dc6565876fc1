// Validation, apply and the port edits of the controls page.
#include "tests/input/controls_page_fixture.h"

#include "input/game_buttons.h"

#include <QCheckBox>
#include <QSlider>

#include <functional>

namespace {

constexpr int kB = 0;
constexpr int kC = 8;

class ControlsPageChecksTest : public ControlsPageFixture {
protected:
    // A refusal also moves the page to the place of the conflict. The last three arguments are the
    // profile, player and tab expected after validate(), not the ones open before it.
    void expectRefused(const QString& message, int profile, int player, bool commandTab)
    {
        EXPECT_FALSE(page->validate());
        EXPECT_EQ(lastFeedback, message);
        EXPECT_TRUE(lastFeedbackError);
        EXPECT_EQ(page->viewState().profile, profile);
        EXPECT_EQ(page->viewState().player, player);
        EXPECT_EQ(page->viewState().commandTab, commandTab);
    }
};

TEST_F(ControlsPageChecksTest, PendingCaptureRefusesOk)
{
    createPage();
    startAssign(gameTable(), kB, 1);
    // apply() is held back by a waiting capture just as validate() is.
    EXPECT_FALSE(page->apply());
    EXPECT_EQ(lastFeedback, QStringLiteral("Завершите или отмените текущее назначение."));
}

// A key taken by a second command leaves the first, so no duplicate is left
// for the check to find.
TEST_F(ControlsPageChecksTest, CommandKeyTakenByAnotherCommandLeavesTheFirst)
{
    createPage();
    showCommandTab();
    startAssign(commandTable(), HotkeyCommand::Mute, 1);
    press(Qt::Key_F9);
    startAssign(commandTable(), HotkeyCommand::Pause, 1);
    press(Qt::Key_F9);
    // Only F9 is looked for, because Mute keeps its default key when F9 goes to Pause.
    EXPECT_FALSE(cell(commandTable(), HotkeyCommand::Mute, 1).contains(QStringLiteral("F9")));
    EXPECT_TRUE(page->validate());
}

TEST_F(ControlsPageChecksTest, OneMouseDrivesOneDevice)
{
    // The first player already uses the mouse, so choosing a Menacer for the second makes two
    // devices on one mouse. The refusal points to the second player, and aiming by the left stick
    // resolves it.
    storePlayer(0, 0, [](PlayerConfig& config) { config.controllerType = DeviceKind::MdMouse; });
    createPage();
    showTab(1);
    choose("deviceTypeBox", DeviceKind::Menacer);
    expectRefused(QStringLiteral("Одна мышь управляет одним устройством. Для другого выберите левый стик."), 0, 1,
                  false);
    choose("aimSourceBox", 1);
    EXPECT_TRUE(page->validate());
}

TEST_F(ControlsPageChecksTest, PerPlayerDuplicates)
{
    // An edit that stores a conflict, with the message and the view the refusal must lead to. The
    // edits go straight to the manager, since assigning through the page would take the element
    // away from its first holder.
    struct Case {
        int profile;
        int player;
        std::function<void(PlayerConfig&)> edit;
        QString message;
        bool commandTab;
    };
    const PadBinding button3 {PadBinding::Button, 3, 0};
    const QList<Case> cases {
        {0, 0, [](PlayerConfig& c) { c.key[kC] = c.key.value(kB); },
         QStringLiteral("Проверьте клавиши: есть повтор или зарезервированная клавиша."), false},
        {1, 0,
         [&](PlayerConfig& c) {
             // Game buttons and commands share the player's pad map, so one element can clash
             // across the two tables. The conflict is then shown on the command tab, although the
             // view is restored to a player tab.
             c.pad[kB] = button3;
             c.pad[HotkeyCommand::Pause] = button3;
         },
         QStringLiteral("Проверьте геймпад: один элемент назначен двум действиям."), true},
        {0, 1,
         [](PlayerConfig& c) {
             c.connected = true;
             c.controllerType = DeviceKind::Menacer;
             c.mouse[DeviceKind::Menacer][1] = 1;
             c.mouse[DeviceKind::Menacer][2] = 1;
         },
         QStringLiteral("Проверьте мышь: одна кнопка назначена двум действиям."), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message.toStdString());
        // createPage() builds the new page before the assignment deletes the old one. Resetting
        // first keeps two pages from living on one manager and removes the old page before the
        // stored players change.
        page.reset();
        storePlayer(test.profile, test.player, test.edit);
        createPage();
        page->restoreViewState({test.profile, test.player, false});
        for (QSlider* slider : page->findChildren<QSlider*>()) {
            // Makes an edit through the page on the shown player. A value of 30 becomes 31 and any
            // other becomes 30, so the slider moves whatever it held.
            if (slider->maximum() == 60)
                slider->setValue(slider->value() == 30 ? 31 : 30);
        }
        expectRefused(test.message, test.profile, test.player, test.commandTab);
    }
}

TEST_F(ControlsPageChecksTest, TwoAutoBindingsNeverConflict)
{
    storePlayer(0, 0, [](PlayerConfig& config) {
        // C gets the same binding as B, which must be Auto. Two equal Button bindings are a
        // duplicate, as in the test above, but two equal Auto bindings are not. The assertion
        // leaves only the lambda.
        config.pad[kC] = config.pad.value(kB);
        ASSERT_EQ(config.pad.value(kC).kind, PadBinding::Auto);
    });
    createPage();
    button(QStringLiteral("Очистить геймпад"))->click();
    EXPECT_TRUE(page->validate());
}

TEST_F(ControlsPageChecksTest, ApplyWritesOnlyDirtyPlayersThenOnlyTheOptions)
{
    createPage();
    gameTable()->setCurrentCell(rowOf(gameTable(), kB), 1);
    // With the old keys gone, T becomes the primary key, which is the one read back from the
    // settings below. Otherwise it would join an existing key as the second.
    button(QStringLiteral("Очистить клавишу"))->click();
    startAssign(gameTable(), kB, 1);
    press(Qt::Key_T);
    // The spies start after the edits, so they count only what apply() causes.
    QSignalSpy configured(input.get(), &InputManager::configurationChanged);
    QSignalSpy mouseCapture(input.get(), &InputManager::mouseCaptureChanged);
    applyPage();
    EXPECT_EQ(configured.size(), 1) << "one player written";
    EXPECT_EQ(stored(QStringLiteral("input/md/player1/key/0")).toInt(), int(Qt::Key_T));
    configured.clear();
    child<QCheckBox>("mouseCaptureBox")->toggle();
    applyPage();
    EXPECT_EQ(configured.size(), 0);
    // This spy was not cleared between the two applies, so a count of 1 also shows that the first
    // one left the mouse option alone.
    EXPECT_EQ(mouseCapture.size(), 1);
}

TEST_F(ControlsPageChecksTest, AdapterRoundTripRestoresEachConnection)
{
    storePlayer(0, 1, [](PlayerConfig& config) { config.connected = true; });
    createPage();
    choose("adapterBox", ControllerAdapter::TeamPlayerPort1);
    showTab(3);
    // Data -1 stands for no device. Each adapter mode must remember its own connections: the
    // second player returns without the adapter, and the fourth is still disconnected when the
    // adapter comes back.
    choose("deviceTypeBox", -1);
    choose("adapterBox", ControllerAdapter::None);
    showTab(1);
    EXPECT_EQ(child("deviceTypeBox")->currentData().toInt(), DeviceKind::Pad) << "player 2 connected again";
    choose("adapterBox", ControllerAdapter::TeamPlayerPort1);
    showTab(3);
    EXPECT_EQ(child("deviceTypeBox")->currentData().toInt(), -1) << "P4 disconnected again";
}

TEST_F(ControlsPageChecksTest, ResetOnTheCommandTab)
{
    // Stored on a profile that is not shown: when the reset gives Pause its default key again,
    // that key must leave this button too.
    storePlayer(2, 0, [](PlayerConfig& config) { config.key[kB] = Qt::Key_P; });
    storePlayer(0, 0, [](PlayerConfig& config) { config.pad[HotkeyCommand::Pause] = PadBinding {PadBinding::Button, 9, 0}; });
    storePlayer(0, 1, [](PlayerConfig& config) { config.pad[HotkeyCommand::Pause] = PadBinding {PadBinding::Button, 9, 0}; });
    input->setCommandKeys(QMap<int, int> {{HotkeyCommand::Pause, Qt::Key_F11}});
    createPage();
    showCommandTab();
    button(QStringLiteral("По умолчанию"))->click();
    EXPECT_EQ(lastFeedback, QStringLiteral("Клавиши команд и кнопки геймпада этого порта сброшены к исходным."));
    applyPage();
    EXPECT_EQ(input->commandKey(HotkeyCommand::Pause, 0), defaultCommandKey(HotkeyCommand::Pause));
    EXPECT_EQ(storedKeys(2, 0, kB).first, 0) << "the default command key left another profile's button";
    EXPECT_TRUE(input->playerConfig(0, 0).pad.value(HotkeyCommand::Pause).isNone());
    // Command keys are common to all players, but gamepad elements for commands belong to one
    // player, so the second player's stays.
    EXPECT_EQ(input->playerConfig(0, 1).pad.value(HotkeyCommand::Pause).index, 9) << "only the shown player";
}

} // namespace
