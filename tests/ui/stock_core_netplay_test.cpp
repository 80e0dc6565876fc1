// Online play on a core without the network state, through the whole
// program (stock_core_window.h). Create session refuses such a core before
// its dialog; with no game open the host may open the lobby, and the game it
// then opens ends the session. Every refusal is told in a warning box and on
// stderr, and no lobby is left open.
#include "netplay/netplay_create_dialog.h"
#include "netplay/netplay_lobby.h"
#include "tests/ui/stderr_capture.h"
#include "tests/ui/stock_core_window.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>

namespace {

const QString kRefusal = QStringLiteral("Онлайн: Загруженное ядро не поддерживает онлайн-игру.");

class StockCoreNetplay : public StockCoreWindow {
protected:
    void SetUp() override
    {
        StockCoreWindow::SetUp();
        controller = window->findChild<NetplayController*>();
        ASSERT_NE(controller, nullptr);
        lobby = controller->lobbyWindow();
    }

    void openGame() { StockCoreWindow::openGame(writeToyGame(QStringLiteral("demo.md"))); }

    void createSession() { action(QStringLiteral("netplayCreateAction"))->trigger(); }

    NetplayCreateDialog* createDialog() const { return lobby->findChild<NetplayCreateDialog*>(); }

    // Accepts the create dialog on a free port, advertising 127.0.0.1.
    static void acceptOnAFreePort(NetplayCreateDialog* dialog)
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 free = probe.serverPort();
        probe.close();
        dialog->findChild<QSpinBox*>(QStringLiteral("netplayCreatePort"))->setValue(free);
        dialog->findChild<QLineEdit*>(QStringLiteral("netplayAdvertisedAddress"))->setText(QStringLiteral("127.0.0.1"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

    // Hosts a session on a free port, as a user would through the dialog.
    void hostSession()
    {
        createSession();
        NetplayCreateDialog* dialog = createDialog();
        ASSERT_NE(dialog, nullptr);
        acceptOnAFreePort(dialog);
        ASSERT_TRUE(controller->isActive()) << boxes.join(u'\n').toStdString();
    }

    // Ticks the lobby's "Link Cable / Gear-to-Gear" box.
    void tickLinkCable()
    {
        auto* box = lobby->findChild<QCheckBox*>(QStringLiteral("netplayLinkCable"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisible() && box->isEnabled());
        box->click();
        ASSERT_TRUE(box->isChecked());
    }

    void openGameInASessionOnSuchACore(bool ticked);

    // Until the session the program hosted has ended.
    bool sessionEnds() const
    {
        return waitFor([&] { return !controller->isActive() && !lobby->isVisible(); });
    }

    NetplayController* controller = nullptr;
    NetplayLobby* lobby = nullptr;
};

TEST_F(StockCoreNetplay, CreateSessionRefusesTheOpenGamesCoreBeforeItsDialog)
{
    openGame();
    const QByteArray errors = stderrOf([&] {
        createSession();
        waitFor([&] { return !boxes.isEmpty(); });
    });
    EXPECT_EQ(boxes, QStringList {kRefusal});
    EXPECT_NE(errors.indexOf("Загруженное ядро не поддерживает онлайн-игру.\n"), -1) << errors.constData();
    EXPECT_EQ(createDialog(), nullptr) << "no dialog before the refusal";
    EXPECT_FALSE(controller->isActive());
    EXPECT_FALSE(lobby->isVisible());
    EXPECT_TRUE(action(QStringLiteral("netplayCreateAction"))->isEnabled());
}

// A host may open the lobby before its game; the game that then turns out to
// be on such a core ends the session at once, lobby and all.
TEST_F(StockCoreNetplay, AHostsGameOnSuchACoreEndsItsSession)
{
    createSession();
    NetplayCreateDialog* dialog = createDialog();
    ASSERT_NE(dialog, nullptr) << "with no game open the core is not known yet";
    EXPECT_TRUE(boxes.isEmpty());
    acceptOnAFreePort(dialog);
    ASSERT_TRUE(controller->isActive()) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(lobby->isVisible());
    EXPECT_TRUE(action(QStringLiteral("netplayLeaveAction"))->isEnabled());

    const QByteArray errors = stderrOf([&] {
        openGame();
        EXPECT_TRUE(sessionEnds());
        waitFor([&] { return !boxes.isEmpty(); });
    });
    EXPECT_EQ(boxes, QStringList {kRefusal});
    EXPECT_NE(errors.indexOf("Загруженное ядро не поддерживает онлайн-игру.\n"), -1) << errors.constData();
    EXPECT_FALSE(action(QStringLiteral("netplayLeaveAction"))->isEnabled());
    EXPECT_TRUE(action(QStringLiteral("netplayCreateAction"))->isEnabled());
}

// The game a host opens in a session on such a core opens, with the link
// cable box ticked as without it; the session then ends as it does for any
// game on such a core, and the game the user opened stays open. (Once a
// game showed the core, Create session refuses it: one session a test.)
void StockCoreNetplay::openGameInASessionOnSuchACore(bool ticked)
{
    hostSession();
    if (ticked)
        tickLinkCable();
    QSignalSpy closed(session.get(), &EmulationSession::gameClosed);
    QSignalSpy modes(session.get(), &EmulationSession::networkModeApplied);
    const QByteArray errors = stderrOf([&] {
        openGame();
        EXPECT_TRUE(sessionEnds());
        waitFor([&] { return !boxes.isEmpty(); });
    });
    EXPECT_EQ(boxes, QStringList {kRefusal});
    EXPECT_NE(errors.indexOf("Загруженное ядро не поддерживает онлайн-игру.\n"), -1) << errors.constData();
    EXPECT_EQ(errors.indexOf("Link Cable"), -1) << errors.constData();
    EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join(u'\n').toStdString();
    // The session's end has reached the emulation thread.
    ASSERT_TRUE(waitFor([&] { return !modes.isEmpty() && modes.last().at(0).toInt() == 0; }));
    QTest::qWait(50);
    EXPECT_TRUE(session->isGameLoaded()) << "the game the user opened stays open";
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_FALSE(action(QStringLiteral("netplayLeaveAction"))->isEnabled());
}

TEST_F(StockCoreNetplay, AGameOpenedInASessionOnSuchACoreOpensAndStaysWhenTheSessionEnds)
{
    openGameInASessionOnSuchACore(false);
}

TEST_F(StockCoreNetplay, AGameOpenedWithTheLinkCableBoxTickedOnSuchACoreOpensAsWithoutIt)
{
    openGameInASessionOnSuchACore(true);
}

// A dialog opened before the game and accepted after it: the request is
// refused and no empty lobby opens in its place.
TEST_F(StockCoreNetplay, ACreateDialogAcceptedAfterSuchAGameOpenedOpensNoLobby)
{
    createSession();
    NetplayCreateDialog* dialog = createDialog();
    ASSERT_NE(dialog, nullptr);
    openGame();
    acceptOnAFreePort(dialog);
    EXPECT_TRUE(waitFor([&] { return !boxes.isEmpty(); }));
    EXPECT_EQ(boxes, QStringList {kRefusal});
    EXPECT_FALSE(controller->isActive());
    QTest::qWait(50);
    EXPECT_FALSE(lobby->isVisible());
}

} // namespace

namespace {

// A core with online play but without the link cable's entry points: the
// game opened with the box ticked is refused with the reason that this core
// has no link cable, and the session goes on; unticked, the game opens.
class CoreWithoutLinkCable : public StockCoreNetplay {
protected:
    CoreWithoutLinkCable() { variant = "vcstandin-no-link"; }
};

TEST_F(CoreWithoutLinkCable, AGameOpenedWithTheBoxTickedIsRefusedForTheCoreAndOpensOnceUnticked)
{
    hostSession();
    tickLinkCable();
    const QString path = writeToyGame(QStringLiteral("demo.md"));
    window->openGame(path, true);
    ASSERT_TRUE(waitFor([&] { return !prompts.warnings.isEmpty(); }));
    EXPECT_EQ(prompts.warnings, QStringList {QStringLiteral("Загруженное ядро не поддерживает Link Cable.")});
    EXPECT_FALSE(session->isGameLoaded());
    EXPECT_TRUE(controller->isActive()) << "the session goes on";

    lobby->findChild<QCheckBox*>(QStringLiteral("netplayLinkCable"))->click();
    prompts.warnings.clear();
    openGame();
    EXPECT_TRUE(session->isGameLoaded());
    EXPECT_TRUE(controller->isActive());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

} // namespace
