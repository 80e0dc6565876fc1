// Capture and assignment on the controls page: keys, gamepad elements
// through SDL2 virtual joysticks, mouse selectors and "Назначить всё".
#include "tests/input/controls_page_fixture.h"
#include "tests/input/virtual_pad.h"

#include "input/game_buttons.h"
#include "input/pad_binding.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>

namespace {

// Action numbers: the tables keep them in their first column and PlayerConfig uses them as the
// keys of its binding maps.
constexpr int kB = 0;
constexpr int kA = 1;
constexpr int kC = 8;
const QString kAssigned = QStringLiteral("Клавиша назначена.");

class ControlsPageBindingsTest : public ControlsPageFixture {
protected:
    void SetUp() override
    {
        // The manager is made and filled before any page exists. Tests add further stored players
        // in the same way and call createPage() last, so that the page starts from them. B begins
        // with two keys, E and then W.
        createInput();
        storePlayer(0, 0, [](PlayerConfig& config) {
            config.key[kB] = Qt::Key_E;
            config.keySecondary[kB] = Qt::Key_W;
        });
    }

    void drainEvents()
    {
        // Several turns, so that work queued by one turn can run in the next.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }

    // Polls the input manager until the page's capture got an element.
    void pollPad(int rounds = 6)
    {
        // The number of rounds is fixed and the capture itself is not looked at. The default six
        // take at least 60 ms; a caller that needs a result checks the page afterwards.
        for (int round = 0; round < rounds; ++round) {
            input->poll();
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }
};

TEST_F(ControlsPageBindingsTest, KeysFollowTheTwoBindingRule)
{
    createPage();
    // B holds E and W. A third key pushes out the oldest and goes last: E / W plus C gives W / C.
    startAssign(gameTable(), kB, 1);
    press(Qt::Key_C);
    EXPECT_EQ(cell(gameTable(), kB, 1), QStringLiteral("W / C"));
    EXPECT_EQ(lastFeedback, kAssigned);

    // Pressing a key the button already has is accepted and changes neither the keys nor their
    // order.
    startAssign(gameTable(), kB, 1);
    press(Qt::Key_W);
    EXPECT_EQ(cell(gameTable(), kB, 1), QStringLiteral("W / C"));
    EXPECT_EQ(lastFeedback, kAssigned);

    startAssign(gameTable(), kB, 1);
    press(Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(lastFeedback, QStringLiteral("Для кнопки игры назначьте одну клавишу без Ctrl, Alt или Shift."));
    EXPECT_TRUE(lastFeedbackError);
    // A modifier on its own does not end the capture either, so T is the next key taken and W / C
    // becomes C / T.
    press(Qt::Key_Shift);
    press(Qt::Key_T);
    EXPECT_EQ(cell(gameTable(), kB, 1), QStringLiteral("C / T")) << "the refused key left the capture waiting";

    // Clearing removes both keys at once; the dash is the text of an empty cell.
    button(QStringLiteral("Очистить клавишу"))->click();
    EXPECT_EQ(cell(gameTable(), kB, 1), QStringLiteral("—"));
    EXPECT_EQ(lastFeedback, QStringLiteral("Клавиша очищена."));
}

TEST_F(ControlsPageBindingsTest, ShiftedKeyIsAcceptedForACommand)
{
    createPage();
    showCommandTab();
    startAssign(commandTable(), HotkeyCommand::Mute, 1);
    press(Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(lastFeedback, kAssigned);
    // Command keys may carry modifiers, stored as one combined value. The expected text is built
    // by QKeySequence because its wording depends on the platform.
    EXPECT_EQ(cell(commandTable(), HotkeyCommand::Mute, 1), QStringLiteral("M / ") + QKeySequence(Qt::SHIFT | Qt::Key_A).toString());
}

TEST_F(ControlsPageBindingsTest, CommandKeyLeavesEveryGameButtonOfEveryProfile)
{
    // One holder of K is a disconnected player of another profile, the other a player of the shown
    // profile who is not on the open tab. A command must take the key from both, which is wider
    // than the rule for game buttons in the next test.
    storePlayer(1, 5, [](PlayerConfig& config) {
        config.connected = false;
        config.key[kB] = Qt::Key_K;
    });
    storePlayer(0, 1, [](PlayerConfig& config) { config.key[kC] = Qt::Key_K; });
    createPage();
    showCommandTab();
    startAssign(commandTable(), HotkeyCommand::Mute, 1);
    press(Qt::Key_K);
    applyPage();
    // Slot 1, as Mute keeps its default M in slot 0.
    EXPECT_EQ(input->commandKey(HotkeyCommand::Mute, 1), int(Qt::Key_K));
    EXPECT_EQ(storedKeys(1, 5, kB).first, 0);
    EXPECT_EQ(storedKeys(0, 1, kC).first, 0);
}

TEST_F(ControlsPageBindingsTest, ButtonKeyLeavesItsPlayerListedConnectedPlayersAndCommands)
{
    // Six places hold K before the capture. It must leave the same player's A, the listed and
    // connected second player, and the Mute command. It must stay with the fifth player, who has
    // no tab here, and with the players of the two other profiles.
    storePlayer(0, 1, [](PlayerConfig& config) {
        config.connected = true;
        config.key[kC] = Qt::Key_K;
    });
    storePlayer(0, 0, [](PlayerConfig& config) { config.key[kA] = Qt::Key_K; });
    storePlayer(0, 4, [](PlayerConfig& config) { config.key[kC] = Qt::Key_K; }); // not listed
    storePlayer(2, 0, [](PlayerConfig& config) { config.key[kC] = Qt::Key_K; }); // other profile
    storePlayer(1, 0, [](PlayerConfig& config) { config.key[kC] = Qt::Key_K; });
    input->setCommandKeys(QMap<int, int> {{HotkeyCommand::Mute, Qt::Key_K}});
    createPage();
    startAssign(gameTable(), kB, 1);
    press(Qt::Key_K);
    EXPECT_EQ(cell(gameTable(), kA, 1), QStringLiteral("—"));
    applyPage();
    // E, the older of B's two keys, made room: E / W plus K is W / K.
    EXPECT_EQ(storedKeys(0, 0, kB), (QPair<int, int> {Qt::Key_W, Qt::Key_K}));
    EXPECT_EQ(storedKeys(0, 1, kC).first, 0);
    EXPECT_EQ(storedKeys(0, 4, kC).first, int(Qt::Key_K));
    EXPECT_EQ(storedKeys(1, 0, kC).first, int(Qt::Key_K));
    EXPECT_EQ(storedKeys(2, 0, kC).first, int(Qt::Key_K));
    EXPECT_EQ(input->commandKey(HotkeyCommand::Mute, 0), 0);
}

TEST_F(ControlsPageBindingsTest, KeyStaysOnAListedPlayerThatIsNotConnected)
{
    // The counterpart of the test above: the second player has a tab but is not connected, so
    // sharing the key is no conflict.
    storePlayer(0, 1, [](PlayerConfig& config) {
        config.connected = false;
        config.key[kC] = Qt::Key_K;
    });
    createPage();
    startAssign(gameTable(), kB, 1);
    press(Qt::Key_K);
    applyPage();
    EXPECT_EQ(storedKeys(0, 1, kC).first, int(Qt::Key_K));
}

TEST_F(ControlsPageBindingsTest, SequenceWalksThePlayersButtonsOnceEach)
{
    createPage();
    // The current column decides what the sequence assigns: 1 is keys, 2 is the gamepad.
    gameTable()->setCurrentCell(0, 1);
    button(QStringLiteral("Назначить всё"))->click();
    const QList<int> buttons = [] {
        const auto list = buttonList(0, true, DeviceKind::Pad);
        return QList<int>(list.begin(), list.end());
    }();
    const int keys[] = {Qt::Key_T, Qt::Key_Y, Qt::Key_U, Qt::Key_I, Qt::Key_O, Qt::Key_F, Qt::Key_G,
                        Qt::Key_H, Qt::Key_J, Qt::Key_K, Qt::Key_L, Qt::Key_N, Qt::Key_M};
    // Each step needs a key of its own, since a key used twice would be taken away from the
    // earlier button.
    ASSERT_LE(buttons.size(), qsizetype(std::size(keys)));
    // The first key stays held: its repeat does not reach the second step.
    QTest::keyPress(page.get(), Qt::Key(keys[0]));
    drainEvents();
    // The same key arrives twice more without a release, first as a plain press and then flagged
    // as auto-repeat. Neither may be taken by the second step, so the flag alone is not enough to
    // recognise a held key.
    QTest::keyPress(page.get(), Qt::Key(keys[0]), Qt::NoModifier, -1);
    QKeyEvent repeat(QEvent::KeyPress, keys[0], Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(page.get(), &repeat);
    drainEvents();
    // The second button must still show its stored key.
    EXPECT_EQ(cell(gameTable(), buttons[1], 1), keyCellText(input->playerConfig(0, 0).key.value(buttons[1]), 0));
    QTest::keyRelease(page.get(), Qt::Key(keys[0]));
    // Starts at 1 because the held key already served button 0. Events are drained after each key
    // so that the next step is ready before its key comes.
    for (qsizetype index = 1; index < buttons.size(); ++index) {
        press(keys[index]);
        drainEvents();
    }
    EXPECT_EQ(lastFeedback, QStringLiteral("Последовательное назначение завершено."));
    for (qsizetype index = 0; index < buttons.size(); ++index)
        EXPECT_EQ(cell(gameTable(), buttons[index], 1), keyCellText(keys[index], 0)) << buttons[index];
    // B had E and W at the start. A single assignment would have kept W beside the new key.
    EXPECT_FALSE(cell(gameTable(), kB, 1).contains(QStringLiteral(" / "))) << "in a sequence a key replaces both";
}

TEST_F(ControlsPageBindingsTest, GamepadColumnWithoutAPadRefusesAndLeavesNoSequence)
{
    createPage();
    gameTable()->setCurrentCell(0, 2);
    button(QStringLiteral("Назначить всё"))->click();
    EXPECT_EQ(lastFeedback, QStringLiteral("Для назначения кнопки подключите геймпад."));
    EXPECT_TRUE(lastFeedbackError);
    // validate() refuses while an assignment is pending, so success here means that the refused
    // start left nothing behind.
    EXPECT_TRUE(page->validate()) << "nothing is pending";
}

TEST_F(ControlsPageBindingsTest, MouseDashInTheFirstSelectorMovesTheSecondUp)
{
    storePlayer(0, 1, [](PlayerConfig& config) {
        config.connected = true;
        config.controllerType = DeviceKind::Menacer;
        // The maps are emptied first so that default mouse bindings cannot disturb the three set
        // below.
        config.mouse[DeviceKind::Menacer].clear();
        config.mouseSecondary[DeviceKind::Menacer].clear();
        config.mouse[DeviceKind::Menacer][kA] = 1;
        config.mouseSecondary[DeviceKind::Menacer][kA] = 2;
        config.mouse[DeviceKind::Menacer][2] = 4;
    });
    createPage();
    showTab(1);
    const int row = rowOf(gameTable(), kA);
    auto* first = gameTable()->cellWidget(row, 3)->findChild<QComboBox*>(QStringLiteral("mouseBinding0"));
    auto* second = gameTable()->cellWidget(row, 3)->findChild<QComboBox*>(QStringLiteral("mouseBinding1"));
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
    // the test emits it. A starts with 1 and 2; emptying the first selector leaves 2 and nothing.
    first->setCurrentIndex(0);
    emit first->activated(0);
    EXPECT_EQ(first->currentData().toInt(), 2);
    EXPECT_EQ(second->currentData().toInt(), 0);
    // Middle taken from the reload.
    emit second->activated(second->findData(4));
    const int reload = rowOf(gameTable(), 2);
    EXPECT_EQ(gameTable()->cellWidget(reload, 3)->findChild<QComboBox*>(QStringLiteral("mouseBinding0"))->currentData(),
              0);
    applyPage();
    EXPECT_EQ(input->playerConfig(0, 1).mouse.value(DeviceKind::Menacer).value(kA), 2);
    EXPECT_EQ(input->playerConfig(0, 1).mouseSecondary.value(DeviceKind::Menacer).value(kA), 4);
}

// Adds one virtual gamepad, polled until the manager lists it. A failed assertion in SetUp() makes
// the test framework skip the test body, so the tests can rely on exactly one pad.
class ControlsPageGamepadTest : public ControlsPageBindingsTest {
protected:
    std::unique_ptr<VirtualPad> pad;

    void SetUp() override
    {
        ControlsPageBindingsTest::SetUp();
        input->setKeyboardActive(true);
        pad = std::make_unique<VirtualPad>("Corvisio Page Pad");
        ASSERT_TRUE(pad->attached());
        input->poll();
        ASSERT_EQ(input->gamepads().size(), 1);
    }

    void pressButton(int index)
    {
        pad->button(index, true);
        pollPad();
        // The release is polled as well, so the next capture does not begin with the button still
        // down.
        pad->button(index, false);
        pollPad(2);
    }
};

TEST_F(ControlsPageGamepadTest, AutoBindingBecomesTheExplicitElement)
{
    createPage();
    startAssign(gameTable(), kB, 2);
    input->poll();
    const PadBinding automatic = input->playerConfig(0, 0).pad.value(kB);
    ASSERT_EQ(automatic.kind, PadBinding::Auto);
    // The standard layout's A button is what "auto" means for B.
    pressButton(0);
    const QString text = cell(gameTable(), kB, 2);
    EXPECT_EQ(lastFeedback, QStringLiteral("Назначено: %1").arg(text));
    // The element replaces the automatic binding instead of standing beside it, unlike a second
    // key, which joins the first.
    EXPECT_FALSE(text.contains(QStringLiteral("/")));
    applyPage();
    EXPECT_NE(input->playerConfig(0, 0).pad.value(kB).kind, PadBinding::Auto);
}

TEST_F(ControlsPageGamepadTest, CommandElementIsExclusiveOnItsGamepad)
{
    createPage();
    startAssign(gameTable(), kC, 2);
    pressButton(10);
    const QString element = cell(gameTable(), kC, 2);
    ASSERT_NE(element, QStringLiteral("—"));
    showCommandTab();
    startAssign(commandTable(), HotkeyCommand::Pause, 2);
    pressButton(10);
    // A cell may list several elements separated by a slash, so the last one, the newest, is
    // compared.
    EXPECT_EQ(cell(commandTable(), HotkeyCommand::Pause, 2), element.split(QStringLiteral(" / ")).last());
    showTab(0);
    EXPECT_FALSE(cell(gameTable(), kC, 2).contains(element.split(QStringLiteral(" / ")).last()));
}

TEST_F(ControlsPageGamepadTest, TenSecondsWithoutInputEndTheCapture)
{
    createPage();
    startAssign(gameTable(), kB, 2);
    ASSERT_TRUE(input->isCapturing());
    const QString timedOut = QStringLiteral("Назначение отменено или время ожидания истекло.");
    QElapsedTimer clock;
    clock.start();
    // Runs in real time for about ten seconds. The 12 second limit ends the loop if the message
    // never comes, and the 9.5 second check below catches a capture that gives up too early.
    while (lastFeedback != timedOut && clock.elapsed() < 12000) {
        input->poll();
        QTest::qWait(50);
    }
    EXPECT_EQ(lastFeedback, timedOut);
    EXPECT_GE(clock.elapsed(), 9500);
    EXPECT_EQ(cell(gameTable(), kB, 2), padCellText(input->playerConfig(0, 0), kB)) << "no binding changed";
    EXPECT_TRUE(page->validate());
}

TEST_F(ControlsPageGamepadTest, UnpluggingThePadDuringASequenceEndsIt)
{
    createPage();
    gameTable()->setCurrentCell(0, 2);
    button(QStringLiteral("Назначить всё"))->click();
    pressButton(1);
    drainEvents();
    const auto buttons = buttonList(0, true, DeviceKind::Pad);
    // The prompt names the second button, which proves that the sequence was under way when the
    // pad is pulled out.
    ASSERT_EQ(lastFeedback, QStringLiteral("Назначение «%1»: нажмите кнопку геймпада. Esc — отмена.")
                                .arg(buttonName(0, buttons[1], DeviceKind::Pad)));
    pad->unplug();
    pollPad();
    drainEvents();
    EXPECT_EQ(lastFeedback, QStringLiteral("Назначение отменено или время ожидания истекло."));
    EXPECT_TRUE(page->validate()) << "no sequence is left";
    button(QStringLiteral("Назначить всё"))->click();
    EXPECT_EQ(lastFeedback, QStringLiteral("Для назначения кнопки подключите геймпад."));
}

TEST_F(ControlsPageGamepadTest, SkipDuringAGamepadStepAdvancesOnce)
{
    createPage();
    gameTable()->setCurrentCell(0, 2);
    button(QStringLiteral("Назначить всё"))->click();
    const auto buttons = buttonList(0, true, DeviceKind::Pad);
    ASSERT_TRUE(input->isCapturing());
    // Skipping ends a capture that is still running. That end must count neither as a second step
    // nor as a cancel, so the prompt has to name button 1 of the list, not button 2.
    button(QStringLiteral("Пропустить"))->click();
    drainEvents();
    EXPECT_EQ(lastFeedback,
              QStringLiteral("Назначение «%1»: нажмите кнопку геймпада. Esc — отмена.")
                  .arg(buttonName(0, buttons[1], DeviceKind::Pad)));
    // Cancelled at the manager, not through the page, so the page learns of it only from the
    // manager.
    input->cancelCapture();
    drainEvents();
    EXPECT_EQ(lastFeedback, QStringLiteral("Назначение отменено или время ожидания истекло."))
        << "the input manager giving up ends the sequence";
    EXPECT_TRUE(page->validate());
}

} // namespace
