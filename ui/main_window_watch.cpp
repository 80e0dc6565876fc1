// The memory watch window: created once, fed the scripts' watches, opened
// from the menus and the RAM search, and served by the inspection requests
// the main window merges while it is visible.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_audio_dialog.h"
#include "debug/ui/debug_graphics_dialog.h"
#include "debug/ui/debug_memory_dialog.h"
#include "debug/ui/debug_watch_dialog.h"
#include "ui/session_port.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

// The timers ask for data and the emulation's signals announce it, so requests and answers meet
// only in the slots named here. Call it once, after the timers and the session exist: a second
// call would run each slot twice per signal.
void MainWindow::connectInspection()
{
    connect(inspectionTimer, &QTimer::timeout, this, &MainWindow::refreshInspection);
    connect(session->emulation(), &EmulationSession::inspectionReady, this, &MainWindow::deliverInspection);
    connect(traceTimer, &QTimer::timeout, this, &MainWindow::pollTrace);
    connect(coverageTimer, &QTimer::timeout, this, &MainWindow::pollCoverage);
    connect(session->emulation(), &EmulationSession::traceReady, this, &MainWindow::deliverTrace);
    connect(session->emulation(), &EmulationSession::coverageReady, this, &MainWindow::deliverCoverage);
    connect(session->emulation(), &EmulationSession::debugMemoryWriteFinished, this, &MainWindow::finishMemoryWrite);
    connect(session->emulation(), &EmulationSession::debugControlsChanged, this, &MainWindow::applyDebugControls);
}

DebugWatchDialog* MainWindow::ensureWatchDialog()
{
    if (debugWatchDialog)
        return debugWatchDialog;
    debugWatchDialog = new DebugWatchDialog(this);
    // A window created late still starts with the watches already held in scriptAnnotations. This
    // and the connections run only on creation, because the early return above keeps later calls
    // from connecting again.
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
    // Refreshing comes after show(), since refreshInspection adds the watch entries only while the
    // window is visible.
    scheduleDebugRefresh();
}

// Many triggers within one pass of the event loop make one request.
void MainWindow::scheduleDebugRefresh()
{
    if (!inspectionTimer || refreshQueued)
        return;
    // Raising the generation now makes a reply still under way stale. If request 7 is pending, the
    // generation becomes 8, deliverInspection drops reply 7, and the queued refresh posts request
    // 9.
    ++inspectionGeneration;
    refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a trigger raised during it can queue another pass.
        refreshQueued = false;
        refreshInspection();
    });
}

// The memory window's request stands whole, visible or not; the visible
// graphics, audio and watch windows add their pages.
void MainWindow::refreshInspection()
{
    DebugInspectionRequest request;
    if (debugMemoryDialog)
        request = debugMemoryDialog->inspectionRequest();
    if (debugGraphicsDialog && debugGraphicsDialog->isVisible())
        request.captureMask |= debugGraphicsDialog->inspectionRequest().captureMask;
    if (debugAudioDialog && debugAudioDialog->isVisible())
        request.captureMask |= debugAudioDialog->inspectionRequest().captureMask;
    if (debugWatchDialog && debugWatchDialog->isVisible()) {
        // When no window above asked for Memory, there is no page to fetch and its length becomes
        // zero. The test must precede the line that sets the Memory bit, or it could never
        // succeed.
        if (!(request.captureMask & DebugInspectionPage::Memory))
            request.pageLength = 0;
        request.directoryWanted = true;
        request.captureMask |= DebugInspectionPage::Memory;
        request.userWatches = debugWatchDialog->entries();
        request.scriptWatches = debugWatchDialog->scriptEntries();
    }
    // Refusal ends polling, withdraws the posted request and sends the reason straight to the
    // windows, bypassing the generation check. Hardcore takes precedence over video export, and
    // that over loading; the last text covers the remaining case.
    if (!session->isGameLoaded() || debugProjectBlocked()) {
        inspectionTimer->stop();
        withdrawInspectionRequest();
        DebugInspectionSnapshot refused;
        refused.errorText = translateText(hardcoreActive ? QStringLiteral("Просмотр состояния недоступен в Hardcore.")
                                          : videoExporting ? QStringLiteral("Просмотр состояния недоступен при экспорте видео.")
                                          : loading        ? QStringLiteral("Загрузка…")
                                                           : QStringLiteral("Игра не загружена"));
        deliverInspectionToAll(refused);
        return;
    }
    // No window wants data, so polling stops until scheduleDebugRefresh or another caller starts
    // it again.
    if (request.captureMask == 0) {
        inspectionTimer->stop();
        withdrawInspectionRequest();
        return;
    }
    // A fresh number per request lets deliverInspection recognise the answer to the latest one.
    request.requestId = ++inspectionGeneration;
    inspectionRequested = true;
    session->postInspectionRequest(request);
    // Starting an active timer would restart its interval, so a running one is left alone.
    if (!inspectionTimer->isActive())
        inspectionTimer->start();
}

// A refusal reaches every inspector window, visible or not.
void MainWindow::deliverInspectionToAll(const DebugInspectionSnapshot& snapshot)
{
    if (debugMemoryDialog)
        debugMemoryDialog->setInspection(snapshot);
    if (debugWatchDialog)
        debugWatchDialog->setInspection(snapshot);
    if (debugGraphicsDialog)
        debugGraphicsDialog->setInspection(snapshot);
    if (debugAudioDialog)
        debugAudioDialog->setInspection(snapshot);
}

// Posts an empty request in place of the last one, at most once per posted request thanks to
// inspectionRequested. The generation moves on first, so a late answer to the withdrawn request is
// dropped.
void MainWindow::withdrawInspectionRequest()
{
    if (!inspectionRequested)
        return;
    ++inspectionGeneration;
    session->postInspectionRequest(DebugInspectionRequest {});
    inspectionRequested = false;
}

void MainWindow::deliverInspection()
{
    DebugInspectionSnapshot snapshot;
    if (!session->takeInspectionSnapshot(snapshot))
        return;
    if (snapshot.requestId != inspectionGeneration || debugProjectBlocked())
        return;
    if (debugMemoryDialog)
        debugMemoryDialog->setInspection(snapshot);
    // These three windows get data only while visible, matching the condition under which
    // refreshInspection merged their pages.
    if (debugWatchDialog && debugWatchDialog->isVisible())
        debugWatchDialog->setInspection(snapshot);
    if (debugGraphicsDialog && debugGraphicsDialog->isVisible())
        debugGraphicsDialog->setInspection(snapshot);
    if (debugAudioDialog && debugAudioDialog->isVisible())
        debugAudioDialog->setInspection(snapshot);
}

// The watch window or its editor.
bool MainWindow::ownsWatchWidget(const QWidget* widget) const
{
    // The walk follows parent widgets, so a dialog parented to the watch window counts as its own.
    // A null widget or a missing watch window gives false.
    for (const QWidget* up = widget; up && debugWatchDialog; up = up->parentWidget()) {
        if (up == debugWatchDialog)
            return true;
    }
    return false;
}
