// The debug menu and the CPU debugger window's top row: when the entry is
// offered, the commands the run buttons and keys send, the status line and
// the processor selector, and the "Link Cable" box following only what the
// published view reports.
#include "debug/ui/cpu_debugger_dialog.h"
#include "tests/debug/ui/debugger_view_builder.h"
#include "tests/ui/window_fixture.h"
#include "video/game_view.h"
#include "tests/support/button_clicks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstring>

namespace {

using debugger_views::machineView;
using debugger_views::target;

// Builds a view of a machine that stopped in the middle of a frame. Value and width matter only
// for stops at a read or a write, so stops at an instruction leave them at zero.
DebuggerSnapshot stoppedAt(quint32 cpu, quint32 kind, quint32 address, quint32 value = 0, quint32 width = 0)
{
    DebuggerSnapshot view = machineView(true);
    view.stopCpu = cpu;
    view.stopKind = kind;
    view.stopAddress = address;
    view.stopValue = value;
    view.stopWidth = width;
    view.frameIncomplete = true;
    return view;
}

// A view that carries only the link-cable state and a notice.
DebuggerSnapshot linkView(bool supported, bool on, const QString& notice)
{
    DebuggerSnapshot view;
    view.linkCableSupported = supported;
    view.linkCableOn = on;
    view.notice = notice;
    return view;
}

// Widgets are looked up by object name on each call, because the debugger window is made only when
// its menu entry is first triggered. The helpers that search inside the window call dialog()
// unchecked, so a test must open it first.
class CpuDebuggerWindowTest : public WindowFixture {
protected:
    void SetUp() override { createWindow(); }

    QMenu* debugMenu() const { return window->findChild<QMenu*>(QStringLiteral("debugMenu")); }
    QAction* debuggerAction() const { return window->findChild<QAction*>(QStringLiteral("cpuDebuggerAction")); }
    CpuDebuggerDialog* dialog() const { return window->findChild<CpuDebuggerDialog*>(QStringLiteral("cpuDebuggerDialog")); }
    QCheckBox* linkBox() const { return dialog()->findChild<QCheckBox*>(QStringLiteral("debugCpuLinkCable")); }

    QLabel* status() const { return dialog()->findChild<QLabel*>(QStringLiteral("debugCpuStatus")); }
    QComboBox* selector() const { return dialog()->findChild<QComboBox*>(QStringLiteral("debugCpuSelector")); }
    QPushButton* button(const char* name) const { return dialog()->findChild<QPushButton*>(QString::fromLatin1(name)); }

    // Queues the view before emitting: the signal carries no data, and the receiver takes the view
    // from the port.
    void deliver(const DebuggerSnapshot& view)
    {
        port.debuggerViews.push_back(view);
        emit emulation.debuggerReady();
    }

    // Loads a game first, since the entry is disabled without one. An ASSERT in here leaves only
    // this helper, not the test that called it.
    void openWindow()
    {
        loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
        debuggerAction()->trigger();
        ASSERT_NE(dialog(), nullptr);
        // Simulated keys reach the window's shortcuts only while it is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog()));
    }

