#pragma once

#include <QDateTime>
#include <QFileInfo>

namespace BiosManager {

// What a cached verdict is checked against: a change of the size or of one
// of the three times makes the file be read again.
struct BiosFileStamp {
    qint64 size = -1;
    QDateTime modified;
    QDateTime metadataChanged;
    QDateTime birth;

    bool operator==(const BiosFileStamp&) const = default;
};

inline BiosFileStamp fileStampOf(const QFileInfo& file)
{
    return {file.size(), file.fileTime(QFileDevice::FileModificationTime),
            file.fileTime(QFileDevice::FileMetadataChangeTime), file.fileTime(QFileDevice::FileBirthTime)};
}

// Entries at which a verification cache is dropped whole.
inline constexpr qsizetype kBiosCacheLimit = 256;

} // namespace BiosManager
