// The CPU debugger window's frame: what a view taken in shows in the status
// line and the processor selector, which controls it enables, what the
// run buttons, keys and the "Link Cable" box send, and what a hidden window
// does with views.
#include "debug/ui/cpu_debugger_dialog.h"
#include "debug/ui/debugger_view_intake.h"
#include "tests/debug/ui/debugger_view_builder.h"
#include "tests/ui/scripted_prompts.h"
#include "tests/support/button_clicks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace debugger_views;

// Runs the whole window against built views and checks what it shows, what it enables and which
// commands it emits. Every command signal lands in one list; open() shows the window and empties
// that list, so a test sees just what its own steps caused. Child widgets are looked up by object
// name, which makes those names part of the contract with the window. The last two tests need no
// window: they call the static rules that compare two views and choose the processor.
class CpuDebuggerFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&dialog, &CpuDebuggerDialog::command, [this](const DebuggerCommand& sent) { commands.push_back(sent); });
    }

    // Waits for the window to be active because the key tests send their keys to it, and drops the
    // command that showing sends. A failed assertion here leaves this helper only, so the calling
    // test would still go on.
    void open()
    {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        commands.clear();
    }

    // Searches the whole widget tree and gives null when no child has that type and name. The
    // short accessors below use the result at once, so a renamed widget ends the test with a null
    // pointer; tests that allow for absence check it first.
    template <typename T>
    T* child(const char* name) const
    {
        return dialog.findChild<T*>(QString::fromLatin1(name));
    }

    QString status() const { return child<QLabel>("debugCpuStatus")->text(); }
    QComboBox* selector() const { return child<QComboBox>("debugCpuSelector"); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QLabel* feedback() const { return child<QLabel>("debugCpuFeedback"); }
    QTabWidget* tabs() const { return child<QTabWidget>("debugCpuTabs"); }

    // Reduces the commands to their kinds, in sending order, so one comparison covers number,
    // order and type together.
    std::vector<qint32> sentKinds() const
    {
        std::vector<qint32> kinds;
        for (const DebuggerCommand& sent : commands)
            kinds.push_back(sent.kind);
        return kinds;
    }

    ScriptedPrompts prompts;
    CpuDebuggerDialog dialog {prompts};
    std::vector<DebuggerCommand> commands;
};

// Works on its own copy and appends the extra processor last, so the indexes of the processors
// already listed do not change.
DebuggerSnapshot withSvp(DebuggerSnapshot view)
{
    view.targets.append(target(32, 16, 0x07, "SVP SSP1601", 4, 1));
    return view;
}

TEST_F(CpuDebuggerFrameTest, HoldsItsTabsWithTheDisassemblyBesideTheProcessorState)
{
    ASSERT_NE(tabs(), nullptr);
    ASSERT_EQ(tabs()->count(), 2);
    EXPECT_EQ(tabs()->tabText(0), QStringLiteral("Дизассемблер"));
    EXPECT_EQ(tabs()->tabText(1), QStringLiteral("Точки останова"));
    auto* stateTabs = child<QTabWidget>("debugCpuStateTabs");
    ASSERT_NE(stateTabs, nullptr);
    // A splitter becomes the parent of the widgets put into it, so the parent of the state tabs is
    // the splitter to examine.
    auto* splitter = qobject_cast<QSplitter*>(stateTabs->parentWidget());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
    EXPECT_EQ(splitter->indexOf(stateTabs), 1);
    // Stretch factors are kept in the widgets' size policies; 2 against 1 gives the disassembly
    // two thirds of any extra width.
    EXPECT_EQ(splitter->widget(0)->sizePolicy().horizontalStretch(), 2);
    EXPECT_EQ(stateTabs->sizePolicy().horizontalStretch(), 1);
    EXPECT_TRUE(splitter->isAncestorOf(child<QWidget>("debugCpuRegisters")));
    EXPECT_TRUE(tabs()->widget(0)->isAncestorOf(splitter));
    // The window has not been shown, so isVisible() would be false in any case. isVisibleTo() asks
    // whether the line would appear together with the window.
    EXPECT_FALSE(feedback()->isVisibleTo(&dialog)) << "hidden at start";
}

