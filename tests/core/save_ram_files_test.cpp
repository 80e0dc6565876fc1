// The save-file table on its own, with a fake clock: when memory reaches its
// file, the ".bak" copy, and the files that are never overwritten.
#include "core/save_ram_files.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// In both messages %1 takes the full path of the save file.
const QString kDamaged = QStringLiteral("Повреждённая память сохранения оставлена без изменений: %1");
const QString kUnreadable = QStringLiteral("Не удалось прочитать память сохранения: %1");



// Works without a core or a game: the memory is a plain byte array that the tests change between
// calls, and time is whatever number they pass.
class SaveFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Syncs the memory at a time of the fake clock.
    bool sync(const QString& path, qint64 nowMs, bool force = false, bool isSaveRam = true)
    {
        // The pointer and the size are taken anew on each call, so a test may replace the memory
        // with one of another size.
        return syncSaveFile(table, path, memory.constData(), quint64(memory.size()), nowMs, force, isSaveRam, &error);
    }

    QTemporaryDir dir;
    SaveFileTable table;
    // All bytes 0xFF is what the table takes for save RAM that the game has not touched.
    QByteArray memory = QByteArray(8192, '\xFF');
    QString error;
};

TEST_F(SaveFiles, UntouchedSaveRamWaitsForTheGameAndThenTwoQuietSeconds)
{
    const QString srm = dir.filePath("saves/game.srm");
    ASSERT_TRUE(sync(srm, 0));
    ASSERT_TRUE(sync(srm, 60000, true));
    EXPECT_FALSE(QFileInfo::exists(srm)) << "untouched save RAM makes no file, not even forced";

    memory[10] = 1;
    // The change is first seen at 61000, so the file is due at 63000; t + 1999 is the last
    // millisecond before that.
    const qint64 t = 61000;
    const qint64 times[] = {t, t + 1000, t + 1999};
    for (qint64 now : times) {
        ASSERT_TRUE(sync(srm, now)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(srm)) << now;
    }
    ASSERT_TRUE(sync(srm, t + 2000)) << error.toStdString();
    EXPECT_EQ(fileBytes(srm), memory);
    EXPECT_EQ(fileBytes(srm + ".bak"), memory) << "a new file's backup holds the same new contents";

    // Written again only 30 s after the last write, however quiet.
    memory[10] = 2;
    // The new change is seen at t + 2500 and would be quiet enough by t + 4500, but the last write
    // was at t + 2000, which puts the next one at t + 32000.
    ASSERT_TRUE(sync(srm, t + 2500));
    ASSERT_TRUE(sync(srm, t + 31999));
    EXPECT_EQ(fileBytes(srm)[10], 1);
    ASSERT_TRUE(sync(srm, t + 32000));
    EXPECT_EQ(fileBytes(srm)[10], 2);
    EXPECT_EQ(fileBytes(srm + ".bak")[10], 1) << "the backup holds what the file held";
}

// The memory is never quiet for two seconds here, so only the 30 second limit can bring it to
// disk.
TEST_F(SaveFiles, ContinuousChangeIsWrittenThirtySecondsAfterItBegan)
{
    const QString srm = dir.filePath("game.srm");
    ASSERT_TRUE(sync(srm, 0));
    int writes = 0;
    qint64 firstWrite = -1;
    QByteArray onDisk;
    // A change every second for ten minutes.
    for (qint64 now = 1000; now <= 600000; now += 1000) {
        // The value wraps after 255, but two neighbouring seconds still differ.
        memory[0] = char(now / 1000);
        ASSERT_TRUE(sync(srm, now)) << error.toStdString();
        const QByteArray current = fileBytes(srm);
        // Writes are counted by their effect on the file. onDisk starts empty, so the first
        // contents count as a write too.
        if (current != onDisk) {
            ++writes;
            onDisk = current;
            if (firstWrite < 0)
                firstWrite = now;
        }
    }
    // The first change is seen at 1000 and written 30000 later. Further writes follow every 30
    // seconds up to 571000, which makes 19; the next would fall after the end of the loop.
    EXPECT_EQ(firstWrite, 31000);
    EXPECT_LE(writes, 20);
    EXPECT_GE(writes, 19);
}

TEST_F(SaveFiles, AnExistingFileIsKeptInItsBackupBeforeItIsReplaced)
{
    const QString srm = dir.filePath("game.srm");
    const QByteArray old(8192, '\x11');
    ASSERT_TRUE(writeBytes(srm, old));
    memory.fill('\x22');
    // Forced, so it is written at once, although the table has no entry for the path yet and no
    // quiet time has passed.
    ASSERT_TRUE(sync(srm, 0, true)) << error.toStdString();
    EXPECT_EQ(fileBytes(srm + ".bak"), old);
    EXPECT_EQ(fileBytes(srm), memory);

    // A file that already holds the memory is not written again.
    ASSERT_TRUE(QFile::remove(srm + ".bak"));
    // Without its entry the table must learn the contents from the file again. The removed backup
    // is the witness: a second write would bring it back.
    table.clear();
    ASSERT_TRUE(sync(srm, 0, true));
    EXPECT_FALSE(QFileInfo::exists(srm + ".bak"));
}

