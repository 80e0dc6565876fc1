// The window's key filter, hotkey commands with their held sources, and
// the focus pause.
#include "tests/ui/window_fixture.h"

#include "input/input_manager.h"
#include "input/input_types.h"
#include "session/emulation_session.h"
#include "ui/key_release_hold.h"
#include "video/game_view.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

namespace {


// Takes every key it is sent.
class KeyRecorder : public QWidget {
public:
    explicit KeyRecorder(QWidget* parent)
        : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    QList<int> keys;

protected:
    // Keys are caught in event() because QWidget::event uses Tab to move the focus before
    // keyPressEvent would see it. Releases go on to the base class, so a click adds one entry to
    // the list.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            keys.append(static_cast<QKeyEvent*>(event)->key());
            return true;
        }
        return QWidget::event(event);
    }
};

// Tests send keys to the view or emit signals of `input` and `emulation`, then read what reached
// the session from `port`, which records calls as text such as "setPadState(0, 1)". The window is
// shown and activated first because the focus pause and the mouse input depend on it being active.
class InputRoutingTest : public WindowFixture {
protected:
    void SetUp() override
    {
        createWindow();
        window->show();
        window->activateWindow();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with `view` and `input` still null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view = qobject_cast<GameView*>(window->centralWidget());
        input = window->findChild<InputManager*>();
    }

    void loadAndFocus()
    {
        loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
        view->setFocus();
        // Lets events and timers started by the load and the focus change run before the record is
        // cleared. Without the wait their calls could land among those the test counts.
        QTest::qWait(20);
        port.calls.clear();
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The event goes to the view whether or not it has the focus, so a test can take the focus
        // away and still deliver a key.
        QTest::keyPress(view, Qt::Key(key), modifiers);
    }
    void release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyRelease(view, Qt::Key(key), modifiers);
    }

    // Gives an empty string when nothing was recorded, so a comparison with an expected call fails
    // instead of reading from an empty list. It shows only the latest state; tests that care about
    // repeated calls compare the whole list or a count.
    QString lastCall(const QString& name) const
    {
        const QStringList calls = port.callsNamed(name);
        return calls.isEmpty() ? QString() : calls.last();
    }

    GameView* view = nullptr;
    InputManager* input = nullptr;
};

TEST_F(InputRoutingTest, AGameKeyReachesThePadWordOfItsPlayer)
{
    loadAndFocus();
    press(Qt::Key_X);
    EXPECT_EQ(lastCall(QStringLiteral("setPadState")), QStringLiteral("setPadState(0, 1)"));
    release(Qt::Key_X);
    EXPECT_EQ(lastCall(QStringLiteral("setPadState")), QStringLiteral("setPadState(0, 0)"));
}

