// The trace and coverage windows: when they are usable, creating them once,
// passing their commands to the session, polling while they are visible
// and handing each published snapshot to the window that shows it.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "debug/ui/cpu_debugger_dialog.h"
#include "debug/ui/debug_audio_dialog.h"
#include "debug/ui/debug_coverage_dialog.h"
#include "debug/ui/debug_graphics_dialog.h"
#include "debug/ui/debug_memory_dialog.h"
#include "debug/ui/trace_dialog.h"
#include "ui/session_port.h"

#include <QAction>
#include <QTimer>

// Runs the trace and coverage windows as two parallel sets of methods. While a window is visible
// and usable, its timer keeps polls going that post commands to the session; the deliver method
// takes the published snapshot and passes it to the window. Hardcore mode, network play, video
// export and loading make both tools unusable, and the update methods then halt the timer, post a
// stop and show the reason. The traceHasData and coverageHasData flags keep the menu entries
// enabled for data left after a game is closed.
bool MainWindow::debugToolsBlocked() const
{
    return hardcoreActive || videoExporting || netplayActive();
}

// An empty result means the tool can be used. Loading is tested first, so its text wins when both
// conditions hold.
QString MainWindow::debugToolUnavailableReason(const QString& blockedText) const
{
    if (loading)
        return translateText(QStringLiteral("Загрузка…"));
    if (debugToolsBlocked())
        return blockedText;
    return QString();
}

QString MainWindow::traceUnavailableReason() const
{
    return debugToolUnavailableReason(
        translateText(QStringLiteral("Трассировка недоступна в Hardcore, сетевой игре и при экспорте видео.")));
}

QString MainWindow::coverageUnavailableReason() const
{
    return debugToolUnavailableReason(
        translateText(QStringLiteral("Покрытие недоступно в Hardcore, сетевой игре и при экспорте видео.")));
}

void MainWindow::showTraceWindow()
{
    if (!traceUnavailableReason().isEmpty())
        return;
    if (!traceDialog) {
        traceDialog = new TraceDialog(*prompts, this);
        connect(traceDialog, &TraceDialog::commandRequested, this, &MainWindow::handleTraceCommand);
        connect(traceDialog, &TraceDialog::navigateRequested, this, &MainWindow::showTraceAddress);
    }
    traceDialog->show();
    traceDialog->raise();
    traceDialog->activateWindow();
}

void MainWindow::showCoverageWindow()
{
    if (!coverageUnavailableReason().isEmpty())
        return;
    if (!coverageDialog) {
        coverageDialog = new CoverageDialog(*prompts, this);
        connect(coverageDialog, &CoverageDialog::commandRequested, this, &MainWindow::handleCoverageCommand);
        connect(coverageDialog, &CoverageDialog::navigateRequested, this, &MainWindow::showCoverageInMemory);
    }
    coverageDialog->show();
    coverageDialog->raise();
    coverageDialog->activateWindow();
}

// A stop always passes; it ends the polls of a hidden window.
void MainWindow::handleTraceCommand(const DebugTraceCommand& command)
{
    // For a visible window the timer keeps running after a stop, so its polls still reach the
    // session.
    if (command.action == DebugTraceCommand::Stop) {
        if (!traceDialog || !traceDialog->isVisible())
            traceTimer->stop();
    } else if (!traceUnavailableReason().isEmpty()) {
        return;
    } else if (command.action == DebugTraceCommand::Refresh && !traceTimer->isActive()) {
        // The timer may have been halted by a stop while hidden or by a refusal; Refresh brings
        // polling back.
        traceTimer->start();
    }
    session->postTraceCommand(command);
}

void MainWindow::handleCoverageCommand(const DebugCoverageCommand& command)
{
    if (command.kind == DebugCoverageCommand::Stop) {
        if (!coverageDialog || !coverageDialog->isVisible())
            coverageTimer->stop();
    } else if (!coverageUnavailableReason().isEmpty()) {
        return;
    } else if (command.kind == DebugCoverageCommand::SelectPage && !coverageTimer->isActive()) {
        // Here choosing a page restarts the polls, in the role Refresh has for the trace.
        coverageTimer->start();
    }
    session->postCoverageCommand(command);
}

void MainWindow::showTraceAddress(uint cpu, uint address)
{
    if (!debuggerUnavailableReason().isEmpty())
        return;
    CpuDebuggerDialog* dialog = ensureCpuDebuggerDialog();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->navigateTo(cpu, address);
}

void MainWindow::showCoverageInMemory(uint instance, uint domain, uint offset)
{
    // The coverage window can still show data after the game is closed, so a loaded game is
    // required as well before going to memory.
    if (!session->isGameLoaded() || !coverageUnavailableReason().isEmpty())
        return;
    ensureDebugMemoryDialog()->navigateTo(instance, domain, offset);
}

void MainWindow::pollTrace()
{
    if (!traceDialog || !traceDialog->isVisible()) {
        traceTimer->stop();
        return;
    }
    if (!traceUnavailableReason().isEmpty()) {
        // This posts the stop and halts the timer, so an unusable trace ends its polling after one
        // tick.
        updateTraceAvailability();
        return;
    }
    session->postTraceCommand(DebugTraceCommand());
}