    QStringList sentCommands() { return port.callsNamed(QStringLiteral("postDebuggerCommand")); }
};

TEST_F(CpuDebuggerWindowTest, TheStatusLineSaysWhereTheMachineStands)
{
    openWindow();
    EXPECT_EQ(status()->text(), QStringLiteral("Нет данных отладчика"));

    struct Case {
        DebuggerSnapshot view;
        const char* line;
    };
    // A read and an execution stop at the same address differ in the line: the read shows six
    // address digits, 0x001234, the execution four, 0x1234.
    DebuggerSnapshot svpRead = stoppedAt(32, 2, 0x1234, 0xAB, 1);
    svpRead.targets.append(target(32, 16, 0x07, "SVP SSP1601"));
    DebuggerSnapshot svpExec = stoppedAt(32, 1, 0x1234);
    // The processor's name comes from the view's target list, so this stop needs the extra entry
    // as well.
    svpExec.targets = svpRead.targets;
    // A status text given by the view replaces the whole composed line, although the view also
    // describes a stop.
    DebuggerSnapshot told = stoppedAt(1, 1, 0x200);
    told.statusText = QStringLiteral("Игра изменилась. Обновите проект отладки.");
    // Stopped without a stop reason and not within a frame, so both the reason and the note on the
    // unfinished frame are left out.
    DebuggerSnapshot boundary = machineView(true);
    // Stop kind 1 is shown as before execution, 2 as after a read, 4 as after a write, and 8 as a
    // plain stop without an address. Values get two hex digits per byte: 0x7 of width 1 is 0x07
    // and 0x2 of width 2 is 0x0002. Width 8 still shows eight digits, 0x00001234.
    const Case cases[] = {
        {machineView(false), "Main 68000 · Выполняется · Кадр 42"},
        {stoppedAt(1, 1, 0x2A0), "Main 68000 · Остановлено перед исполнением по 0x0002A0 · Кадр 42 · Незавершённый кадр"},
        {stoppedAt(2, 2, 0x1FFF, 0x7, 1), "Z80 · Остановлено после чтения по 0x1FFF (0x07) · Кадр 42 · Незавершённый кадр"},
        {stoppedAt(1, 4, 0xFF0002, 0x2, 2), "Main 68000 · Остановлено после записи по 0xFF0002 (0x0002) · Кадр 42 · Незавершённый кадр"},
        {stoppedAt(1, 4, 0xFF0000, 0x1234, 8), "Main 68000 · Остановлено после записи по 0xFF0000 (0x00001234) · Кадр 42 · Незавершённый кадр"},
        {stoppedAt(1, 8, 0x300), "Main 68000 · Остановлено · Кадр 42 · Незавершённый кадр"},
        {svpRead, "SVP SSP1601 · Остановлено после чтения по 0x001234 (0xAB) · Кадр 42 · Незавершённый кадр"},
        {svpExec, "SVP SSP1601 · Остановлено перед исполнением по 0x1234 · Кадр 42 · Незавершённый кадр"},
        {boundary, "Main 68000 · Остановлено · Кадр 42"},
        {told, "Игра изменилась. Обновите проект отладки."},
        {DebuggerSnapshot {}, "Нет данных отладчика"},
    };
    // All views go to the same window one after another, so every line must fully replace the one
    // before, and the empty view at the end must bring back the text for missing data.
    for (const Case& entry : cases) {
        deliver(entry.view);
        EXPECT_EQ(status()->text(), QString::fromUtf8(entry.line));
    }
}

// F5 pauses a running machine and continues a stopped one; keys act only
// through enabled buttons, and a Z80 without step out ignores Shift+F8.
TEST_F(CpuDebuggerWindowTest, RunButtonsAndKeysSendTheirCommandsWhenEnabled)
{
    openWindow();
    // Opening the window posts a command of its own, which would otherwise be counted with those
    // of the keys.
    port.calls.clear();
    QTest::keyClick(dialog(), Qt::Key_F5);
    QTest::keyClick(dialog(), Qt::Key_F7);
    EXPECT_TRUE(sentCommands().isEmpty()) << "no view, every button disabled";

    deliver(machineView(false));
    EXPECT_TRUE(button("debugCpuPause")->isEnabled());
    EXPECT_FALSE(button("debugCpuContinue")->isEnabled());
    EXPECT_FALSE(button("debugCpuStepInto")->isEnabled());
    // The key is named in the tool tip, here of a button that is disabled while the machine runs.
    EXPECT_EQ(button("debugCpuStepOut")->toolTip(), QStringLiteral("Shift+F8"));
    QTest::keyClick(dialog(), Qt::Key_F5);
    QTest::keyClick(dialog(), Qt::Key_F7);
    // One command for two keys: F5 sends 2, the pause, while F7 belongs to the disabled step
    // button and sends nothing.
    EXPECT_EQ(sentCommands(), QStringList {QStringLiteral("postDebuggerCommand(2, 0)")});

    port.calls.clear();
    // With the machine stopped all three steps are enabled: F7 sends 4, F8 sends 5 and Shift+F8
    // sends 6. F5 now sends 3, continue, instead of 2.
    deliver(stoppedAt(1, 1, 0x200));
    QTest::keyClick(dialog(), Qt::Key_F7);
    QTest::keyClick(dialog(), Qt::Key_F8);
    QTest::keyClick(dialog(), Qt::Key_F8, Qt::ShiftModifier);
    QTest::keyClick(dialog(), Qt::Key_F5);
    EXPECT_EQ(sentCommands(), (QStringList {QStringLiteral("postDebuggerCommand(4, 0)"), QStringLiteral("postDebuggerCommand(5, 0)"),
                                           QStringLiteral("postDebuggerCommand(6, 0)"), QStringLiteral("postDebuggerCommand(3, 0)")}));

    port.calls.clear();
    deliver(stoppedAt(2, 1, 0x38));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Z80")) << "a new stop selects its processor";
    // The Z80 offers no step out, so this key sends nothing. It must not act as plain F8 either,
    // which is why exactly one command 5 is expected after the next key.
    QTest::keyClick(dialog(), Qt::Key_F8, Qt::ShiftModifier);
    QTest::keyClick(dialog(), Qt::Key_F8);
    EXPECT_EQ(sentCommands(), QStringList {QStringLiteral("postDebuggerCommand(5, 0)")});
}

TEST_F(CpuDebuggerWindowTest, TheSelectorListsTheProcessorsAndFollowsOnlyNewStops)
{
    openWindow();
    EXPECT_FALSE(selector()->isVisible()) << "no processors yet";
    deliver(machineView(false));
    ASSERT_TRUE(selector()->isVisible());
    ASSERT_EQ(selector()->count(), 2);
    EXPECT_EQ(selector()->accessibleName(), QStringLiteral("Процессор"));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Main 68000"));

    deliver(stoppedAt(2, 1, 0x38));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Z80"));
    port.calls.clear();
    // Choosing a processor by hand tells the session with command 9 but changes only what is
    // looked at; the status line goes on naming the processor that stopped.
    selector()->setCurrentIndex(0);
    EXPECT_EQ(sentCommands(), QStringList {QStringLiteral("postDebuggerCommand(9, 0)")});
    EXPECT_EQ(status()->text(), QStringLiteral("Z80 · Остановлено перед исполнением по 0x0038 · Кадр 42 · Незавершённый кадр"))
        << "the stopped processor is named";
    // Views keep coming while the machine stands still. If each one selected the stopped processor
    // again, the user's own choice would be lost at once.
    deliver(stoppedAt(2, 1, 0x38));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Main 68000")) << "the same stop does not move the selection";

    DebuggerSnapshot linked = machineView(false);
    linked.linkCableOn = true;
    // The second console's processor has the same name as the first one's, so with the cable on
    // the list adds the console to each name.
    linked.targets.append(target(257, 24, 0x7F, "Main 68000"));
    deliver(linked);
    EXPECT_EQ(selector()->itemText(2), QStringLiteral("Main 68000 · Консоль B"));
    EXPECT_EQ(selector()->itemText(0), QStringLiteral("Main 68000 · Консоль A"));
    selector()->setCurrentIndex(2);
    // This view no longer lists processor 257, so the selection cannot be kept. The console suffix
    // goes too, as there is only one console again.
    deliver(machineView(false));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Main 68000")) << "an unlisted processor falls to the view's";
}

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
    // Opening the window sends command 0 exactly once.
    EXPECT_EQ(port.callsNamed(QStringLiteral("postDebuggerCommand")), QStringList {QStringLiteral("postDebuggerCommand(0, 0)")});
    // Hiding does not destroy the window; triggering the entry again must show the same one, not
    // make a second.
    dialog()->hide();
    debuggerAction()->trigger();
    EXPECT_EQ(window->findChildren<CpuDebuggerDialog*>().size(), 1);

