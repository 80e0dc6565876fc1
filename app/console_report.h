#pragma once

#include <QString>

// The text as one line: each line break (with the blank space and empty
// lines around it) becomes "; ", or a space after a colon; white space at
// both ends is dropped.
QString asOneLine(const QString& text);

// Writes what the user was told to standard error as exactly one line, for
// whoever started the program from a terminal or a script.
void writeConsoleReport(const QString& text);
