#pragma once

#include <QString>

// One line of a CUE sheet as a core reads it: every line that begins with
// FILE, in any case, is a FILE statement to the core. A FILE line is the word
// FILE, a name and the file's type, separated by blanks; the name is either
// quoted (at least one character, none a double quote) or one run without
// blanks or double quotes. Any other line that begins with FILE names no file
// the program could check, so it is malformed.
struct CueFileLine {
    enum class Kind {
        Other, // no FILE statement
        Malformed,
        File,
    };
    Kind kind = Kind::Other;
    QString name; // as written, without its quotes
    QString type; // as written
};

// line: one line of a sheet, with or without its surrounding blanks.
CueFileLine readCueFileLine(const QString& line);