// X11's auto-repeat of a held key is a release and a press with one time
// stamp; the press may come in a later pass of the event loop than the
// release. Such a pair never releases the button; a release that no press
// of its moment follows does, once its hold has passed.
TEST_F(InputRoutingTest, AnAutoRepeatPairSplitAcrossPassesKeepsTheKeyHeld)
{
    loadAndFocus();
    auto* hold = window->findChild<KeyReleaseHold*>();
    ASSERT_NE(hold, nullptr);
    // The hold lies between the waits used below: the 25 ms pause ends well inside 250 ms, and the
    // 350 ms wait outlasts it, so a lone release has gone through by the time the calls are
    // compared.
    hold->setHoldMs(250);
    // QTest's key helpers take no time stamp, so the event is built by hand. sendEvent delivers it
    // before returning; the pass of the event loop follows.
    const auto send = [this](QEvent::Type type, quint64 timestamp) {
        QKeyEvent event(type, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        event.setTimestamp(timestamp);
        QApplication::sendEvent(view, &event);
        // The next event comes in a later pass of the event loop.
        QCoreApplication::processEvents();
    };
    const QString down = QStringLiteral("setPadState(0, 1)");
    const QString up = QStringLiteral("setPadState(0, 0)");
    send(QEvent::KeyPress, 1000);
    ASSERT_EQ(lastCall(QStringLiteral("setPadState")), down);

    struct Case {
        quint64 release;
        quint64 press; // 0: none follows
        int pauseMs;   // between the release and the press
        bool heldAfter;
    };
    // Each row starts with the key held as the row before left it, so a row that ends with the key
    // released can only stand last.
    const Case cases[] = {
        {1040, 1040, 0, true},   // a repeat pair in two passes
        {1080, 1080, 25, true},  // the press some passes later
        {1120, 1150, 0, true},   // released and pressed again: up, then down
        {1200, 0, 0, false},     // a real release
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        // Marks where this row's calls begin: the count must not move right after the release, and
        // mid(before) later cuts off the earlier rows.
        const qsizetype before = port.callsNamed(QStringLiteral("setPadState")).size();
        send(QEvent::KeyRelease, c.release);
        EXPECT_EQ(port.callsNamed(QStringLiteral("setPadState")).size(), before) << "the release is held back";
        if (c.pauseMs > 0)
            QTest::qWait(c.pauseMs);
        if (c.press != 0)
            send(QEvent::KeyPress, c.press);
        QTest::qWait(350);
        // Rows 1040/1040 and 1080/1080 leave no call at all. For 1120/1150 the stamps differ, so
        // the waiting release is passed on ahead of the new press: up, then down. For 1200 with no
        // press the hold runs out and only up remains.
        const QStringList calls = port.callsNamed(QStringLiteral("setPadState")).mid(before);
        if (c.press == c.release)
            EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char(' ')).toStdString();
        else if (c.press != 0)
            EXPECT_EQ(calls, QStringList({up, down}));
        else
            EXPECT_EQ(calls, QStringList({up}));
        EXPECT_EQ(lastCall(QStringLiteral("setPadState")), c.heldAfter ? down : up);
    }

    // Events a program makes carry no time: a release of theirs goes on at
    // once, so a release and a press at once are no auto-repeat pair.
    send(QEvent::KeyPress, 2000);
    send(QEvent::KeyRelease, 0);
    EXPECT_EQ(lastCall(QStringLiteral("setPadState")), up) << "a release without a time is not held back";
    send(QEvent::KeyPress, 0);
    EXPECT_EQ(lastCall(QStringLiteral("setPadState")), down);
}

