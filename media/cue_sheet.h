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
// line that begins with FILE but is no FILE line of the pattern is refused.
// Touches no file.
bool rewriteCueSheet(const QByteArray& text, const QString& cueFolder, CueSheetRewrite& out, QString* error);
