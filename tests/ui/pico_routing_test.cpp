// The main window with a Pico game: the PC keyboard capture of the Pico
// windows, game keys typed in a Pico window, the pen on the mouse and the
// Sega Pico submenu.
#include "tests/ui/window_fixture.h"

#include "session/emulation_session.h"
#include "video/game_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QTest>

namespace {

// Taken from a fixed phrase and not from the contents of book.pco, so it does not match the file
// the tests write.
const QByteArray kHash = QCryptographicHash::hash("routing book", QCryptographicHash::Sha256);

// Sends real key events and view signals to a visible, active main window and reads the resulting
// commands from port. loadPicoGame brings the window into the Pico state and empties the record,
// so a test sees only the commands it caused itself.
class PicoRoutingTest : public WindowFixture {
protected:
    void SetUp() override
    {
        createWindow();
        window->show();
        window->activateWindow();
        // Activation arrives later through the window system, and keys depend on it. A failure
        // here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        view = qobject_cast<GameView*>(window->centralWidget());
    }

    // The game must be loaded before picoChanged announces it as a Pico game. The short wait lets
    // pending events run, and clearing comes last so that their commands are dropped as well.
    void loadPicoGame(uint profile)
    {
        loadGame(writeFile(QStringLiteral("book.pco")), QStringLiteral("book.pco"));
        emit emulation.picoChanged(kHash, profile);
        view->setFocus();
        QTest::qWait(20);
        port.calls.clear();
    }

    QDialog* picoWindow(const char* name) const { return window->findChild<QDialog*>(QLatin1String(name)); }

    void activate(QWidget* widget) const
    {
        widget->show();
        widget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
    }

    // Byte index of the last record sent to the session.
    int lastRecordByte(int index) const
    {
        const QStringList sent = port.callsNamed(QStringLiteral("setPicoInput"));
        if (sent.isEmpty())
            return -1;
        // Cuts out the hex text between the brackets, two digits per byte: for setPicoInput(0a1b),
        // index 1 gives 0x1b. The result is unsigned, so -1 can only mean that no record was sent.
        const QString hex = sent.last().section(QLatin1Char('('), 1).chopped(1);
        return quint8(QByteArray::fromHex(hex.toLatin1()).at(index));
    }

    QStringList callsBesidesPico() const
    {
        // Filters a copy; the record in port stays whole for later checks.
        QStringList calls = port.calls;
        calls.removeIf([](const QString& call) { return call.startsWith(QLatin1String("setPicoInput(")); });
        return calls;
    }

    GameView* view = nullptr;
};

TEST_F(PicoRoutingTest, CaptureReleasesHeldCommandsAndTakesEveryKey)
{
    loadPicoGame(0x80000100u);
    // Pressed and not released, so fast forward is still held when the capture starts.
    QTest::keyPress(view, Qt::Key_Tab);
    ASSERT_EQ(port.callsNamed(QStringLiteral("setFastForwardHeld")), QStringList {"setFastForwardHeld(true)"});
    // From here keys belong to the Pico keyboard and the release of Tab would not reach the
    // command, so the window has to send the false itself.
    window->findChild<QCheckBox*>(QStringLiteral("picoKeyboardCapture"))->setChecked(true);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setFastForwardHeld")),
              QStringList({"setFastForwardHeld(true)", "setFastForwardHeld(false)"}));

    port.calls.clear();
    QTest::keyClick(view, Qt::Key_F5);
    QTest::keyPress(view, Qt::Key_X);
    EXPECT_TRUE(callsBesidesPico().isEmpty()) << callsBesidesPico().join(QLatin1Char(' ')).toStdString();
    QTest::keyPress(view, Qt::Key_Q);
    EXPECT_EQ(lastRecordByte(17), 0x15);
    // Q is never released; leaving the capture must clear its code in byte 17 by itself.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(window->findChild<QCheckBox*>(QStringLiteral("picoKeyboardCapture"))->isChecked());
    EXPECT_EQ(lastRecordByte(17), 0);
}

TEST_F(PicoRoutingTest, GameKeysInAPicoWindowDriveTheGame)
{
    loadPicoGame(0x80000000u);
    QDialog* page = picoWindow("picoPageWindow");
    ASSERT_TRUE(page);
    activate(page);
    port.calls.clear();
    // The key goes to the page window, not the game view, and still has to reach the pad.
    QTest::keyPress(page, Qt::Key_X);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setPadState")).value(0), QStringLiteral("setPadState(0, 1)"));
    QTest::keyRelease(page, Qt::Key_X);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setPadState")).last(), QStringLiteral("setPadState(0, 0)"));
    EXPECT_EQ(port.callsNamed(QStringLiteral("setFocusPaused")).last(), QStringLiteral("setFocusPaused(false)"))
        << "a Pico window counts as the main window's own";
}

TEST_F(PicoRoutingTest, ThePenOnTheMouseAndTheSubmenu)
{
    loadPicoGame(0x80000200u);
    // 258 is 256 + 2, one bit for each of the two buttons. The next signal replaces the whole
    // state, leaving just 1 for the right button.
    emit view->gunButtonsChanged(0, Qt::LeftButton | Qt::MiddleButton);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setPadState")).last(), QStringLiteral("setPadState(0, 258)"));
    emit view->gunButtonsChanged(0, Qt::RightButton);
    EXPECT_EQ(port.callsNamed(QStringLiteral("setPadState")).last(), QStringLiteral("setPadState(0, 1)"));

    QMenu* picoMenu = window->findChild<QMenu*>(QStringLiteral("picoMenu"));
    ASSERT_TRUE(picoMenu);
    EXPECT_TRUE(picoMenu->menuAction()->isVisible());
    // Closing the game must hide the submenu and the page window together.
    closeGame();
    EXPECT_FALSE(picoMenu->menuAction()->isVisible());
    EXPECT_FALSE(picoWindow("picoPageWindow")->isVisible());
}

} // namespace