TEST_F(InputRoutingTest, AModalDialogGetsItsKeysUntouchedAndPausesAtOnce)
{
    loadAndFocus();
    QDialog dialog(window.get());
    // The dialog owns the recorder as its parent and deletes it when the dialog goes out of scope.
    auto* recorder = new KeyRecorder(&dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(true)"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    port.calls.clear();
    // Each key would do something in the main window: Tab holds fast forward, F5 saves, X is a pad
    // button and 3 picks a slot. The four zero counts below match them one by one.
    for (int key : {int(Qt::Key_Tab), int(Qt::Key_F5), int(Qt::Key_X), int(Qt::Key_3)})
        QTest::keyClick(recorder, Qt::Key(key));
    EXPECT_EQ(recorder->keys, (QList<int> {Qt::Key_Tab, Qt::Key_F5, Qt::Key_X, Qt::Key_3}));
    EXPECT_EQ(port.count(QStringLiteral("setFastForwardHeld")), 0);
    EXPECT_EQ(port.count(QStringLiteral("quickSave")), 0);
    EXPECT_EQ(port.count(QStringLiteral("setPadState")), 0);
    EXPECT_EQ(port.count(QStringLiteral("selectStateSlot")), 0);
}

TEST_F(InputRoutingTest, EqualsRaisesTheVolumeWhileCtrlEqualsIsAHotkey)
{
    QSignalSpy volume(window.get(), &MainWindow::volumeChanged);
    view->setFocus();
    press(Qt::Key_Equal);
    press(Qt::Key_Plus, Qt::ShiftModifier);
    press(Qt::Key_Minus);
    press(Qt::Key_Plus, Qt::KeypadModifier);
    // Four presses, three signals: = gives 85, Shift and + gives 90, - returns to 85, and the + of
    // the keypad changes nothing. The check is fatal because the next lines index up to volume[2].
    ASSERT_EQ(volume.size(), 3);
    EXPECT_EQ(volume[0][0].toInt(), 85);
    EXPECT_EQ(volume[1][0].toInt(), 90);
    EXPECT_EQ(volume[2][0].toInt(), 85);

    // A binding is one int, the modifier bits combined with the key code. This overload takes one
    // key per command; the one with QList<int> takes several.
    input->setCommandKeys(QMap<int, int> {{31, int(Qt::ControlModifier) | Qt::Key_Equal}});
    loadAndFocus();
    press(Qt::Key_Equal, Qt::ControlModifier);
    // Still 3, so the hotkey took the key and the volume did not react to the = in it.
    EXPECT_EQ(volume.size(), 3);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setSpeedPercent")), QStringList {QStringLiteral("setSpeedPercent(105)")});
    // Qt shows the part of an entry's text behind a tab in the shortcut column, so the entry has
    // to follow the new binding.
    EXPECT_TRUE(action(QStringLiteral("Ускорить на 5%"))->text().endsWith(QStringLiteral("\tCtrl+=")));
}

TEST_F(InputRoutingTest, MainRowDigitsChooseTheSlotOnlyWithTheGameViewFocused)
{
    view->setFocus();
    press(Qt::Key_3);
    EXPECT_FALSE(action(QStringLiteral("3"))->isChecked()) << "no game";
    loadAndFocus();
    press(Qt::Key_3);
    EXPECT_EQ(port.callsNamed(QStringLiteral("selectStateSlot")), QStringList {QStringLiteral("selectStateSlot(3)")});
    press(Qt::Key_4, Qt::KeypadModifier);
    press(Qt::Key_5, Qt::ShiftModifier);
    view->clearFocus();
    // The key is still sent to the view, which has only lost the focus. It is the missing focus
    // that must reject it, as the keypad and the Shift modifier did for 4 and 5.
    press(Qt::Key_6);
    EXPECT_EQ(port.count(QStringLiteral("selectStateSlot")), 1);
    EXPECT_TRUE(action(QStringLiteral("3"))->isChecked());
}

TEST_F(InputRoutingTest, ReleasingTheMainKeyOrAModifierEndsAHeldCommand)
{
    // By the calls checked below, command 17 holds fast forward and 26 holds rewind. Command 17
    // gets two keys so that their overlap can be tested.
    input->setCommandKeys(QMap<int, QList<int>> {{17, {Qt::Key_Tab, Qt::Key_F9}},
                                                 {26, {int(Qt::ControlModifier) | Qt::Key_W}}});
    loadAndFocus();
    press(Qt::Key_Tab);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setFastForwardHeld")),
              QStringList {QStringLiteral("setFastForwardHeld(true)")});
    press(Qt::Key_Shift, Qt::ShiftModifier);
    // With Shift down, Qt reports the Tab key as Key_Backtab, so the release carries another code
    // than the press did. It must still count as the same key, or fast forward would stay on.
    release(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(lastCall(QStringLiteral("setFastForwardHeld")), QStringLiteral("setFastForwardHeld(false)"));

    // Two keys of one command: the command lasts until both are up.
    port.calls.clear();
    press(Qt::Key_Tab);
    press(Qt::Key_F9);
    release(Qt::Key_Tab);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setFastForwardHeld")),
              QStringList {QStringLiteral("setFastForwardHeld(true)")});
    release(Qt::Key_F9);
    EXPECT_EQ(lastCall(QStringLiteral("setFastForwardHeld")), QStringLiteral("setFastForwardHeld(false)"));

    // Releasing Control ends a rewind held with Ctrl+W.
    press(Qt::Key_Control, Qt::ControlModifier);
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(lastCall(QStringLiteral("setRewindHeld")), QStringLiteral("setRewindHeld(true)"));
    // Control goes up while W is still down and no release of W is sent, so the modifier alone has
    // to end the command.
    release(Qt::Key_Control);
    EXPECT_EQ(lastCall(QStringLiteral("setRewindHeld")), QStringLiteral("setRewindHeld(false)"));
}

