// The netplay controller's reports in the main window: the box that ends a
// session, the waiting overlays, and the leave entry that follows a hosted
// session on 127.0.0.1 (the notice toast is in the notices' table).
#include "tests/ui/window_fixture.h"

#include "netplay/netplay_controller.h"
#include "netplay/netplay_lobby.h"
#include "tests/ui/stderr_capture.h"
#include "video/game_view.h"

#include <QMessageBox>
#include <QTest>

namespace {

class MainWindowNetplayTest : public WindowFixture {
protected:
    void SetUp() override
    {
        createWindow();
        controller = window->findChild<NetplayController*>();
        ASSERT_NE(controller, nullptr);
        view = qobject_cast<GameView*>(window->centralWidget());
    }

    NetplayController* controller = nullptr;
    GameView* view = nullptr;
};

TEST_F(MainWindowNetplayTest, TheEndOfASessionOpensAPlainTextBoxAndReachesStderr)
{
    const QString message = QStringLiteral("Хост отключил вас от сеанса. <b>x</b>");
    const QByteArray errors = stderrOf([&] { emit controller->sessionEnded(message); });
    EXPECT_TRUE(errors.startsWith(message.toLocal8Bit() + '\n')) << errors.constData();
    auto* box = window->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Онлайн-сессия завершена"));
    EXPECT_EQ(box->text(), message);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(box->isVisible());
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<QMessageBox*>(), nullptr) << "the box deletes itself";
}

TEST_F(MainWindowNetplayTest, WaitingOverlaysFollowTheController)
{
    emit controller->connectionWaitingChanged(true);
    emit controller->readinessWaitingChanged(true);
    EXPECT_TRUE(view->statusDisplay().waitingForConnection());
    EXPECT_TRUE(view->statusDisplay().waitingForReadiness());
    emit controller->connectionWaitingChanged(false);
    EXPECT_FALSE(view->statusDisplay().waitingForConnection());
    EXPECT_TRUE(view->statusDisplay().waitingForReadiness());
}

TEST_F(MainWindowNetplayTest, HostingEnablesLeavingAndClosingTheWindowEndsTheSession)
{
    QAction* leave = window->findChild<QAction*>(QStringLiteral("netplayLeaveAction"));
    ASSERT_NE(leave, nullptr);
    EXPECT_FALSE(leave->isEnabled());
    emit controller->lobbyWindow()->createRequested(0, QStringLiteral("127.0.0.1"), QString(), QString());
    ASSERT_TRUE(controller->isActive());
    EXPECT_TRUE(leave->isEnabled());
    controller->leaveSession();
    EXPECT_FALSE(controller->isActive());
    EXPECT_FALSE(leave->isEnabled());

    // Closing while hosting leaves the session and waits for the transfers.
    emit controller->lobbyWindow()->createRequested(0, QStringLiteral("127.0.0.1"), QString(), QString());
    ASSERT_TRUE(controller->isActive());
    window.reset();
}

// The leave must reach the peers while the event loop still runs: a close
// while hosting leaves at once and closes the window on the next pass.
TEST_F(MainWindowNetplayTest, ClosingWhileHostingLeavesFirstAndClosesOnTheNextPass)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    emit controller->lobbyWindow()->createRequested(0, QStringLiteral("127.0.0.1"), QString(), QString());
    ASSERT_TRUE(controller->isActive());
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(controller->isActive());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
}

} // namespace
