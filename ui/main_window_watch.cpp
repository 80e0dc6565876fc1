// The memory watch window: created once, fed the scripts' watches, opened
// from the menus and the RAM search, and served by the inspection requests
// the main window merges while it is visible.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_watch_dialog.h"
#include "ui/session_port.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

void MainWindow::connectInspection()
{
    connect(inspectionTimer, &QTimer::timeout, this, &MainWindow::refreshInspection);
    connect(session->emulation(), &EmulationSession::inspectionReady, this, &MainWindow::deliverInspection);
}

DebugWatchDialog* MainWindow::ensureWatchDialog()
{
    if (debugWatchDialog)
        return debugWatchDialog;
    debugWatchDialog = new DebugWatchDialog(this);
    debugWatchDialog->setScriptEntries(scriptAnnotations.watches);
    connect(debugWatchDialog, &DebugWatchDialog::inspectionChanged, this, &MainWindow::scheduleDebugRefresh);
    connect(debugWatchDialog, &DebugWatchDialog::navigateRequested, this, &MainWindow::openWatchInMemory);
    connect(debugWatchDialog, &DebugWatchDialog::entriesChanged, this, &MainWindow::markDebugProjectChanged);
    return debugWatchDialog;
}

void MainWindow::showWatchDialog()
{
    if (debugProjectBlocked())
        return;
    DebugWatchDialog* dialog = ensureWatchDialog();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    scheduleDebugRefresh();
}

// The memory window comes with the inspectors; until then the checks are all.
void MainWindow::openWatchInMemory(uint, uint, uint)
{
    if (!session->isGameLoaded() || debugProjectBlocked())
        return;
}

// Many triggers within one pass of the event loop make one request.
void MainWindow::scheduleDebugRefresh()
{
    if (!inspectionTimer || refreshQueued)
        return;
    ++inspectionGeneration;
    refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        refreshQueued = false;
        refreshInspection();
    });
}

void MainWindow::refreshInspection()
{
    DebugInspectionRequest request;
    const bool watching = debugWatchDialog && debugWatchDialog->isVisible();
    if (watching) {
        if (!(request.captureMask & 1))
            request.pageLength = 0;
        request.directoryWanted = true;
        request.captureMask |= 1;
        request.userWatches = debugWatchDialog->entries();
        request.scriptWatches = debugWatchDialog->scriptEntries();
    }
    if (!session->isGameLoaded() || debugProjectBlocked()) {
        inspectionTimer->stop();
        withdrawInspectionRequest();
        DebugInspectionSnapshot refused;
        refused.errorText = translateText(hardcoreActive ? QStringLiteral("Просмотр состояния недоступен в Hardcore.")
                                          : videoExporting ? QStringLiteral("Просмотр состояния недоступен при экспорте видео.")
                                          : loading        ? QStringLiteral("Загрузка…")
                                                           : QStringLiteral("Игра не загружена"));
        if (debugWatchDialog)
            debugWatchDialog->setInspection(refused);
        return;
    }
    if (request.captureMask == 0) {
        inspectionTimer->stop();
        withdrawInspectionRequest();
        return;
    }
    request.requestId = ++inspectionGeneration;
    inspectionRequested = true;
    session->postInspectionRequest(request);
    if (!inspectionTimer->isActive())
        inspectionTimer->start();
}

void MainWindow::withdrawInspectionRequest()
{
    if (!inspectionRequested)
        return;
    DebugInspectionRequest empty;
    empty.requestId = ++inspectionGeneration;
    session->postInspectionRequest(empty);
    inspectionRequested = false;
}

void MainWindow::deliverInspection()
{
    DebugInspectionSnapshot snapshot;
    if (!session->takeInspectionSnapshot(snapshot))
        return;
    if (snapshot.requestId != inspectionGeneration || debugProjectBlocked())
        return;
    if (debugWatchDialog && debugWatchDialog->isVisible())
        debugWatchDialog->setInspection(snapshot);
}

// The watch window or its editor.
bool MainWindow::ownsWatchWidget(const QWidget* widget) const
{
    for (const QWidget* up = widget; up && debugWatchDialog; up = up->parentWidget()) {
        if (up == debugWatchDialog)
            return true;
    }
    return false;
}