TEST_F(InputRoutingTest, RewindPressedWhileFastForwardIsHeldEndsIt)
{
    loadAndFocus();
    press(Qt::Key_Tab);
    // Rewind takes over from fast forward: R switches the held one off although Tab is still down,
    // then starts its own. Tab's later release finds nothing left to end.
    press(Qt::Key_R);
    EXPECT_EQ(lastCall(QStringLiteral("setFastForwardHeld")), QStringLiteral("setFastForwardHeld(false)"));
    EXPECT_EQ(lastCall(QStringLiteral("setRewindHeld")), QStringLiteral("setRewindHeld(true)"));
    const int fastForwardCalls = port.count(QStringLiteral("setFastForwardHeld"));
    release(Qt::Key_Tab);
    EXPECT_EQ(port.count(QStringLiteral("setFastForwardHeld")), fastForwardCalls) << "Tab no longer holds anything";
    release(Qt::Key_R);
    EXPECT_EQ(lastCall(QStringLiteral("setRewindHeld")), QStringLiteral("setRewindHeld(false)"));
}

TEST_F(InputRoutingTest, AKeyAndAPadButtonHoldTheSameCommandSeparately)
{
    loadAndFocus();
    // Emitting the signal plays the part of a pad button. The pad presses first and lets go last,
    // so Tab going down and up in between must add no call.
    emit input->commandChanged(17, true);
    press(Qt::Key_Tab);
    release(Qt::Key_Tab);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setFastForwardHeld")),
              QStringList {QStringLiteral("setFastForwardHeld(true)")});
    emit input->commandChanged(17, false);
    EXPECT_EQ(lastCall(QStringLiteral("setFastForwardHeld")), QStringLiteral("setFastForwardHeld(false)"));

    // Frame steps: one step when the first source starts, the session
    // repeats while either holds.
    emit emulation.pausedChanged(true);
    port.calls.clear();
    press(Qt::Key_Period);
    // Period has already made the single step and started the repeat. The pad joins without
    // another step, and the repeat goes on after Period is released, until the pad lets go as
    // well.
    emit input->commandChanged(28, true);
    release(Qt::Key_Period);
    EXPECT_EQ(port.callsNamed(QStringLiteral("frameAdvance")), QStringList {QStringLiteral("frameAdvance()")});
    EXPECT_EQ(port.callsNamed(QStringLiteral("setFrameAdvanceHeld")),
              QStringList {QStringLiteral("setFrameAdvanceHeld(true)")});
    emit input->commandChanged(28, false);
    EXPECT_EQ(lastCall(QStringLiteral("setFrameAdvanceHeld")), QStringLiteral("setFrameAdvanceHeld(false)"));

    // Pad commands that act on the press trigger their entry.
    emit input->commandChanged(18, true);
    // The release of such a command does nothing, hence one quickSave for the pair.
    emit input->commandChanged(18, false);
    EXPECT_EQ(port.callsNamed(QStringLiteral("quickSave")), QStringList {QStringLiteral("quickSave(0)")});
    emit input->commandChanged(24, true);
    EXPECT_TRUE(action(QStringLiteral("9"))->isChecked());
}

TEST_F(InputRoutingTest, ModalDialogsAndMenusPauseEvenWithTheOptionOff)
{
    action(QStringLiteral("Пауза при потере фокуса"))->setChecked(false);
    loadAndFocus();
    // The record was cleared in loadAndFocus and nothing has changed since, so the check needs the
    // window to send its pause state again by itself within the wait.
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(false)"));

    QDialog dialog(window.get());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(true)"));
    // A plain member changes here and no signal tells the window. It has to notice by its own
    // repeated check, which is why a wait follows each such change.
    port.networkMode = 1;
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(false)"))
        << "netplay never pauses";
    port.networkMode = 0;
    dialog.hide();
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(false)"));

    QMenu* menu = topMenu(QStringLiteral("&Эмуляция"));
    menu->popup(window->mapToGlobal(QPoint(10, 10)));
    // Checked before any events are processed: opening a menu has to pause at once. The same check
    // after the wait shows that the repeated update does not undo it.
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(true)"));
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(true)"));
    menu->hide();
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(false)"));

    emit emulation.videoRecordingChanged(true, true, QString());
    dialog.show();
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(false)"))
        << "an export never pauses";
    dialog.hide();
}