void MainWindow::pollCoverage()
{
    if (!coverageDialog || !coverageDialog->isVisible()) {
        coverageTimer->stop();
        return;
    }
    if (!coverageUnavailableReason().isEmpty()) {
        updateCoverageAvailability();
        return;
    }
    // Posts the window's current command, whereas the trace poll posts a default one.
    session->postCoverageCommand(coverageDialog->currentCommand());
}

// Brings the menu entry, timer and window in line with the current state, and can be called
// repeatedly. It and pollTrace call each other under opposite conditions, reason empty here and
// not empty there, so they cannot recurse endlessly.
void MainWindow::updateTraceAvailability()
{
    const QString reason = traceUnavailableReason();
    traceAction->setEnabled(reason.isEmpty() && (session->isGameLoaded() || traceHasData));
    if (!traceDialog || !traceDialog->isVisible())
        return;
    if (!reason.isEmpty()) {
        // An active timer marks a trace not yet stopped: the first refusal posts the stop, later
        // ones just renew the message.
        if (traceTimer->isActive()) {
            traceTimer->stop();
            DebugTraceCommand stop;
            stop.action = DebugTraceCommand::Stop;
            session->postTraceCommand(stop);
        }
        TraceSnapshot refused;
        refused.message = reason;
        traceDialog->setTraceData(refused);
    } else if (!traceTimer->isActive()) {
        traceTimer->start();
        // Polls at once, so that the window need not wait for the first timer tick.
        pollTrace();
    }
}

void MainWindow::updateCoverageAvailability()
{
    const QString reason = coverageUnavailableReason();
    coverageAction->setEnabled(reason.isEmpty() && (session->isGameLoaded() || coverageHasData));
    if (!coverageDialog || !coverageDialog->isVisible())
        return;
    if (!reason.isEmpty()) {
        if (coverageTimer->isActive()) {
            coverageTimer->stop();
            DebugCoverageCommand stop;
            stop.kind = DebugCoverageCommand::Stop;
            session->postCoverageCommand(stop);
        }
        CoverageSnapshot refused;
        refused.message = reason;
        coverageDialog->setCoverageData(refused);
    } else if (!coverageTimer->isActive()) {
        coverageTimer->start();
        pollCoverage();
    }
}

// A new exception stop opens the window once; the window shows the snapshot
// only while it is visible and the trace is usable.
void MainWindow::deliverTrace()
{
    TraceSnapshot snapshot;
    if (!session->takeTraceSnapshot(snapshot))
        return;
    const bool available = traceUnavailableReason().isEmpty();
    // Zero stands for no exception. If traceStopEvent is 4 and 5 arrives, the window opens and 5
    // is remembered, so further snapshots with 5 do not reopen a window the user closed. When the
    // trace is unusable the number is not remembered, and the stop can still open the window
    // later.
    if (snapshot.exceptionNumber != 0 && snapshot.exceptionNumber != traceStopEvent && available) {
        traceStopEvent = snapshot.exceptionNumber;
        showTraceWindow();
    }
    const bool hasData = !snapshot.rows.isEmpty();
    if (hasData != traceHasData) {
        traceHasData = hasData;
        updateTraceAvailability();
        updateDebugMenuVisibility();
    }
    if (traceDialog && traceDialog->isVisible() && available)
        traceDialog->setTraceData(snapshot);
}

void MainWindow::deliverCoverage()
{
    CoverageSnapshot snapshot;
    if (!session->takeCoverageSnapshot(snapshot))
        return;
    if (snapshot.hasDataset != coverageHasData) {
        coverageHasData = snapshot.hasDataset;
        updateCoverageAvailability();
        updateDebugMenuVisibility();
    }
    if (coverageDialog && coverageDialog->isVisible() && coverageUnavailableReason().isEmpty())
        coverageDialog->setCoverageData(snapshot);
}

// The inspector windows count as the program's own for the focus pause.
bool MainWindow::ownsInspectorWidget(const QWidget* widget) const
{
    // Windows not yet created are null here, hence the test in the loop. Climbing through the
    // parents lets a button deep inside a window count as that window; a null widget gives false.
    const QWidget* windows[] = {debugMemoryDialog, debugGraphicsDialog, debugAudioDialog, traceDialog, coverageDialog};
    for (const QWidget* up = widget; up; up = up->parentWidget()) {
        for (const QWidget* window : windows) {
            if (window && up == window)
                return true;
        }
    }
    return false;
}

// At close: the debugger, trace, coverage and inspection work ends.
void MainWindow::stopDebugWork()
{
    DebuggerCommand hidden;
    hidden.kind = DebuggerCommand::Hidden;
    // Posted directly and unconditionally, so the session gets the stops even if no window was
    // ever opened.
    session->postDebuggerCommand(hidden);
    DebugTraceCommand traceStop;
    traceStop.action = DebugTraceCommand::Stop;
    session->postTraceCommand(traceStop);
    DebugCoverageCommand coverageStop;
    coverageStop.kind = DebugCoverageCommand::Stop;
    session->postCoverageCommand(coverageStop);
    withdrawInspectionRequest();
}
