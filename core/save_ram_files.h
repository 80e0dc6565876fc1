#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

// The battery memory files of a game (".srm", ".rtc", ".brm") and what each
// is known to hold, so that unchanged memory is never written, a file that
// does not match the memory is never overwritten, and the previous contents
// stay in a ".bak" file beside each file replaced.

inline constexpr quint64 kMaxSaveFileLength = 67108864;
inline constexpr qint64 kSaveFileSpacingMs = 30000;
inline constexpr qint64 kSaveFileQuietMs = 2000;

// One file of the table; times are steady-clock milliseconds.
struct SaveFileEntry {
    QByteArray onDisk;        // what the file is known to contain (empty: no file)
    QByteArray latest;        // the memory as last observed
    qint64 lastChangeMs = 0;  // when latest last changed
    qint64 dirtySinceMs = -1; // when the memory first differed from onDisk; -1 while equal
    qint64 lastDiskMs = -kSaveFileSpacingMs; // the last read or write attempt
    bool initialised = false; // onDisk was read from the file (or seeded)
};

// File path (clean, '/' separators) to its entry.
using SaveFileTable = QHash<QString, SaveFileEntry>;

// Records the memory as the file's contents when no file exists at path;
// an existing file leaves the table unchanged.
void seedSaveFileEntry(SaveFileTable& table, const QString& path, const char* data, quint64 length);

// Reads a whole file of at most maxLength bytes. A missing file succeeds
// with exists false and empty bytes.
bool readSaveFile(const QString& path, qint64 maxLength, QByteArray* bytes, bool* exists, QString* error);

// Replaces the file only once every byte was written.
bool writeSaveFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

// Brings the file at path up to date with the memory when that is due:
// at most one file operation per 30 s, after 2 s without change or after
// 30 s of continuous change; force writes a difference at once. A damaged
// ".brm" or ".rtc" file (wrong size, or a ".brm" whose last 32 bytes differ
// from the memory's) is reported and left alone.
bool syncSaveFile(SaveFileTable& table, const QString& path, const char* data, quint64 length, qint64 nowMs,
                  bool force, bool isSaveRam, QString* error);
