// Breakpoint submissions and the project exchange of the CPU debugger
// window, driven through its public operations and its command signal.
#include "breakpoint_test_support.h"
#include "debug/ui/breakpoint_submission_rules.h"
#include "tests/ui/scripted_prompts.h"

#include <gtest/gtest.h>

using namespace breakpoint_tests;

namespace {

// Drives a CpuDebuggerDialog through its public calls and plays the back-end by hand: applyProject
// puts a project in, the command signal carries submissions out, and setDebuggerView feeds
// scripted answers back. Submissions are numbered from 1 within a window, and an answer counts
// only if its sequence is the one being waited for, so the numbers passed to answer() depend on
// how many submissions came before. The fixture's spies add up over a whole test, so the expected
// sizes are running totals. The last tests call the BreakpointSubmissionRules functions directly
// on plain lists, with no window.
constexpr quint32 kMain = 1;
constexpr quint32 kZ80 = 2;
constexpr quint32 kSecondMain = 257;

// Member order matters here: the dialog is built with a reference to prompts, and the spies need a
// constructed dialog to attach to. Destruction runs in reverse, so the spies go first and prompts
// last.
class SubmissionTest : public ::testing::Test {
protected:
    // Puts the window in the state where a project goes straight out as a Breakpoints command
    // instead of a ProjectBreakpoints check. With no project applied yet it uses up no sequence
    // number, so the next project is still submission 1.
    void showWithMachine()
    {
        dialog.show();
        dialog.setDebuggerView(debugger_views::machineView(false));
    }

    ScriptedPrompts prompts;
    CpuDebuggerDialog dialog {prompts};
    QSignalSpy commands {&dialog, &CpuDebuggerDialog::command};
    QSignalSpy busyChanges {&dialog, &CpuDebuggerDialog::projectStateChanged};
    QSignalSpy applied {&dialog, &CpuDebuggerDialog::projectApplied};
    QSignalSpy changes {&dialog, &CpuDebuggerDialog::projectChanged};
};

TEST_F(SubmissionTest, HiddenProjectIsCheckedThenInstalledWithFreshHitsOnTheNextShow)
{
    DebugBreakpoint counted = breakpoint(1, kMain, 0x1000);
    // A count other than zero is needed here, otherwise the later checks for 0 hits could not tell
    // a cleared counter from an untouched one.
    counted.hits = 5;
    const DebugBreakpoint peer = breakpoint(2, kSecondMain, 0x2000);
    dialog.applyProject(project({counted, peer}));

    QList<DebuggerCommand> checks = sentOfKind(commands, DebuggerCommand::ProjectBreakpoints);
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0].sequence, 1);
    EXPECT_EQ(ids(checks[0].breakpoints), (QList<quint32> {1, 2})); // every processor is checked
    EXPECT_EQ(checks[0].breakpoints[0].hits, 0u);
    EXPECT_FALSE(checks[0].resetHits);
    EXPECT_EQ(checks[0].registerMask, 0xFFFFFFFFu);
    EXPECT_TRUE(dialog.isProjectBusy());

    // An accepted check completes the project for the caller, with applied(true) and no longer
    // busy, although nothing is installed yet. Installing has to wait until the window is shown
    // with processors.
    dialog.setDebuggerView(answer(1, true));
    ASSERT_EQ(applied.size(), 1);
    EXPECT_TRUE(applied[0][0].toBool());
    EXPECT_FALSE(dialog.isProjectBusy());
    EXPECT_TRUE(sentOfKind(commands, DebuggerCommand::Breakpoints).isEmpty());

    // Showing the window turns the checked project into a real submission with the next sequence,
    // 2, and makes the dialog busy again.
    showWithMachine();
    const QList<DebuggerCommand> installs = sentOfKind(commands, DebuggerCommand::Breakpoints);
    ASSERT_EQ(installs.size(), 1);
    EXPECT_EQ(installs[0].sequence, 2);
    EXPECT_TRUE(installs[0].resetHits);
    EXPECT_EQ(ids(installs[0].breakpoints), QList<quint32> {1}); // only the listed processors
    EXPECT_TRUE(dialog.isProjectBusy());

    dialog.setDebuggerView(answer(2, true, {breakpoint(1, kMain, 0x1000)}));
    EXPECT_FALSE(dialog.isProjectBusy());
    EXPECT_EQ(applied.size(), 1); // the re-submission is not a project of its own
    EXPECT_EQ(changes.size(), 0);
    // The answer listed breakpoint 1 only, yet 2 is still collected: entries for processors the
    // window doesn't list stay in the project, so saving it doesn't lose them.
    const DebugProject collected = dialog.collectProject();
    EXPECT_EQ(ids(collected.breakpoints), (QList<quint32> {1, 2}));
    EXPECT_EQ(collected.breakpoints[0].hits, 0u);
    EXPECT_TRUE(collected.watches.isEmpty());
    // Counted again after the show: the total is still 1, so installing did not trigger a second
    // check.
    checks = sentOfKind(commands, DebuggerCommand::ProjectBreakpoints);
    EXPECT_EQ(checks.size(), 1);
}

