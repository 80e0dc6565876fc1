#pragma once

class QWidget;

// Shows the report of a failed earlier update, when the update helper left
// one, as a non-modal warning box owned by the main window.
void showUpdateFailureDialog(QWidget* mainWindow);

// The program was started while an update holds the update lock: says so
// on stderr and in a modal box, before any window exists.
void showUpdateRunningMessage();
