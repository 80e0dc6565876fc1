// The memory window: created once, its watches handed to the watch window,
// its writes passed to the session one at a time, and their answers.
#include "ui/main_window.h"

#include "app/text_lookup.h"
#include "debug/ui/debug_audio_dialog.h"
#include "debug/ui/debug_graphics_dialog.h"
#include "debug/ui/debug_memory_dialog.h"
#include "debug/ui/debug_watch_dialog.h"
#include "ui/session_port.h"

DebugMemoryDialog* MainWindow::ensureDebugMemoryDialog()
{
    if (!debugMemoryDialog) {
        debugMemoryDialog = new DebugMemoryDialog(*prompts, this);
        connect(debugMemoryDialog, &DebugMemoryDialog::watchRequested, this, [this](const DebugWatchEntry& entry) {
            ensureWatchDialog()->addEntry(entry);
            showWatchDialog();
        });
        connect(debugMemoryDialog, &DebugMemoryDialog::inspectionChanged, this, &MainWindow::scheduleDebugRefresh);
        connect(debugMemoryDialog, &DebugMemoryDialog::inspectionInstanceChanged, this, &MainWindow::clearLayerWindows);
        connect(debugMemoryDialog, &DebugMemoryDialog::writeRequested, this, &MainWindow::postMemoryWrite);
    }
    debugMemoryDialog->show();
    debugMemoryDialog->raise();
    debugMemoryDialog->activateWindow();
    scheduleDebugRefresh();
    return debugMemoryDialog;
}

void MainWindow::postMemoryWrite(const DebugMemoryWrite& write)
{
    if (!session->postMemoryWrite(write) && debugMemoryDialog)
        debugMemoryDialog->memoryWriteFinished(translateText(QStringLiteral("Запись памяти пока недоступна.")));
}

void MainWindow::finishMemoryWrite(const QString& error)
{
    if (debugMemoryDialog)
        debugMemoryDialog->memoryWriteFinished(error);
    scheduleDebugRefresh();
}

// Another console's data must not stay in the graphics and audio windows.
void MainWindow::clearLayerWindows()
{
    if (debugGraphicsDialog)
        debugGraphicsDialog->setInspection(DebugInspectionSnapshot());
    if (debugAudioDialog)
        debugAudioDialog->setInspection(DebugInspectionSnapshot());
}

// The watch window's navigation opens the memory window at the watch.
void MainWindow::openWatchInMemory(uint instance, uint domain, uint offset)
{
    if (!session->isGameLoaded() || debugProjectBlocked())
        return;
    ensureDebugMemoryDialog()->navigateTo(instance, domain, offset);
}
