// The debug menu and the CPU debugger window: when the debugger is usable,
// creating the window once, filtering its commands to the session, polling
// while it is visible and handing it each published view.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "debug/ui/cpu_debugger_dialog.h"
#include "ui/session_port.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

constexpr int kDebuggerNoticeMs = 4000;

} // namespace

// The menu starts hidden and its entry disabled. From then on updateDebugMenuVisibility decides
// whether the menu shows and updateDebuggerAvailability whether the entry can be used.
// addDebugToolEntries adds to debugMenu, so it has to run after this.
QMenu* MainWindow::buildDebugMenu()
{
    debugMenu = menuBar()->addMenu(translateText(QStringLiteral("&Отладка")));
    debugMenu->setObjectName(QStringLiteral("debugMenu"));
    debugMenu->menuAction()->setVisible(false);
    cpuDebuggerAction = debugMenu->addAction(translateText(QStringLiteral("Отладчик процессоров…")));
    cpuDebuggerAction->setObjectName(QStringLiteral("cpuDebuggerAction"));
    cpuDebuggerAction->setEnabled(false);
    connect(cpuDebuggerAction, &QAction::triggered, this, &MainWindow::showCpuDebugger);
    // The slot gets no view as an argument; it takes the latest one out of the session itself.
    connect(session->emulation(), &EmulationSession::debuggerReady, this, &MainWindow::deliverDebuggerView);
    return debugMenu;
}

// An empty string means the debugger can be used, and callers test only that. The order decides
// which text is shown: while a first game is opening both of the first two conditions hold, and
// the loading text wins.
QString MainWindow::debuggerUnavailableReason() const
{
    if (loading)
        return translateText(QStringLiteral("Загрузка…"));
    if (!session->isGameLoaded())
        return translateText(QStringLiteral("Игра не загружена"));
    if (debugToolsBlocked())
        return translateText(QStringLiteral("Отладчик недоступен в Hardcore, сетевой игре и при экспорте видео."));
    return QString();
}

void MainWindow::refreshDebugTools()
{
    // The updates below dereference these pointers, so a call made while one of them is still null
    // does nothing. setLoading calls this method on each change of the loading state.
    if (!debugMenu || !debuggerTimer || !debugMemoryAction)
        return;
    updateDebugToolAvailability();
    updateDebugProjectActions();
    debugMemoryAction->setEnabled(session->isGameLoaded() && !loading && !videoExporting && !hardcoreActive);
    scheduleDebugRefresh();
    updateLayerWindows();
    updateDebugMenuVisibility();
}

void MainWindow::updateDebugToolAvailability()
{
    updateDebuggerAvailability();
    updateTraceAvailability();
    updateCoverageAvailability();
    updateDebugMenuVisibility();
}

// A loaded game is only one of the reasons to show the menu. With no game, trace or coverage data
// already collected, or a debug project still attached to a game, keeps the menu within reach.
void MainWindow::updateDebugMenuVisibility()
{
    debugMenu->menuAction()->setVisible(videoLayersAvailable != 0 || audioChannelsAvailable != 0
                                        || session->isGameLoaded() || traceHasData || coverageHasData
                                        || !debugProjectGame.isEmpty());
}

CpuDebuggerDialog* MainWindow::ensureCpuDebuggerDialog()
{
    // The window is created once and then reused. The connections belong in this branch, because
    // connecting again on each opening would run every handler several times per signal. The
    // parent passed to the constructor deletes the window along with the main window.
    if (!cpuDebuggerDialog) {
        cpuDebuggerDialog = new CpuDebuggerDialog(*prompts, this);
        cpuDebuggerDialog->setScriptLabels(scriptAnnotations.labels);
        connect(cpuDebuggerDialog, &CpuDebuggerDialog::projectChanged, this, &MainWindow::markDebugProjectChanged);
        connect(cpuDebuggerDialog, &CpuDebuggerDialog::projectStateChanged, this,
                &MainWindow::updateDebugProjectActions);
        connect(cpuDebuggerDialog, &CpuDebuggerDialog::projectApplied, this, &MainWindow::finishProjectApply);
        connect(cpuDebuggerDialog, &CpuDebuggerDialog::command, this, &MainWindow::handleDebuggerCommand);
    }
    return cpuDebuggerDialog;
}

