#pragma once

#include "media/cue_sheet.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// A file a disc consists of, as found when the disc was opened.
struct CdSourceFile {
    QString path;
    qint64 size = 0;
    QDateTime modified;
};

// One opened Sega CD disc: a CUE (with BIN, WAV, OGG or MP3 tracks), ISO or
// CHD image, checked against the core's limits. A sheet with MP3 tracks is
// handed to the core rewritten, from the virtual file system.
struct CdImage {
    QString imagePath;
    QByteArray pathDigest; // SHA-256 of "VimoCorvisio-CD-path-v1:" + imagePath
    QList<CdSourceFile> sourceFiles; // the image, then every FILE of a CUE
    QList<CdVirtualTrack> virtualTracks; // only with an MP3 track
    QByteArray virtualSheet;             // only with an MP3 track
    QString corePath; // what the core opens; set by buildVirtualCue
    int region = 0;   // 0 unknown, 1 Japan, 2 USA, 3 Europe
    bool is32xDisc = false;

    // Replaces this record only on success.
    bool open(const QString& path, QString* error);
    // Sets corePath and registers the rewritten sheet and its tracks under
    // "<dataDirectory>/cd/<16 hex of pathDigest>/".
    bool buildVirtualCue(const QString& dataDirectory, QString* error);
    // Every source file is still a regular file of its recorded size and time.
    bool imageChanged(QString* error) const;
};

// One disc, or up to four from an M3U list; discs opened before a failing
// list entry stay in the list.
bool openCdImageList(const QString& path, QList<CdImage>& discs, QString* error);