TEST_F(InputRoutingTest, AnUnfocusedWindowPausesWithTheOption)
{
    loadAndFocus();
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(false)"));
    // Without a parent this is a window of its own, and activating it takes the activation from
    // the main window.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::qWait(30);
    EXPECT_EQ(lastCall(QStringLiteral("setFocusPaused")), QStringLiteral("setFocusPaused(true)"));
    // Keys typed into another window are left alone.
    port.calls.clear();
    QTest::keyClick(&other, Qt::Key_X);
    EXPECT_EQ(port.count(QStringLiteral("setPadState")), 0);
}

using FocusPauseTest = WindowFixture;

// Without a window manager the window may never become active; the pause
// on focus loss starts only once it has been. Unattended runs switch it off.
TEST_F(FocusPauseTest, StartsAfterTheFirstActivationAndCanBeSwitchedOff)
{
    // InputRoutingTest activates its window in SetUp, which would leave no time before the first
    // activation to test. This test builds on the plain fixture instead and so needs its own form
    // of lastCall.
    const auto lastPause = [this] {
        const QStringList calls = port.callsNamed(QStringLiteral("setFocusPaused"));
        return calls.isEmpty() ? QString() : calls.last();
    };
    createWindow();
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    QTest::qWait(30);
    EXPECT_EQ(lastPause(), QStringLiteral("setFocusPaused(false)")) << "never active yet";

    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::qWait(30);
    EXPECT_EQ(lastPause(), QStringLiteral("setFocusPaused(true)"));

    // The other window is still active, so the pause would apply. Switching it off has to act at
    // once, and the check after the wait shows that the next update does not bring it back.
    window->setFocusPauseAllowed(false);
    EXPECT_EQ(lastPause(), QStringLiteral("setFocusPaused(false)"));
    QTest::qWait(30);
    EXPECT_EQ(lastPause(), QStringLiteral("setFocusPaused(false)"));
}

TEST_F(InputRoutingTest, AGamepadHotkeyIsIgnoredDuringAnExport)
{
    loadAndFocus();
    emit emulation.videoRecordingChanged(true, true, QString());
    // Drops the calls made while the export started, so the zero counts cover the two commands
    // alone. Outside an export the same 17 and 18 reach setFastForwardHeld and quickSave.
    port.calls.clear();
    emit input->commandChanged(17, true);
    emit input->commandChanged(18, true);
    EXPECT_EQ(port.count(QStringLiteral("setFastForwardHeld")), 0);
    EXPECT_EQ(port.count(QStringLiteral("quickSave")), 0);
}

} // namespace

// The mouse drives a game only while the window is active and the view has
// the focus; Escape then ends a capture and nothing else.
TEST_F(InputRoutingTest, EscapeReleasesTheCapturedMouse)
{
    loadAndFocus();
    // The stored configuration is read, changed in two fields and written back, so its other
    // fields keep their values.
    PlayerConfig menacer = input->storedPlayerConfig(0, 1);
    menacer.connected = true;
    menacer.controllerType = DeviceKind::Menacer;
    input->setPlayerConfig(0, 1, menacer);
    input->setMouseCaptureEnabled(true);
    // The view needs a picture before it can be aimed at: the click below goes to the centre of
    // displayRect. The frame waits in the port until the signal announces it.
    QImage frame(320, 224, QImage::Format_RGB32);
    frame.fill(Qt::black);
    port.frames.push_back({frame, 4.0 / 3.0, QRectF()});
    emit emulation.videoFrameReady();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->gunAimActive(); }, 2000));

    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, view->displayRect().center().toPoint());
    ASSERT_TRUE(view->isMouseCaptured());
    press(Qt::Key_Escape);
    EXPECT_FALSE(view->isMouseCaptured());
    // A menu bar still showing is the sign that Escape did only the one thing and was not also
    // taken as a command for the window.
    EXPECT_TRUE(window->menuBar()->isVisible());

    QDialog dialog(window.get());
    // The dialog exists but is not shown yet, so the mouse can be captured a second time.
    view->setFocus();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, view->displayRect().center().toPoint());
    ASSERT_TRUE(view->isMouseCaptured());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // No Escape is sent this time: the view has to give up both the capture and the aiming by
    // itself once the modal dialog is up, so the test waits up to 2000 ms for both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isMouseCaptured() && !view->gunAimActive(); }, 2000))
        << "a dialog ends the capture and the mouse input";
}