TEST_F(SubmissionTest, BusyStateFollowsTheSubmissionsAndOnlyTheNewestDeferredProjectIsApplied)
{
    showWithMachine();
    // Three projects arrive before any answer. The first goes out as submission 1, the second is
    // held back, and the third replaces the second in that single waiting place.
    dialog.applyProject(project({breakpoint(1, kMain, 0x100)}));
    dialog.applyProject(project({breakpoint(2, kMain, 0x200)}));
    dialog.applyProject(project({breakpoint(3, kZ80, 0x300)}));
    QList<DebuggerCommand> installs = sentOfKind(commands, DebuggerCommand::Breakpoints);
    ASSERT_EQ(installs.size(), 1);
    EXPECT_TRUE(installs[0].resetHits);
    EXPECT_EQ(busyChanges.size(), 1);

    // Accepting submission 1 sends the held project within the same call, which is why breakpoint
    // 3 goes out as sequence 2 and breakpoint 2 is not sent at all.
    dialog.setDebuggerView(answer(1, true, {breakpoint(1, kMain, 0x100)}));
    installs = sentOfKind(commands, DebuggerCommand::Breakpoints);
    ASSERT_EQ(installs.size(), 2);
    EXPECT_EQ(installs[1].sequence, 2);
    EXPECT_EQ(ids(installs[1].breakpoints), QList<quint32> {3});
    EXPECT_TRUE(dialog.isProjectBusy());
    EXPECT_EQ(busyChanges.size(), 1); // busy throughout

    dialog.setDebuggerView(answer(2, true, {breakpoint(3, kZ80, 0x300)}));
    EXPECT_FALSE(dialog.isProjectBusy());
    EXPECT_EQ(busyChanges.size(), 2);
    ASSERT_EQ(applied.size(), 2); // the dropped middle project reports nothing
    EXPECT_TRUE(applied[0][0].toBool());
    EXPECT_TRUE(applied[1][0].toBool());
    EXPECT_EQ(ids(dialog.collectProject().breakpoints), QList<quint32> {3});

    // Sequence 2 is already settled, so repeating its answer must not toggle the busy state again.
    dialog.setDebuggerView(answer(2, true, {breakpoint(3, kZ80, 0x300)}));
    EXPECT_EQ(busyChanges.size(), 2);
}

TEST_F(SubmissionTest, AnswersToOtherSequencesLeaveTheSubmissionWaiting)
{
    showWithMachine();
    dialog.applyProject(project({breakpoint(1, kMain, 0x100)}));
    // The project waits as sequence 1. One stray answer refuses and the other accepts, so neither
    // result may slip through on a wrong number.
    dialog.setDebuggerView(answer(0, false));
    dialog.setDebuggerView(answer(7, true));
    EXPECT_TRUE(dialog.isProjectBusy());
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_TRUE(dialog.collectProject().breakpoints.isEmpty());
}

TEST_F(SubmissionTest, RefusedProjectLeavesTheListAsItWas)
{
    showWithMachine();
    dialog.applyProject(project({breakpoint(1, kMain, 0x100)}));
    dialog.setDebuggerView(answer(1, true, {breakpoint(1, kMain, 0x100)}));

    DebugBreakpoint bad = breakpoint(4, kMain, 0x400);
    bad.condition = QStringLiteral("D9 == 1");
    dialog.applyProject(project({bad}));
    // A refusal still carries the list the back-end holds, here the old breakpoint 1, and that is
    // what collectProject must keep returning.
    dialog.setDebuggerView(
        answer(2, false, {breakpoint(1, kMain, 0x100)}, QStringLiteral("Неверная точка остановки или условие.")));

    ASSERT_EQ(applied.size(), 2);
    EXPECT_FALSE(applied[1][0].toBool());
    EXPECT_FALSE(dialog.isProjectBusy());
    EXPECT_EQ(ids(dialog.collectProject().breakpoints), QList<quint32> {1});
    if (breakpointTable(dialog)) { // the feedback line is the frame's
        EXPECT_EQ(dialog.feedbackText(), QStringLiteral("Неверная точка остановки или условие."));
    }
}

TEST_F(SubmissionTest, GameChangeDuringAProjectApplyReportsItDroppedAndIgnoresTheLateAnswer)
{
    // The window is hidden, so what is pending here is a check with sequence 1.
    dialog.applyProject(project({breakpoint(1, kMain, 0x100)}));
    dialog.resetForGameChange();
    ASSERT_EQ(applied.size(), 1);
    EXPECT_FALSE(applied[0][0].toBool());
    EXPECT_FALSE(dialog.isProjectBusy());
    // One change for becoming busy and one for the reset that ends it.
    EXPECT_EQ(busyChanges.size(), 2);
    EXPECT_TRUE(dialog.collectProject().game.isEmpty());

    // This answer has the right number, but the reset gave up waiting for it. Taking it would
    // bring the previous game's breakpoint into the new one.
    dialog.setDebuggerView(answer(1, true, {breakpoint(1, kMain, 0x100)}));
    EXPECT_EQ(applied.size(), 1);
    EXPECT_TRUE(dialog.collectProject().breakpoints.isEmpty());

    dialog.resetForGameChange(); // nothing in progress: nothing reported
    EXPECT_EQ(applied.size(), 1);
}