    // Hardcore mode can change while a game runs, so the entry has to follow the signal in both
    // directions and not only the loading of a game.
    emit emulation.achievementsHardcoreChanged(true);
    EXPECT_FALSE(debuggerAction()->isEnabled()) << "not under Hardcore";
    emit emulation.achievementsHardcoreChanged(false);
    EXPECT_TRUE(debuggerAction()->isEnabled());
    closeGame();
    EXPECT_FALSE(debuggerAction()->isEnabled());
    EXPECT_FALSE(debugMenu()->menuAction()->isVisible()) << "a debug project that holds nothing goes with the game";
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
    // The click only asks for the change, with command 10 and argument 1 for on. The box must stay
    // as it was, because the switch can still be refused.
    clickButton(linkBox());
    EXPECT_FALSE(linkBox()->isChecked()) << "unticked until the view says so";
    EXPECT_EQ(port.callsNamed(QStringLiteral("postDebuggerCommand")), QStringList {QStringLiteral("postDebuggerCommand(10, 1)")});

    deliver(linkView(true, true, QString()));
    EXPECT_TRUE(linkBox()->isChecked());

    const QString refusal = QStringLiteral("Link Cable core modules must be from the same build");
    // A refusal arrives as an ordinary view: the cable is still off, and the notice gives the
    // reason, shown word for word in the feedback label.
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
// The reason the debugger cannot be used is the status line itself; a
// notice that came while it could not be used goes once it can.
TEST_F(CpuDebuggerWindowTest, TheReasonIsTheStatusLineAndANoticeGoesWhenUsableAgain)
{
    openWindow();
    deliver(machineView(false));
    auto* feedback = dialog()->findChild<QLabel*>(QStringLiteral("debugCpuFeedback"));
    ASSERT_NE(feedback, nullptr);
    // No view is delivered here: closing the game alone must change the status line. The reason
    // goes there and not into the feedback label, which would say the same thing twice.
    closeGame();
    EXPECT_EQ(status()->text(), QStringLiteral("Игра не загружена"));
    EXPECT_FALSE(feedback->isVisible());

    const QString reason = QStringLiteral("Не удалось загрузить ROM во вторую консоль.");
    // A notice arriving without a game is still shown. It must not outlive that state: after the
    // next game and a view without a notice, the label is hidden again.
    deliver(linkView(false, false, reason));
    ASSERT_TRUE(feedback->isVisible());
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    deliver(machineView(false));
    EXPECT_EQ(status()->text(), QStringLiteral("Main 68000 · Выполняется · Кадр 42"));
    EXPECT_FALSE(feedback->isVisible());
}

TEST_F(CpuDebuggerWindowTest, ALateLinkFailureShowsItsReasonNotTheMissingGame)
{
    loadGame(writeFile(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    debuggerAction()->trigger();
    ASSERT_NE(dialog(), nullptr);
    deliver(linkView(true, false, QString()));

    const QString reason = QStringLiteral("Не удалось загрузить ROM во вторую консоль.");
    // The order is the point of the test: the game is closed first and the failure is reported
    // afterwards, so its reason competes with the message that no game is loaded.
    closeGame();
    deliver(linkView(false, false, reason));
    auto* feedback = dialog()->findChild<QLabel*>(QStringLiteral("debugCpuFeedback"));
    EXPECT_TRUE(feedback->isVisible());
    EXPECT_EQ(feedback->text(), reason);
    EXPECT_FALSE(linkBox()->isVisible());
    auto* view = qobject_cast<GameView*>(window->centralWidget());
    ASSERT_NE(view, nullptr);
    // Checked before last() is called, which needs a list that is not empty.
    ASSERT_FALSE(view->toastBoard().toasts().isEmpty());
    EXPECT_EQ(view->toastBoard().toasts().last().text, reason);
}

} // namespace