void MainWindow::showCpuDebugger()
{
    // The reason is tested here as well, so a call that does not come from the menu entry follows
    // the same rule. Polling is not started here but by a Shown command that reaches
    // handleDebuggerCommand.
    if (!debuggerUnavailableReason().isEmpty())
        return;
    CpuDebuggerDialog* dialog = ensureCpuDebuggerDialog();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// While the debugger is unavailable only the window's hiding passes.
void MainWindow::handleDebuggerCommand(const DebuggerCommand& command)
{
    // Handled before the availability test, so that closing the window stops the timer and reaches
    // the session even when the debugger has just become unavailable.
    if (command.kind == DebuggerCommand::Hidden) {
        debuggerTimer->stop();
        session->postDebuggerCommand(command);
        return;
    }
    // Breakpoint lists also pass while the debugger is unavailable. A Refresh counts as one only
    // with a sequence number: sequence 5 goes through, sequence 0 is dropped like any other
    // command.
    const bool breakpointList = command.kind == DebuggerCommand::Breakpoints
        || command.kind == DebuggerCommand::ProjectBreakpoints
        || (command.kind == DebuggerCommand::Refresh && command.sequence != 0);
    if (!debuggerUnavailableReason().isEmpty() && !breakpointList)
        return;
    if (command.kind == DebuggerCommand::Shown)
        debuggerTimer->start();
    // The window gets the refused command back together with the text, so it can tell which
    // request failed.
    if (!session->postDebuggerCommand(command) && cpuDebuggerDialog)
        cpuDebuggerDialog->commandRefused(command, translateText(QStringLiteral("Отладчик занят: команда не принята.")));
}

// Posts one sync command per call. The answer does not come back here but later, through
// debuggerReady and deliverDebuggerView. A missing or hidden window ends the polling; an
// unavailable debugger is left to updateDebuggerAvailability, which stops the timer and shows the
// reason.
void MainWindow::pollDebugger()
{
    if (!cpuDebuggerDialog || !cpuDebuggerDialog->isVisible()) {
        debuggerTimer->stop();
        return;
    }
    if (!debuggerUnavailableReason().isEmpty()) {
        updateDebuggerAvailability();
        return;
    }
    session->postDebuggerCommand(cpuDebuggerDialog->makeSyncCommand());
}

// The timer doubles as the record of whether the session counts the window as shown, so repeated
// calls post nothing new. If a game closes under a visible window, the first call stops the timer,
// posts Hidden and shows the reason; a second call only shows the reason again. Once the reason is
// gone, the idle timer leads to one Shown and polling resumes.
void MainWindow::updateDebuggerAvailability()
{
    const QString reason = debuggerUnavailableReason();
    cpuDebuggerAction->setEnabled(reason.isEmpty());
    if (!cpuDebuggerDialog || !cpuDebuggerDialog->isVisible())
        return;
    if (!reason.isEmpty()) {
        if (debuggerTimer->isActive()) {
            debuggerTimer->stop();
            DebuggerCommand hidden;
            hidden.kind = DebuggerCommand::Hidden;
            session->postDebuggerCommand(hidden);
        }
        cpuDebuggerDialog->setDebuggerView(DebuggerSnapshot::unavailable(reason));
    } else if (!debuggerTimer->isActive()) {
        // Built from the window's sync command rather than an empty one, so Shown carries the same
        // data as a regular poll.
        DebuggerCommand shown = cpuDebuggerDialog->makeSyncCommand();
        shown.kind = DebuggerCommand::Shown;
        session->postDebuggerCommand(shown);
        debuggerTimer->start();
    }
}

// A view with a notice that arrives once the game is gone is the reason a
// link switch lost it: it takes the window's line and a toast. A window
// busy with a project gets every view that answers a submission, visible
// or not, available or not.
void MainWindow::deliverDebuggerView()
{
    DebuggerSnapshot view;
    // The snapshot is taken before the window is tested, so a view that arrives with no window is
    // taken and dropped.
    if (!session->takeDebuggerSnapshot(view) || !cpuDebuggerDialog)
        return;
    if (!view.notice.isEmpty() && !session->isGameLoaded()) {
        reportNotice(view.notice, kDebuggerNoticeMs, QStringLiteral("debugger"));
        if (cpuDebuggerDialog->isVisible())
            cpuDebuggerDialog->setDebuggerView(DebuggerSnapshot::noticeOnly(view.notice));
        return;
    }
    const bool shown = cpuDebuggerDialog->isVisible() && debuggerUnavailableReason().isEmpty();
    // Sequence 0 marks a view that answers no submission, so a hidden window never receives
    // ordinary views.
    const bool answersProject = cpuDebuggerDialog->isProjectBusy() && view.answeredBreakpointSequence != 0;
    if (!shown && !answersProject)
        return;
    // A view that reports itself unavailable with a text ends the polling. As the timer is then
    // idle, the next updateDebuggerAvailability without a reason posts Shown again.
    if (!view.available && !view.statusText.isEmpty())
        debuggerTimer->stop();
    cpuDebuggerDialog->setDebuggerView(view);
}
