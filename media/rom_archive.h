#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One cartridge candidate inside a ZIP or 7z archive. Reading checks all three
// fields again, so a value taken from one listing stays valid only while the
// archive is unchanged.
struct ArchiveRomEntry {
    // Full path inside the archive, directories included, as stored.
    QString name;
    // Position among all headers in reading order, counting every entry.
    qint32 index = -1;
    // Uncompressed size the archive declares.
    qint64 size = 0;

    bool operator==(const ArchiveRomEntry&) const = default;
};

// The lower-case file suffixes that make an archive entry a candidate.
const QStringList& archiveRomSuffixes();

// True for a ".zip" or ".7z" file name, in any letter case. Touches no file.
bool isArchivePath(const QString& path);

// Every candidate in archive order; empty with the message in error on any
// failure, an archive without candidates included. Never partial.
QList<ArchiveRomEntry> listArchiveRoms(const QString& archivePath, QString* error);

// The bytes of a listed entry (exactly its declared size); empty with the
// message in error on any failure.
QByteArray readArchiveRom(const QString& archivePath, const ArchiveRomEntry& entry, QString* error);

// One pass over the whole archive under the size and count limits. Lists the
// candidates into list and/or reads the entry given by selection into bytes;
// any of list, selection, bytes and error may be null. The outputs hold
// partial results after a failure; the two functions above discard them.
bool scanArchive(const QString& path, QList<ArchiveRomEntry>* list, const ArchiveRomEntry* selection,
                 QByteArray* bytes, QString* error);
