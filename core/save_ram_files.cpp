/*
 * Keeps battery memory and its files in step while touching the disk rarely. A periodic call to
 * syncSaveFile finds the path's table entry, reads the file on first contact, compares the memory
 * with what the file is known to hold, and passes a difference that is due to writeMemory. That
 * step reads the file again, stores a backup and then replaces the file. The entry carries all
 * state between calls, so the same table must be passed each time, with times from one steady
 * clock. A failed attempt leaves the difference recorded for a later call.
 */
#include "core/save_ram_files.h"

#include "app/failure.h"
#include "app/text_lookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace {

// A ".brm" file and its memory end in the same format block.
constexpr qsizetype kBackupRamTrailer = 32;

// The length is compared first, so memcmp never reads past the shorter buffer.
bool sameBytes(const QByteArray& bytes, const char* data, quint64 length)
{
    return quint64(bytes.size()) == length && std::memcmp(bytes.constData(), data, size_t(length)) == 0;
}

// Reuses the buffer when it has the size and nobody shares it.
void copyInto(QByteArray& target, const char* data, quint64 length)
{
    if (quint64(target.size()) != length)
        target.resize(qsizetype(length));
    // data() detaches a shared QByteArray. After a write latest and onDisk share one buffer, and
    // without the detach new memory would also change the record of what is on disk.
    std::memcpy(target.data(), data, size_t(length));
}

bool allBytesAre(const char* data, quint64 length, char value)
{
    return std::all_of(data, data + length, [value](char byte) { return byte == value; });
}

bool endsWithTrailerOf(const QByteArray& file, const char* data, quint64 length)
{
    // Memory shorter than 32 bytes is compared whole, which keeps the offsets below from going
    // negative.
    const qsizetype tail = std::min<qsizetype>(kBackupRamTrailer, qsizetype(length));
    return file.size() >= tail
        && std::memcmp(file.constData() + file.size() - tail, data + length - quint64(tail), size_t(tail)) == 0;
}

// An existing ".brm" or ".rtc" file must have the memory's size, and a
// ".brm" file the memory's format block; ".srm" files are taken as they are.
bool matchesMemory(const QString& path, const QByteArray& file, const char* data, quint64 length)
{
    const bool backupRam = path.endsWith(QLatin1String(".brm"));
    if (!backupRam && !path.endsWith(QLatin1String(".rtc")))
        return true;
    if (quint64(file.size()) != length)
        return false;
    return !backupRam || endsWithTrailerOf(file, data, length);
}

// The first look at the file: what it holds becomes the entry's onDisk.
bool readFirstContact(SaveFileEntry& entry, const QString& path, const char* data, quint64 length, qint64 nowMs,
                      bool isSaveRam, QString* error)
{
    QByteArray contents;
    bool exists = false;
    if (!readSaveFile(path, qint64(length), &contents, &exists, error)) {
        // The entry stays uninitialised, and this time makes an unforced retry wait out the 30 s
        // spacing.
        entry.lastDiskMs = nowMs;
        return false;
    }
    // Failing here is what protects a mismatched file: without an initialised entry syncSaveFile
    // never gets as far as writeMemory, even when forced.
    if (exists && !matchesMemory(path, contents, data, length)) {
        entry.lastDiskMs = nowMs;
        return fail(error, translateText(QStringLiteral("Повреждённая память сохранения оставлена без изменений: %1"))
                               .arg(path));
    }
    // A missing file otherwise leaves onDisk empty, which differs from any memory, so the file
    // becomes due for creation.
    copyInto(entry.latest, data, length);
    // Untouched save RAM is not worth a file until the game writes to it.
    if (!exists && isSaveRam && allBytesAre(data, length, '\xFF'))
        entry.onDisk = entry.latest;
    else
        entry.onDisk = contents;
    entry.initialised = true;
    entry.lastChangeMs = nowMs;
    return true;
}

bool isDue(const SaveFileEntry& entry, qint64 nowMs)
{
    // With the last disk access at 90000 and a single change at 100000, the write waits until
    // 120000 although the memory has been quiet since 102000.
    if (nowMs - entry.lastDiskMs < kSaveFileSpacingMs)
        return false;
    // The second test covers a game that writes without pause: first dirty at 100000, it is due at
    // 130000 even if the last change was a moment ago.
    return nowMs - entry.lastChangeMs >= kSaveFileQuietMs || nowMs - entry.dirtySinceMs >= kSaveFileSpacingMs;
}