TEST_F(CpuDebuggerFrameTest, TheStatusLineSaysWhereTheMachineStands)
{
    open();
    EXPECT_EQ(status(), QStringLiteral("Нет данных отладчика"));

    // A status text in the view replaces the composed line completely, even though this view also
    // describes a stop.
    DebuggerSnapshot told = stoppedAt(1, 1, 0x200);
    told.statusText = QStringLiteral("Игра изменилась. Обновите проект отладки.");
    DebuggerSnapshot incomplete = stoppedAt(1, 1, 0x2A0);
    incomplete.frameIncomplete = true;
    // A view that lists no processors counts as having no data, whatever its other fields say.
    DebuggerSnapshot unlisted = machineView(false);
    unlisted.targets.clear();
    struct Case {
        DebuggerSnapshot view;
        const char* line;
    };
    // Values are padded to two digits per byte: 0x12 in 2 bytes reads 0x0012 and 0x7 in 1 byte
    // reads 0x07, while size 8 still gives eight digits. Address width depends on processor and
    // event: four digits for the Z80 and six for the 68000, but for the SVP four on execution and
    // six on a read. Event 8 names no address.
    const Case cases[] = {
        {machineView(false, 7), "Main 68000 · Выполняется · Кадр 7"},
        {incomplete, "Main 68000 · Остановлено перед исполнением по 0x0002A0 · Кадр 42 · Незавершённый кадр"},
        {stoppedAt(1, 4, 0xFF0002, 0x12, 2), "Main 68000 · Остановлено после записи по 0xFF0002 (0x0012) · Кадр 42"},
        {stoppedAt(1, 4, 0xFF0000, 0x1234, 8), "Main 68000 · Остановлено после записи по 0xFF0000 (0x00001234) · Кадр 42"},
        {stoppedAt(2, 2, 0x1FFF, 0x7, 1), "Z80 · Остановлено после чтения по 0x1FFF (0x07) · Кадр 42"},
        {withSvp(stoppedAt(32, 2, 0x1234, 0xAB, 1)), "SVP SSP1601 · Остановлено после чтения по 0x001234 (0xAB) · Кадр 42"},
        {withSvp(stoppedAt(32, 1, 0x1234)), "SVP SSP1601 · Остановлено перед исполнением по 0x1234 · Кадр 42"},
        {stoppedAt(1, 8, 0x300), "Main 68000 · Остановлено · Кадр 42"},
        {told, "Игра изменилась. Обновите проект отладки."},
        {unlisted, "Нет данных отладчика"},
        {DebuggerSnapshot {}, "Нет данных отладчика"},
    };
    // All cases go through the same window in turn, so a part left over from the previous line,
    // such as the incomplete-frame note, would show up as a mismatch.
    for (const Case& entry : cases) {
        dialog.setDebuggerView(entry.view);
        EXPECT_EQ(status(), QString::fromUtf8(entry.line));
    }
}

// A new stop selects its processor once; the user's later choice stands
// while the same stop is shown.
TEST_F(CpuDebuggerFrameTest, ANewStopSelectsItsProcessorOnce)
{
    open();
    // A running view comes first, so the stop that follows is new to the window and moves the
    // selection.
    dialog.setDebuggerView(machineView(false));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Main 68000"));
    dialog.setDebuggerView(stoppedAt(2, 1, 0x38));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Z80"));
    EXPECT_TRUE(commands.empty()) << "the window's own choice sends nothing";

    // Changing the index from code emits the same signal as a change by the user, so this stands
    // for the user's choice. The window asks for a view of that processor and follows its program
    // counter.
    selector()->setCurrentIndex(0);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, DebuggerCommand::Refresh);
    EXPECT_EQ(commands[0].target, 1u);
    EXPECT_TRUE(commands[0].followPc);
    dialog.setDebuggerView(stoppedAt(2, 1, 0x38));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Main 68000")) << "the same stop does not move the selection";
    // Only the address differs, 0x3A instead of 0x38, and that is enough to count as another stop
    // and override the user's choice.
    dialog.setDebuggerView(stoppedAt(2, 1, 0x3A));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Z80")) << "a stop elsewhere does";
}

