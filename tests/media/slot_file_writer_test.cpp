// Slot files written whole, under a lock, with the previous content kept.
#include "media/slot_file_writer.h"
#include "qt_printers.h"
#include "support/file_bytes.h"
#include "support/lock_holder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {


// The i / 251 term keeps the bytes from repeating every 256. Without it all 64 KiB blocks would be
// equal, and a block copied twice or in the wrong order would go unnoticed. With it the next block
// differs by 5 or 6 at each position.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class SlotFileWriter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString slot() const { return dir.filePath(QStringLiteral("Racer.slot3.vcs")); }
    // Backup and lock lie beside the slot, named after the full slot name with a suffix.
    QString backup() const { return slot() + QStringLiteral(".bak"); }
    QString lock() const { return slot() + QStringLiteral(".lock"); }

    // Fails the test if the save fails or if a successful save writes to the error. It returns
    // void because ASSERT_TRUE requires it, and a failed ASSERT leaves save() but not the calling
    // test.
    void save(const QByteArray& bytes, bool protect)
    {
        QString error = QStringLiteral("untouched");
        ASSERT_TRUE(saveSlotFileLocked(slot(), bytes, protect, &error)) << error.toStdString();
        EXPECT_EQ(error, QStringLiteral("untouched")) << "success leaves the error alone";
    }

    QTemporaryDir dir;
};

TEST_F(SlotFileWriter, ProtectedSavesKeepThePreviousContentAsBackup)
{
    save("first", true);
    EXPECT_EQ(fileBytes(slot()), "first");
    EXPECT_FALSE(QFileInfo::exists(backup())) << "nothing to back up yet";
    EXPECT_FALSE(QFileInfo::exists(lock()));

    save("second", true);
    EXPECT_EQ(fileBytes(slot()), "second");
    EXPECT_EQ(fileBytes(backup()), "first");
    EXPECT_FALSE(QFileInfo::exists(lock()));
    // The two files are the slot and its backup.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left";
}

TEST_F(SlotFileWriter, UnprotectedSaveReplacesWithoutBackupOrLock)
{
    save("first", false);
    save("second", false);
    EXPECT_EQ(fileBytes(slot()), "second");
    EXPECT_FALSE(QFileInfo::exists(backup()));
    EXPECT_FALSE(QFileInfo::exists(lock()));
}

// Two saves come first so that slot and backup both exist with different content. A save that
// rotated the backup before taking the lock would leave "second" there.
TEST_F(SlotFileWriter, LockHeldByAnotherProcessRefusesTheSaveAndChangesNothing)
{
    save("first", true);
    save("second", true);
    LockHolder holder(lock());
    ASSERT_TRUE(holder.held());

    QString error;
    EXPECT_FALSE(saveSlotFileLocked(slot(), "third", true, &error));
    EXPECT_EQ(error, QStringLiteral("Не удалось заблокировать слот для записи: %1").arg(slot()));
    EXPECT_EQ(fileBytes(slot()), "second");
    EXPECT_EQ(fileBytes(backup()), "first");
}

TEST_F(SlotFileWriter, BackupCopiesEveryBoundarySizeWhole)
{
    // Sizes around 65536 bytes: empty, one below, exact, one above, and three blocks with a rest
    // of 5. They catch a copy that drops the last partial block or stumbles at an exact end.
    for (const qsizetype size : {qsizetype(0), qsizetype(65535), qsizetype(65536), qsizetype(65537),
                                 qsizetype(3 * 65536 + 5)}) {
        SCOPED_TRACE(size);
        const QByteArray previous = pattern(size);
        // Unprotected, so this save puts the content in place without touching the backup; the
        // protected save after it has to make the copy.
        save(previous, false);
        save("next", true);
        EXPECT_EQ(fileBytes(backup()), previous);
    }
}

TEST_F(SlotFileWriter, DirectoryInPlaceOfTheSlotFailsBeforeAnythingIsWritten)
{
    // A directory takes the slot's own name, so the path exists but cannot be replaced by a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QFileInfo(slot()).fileName()));
    QString error;
    EXPECT_FALSE(saveSlotFileLocked(slot(), "state", true, &error));
    // Compares the message up to the colon and leaves the reason after it open.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось сохранить %1: ").arg(slot()))) << error.toStdString();
    EXPECT_TRUE(QFileInfo(slot()).isDir());
    EXPECT_FALSE(QFileInfo::exists(backup()));
    EXPECT_FALSE(QFileInfo::exists(lock()));
}

// What stands in the slot's place cannot be read: a file without read
// permission (binding only for other users than the superuser), or a FIFO,
// which no one writes and which is never waited for.
TEST_F(SlotFileWriter, UnreadablePreviousSlotFailsTheProtectedSave)
{
    // makeUnreadable prepares the slot and returns false where that is not possible, which skips
    // the case. check then confirms that the refused save left the slot as it was.
    struct Case {
        const char* name;
        std::function<bool()> makeUnreadable;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"no read permission",
         [this] {
             save("first", true);
             // The superuser can read the file whatever its permissions, so the save would succeed
             // and the case is skipped.
             return geteuid() != 0 && QFile::setPermissions(slot(), QFileDevice::WriteOwner);
         },
         [this] {
             // Read permission has to come back before the content can be compared.
             QFile::setPermissions(slot(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
             EXPECT_EQ(fileBytes(slot()), "first");
         }},
        {"FIFO", [this] { return mkfifo(QFile::encodeName(slot()).constData(), 0600) == 0; },
         [this] {
             struct stat status {};
             // lstat() looks at the file without opening it. Opening a FIFO for reading would
             // block until a writer appears.
             ASSERT_EQ(lstat(QFile::encodeName(slot()).constData(), &status), 0);
             EXPECT_TRUE(S_ISFIFO(status.st_mode));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind; mkfifo() fails if the path already exists.
        QFile::remove(slot());
        QFile::remove(backup());
        if (!c.makeUnreadable())
            continue;
        // Taken after the setup, so the comparison below covers just the refused save.
        const QByteArray backupBefore = fileBytes(backup());
        QString error;
        EXPECT_FALSE(saveSlotFileLocked(slot(), "second", true, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось прочитать предыдущее сохранение %1: ").arg(slot())))
            << error.toStdString();
        c.check();
        EXPECT_EQ(fileBytes(backup()), backupBefore);
        EXPECT_FALSE(QFileInfo::exists(lock()));
    }
}

} // namespace