TEST_F(SubmissionTest, CancellingProjectWorkDropsItOnce)
{
    showWithMachine();
    dialog.applyProject(project({breakpoint(1, kMain, 0x100)}));
    dialog.applyProject(project({breakpoint(2, kMain, 0x200)}));
    // One project is in flight and another is held back, yet the caller gets a single
    // applied(false) for both.
    dialog.cancelProjectWork();
    ASSERT_EQ(applied.size(), 1);
    EXPECT_FALSE(applied[0][0].toBool());
    EXPECT_FALSE(dialog.isProjectBusy());

    dialog.cancelProjectWork();
    // The late answer neither reports anything nor releases the held project, so the count of
    // Breakpoints commands stays at the one sent before cancelling.
    dialog.setDebuggerView(answer(1, true, {breakpoint(1, kMain, 0x100)}));
    EXPECT_EQ(applied.size(), 1);
    EXPECT_TRUE(dialog.collectProject().breakpoints.isEmpty());
    EXPECT_EQ(sentOfKind(commands, DebuggerCommand::Breakpoints).size(), 1);
}

TEST_F(SubmissionTest, ProjectAppliedWhileTheWindowHasNoProcessorsIsOnlyChecked)
{
    dialog.show();
    // A default snapshot lists no processors, so being visible is not enough: the project is
    // treated as it would be in a hidden window.
    dialog.setDebuggerView(DebuggerSnapshot {});
    dialog.applyProject(project({breakpoint(1, kMain, 0x100)}));
    EXPECT_EQ(sentOfKind(commands, DebuggerCommand::ProjectBreakpoints).size(), 1);
    EXPECT_TRUE(sentOfKind(commands, DebuggerCommand::Breakpoints).isEmpty());
}

// ---- Decisions on lists alone ----

TEST(BreakpointSubmissionRulesTest, ResubmitsWhenTheAppliedListNoLongerMatches)
{
    // Only kMain is a target, so a breakpoint on kSecondMain is left out before the lists are
    // compared.
    const QList<DebugTargetRecord> targets = {debugger_views::target(kMain, 24, 0x7F, "Main 68000")};
    const DebugBreakpoint main = breakpoint(1, kMain, 0x100);
    const DebugBreakpoint peer = breakpoint(2, kSecondMain, 0x200);
    DebugBreakpoint disabled = main;
    disabled.enabled = false;
    DebugBreakpoint counted = main;
    counted.hits = 9;
    DebugBreakpoint moved = main;
    moved.first = moved.last = 0x104;

    // edited is the window's list and applied is what the back-end reported. fromProject marks a
    // list that comes from a checked project.
    struct Case {
        const char* name;
        QList<DebugBreakpoint> edited;
        QList<DebugBreakpoint> applied;
        bool fromProject;
        bool needed;
    };
    // In "same definitions" the edited {main, peer} shrinks to {main}, which equals the applied
    // list, so nothing is sent. "moved" compares address 0x100 with 0x104 and does need sending.
    // fromProject forces a submission even for equal lists, but not when filtering leaves nothing,
    // as with {peer}.
    const Case cases[] = {
        {"nothing anywhere", {}, {}, false, false},
        {"back-end holds what the window dropped", {}, {main}, false, true},
        {"same definitions", {main, peer}, {main}, false, false},
        {"enabled and hits do not count", {main}, {counted}, false, false},
        {"enabled state differs only", {main}, {disabled}, false, false},
        {"moved", {main}, {moved}, false, true},
        {"missing on the back-end", {main}, {}, false, true},
        {"a checked project is always installed", {main}, {main}, true, true},
        {"nothing of a project on these processors", {peer}, {}, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakpointSubmissionRules::resubmissionNeeded(c.edited, targets, c.applied, c.fromProject), c.needed)
            << c.name;
}

TEST(BreakpointSubmissionRulesTest, GameDisplayNameIsThePartAfterTheLineFeed)
{
    EXPECT_EQ(BreakpointSubmissionRules::gameDisplayName(QStringLiteral("/games/demo.md\ndemo.md")),
              QStringLiteral("demo.md"));
    // Without a line feed the whole text is the name, and an empty text stays empty.
    EXPECT_EQ(BreakpointSubmissionRules::gameDisplayName(QStringLiteral("demo.md")), QStringLiteral("demo.md"));
    EXPECT_EQ(BreakpointSubmissionRules::gameDisplayName(QString()), QString());
}

} // namespace
