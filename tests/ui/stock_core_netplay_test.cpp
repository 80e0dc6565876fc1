// Online play on a core without the network state, through the whole
// program: the main window on a real session with the stand-in's variant
// "vcstandin-required" (the standard entry points only), offscreen. Create
// session refuses such a core before its dialog; with no game open the host
// may open the lobby, and the game it then opens ends the session. Every
// refusal is told in a warning box and on stderr, and no lobby is left open.
#include "netplay/netplay_controller.h"
#include "netplay/netplay_create_dialog.h"
#include "netplay/netplay_lobby.h"
#include "session/emulation_session.h"
#include "testcore/fixture/rom_writer.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/stderr_capture.h"
#include "ui/main_window.h"
#include "ui/session_port.h"
#include "ui/user_prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kRefusal = QStringLiteral("Онлайн: Загруженное ядро не поддерживает онлайн-игру.");

class StockCoreNetplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = std::make_unique<EmulationSession>(QStringLiteral(VC_CORE_DIR "/vcstandin-required_libretro.so"),
                                                     data.path());
        port = std::make_unique<SessionPort>(session.get());
        window = std::make_unique<MainWindow>(*port, prompts, data.path(), true);
        ASSERT_TRUE(showAtCorner(*window));
        controller = window->findChild<NetplayController*>();
        ASSERT_NE(controller, nullptr);
        lobby = controller->lobbyWindow();
        // A message box the program opens is read and answered, as a user would.
        QObject::connect(&boxWatch, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) {
                    boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
                    box->done(QMessageBox::Ok);
                }
            }
        });
        boxWatch.start(10);
    }

    void TearDown() override
    {
        boxWatch.stop();
        window.reset();
        port.reset();
        session.reset();
    }

    void openGame()
    {
        vcstandin::RomRecipe recipe;
        const QString path = data.filePath(QStringLiteral("demo.md"));
        ASSERT_TRUE(vcstandin::writeToyRom(QFile::encodeName(path).toStdString(), recipe));
        QSignalSpy loaded(session.get(), &EmulationSession::gameLoaded);
        window->openGame(path, true);
        ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty(); }));
    }

    void createSession() { action(QStringLiteral("netplayCreateAction"))->trigger(); }

    QAction* action(const QString& name) const { return window->findChild<QAction*>(name); }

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

    // Until the session the program hosted has ended.
    bool sessionEnds() const
    {
        return waitFor([&] { return !controller->isActive() && !lobby->isVisible(); });
    }

    QTemporaryDir data;
    std::unique_ptr<EmulationSession> session;
    std::unique_ptr<SessionPort> port;
    UserPrompts prompts;
    std::unique_ptr<MainWindow> window;
    NetplayController* controller = nullptr;
    NetplayLobby* lobby = nullptr;
    QTimer boxWatch;
    QStringList boxes;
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
