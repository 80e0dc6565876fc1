// Placeholders of the memory watch window's wiring and the inspection
// refresh, until the watch window itself arrives.
#include "ui/main_window.h"

#include "debug/ui/debug_watch_dialog.h"

void MainWindow::ensureWatchDialog()
{
    if (debugWatchDialog)
        return;
    debugWatchDialog = new DebugWatchDialog(this);
    connect(debugWatchDialog, &DebugWatchDialog::entriesChanged, this, &MainWindow::markDebugProjectChanged);
}

void MainWindow::showWatchDialog()
{
    if (loading || hardcoreActive || videoExporting)
        return;
    ensureWatchDialog();
    debugWatchDialog->show();
    debugWatchDialog->raise();
    debugWatchDialog->activateWindow();
}

void MainWindow::scheduleDebugRefresh() {}
