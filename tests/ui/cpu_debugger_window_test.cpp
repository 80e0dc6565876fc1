// The debug menu and the CPU debugger window's "Link Cable" box: when the
// entry is offered, the commands the window sends and the box following
// only what the published view reports.
#include "debug/ui/cpu_debugger_dialog.h"
#include "tests/ui/window_fixture.h"
#include "video/game_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

namespace {

// A view that carries only the link-cable state and a notice.
DebuggerSnapshot linkView(bool supported, bool on, const QString& notice)
{
    DebuggerSnapshot view;
    view.linkCableSupported = supported;
    view.linkCableOn = on;
    view.notice = notice;
    return view;
}

class CpuDebuggerWindowTest : public WindowFixture {
protected:
    void SetUp() override { createWindow(); }

    QMenu* debugMenu() const { return window->findChild<QMenu*>(QStringLiteral("debugMenu")); }
    QAction* debuggerAction() const { return window->findChild<QAction*>(QStringLiteral("cpuDebuggerAction")); }
    CpuDebuggerDialog* dialog() const { return window->findChild<CpuDebuggerDialog*>(QStringLiteral("cpuDebuggerDialog")); }
    QCheckBox* linkBox() const { return dialog()->findChild<QCheckBox*>(QStringLiteral("debugCpuLinkCable")); }

    void deliver(const DebuggerSnapshot& view)
    {
        port.debuggerViews.push_back(view);
        emit emulation.debuggerReady();
    }
};

TEST_F(CpuDebuggerWindowTest, TheEntryIsOfferedWhileAGameRunsAndTheWindowIsMadeOnce)
{
    ASSERT_TRUE(debugMenu() && debuggerAction());
    EXPECT_FALSE(debugMenu()->menuAction()->isVisible());
    EXPECT_FALSE(debuggerAction()->isEnabled());

    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    EXPECT_TRUE(debugMenu()->menuAction()->isVisible());
    ASSERT_TRUE(debuggerAction()->isEnabled());
    debuggerAction()->trigger();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Отладчик процессоров"));
    EXPECT_EQ(port.callsNamed(QStringLiteral("postDebuggerCommand")), QStringList {QStringLiteral("postDebuggerCommand(0, 0)")});
    dialog()->hide();
    debuggerAction()->trigger();
    EXPECT_EQ(window->findChildren<CpuDebuggerDialog*>().size(), 1);

    emit emulation.achievementsHardcoreChanged(true);
    EXPECT_FALSE(debuggerAction()->isEnabled()) << "not under Hardcore";
    emit emulation.achievementsHardcoreChanged(false);
    EXPECT_TRUE(debuggerAction()->isEnabled());
    closeGame();
    EXPECT_FALSE(debuggerAction()->isEnabled());
    EXPECT_FALSE(debugMenu()->menuAction()->isVisible());
}

TEST_F(CpuDebuggerWindowTest, AClickLeavesTheBoxUntilTheViewReportsTheChange)
{
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    debuggerAction()->trigger();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(linkBox()->isVisible()) << "no view yet";

    deliver(linkView(true, false, QString()));
    ASSERT_TRUE(linkBox()->isVisible());
    EXPECT_EQ(linkBox()->toolTip(), QStringLiteral("Подключить две локальные консоли Link Cable"));
    port.calls.clear();
    QTest::mouseClick(linkBox(), Qt::LeftButton);
    EXPECT_FALSE(linkBox()->isChecked()) << "unticked until the view says so";
    EXPECT_EQ(port.callsNamed(QStringLiteral("postDebuggerCommand")), QStringList {QStringLiteral("postDebuggerCommand(10, 1)")});

    deliver(linkView(true, true, QString()));
    EXPECT_TRUE(linkBox()->isChecked());

    const QString refusal = QStringLiteral("Link Cable core modules must be from the same build");
    deliver(linkView(true, false, refusal));
    EXPECT_FALSE(linkBox()->isChecked());
    auto* feedback = dialog()->findChild<QLabel*>(QStringLiteral("debugCpuFeedback"));
    EXPECT_TRUE(feedback->isVisible());
    EXPECT_EQ(feedback->text(), refusal);

    deliver(linkView(false, false, QString()));
    EXPECT_FALSE(linkBox()->isVisible()) << "a Master System game hides the box";
}

// A switch that failed after the game had gone (the second console refused
// the game) reports its own reason in the window's line and as a toast.
TEST_F(CpuDebuggerWindowTest, ALateLinkFailureShowsItsReasonNotTheMissingGame)
{
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    debuggerAction()->trigger();
    ASSERT_NE(dialog(), nullptr);
    deliver(linkView(true, false, QString()));

    const QString reason = QStringLiteral("Не удалось загрузить ROM во вторую консоль.");
    closeGame();
    deliver(linkView(false, false, reason));
    auto* feedback = dialog()->findChild<QLabel*>(QStringLiteral("debugCpuFeedback"));
    EXPECT_TRUE(feedback->isVisible());
    EXPECT_EQ(feedback->text(), reason);
    EXPECT_FALSE(linkBox()->isVisible());
    auto* view = qobject_cast<GameView*>(window->centralWidget());
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->toastBoard().toasts().isEmpty());
    EXPECT_EQ(view->toastBoard().toasts().last().text, reason);
}

} // namespace