TEST_F(CpuDebuggerFrameTest, AVanishedProcessorFallsToTheViewsThenTheFirst)
{
    open();
    // Two processors now have the same name, so while the cable is on each entry gets its console
    // as a suffix.
    DebuggerSnapshot linked = machineView(false);
    linked.linkCableOn = true;
    linked.targets.append(target(257, 24, 0x7F, "Main 68000", 1));
    dialog.setDebuggerView(linked);
    ASSERT_EQ(selector()->count(), 3);
    EXPECT_EQ(selector()->itemText(0), QStringLiteral("Main 68000 · Консоль A"));
    EXPECT_EQ(selector()->itemText(2), QStringLiteral("Main 68000 · Консоль B"));
    // Selects processor 257, which the next view does not list, so the window has to find a
    // replacement.
    selector()->setCurrentIndex(2);

    DebuggerSnapshot unlinked = machineView(false);
    unlinked.viewCpu = 2;
    dialog.setDebuggerView(unlinked);
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Z80")) << "the view's processor";

    // Neither the selected processor 2 nor the view's processor 1 is in this list, so the choice
    // falls to the first entry, number 8. The sync command confirms that the new number is used
    // for sending and not merely shown.
    DebuggerSnapshot other = machineView(false);
    other.targets = {target(8, 32, 0x7F, "SH-2 master", 3), target(16, 32, 0x7F, "SH-2 slave", 3)};
    other.viewCpu = 1;
    dialog.setDebuggerView(other);
    EXPECT_EQ(selector()->currentText(), QStringLiteral("SH-2 master")) << "the first, the view's is not listed";
    EXPECT_EQ(dialog.makeSyncCommand().target, 8u);

    // With one processor the selector is hidden, but linking brings it back even before a second
    // console's processor is listed.
    DebuggerSnapshot single = machineView(false);
    single.targets.removeLast();
    dialog.setDebuggerView(single);
    EXPECT_FALSE(selector()->isVisible()) << "one processor needs no choice";
    single.linkCableOn = true;
    dialog.setDebuggerView(single);
    EXPECT_TRUE(selector()->isVisible()) << "unless the consoles are linked";
}

// The breakpoint editor's box lists the same processors and keeps its own
// choice when the list is rebuilt.
TEST_F(CpuDebuggerFrameTest, TheEditorsProcessorBoxListsTheSameProcessors)
{
    auto* editorBox = child<QComboBox>("debugBreakCpu");
    if (!editorBox)
        GTEST_SKIP() << "no breakpoint editor yet";
    open();
    dialog.setDebuggerView(machineView(false));
    ASSERT_EQ(editorBox->count(), 2);
    EXPECT_EQ(editorBox->itemText(1), QStringLiteral("Z80"));
    EXPECT_EQ(editorBox->currentData().toUInt(), 1u) << "the selected processor at first";

    // The stop moves the window's selector to the Z80. The editor's box is a separate choice and
    // must not follow, or a breakpoint being edited would change its processor.
    dialog.setDebuggerView(stoppedAt(2, 1, 0x38));
    EXPECT_EQ(selector()->currentText(), QStringLiteral("Z80"));
    EXPECT_EQ(editorBox->currentData().toUInt(), 1u) << "the editor keeps its choice";
    // Linking adds an entry and renames the others, which forces the box to be filled again. The
    // check uses the stored processor number, since the visible text of the chosen entry has
    // changed.
    DebuggerSnapshot linked = stoppedAt(2, 1, 0x38);
    linked.linkCableOn = true;
    linked.targets.append(target(257, 24, 0x7F, "Main 68000", 1));
    dialog.setDebuggerView(linked);
    ASSERT_EQ(editorBox->count(), 3);
    EXPECT_EQ(editorBox->itemText(0), QStringLiteral("Main 68000 · Консоль A"));
    EXPECT_EQ(editorBox->currentData().toUInt(), 1u) << "also when the list is rebuilt";
    EXPECT_TRUE(commands.empty()) << "no box's signal reached the window";
}

