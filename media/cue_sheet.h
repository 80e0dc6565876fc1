#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One FILE line of a sheet as the core sees it: a short name inside the
// disc's virtual folder and the file it reads.
struct CdVirtualTrack {
    QString virtualName;
    QString sourcePath;
    bool mp3 = false;
};

// A CUE sheet with every FILE line renamed ("trackNN.<suffix>", MP3 tracks
// as WAVE) and every other line trimmed, LF-terminated.
struct CueSheetRewrite {
    QStringList trackFiles; // resolved against the sheet's folder, in order
    QList<CdVirtualTrack> virtualTracks;
    QByteArray sheet;
    bool hasMp3 = false;
};

constexpr qint64 kCueSheetMaximumSize = 65536;

// Reads the text of a sheet found in cueFolder; checks the FILE types, line
// lengths, track names, the number of tracks and the first data track. A
// line that begins with FILE but is no FILE line (readCueFileLine) is refused.
// Lines are measured as the core reads them: the sheet's own lines when it
// names no MP3 track, else the rewritten ones. Touches no file.
bool rewriteCueSheet(const QByteArray& text, const QString& cueFolder, CueSheetRewrite& out, QString* error);

enum class CueCoreLine {
    Fits,
    TooLong,
    UncheckedFile, // a FILE statement that is no FILE line or names a file outside the folder
};

// Every line of a sheet that the core reads passes here: the core reads at
// most 127 bytes at a time, so the rest of a longer line would reach it as a
// line of its own, and it takes any line that begins with FILE for a FILE
// statement. The line is given as the core reads it, without its line feed.
CueCoreLine checkCueCoreLine(const QByteArray& line);
