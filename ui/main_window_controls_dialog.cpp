// The Settings menu's controls entry.
#include "ui/main_window.h"

#include "app/text_lookup.h"

#include <QAction>
#include <QMenu>

void MainWindow::buildSettingsMenu(QMenu* menu)
{
    QAction* controls = menu->addAction(translateText(QStringLiteral("Управление…")));
    controls->setObjectName(QStringLiteral("controlsSettingsAction"));
    connect(controls, &QAction::triggered, this, &MainWindow::showControlsDialog);
}

void MainWindow::showControlsDialog()
{
    // The dialog is told whether a movie is active.
    ControlsDialog dialog(inputManager, movieMode != 0, controlsDialogMemory, this);
    dialog.exec();
    // Taken back however the dialog was closed, since the result of exec is not read; the next
    // opening starts from it.
    controlsDialogMemory = dialog.memory();
}