// Writes the memory, keeping what the file held (or, for a new file, the
// same new contents) in the ".bak" file first.
bool writeMemory(SaveFileEntry& entry, const QString& path, const char* data, quint64 length, qint64 nowMs,
                 QString* error)
{
    // Set before the attempt, so that a failing disk is also retried at the spaced rate.
    entry.lastDiskMs = nowMs;
    QByteArray current;
    bool exists = false;
    // Read afresh rather than taken from onDisk, so the backup holds what the file really contains
    // now.
    if (!readSaveFile(path, qint64(length), &current, &exists, error))
        return false;
    // Returning here also spares the ".bak" file, which would otherwise be replaced by the same
    // contents.
    if (exists && sameBytes(current, data, length)) {
        entry.onDisk = entry.latest;
        entry.dirtySinceMs = -1;
        return true;
    }
    QByteArray backup = current;
    if (!exists) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            return fail(error, translateText(QStringLiteral("Не удалось создать папку сохранений: %1")).arg(folder));
        backup = entry.latest;
    }
    // The backup goes first, and its failure stops the save file from being touched.
    if (!writeSaveFileAtomically(path + QStringLiteral(".bak"), backup, error)
        || !writeSaveFileAtomically(path, entry.latest, error))
        return false;
    // Reached only after both writes; until then the entry stays dirty and the write is tried
    // again.
    entry.onDisk = entry.latest;
    entry.dirtySinceMs = -1;
    return true;
}

} // namespace

// An entry seeded here counts as already on disk, so no file is created until the memory differs
// from this starting content.
void seedSaveFileEntry(SaveFileTable& table, const QString& path, const char* data, quint64 length)
{
    if (!data || length == 0 || QFileInfo::exists(path))
        return;
    SaveFileEntry& entry = table[path];
    entry.latest = QByteArray(data, qsizetype(length));
    entry.onDisk = entry.latest;
    entry.initialised = true;
}

bool readSaveFile(const QString& path, qint64 maxLength, QByteArray* bytes, bool* exists, QString* error)
{
    bytes->clear();
    *exists = QFileInfo::exists(path);
    if (!*exists)
        return true;
    QFile file(path);
    // A failed open yields 0 and so takes the same error path as an empty file: an existing empty
    // file is an error, not a missing one.
    const qint64 size = file.open(QIODevice::ReadOnly) ? file.size() : 0;
    if (size <= 0 || size > maxLength)
        return fail(error, translateText(QStringLiteral("Не удалось прочитать память сохранения: %1")).arg(path));
    QByteArray contents = file.read(size);
    if (contents.size() != size)
        return fail(error, translateText(QStringLiteral("Ошибка чтения памяти сохранения: %1")).arg(path));
    *bytes = std::move(contents);
    return true;
}

bool writeSaveFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    // QSaveFile writes to a temporary file and puts it in place on commit; if any step fails, the
    // old file stays as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    return fail(error, translateText(QStringLiteral("Не удалось сохранить %1: %2")).arg(path, file.errorString()));
}

bool syncSaveFile(SaveFileTable& table, const QString& path, const char* data, quint64 length, qint64 nowMs,
                  bool force, bool isSaveRam, QString* error)
{
    if (error)
        error->clear();
    if (length == 0 || length > kMaxSaveFileLength || !data)
        return fail(error, translateText(QStringLiteral("Некорректный размер памяти сохранения.")));

    SaveFileEntry& entry = table[path];
    if (!entry.initialised) {
        // Matters after a failed first contact. A new entry starts with lastDiskMs at -30000, so
        // it passes at once for any time from 0 up.
        if (!force && nowMs - entry.lastDiskMs < kSaveFileSpacingMs)
            return true;
        if (!readFirstContact(entry, path, data, length, nowMs, isSaveRam, error))
            return false;
    }
    // Memory that returns to the file's contents before a write is due is equal again, and its
    // dirty period ends.
    if (sameBytes(entry.onDisk, data, length)) {
        entry.dirtySinceMs = -1;
        return true;
    }
    // Starts both clocks at the first difference; later changes move only lastChangeMs, so the 30
    // s limit on continuous change still runs out.
    if (entry.dirtySinceMs == -1)
        entry.dirtySinceMs = entry.lastChangeMs = nowMs;
    if (!sameBytes(entry.latest, data, length)) {
        copyInto(entry.latest, data, length);
        entry.lastChangeMs = nowMs;
    }
    if (!force && !isDue(entry, nowMs))
        return true;
    return writeMemory(entry, path, data, length, nowMs, error);
}
