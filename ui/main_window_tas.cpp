// The TAS editor window: created once, its commands posted to the session,
// the session's view states handed back to it.
#include "ui/main_window.h"

#include "app/data_directories.h"
#include "app/text_lookup.h"
#include "recording/tas_command.h"
#include "ui/session_port.h"
#include "ui/tas_editor_dialog.h"
#include "video/game_view.h"

// Opens the TAS editor and carries traffic between it and the session. Commands from the editor
// are posted to the session through forwardTasCommand, and pullTasViewState takes the session's
// view state and hands it to the editor. The window is created on first use and then reused, so
// the signal connections are made once.
void MainWindow::showTasEditor()
{
    if (!tasEditorDialog) {
        tasEditorDialog = new TasEditorDialog(*prompts, this);
        tasEditorDialog->defaultFolder = DataDirectories::folderPath(dataDirectory, QStringLiteral("movies"));
        connect(tasEditorDialog, &TasEditorDialog::command, this, &MainWindow::forwardTasCommand);
        connect(tasEditorDialog, &TasEditorDialog::projectClosed, this, &MainWindow::showTasClosedPause);
        if (!tasDiscardCheck)
            tasDiscardCheck = [this] { return tasEditorDialog->confirmDiscardChanges(); };
    }
    tasEditorDialog->show();
    tasEditorDialog->raise();
    tasEditorDialog->activateWindow();
}

// Closing a project pauses the game; the pause box says why until it ends.
void MainWindow::showTasClosedPause()
{
    if (pauseAction->isChecked())
        gameView->setPauseReason(translateText(QStringLiteral("Проект TAS закрыт: снимите паузу, чтобы продолжить")));
}

void MainWindow::forwardTasCommand(const TasCommand& command)
{
    if (!session->postTasCommand(command)) {
        gameView->showToast(translateText(QStringLiteral("Очередь команд TAS заполнена.")), 1500,
                            QStringLiteral("tas"));
        return;
    }
    // Recording over needs live game input, so the keyboard focus moves from the editor to the
    // game view.
    if (command.kind == TasCommand::RecordOver && command.value != 0) {
        activateWindow();
        gameView->setFocus(Qt::OtherFocusReason);
        updateInputFocus();
    }
}

void MainWindow::pullTasViewState()
{
    TasViewState state;
    // The state is taken even when no editor exists, and the recording UI is refreshed in either
    // case.
    if (session->takeTasViewState(state) && tasEditorDialog)
        tasEditorDialog->applyViewState(state);
    updateRecordingUi();
}
