#pragma once

class QWidget;

// Tells what the last load of the language files could not use: each
// problem as a line on stderr and, with a main window, all of them in one
// non-modal warning box that the window owns. Called once per start, after
// the last load.
void reportLanguageFileProblems(QWidget* mainWindow);
