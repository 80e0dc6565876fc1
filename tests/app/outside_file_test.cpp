// Reading outside files: regular files only, never blocking on a FIFO, the
// limit counted while reading, links followed or refused as asked.
#include "app/outside_file.h"

#include "support/file_bytes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Calls readOutsideFile on a table of small paths, then on a large file and on one that reports no
// size, and compares both the returned result and the byte array it fills. Each test works in its
// own temporary folder, so they share no state. The array handed in already holds bytes in nearly
// every call, so a refusal has to empty it to pass. The limit is tried at its edge: eight bytes
// with limit 8 are Done, with limit 7 TooLarge.
TEST(OutsideFile, OnlyRegularFilesWithinTheLimitAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString eight = dir.filePath("eight.bin");
    ASSERT_TRUE(writeBytes(eight, "12345678"));
    ASSERT_TRUE(writeBytes(dir.filePath("empty.bin"), QByteArray()));
    ASSERT_TRUE(QFile::link(eight, dir.filePath("link.bin")));
    // Nothing creates gone.bin, so this link stays dangling; a symbolic link can be made without
    // its target.
    ASSERT_TRUE(QFile::link(dir.filePath("gone.bin"), dir.filePath("dangling.bin")));
    // No process opens this pipe for writing, so a plain blocking open for reading would wait here
    // without end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.bin")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("pipe.bin"), dir.filePath("pipe-link.bin")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));

    const QByteArray none;
    const struct {
        QString path;
        qint64 limit;
        OutsideFileLinks links;
        OutsideFileRead result;
        QByteArray bytes;
    } cases[] = {
        {eight, 8, OutsideFileLinks::Follow, OutsideFileRead::Done, "12345678"},
        {eight, 7, OutsideFileLinks::Follow, OutsideFileRead::TooLarge, none},
        {dir.filePath("empty.bin"), 8, OutsideFileLinks::Follow, OutsideFileRead::Done, none},
        {dir.filePath("missing.bin"), 8, OutsideFileLinks::Follow, OutsideFileRead::Missing, none},
        {dir.filePath("missing/x.bin"), 8, OutsideFileLinks::Follow, OutsideFileRead::Missing, none},
        {dir.filePath("link.bin"), 8, OutsideFileLinks::Follow, OutsideFileRead::Done, "12345678"},
        {dir.filePath("link.bin"), 8, OutsideFileLinks::Refuse, OutsideFileRead::NotRegular, none},
        {dir.filePath("dangling.bin"), 8, OutsideFileLinks::Refuse, OutsideFileRead::NotRegular, none},
        {dir.filePath("pipe.bin"), 8, OutsideFileLinks::Follow, OutsideFileRead::NotRegular, none},
        {dir.filePath("pipe-link.bin"), 8, OutsideFileLinks::Follow, OutsideFileRead::NotRegular, none},
        {dir.filePath("folder"), 8, OutsideFileLinks::Follow, OutsideFileRead::NotRegular, none},
        {"/dev/zero", 8, OutsideFileLinks::Follow, OutsideFileRead::NotRegular, none},
        {":/languages/en.json", 16 << 20, OutsideFileLinks::Follow, OutsideFileRead::Done, none},
        {":/languages/none.json", 8, OutsideFileLinks::Follow, OutsideFileRead::Missing, none},
        {":/languages", 8, OutsideFileLinks::Follow, OutsideFileRead::NotRegular, none},
        {QString(), 8, OutsideFileLinks::Follow, OutsideFileRead::Missing, none},
    };
    QElapsedTimer timer;
    timer.start();
    for (const auto& c : cases) {
        // Stale content goes in for each case, so bytes matches the empty array only if the call
        // cleared it.
        QByteArray bytes = "left over";
        EXPECT_EQ(readOutsideFile(c.path, c.limit, bytes, c.links), c.result) << c.path.toStdString();
        // The table gives no bytes for the built-in language file, so only its opening brace is
        // checked.
        if (c.path.startsWith(':') && c.result == OutsideFileRead::Done)
            EXPECT_TRUE(bytes.startsWith('{')) << c.path.toStdString();
        else
            EXPECT_EQ(bytes, c.bytes) << c.path.toStdString();
    }
    EXPECT_LT(timer.elapsed(), 5000) << "nothing waited for a writer";
}

TEST(OutsideFile, ALargeFileIsReadWholeInChunks)
{
    QTemporaryDir dir;
    QByteArray large(1'000'003, '\0');
    // The i * 7 part alone repeats every 256 bytes; i / 256 shifts each block by one, so
    // neighbouring blocks differ. Byte 0 is 0, while byte 256 is 1792 + 1 = 1793, which is 1
    // modulo 256.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + i / 256);
    const QString path = dir.filePath("large.bin");
    ASSERT_TRUE(writeBytes(path, large));
    QByteArray bytes;
    ASSERT_EQ(readOutsideFile(path, large.size(), bytes), OutsideFileRead::Done);
    EXPECT_EQ(bytes, large);
    // One byte too few: bytes still holds the whole file from the call before, so the next check
    // shows that it was emptied.
    EXPECT_EQ(readOutsideFile(path, large.size() - 1, bytes), OutsideFileRead::TooLarge);
    EXPECT_TRUE(bytes.isEmpty());

    // A file that reports no size is still counted while read.
    ASSERT_EQ(QFileInfo("/proc/self/maps").size(), 0);
    EXPECT_EQ(readOutsideFile("/proc/self/maps", 16, bytes), OutsideFileRead::TooLarge);
    // The text of this file can change between two reads, so only a lower bound on its size is
    // checked.
    ASSERT_EQ(readOutsideFile("/proc/self/maps", 16 << 20, bytes), OutsideFileRead::Done);
    EXPECT_GT(bytes.size(), 16);
}

} // namespace
