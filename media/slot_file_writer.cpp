/*
 * Replaces a slot file through a temporary file and, for protected saves, keeps the previous
 * content as a backup. The new bytes are written and flushed first, then the lock is taken, the
 * old file copied, and the commit puts the new file in place. Leaving early at any step drops the
 * uncommitted temporary file.
 */
#include "media/slot_file_writer.h"

#include "app/failure.h"
#include "app/text_lookup.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <array>
#include <cerrno>

namespace {

constexpr qint64 kCopyChunk = 65536;

bool failSave(QString* error, const QString& path, const QSaveFile& file)
{
    return fail(error, translateText(QStringLiteral("Не удалось сохранить %1: %2")).arg(path, file.errorString()));
}

// Takes the reason as text because one caller fails before any file is opened.
bool failReadPrevious(QString* error, const QString& path, const QString& reason)
{
    return fail(error,
                translateText(QStringLiteral("Не удалось прочитать предыдущее сохранение %1: %2")).arg(path, reason));
}

bool failWriteBackup(QString* error, const QString& backupPath, const QSaveFile& backup)
{
    return fail(error, translateText(QStringLiteral("Не удалось записать резервную копию %1: %2"))
                           .arg(backupPath, backup.errorString()));
}

} // namespace

bool backupSlotFile(const QString& path, QString* error)
{
    const QFileInfo info(path);
    // A first save has no previous file, and that must not stop it.
    if (!info.exists())
        return true;
    // Only a regular file is copied: opening a FIFO in the slot's place
    // would wait for a writer forever, and a device may never end.
    if (!info.isFile())
        return failReadPrevious(error, path, qt_error_string(EINVAL));
    QFile previous(path);
    if (!previous.open(QIODevice::ReadOnly))
        return failReadPrevious(error, path, previous.errorString());
    const QString backupPath = path + QStringLiteral(".bak");
    QSaveFile backup(backupPath);
    if (!backup.open(QIODevice::WriteOnly)) {
        return fail(error, translateText(QStringLiteral("Не удалось создать резервную копию %1: %2"))
                               .arg(backupPath, backup.errorString()));
    }
    std::array<char, kCopyChunk> buffer;
    for (;;) {
        // Copies through a fixed buffer, so memory use does not depend on the file size: 150000
        // bytes go as 65536, 65536 and 18928, and a read of 0 ends the loop.
        const qint64 count = previous.read(buffer.data(), kCopyChunk);
        if (count < 0)
            return failReadPrevious(error, path, previous.errorString());
        if (count == 0)
            break;
        if (backup.write(buffer.data(), count) != count)
            return failWriteBackup(error, backupPath, backup);
    }
    if (!backup.commit())
        return failWriteBackup(error, backupPath, backup);
    return true;
}

bool saveSlotFileLocked(const QString& path, const QByteArray& bytes, bool protectSlot, QString* error)
{
    QSaveFile file(path);
    // Flushing here brings out write errors, such as a full disk, before the lock or the backup is
    // touched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return failSave(error, path, file);

    // Constructing the lock acquires nothing; tryLock does, and the destructor releases it after
    // the commit.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (protectSlot) {
        if (!lock.tryLock(0))
            return fail(error, translateText(QStringLiteral("Не удалось заблокировать слот для записи: %1")).arg(path));
        // Done under the lock, so no other writer that honours it can replace the file between
        // backup and commit.
        if (!backupSlotFile(path, error))
            return false;
    }
    if (!file.commit())
        return failSave(error, path, file);
    return true;
}
