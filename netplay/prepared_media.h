#pragma once

#include "netplay/media_manifest.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One file of the host's shared media: on disk (path and the modification
// time it was hashed at) or generated in memory (data).
struct SharedMediaFile {
    QString name;
    qint64 size = 0;
    QByteArray sha256;
    QString path;
    QByteArray data;
    std::optional<QDateTime> modified;
};

// The host's shared source: its manifest, its files in manifest order and the
// folder every file on disk must lie in.
struct PreparedMedia {
    MediaManifest manifest;
    QList<SharedMediaFile> sharedFiles;
    QString root;
};