// Keys act through the buttons' clicks: a disabled button ignores them.
TEST_F(CpuDebuggerFrameTest, RunButtonsAndKeysSendTheirCommandsOnlyWhenEnabled)
{
    open();
    for (const char* name : {"debugCpuPause", "debugCpuContinue", "debugCpuStepInto", "debugCpuStepOver", "debugCpuStepOut"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    QTest::keyClick(&dialog, Qt::Key_F5);
    QTest::keyClick(&dialog, Qt::Key_F7);
    EXPECT_TRUE(commands.empty()) << "no data, every button disabled";

    DebuggerSnapshot unstoppable = machineView(false);
    // Removes a single capability bit from the first processor. Pausing relies on stopping at an
    // execution, so the button stays disabled while the machine runs.
    unstoppable.targets[0].capabilities &= ~quint32(DebugCanStopOnExecute);
    dialog.setDebuggerView(unstoppable);
    EXPECT_FALSE(button("debugCpuPause")->isEnabled());
    QTest::keyClick(&dialog, Qt::Key_F5);
    EXPECT_TRUE(commands.empty()) << "running without a pause: F5 does nothing";

    dialog.setDebuggerView(machineView(false));
    // While the machine runs F5 means pause, and F7 has no effect because stepping needs a stopped
    // machine. The list therefore holds one command, not two.
    QTest::keyClick(&dialog, Qt::Key_F5);
    QTest::keyClick(&dialog, Qt::Key_F7);
    EXPECT_EQ(sentKinds(), std::vector<qint32> {DebuggerCommand::Pause});

    commands.clear();
    dialog.setDebuggerView(stoppedAt(1, 1, 0x200));
    // All four keys act on one and the same view, so sending a command does not disable the
    // buttons. F5 now means continue, the reverse of its meaning in a running machine.
    QTest::keyClick(&dialog, Qt::Key_F7);
    QTest::keyClick(&dialog, Qt::Key_F8);
    QTest::keyClick(&dialog, Qt::Key_F8, Qt::ShiftModifier);
    QTest::keyClick(&dialog, Qt::Key_F5);
    EXPECT_EQ(sentKinds(), (std::vector<qint32> {DebuggerCommand::StepInto, DebuggerCommand::StepOver,
                                                 DebuggerCommand::StepOut, DebuggerCommand::Continue}));
    // Run commands go to the selected processor with a full register mask. Their sequence stays 0
    // because they are not numbered.
    for (const DebuggerCommand& sent : commands) {
        EXPECT_EQ(sent.target, 1u);
        EXPECT_EQ(sent.registerMask, 0xFFFFFFFFu);
        EXPECT_EQ(sent.sequence, 0);
    }

    commands.clear();
    // The new stop also selects the Z80, so the key is aimed at a processor whose step-out button
    // is disabled.
    dialog.setDebuggerView(stoppedAt(2, 1, 0x38));
    QTest::keyClick(&dialog, Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_TRUE(commands.empty()) << "the Z80 cannot step out";
}

TEST_F(CpuDebuggerFrameTest, TheLinkCableBoxKeepsItsStateUntilAViewReportsTheSwitch)
{
    open();
    auto* box = child<QCheckBox>("debugCpuLinkCable");
    EXPECT_FALSE(box->isVisible()) << "no view yet";
    DebuggerSnapshot view = machineView(false);
    view.linkCableSupported = true;
    dialog.setDebuggerView(view);
    ASSERT_TRUE(box->isVisible());
    ASSERT_TRUE(box->isEnabled());

    // A click sends a request with 1 for "on" but leaves the box unticked. The tick shows what the
    // machine reports, not what was asked for, so an older view still on its way cannot make it
    // flicker.
    clickButton(box);
    EXPECT_FALSE(box->isChecked());
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, DebuggerCommand::LinkCable);
    EXPECT_EQ(commands[0].linkCable, 1);
    dialog.setDebuggerView(view);
    EXPECT_FALSE(box->isChecked()) << "a view that still reports the old state";
    view.linkCableOn = true;
    dialog.setDebuggerView(view);
    EXPECT_TRUE(box->isChecked());

    // The box is visible when the cable is supported or already on, and enabled only when it is
    // supported. A link that is still up therefore stays in sight after the support ends.
    view.linkCableSupported = false;
    dialog.setDebuggerView(view);
    EXPECT_TRUE(box->isVisible()) << "linked, though no longer offered";
    EXPECT_FALSE(box->isEnabled());
    view.linkCableOn = false;
    dialog.setDebuggerView(view);
    EXPECT_FALSE(box->isVisible());
}

// A hidden window ignores views with data but takes in views without.
TEST_F(CpuDebuggerFrameTest, AHiddenWindowTakesInOnlyViewsWithoutData)
{
    open();
    dialog.setDebuggerView(machineView(false));
    // Hiding does two things: it sends the Hidden command and takes in a blank view, which
    // disables the buttons and resets the status line.
    dialog.hide();
    ASSERT_GE(commands.size(), 1u);
    EXPECT_EQ(commands.back().kind, DebuggerCommand::Hidden);
    EXPECT_EQ(status(), QStringLiteral("Нет данных отладчика")) << "hiding takes in a blank view";
    EXPECT_FALSE(button("debugCpuPause")->isEnabled());

    // This view has data and comes too late, so it must not fill a hidden window again.
    dialog.setDebuggerView(machineView(false));
    EXPECT_EQ(status(), QStringLiteral("Нет данных отладчика"));
    // This view lists no processors, so it is taken in while hidden, and its reason is already in
    // place when the window is shown.
    DebuggerSnapshot reason;
    reason.statusText = QStringLiteral("Отладчик недоступен в Hardcore, сетевой игре и при экспорте видео.");
    dialog.setDebuggerView(reason);
    EXPECT_EQ(status(), reason.statusText);

    commands.clear();
    // Showing sends just the Shown command and restores nothing; the status line fills when the
    // next view with data arrives.
    dialog.show();
    EXPECT_EQ(sentKinds(), std::vector<qint32> {DebuggerCommand::Shown});
    dialog.setDebuggerView(machineView(false));
    EXPECT_EQ(status(), QStringLiteral("Main 68000 · Выполняется · Кадр 42"));
}

// A new game or machine state hides the last message; the same state keeps
// it, and the run controls never touch it.
TEST_F(CpuDebuggerFrameTest, AGameOrStateChangeHidesTheFeedbackLine)
{
    open();
    DebuggerSnapshot view = machineView(false);
    view.notice = QStringLiteral("Изменение доступно на паузе, вне записи и воспроизведения ввода.");
    dialog.setDebuggerView(view);
    ASSERT_TRUE(feedback()->isVisible());
    EXPECT_EQ(feedback()->text(), view.notice);

    // An empty notice does not mean "hide". The earlier message stays until something about the
    // machine, the game or the selection changes.
    view.notice.clear();
    dialog.setDebuggerView(view);
    QTest::mouseClick(button("debugCpuPause"), Qt::LeftButton);
    EXPECT_TRUE(feedback()->isVisible()) << "same state, a run button";

    DebuggerSnapshot nextState = view;
    nextState.generation = 2;
    dialog.setDebuggerView(nextState);
    EXPECT_FALSE(feedback()->isVisible()) << "another generation";

    // Going back to this view changes the generation once more, which hides the line, yet the view
    // brings its own notice. The line has to be hidden first and the notice shown after that, or
    // the new message would be lost.
    view.notice = QStringLiteral("x");
    dialog.setDebuggerView(view);
    ASSERT_TRUE(feedback()->isVisible());
    DebuggerSnapshot otherGame = view;
    otherGame.notice.clear();
    otherGame.identityText = QStringLiteral("/games/other.md\nother.md");
    dialog.setDebuggerView(otherGame);
    EXPECT_FALSE(feedback()->isVisible()) << "another game";

    otherGame.notice = QStringLiteral("y");
    dialog.setDebuggerView(otherGame);
    // An empty identity and generation 0 stand for "unknown". Unknown is not treated as different,
    // so the message from the view before stays.
    DebuggerSnapshot anonymous = machineView(false);
    anonymous.generation = 0;
    anonymous.identityText.clear();
    dialog.setDebuggerView(anonymous);
    EXPECT_TRUE(feedback()->isVisible()) << "no identity and no generation say nothing changed";

    selector()->setCurrentIndex(1);
    EXPECT_FALSE(feedback()->isVisible()) << "a processor change";
}

// Only the current tab's tables are rebuilt; the other is rebuilt when it
// becomes current.
TEST_F(CpuDebuggerFrameTest, AnIntakeRebuildsOnlyTheCurrentTab)
{
    open();
    auto* registers = child<QTableWidget>("debugCpuRegisters");
    DebuggerSnapshot view = stoppedAt(1, 1, 0x200);
    view.cpuStates = {state(1, 0x200, {reg("D0", 5, 8), reg("SR", 0x2700, 4)})};
    // The breakpoint tab is made current before the view arrives, so the register table is on the
    // tab that is not being shown.
    tabs()->setCurrentIndex(1);
    dialog.setDebuggerView(view);
    EXPECT_EQ(registers->rowCount(), 0) << "the registers wait while the breakpoints are shown";
    tabs()->setCurrentIndex(0);
    EXPECT_EQ(registers->rowCount(), 3);

    // A view without data is the exception to rebuilding on demand: the register table is emptied
    // although its tab is not current, so no stale values remain behind it.
    tabs()->setCurrentIndex(1);
    dialog.setDebuggerView(DebuggerSnapshot {});
    EXPECT_EQ(registers->rowCount(), 0) << "a view without data empties every tab";
}

TEST_F(CpuDebuggerFrameTest, SimpleCommandsCarryTheSelectionAndFollowing)
{
    open();
    dialog.setDebuggerView(stoppedAt(2, 1, 0x38));
    // Building the command sends nothing. It carries the selected processor and the following
    // state, and the fields of other commands stay neutral: no breakpoints, no register name, 0
    // for the cable.
    const DebuggerCommand sync = dialog.makeSyncCommand();
    EXPECT_EQ(sync.kind, DebuggerCommand::Sync);
    EXPECT_EQ(sync.target, 2u);
    EXPECT_TRUE(sync.followPc);
    EXPECT_EQ(sync.registerMask, 0xFFFFFFFFu);
    EXPECT_TRUE(sync.breakpoints.isEmpty() && sync.registerName.isEmpty());
    EXPECT_EQ(sync.linkCable, 0);
}

TEST(DebuggerViewIntakeTest, TellsNewStopsAndChangedProcessors)
{
    const DebuggerSnapshot running = machineView(false);
    const DebuggerSnapshot stop = stoppedAt(1, 1, 0x200);
    // A stop is identified by its kind, processor and address together. The next checks keep two
    // of these and change the third, or compare a stop with itself.
    EXPECT_TRUE(DebuggerViewIntake::showsNewStop(running, stop));
    EXPECT_FALSE(DebuggerViewIntake::showsNewStop(stop, stop));
    EXPECT_TRUE(DebuggerViewIntake::showsNewStop(stop, stoppedAt(1, 4, 0x200)));
    EXPECT_TRUE(DebuggerViewIntake::showsNewStop(stop, stoppedAt(2, 1, 0x200)));
    EXPECT_FALSE(DebuggerViewIntake::showsNewStop(running, machineView(true))) << "paused without a stop kind";

    EXPECT_TRUE(DebuggerViewIntake::sameTargets(running, stop));
    EXPECT_FALSE(DebuggerViewIntake::sameTargets(DebuggerSnapshot {}, stop)) << "no data before";
    // Lists match when their processors agree in the fields that matter for addressing: a narrower
    // address width makes a difference, another name does not.
    DebuggerSnapshot narrower = stop;
    narrower.targets[1].addressBits = 8;
    EXPECT_FALSE(DebuggerViewIntake::sameTargets(running, narrower));
    DebuggerSnapshot renamed = stop;
    std::strncpy(renamed.targets[1].name, "Other", sizeof renamed.targets[1].name);
    EXPECT_TRUE(DebuggerViewIntake::sameTargets(running, renamed)) << "names do not count";

    EXPECT_TRUE(DebuggerViewIntake::identityChanged(QStringLiteral("a"), QStringLiteral("b")));
    // A missing identity on either side gives no change, so the first game to appear does not
    // count as a switch. Generation 0 is treated the same way below.
    EXPECT_FALSE(DebuggerViewIntake::identityChanged(QString(), QStringLiteral("b")));
    EXPECT_FALSE(DebuggerViewIntake::identityChanged(QStringLiteral("a"), QString()));
    EXPECT_TRUE(DebuggerViewIntake::generationChanged(1, 2));
    EXPECT_FALSE(DebuggerViewIntake::generationChanged(0, 2));
    EXPECT_FALSE(DebuggerViewIntake::generationChanged(2, 0));
}

TEST(DebuggerViewIntakeTest, ChoosesTheProcessor)
{
    // One view serves all cases, and the loop replaces just its stop processor and view processor.
    // Processors 1 and 2 are listed, while 4 and 9 are not.
    DebuggerSnapshot view = stoppedAt(2, 1, 0x38);
    struct Case {
        quint32 selected;
        bool newStop;
        quint32 stopCpu;
        quint32 viewCpu;
        quint32 cpu;
        bool followPc;
    };
    // A new stop comes first, then the current selection if it is listed, then the view's
    // processor, then the first entry. A stop processor of 0 passes the new stop on to the view's
    // processor, but an unlisted one such as 9 does not, which is why the third row keeps 1 and
    // the fourth moves to 2. Following is switched on by a usable new stop or a forced change,
    // even when the number stays the same, as in the last row.
    const Case cases[] = {
        {1, true, 2, 2, 2, true}, // a new stop moves the selection
        {1, false, 2, 2, 1, false}, // an old one does not
        {1, true, 9, 2, 1, false}, // a stop on an unlisted processor keeps it
        {1, true, 0, 2, 2, true}, // without a stop processor the view's counts
        {4, false, 0, 2, 2, true}, // an unlisted selection falls to the view's
        {4, false, 0, 9, 1, true}, // else to the first
        {2, true, 2, 2, 2, true}, // the same processor, following again
    };
    for (const Case& entry : cases) {
        view.stopCpu = entry.stopCpu;
        view.viewCpu = entry.viewCpu;
        const DebuggerViewIntake::ProcessorChoice choice
            = DebuggerViewIntake::chooseProcessor(view, entry.selected, entry.newStop);
        EXPECT_EQ(choice.cpu, entry.cpu) << entry.selected << " " << entry.stopCpu << " " << entry.viewCpu;
        EXPECT_EQ(choice.followPc, entry.followPc) << entry.selected << " " << entry.stopCpu << " " << entry.viewCpu;
    }
}

} // namespace
