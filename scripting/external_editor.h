#pragma once

#include <QString>
#include <QStringList>

// Starts the user's text editor on a script file, detached, with the path as
// one argument and no shell in between: the command line in VISUAL, else in
// EDITOR, else the desktop's plain-text handler (the desktop entry that
// "xdg-mime query default text/plain" names). The script's own file
// association is never used, since a .lua may open in an interpreter.

struct EditorCommand {
    QString program;
    QStringList arguments;
};

// True when an editor process was started.
bool launchExternalEditor(const QString& path);

// The message for a false result of launchExternalEditor.
QString externalEditorFailureText();

// The command of a desktop entry's text for a file at path; an empty
// program when the entry has no usable Exec line or needs a terminal.
EditorCommand desktopEntryCommand(const QByteArray& entry, const QString& path);