TEST_F(SaveFiles, DamagedAndUnreadableFilesAreReportedAndNeverReplaced)
{
    // A .brm image ends in a trailer of 32 bytes. The foreign one differs in its very last byte
    // only, which is enough for the file to count as damaged.
    QByteArray brmMemory(8192, '\0');
    brmMemory.replace(8192 - 32, 32, QByteArray(32, 'F'));
    QByteArray foreignTrailer = brmMemory;
    foreignTrailer[8191] = 'X';
    // An .rtc file one byte short is damaged, one byte too long is unreadable. A .brm cut in half
    // is damaged, while an .srm that is empty or too long is unreadable.
    const struct {
        const char* name;
        QByteArray memory;
        QByteArray file;
        QString message;
    } cases[] = {
        {"clock.rtc", QByteArray(16, '\x01'), QByteArray(15, '\x01'), kDamaged},
        {"clock2.rtc", QByteArray(16, '\x01'), QByteArray(17, '\x01'), kUnreadable},
        {"internal.brm", brmMemory, foreignTrailer, kDamaged},
        {"short.brm", brmMemory, brmMemory.left(4096), kDamaged},
        {"empty.srm", QByteArray(8192, '\x05'), QByteArray(), kUnreadable},
        {"long.srm", QByteArray(8192, '\x05'), QByteArray(8193, '\x06'), kUnreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(writeBytes(path, c.file));
        memory = c.memory;
        // A failed attempt is not repeated for 30 seconds. The call at 10000 therefore succeeds
        // with an empty error and without touching the file, and those at 30000 and 60000 fail
        // again.
        const qint64 attempts[] = {0, 10000, 30000, 60000};
        for (qint64 now : attempts) {
            const bool spaced = now == 10000;
            EXPECT_EQ(sync(path, now, now == 0, false), spaced) << now;
            EXPECT_EQ(error, spaced ? QString() : c.message.arg(path)) << now;
        }
        // Force does not get past the refusal either, and no backup is made of a file that is not
        // replaced.
        EXPECT_TRUE(sync(path, 90000, true, false) == false);
        EXPECT_EQ(fileBytes(path), c.file);
        EXPECT_FALSE(QFileInfo::exists(path + ".bak"));
    }
}

TEST_F(SaveFiles, TheBackupIsWrittenFirstAndAFailureLeavesTheFileAlone)
{
    const QString srm = dir.filePath("game.srm");
    const QByteArray old(8192, '\x11');
    ASSERT_TRUE(writeBytes(srm, old));
    // A directory in the backup's place makes writing the backup fail. Since that step comes
    // first, the save file still holds its old bytes.
    ASSERT_TRUE(QDir(dir.path()).mkdir("game.srm.bak"));
    memory.fill('\x22');
    EXPECT_FALSE(sync(srm, 0, true));
    // Only the start is compared, because the reason after the colon comes from the system.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось сохранить %1: ").arg(srm + ".bak"))) << error.toStdString();
    EXPECT_EQ(fileBytes(srm), old);

    // A save folder that cannot be made.
    ASSERT_TRUE(writeBytes(dir.filePath("file"), "x"));
    // The parent is an ordinary file, so no folder can be made below it. The message names the
    // folder, not the save file.
    const QString nested = dir.filePath("file/saves/game.srm");
    EXPECT_FALSE(sync(nested, 0, true, false));
    EXPECT_EQ(error, QStringLiteral("Не удалось создать папку сохранений: %1").arg(dir.filePath("file/saves")));

    const QString invalid = QStringLiteral("Некорректный размер памяти сохранения.");
    // A null pointer, a zero length and a length one over the limit share one message. The last
    // length is larger than the real buffer, so it must be refused before any byte is read.
    EXPECT_FALSE(syncSaveFile(table, srm, nullptr, 8192, 0, true, true, &error));
    EXPECT_EQ(error, invalid);
    EXPECT_FALSE(syncSaveFile(table, srm, memory.constData(), 0, 0, true, true, &error));
    EXPECT_EQ(error, invalid);
    EXPECT_FALSE(syncSaveFile(table, srm, memory.constData(), kMaxSaveFileLength + 1, 0, true, true, &error));
    EXPECT_EQ(error, invalid);
}

TEST_F(SaveFiles, ASeededEntryTakesTheMemoryAsTheMissingFilesContents)
{
    const QString missing = dir.filePath("flash.srm");
    // Not the untouched pattern, so it is the seeded entry alone that keeps the forced sync from
    // making a file.
    memory.fill('\x3C');
    seedSaveFileEntry(table, missing, memory.constData(), quint64(memory.size()));
    ASSERT_TRUE(sync(missing, 0, true));
    EXPECT_FALSE(QFileInfo::exists(missing));
    memory[0] = 0;
    ASSERT_TRUE(sync(missing, 0, true));
    EXPECT_EQ(fileBytes(missing), memory);

    const QString existing = dir.filePath("other.srm");
    ASSERT_TRUE(writeBytes(existing, "x"));
    seedSaveFileEntry(table, existing, memory.constData(), quint64(memory.size()));
    // A file that exists gets no entry from seeding; its own contents have to be read before it is
    // replaced.
    EXPECT_FALSE(table.contains(existing));
}

} // namespace
