// Screenshot files: their format, their names and that none is replaced.
#include "media/qt_printers.h"
#include "ui/screenshot_file.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A plain 32 × 24 picture of one colour. The size is what a test reads back from the written file
// to show that it decodes.
QImage picture()
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x80, 0xC0));
    return image;
}

TEST(ScreenshotFormat, OnlyLowerCaseJpegSelectsJpeg)
{
    // The choice is by exact match: "JPEG" in capitals, the short "jpg" and an empty string all
    // end up as PNG, as the loop below shows.
    const ScreenshotFormat jpeg = screenshotFormat(QStringLiteral("jpeg"));
    EXPECT_EQ(jpeg.suffix, QStringLiteral("jpg"));
    EXPECT_EQ(jpeg.writerFormat, QByteArray("JPEG"));
    EXPECT_EQ(jpeg.quality, 95);
    for (const char* other : {"JPEG", "jpg", "png", ""}) {
        SCOPED_TRACE(other);
        const ScreenshotFormat png = screenshotFormat(QString::fromLatin1(other));
        EXPECT_EQ(png.suffix, QStringLiteral("png"));
        EXPECT_EQ(png.writerFormat, QByteArray("PNG"));
    }
}

TEST(ScreenshotStem, TitleAndLocalTimeToTheMillisecond)
{
    // Every part has fewer digits than its field, so missing zero padding would show: 7:08:09 and
    // 42 ms must become 07-08-09-042.
    const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 42));
    // The colon becomes an underscore while the space after it stays.
    EXPECT_EQ(screenshotStem(QStringLiteral("Demo: Game"), time), QStringLiteral("Demo_ Game_2024-03-05_07-08-09-042"));
    // A title of nothing but spaces counts as no title, and "game" takes its place.
    EXPECT_EQ(screenshotStem(QStringLiteral("   "), time), QStringLiteral("game_2024-03-05_07-08-09-042"));
}

TEST(ScreenshotFile, SameStemTakesTheNextFreeNameAndKeepsExistingFiles)
{
    QTemporaryDir folder;
    const ScreenshotFormat png = screenshotFormat(QStringLiteral("png"));
    QString error;
    // Both calls pass the same stem, so the second finds shot.png taken and must move on to
    // shot-1.png.
    const QString first = writeScreenshotFile(picture(), folder.path(), QStringLiteral("shot"), png, &error);
    const QString second = writeScreenshotFile(picture(), folder.path(), QStringLiteral("shot"), png, &error);
    EXPECT_EQ(first, QDir(folder.path()).filePath(QStringLiteral("shot.png")));
    EXPECT_EQ(second, QDir(folder.path()).filePath(QStringLiteral("shot-1.png")));
    EXPECT_EQ(QImage(second).size(), QSize(32, 24));

    // A file that is in the way is never replaced.
    QFile blocker(QDir(folder.path()).filePath(QStringLiteral("shot-2.png")));
    // The blocker holds text and not a picture, so an overwrite would show in its content even if
    // the returned name were right.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("keep");
    blocker.close();
    const QString third = writeScreenshotFile(picture(), folder.path(), QStringLiteral("shot"), png, &error);
    EXPECT_EQ(third, QDir(folder.path()).filePath(QStringLiteral("shot-3.png")));
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), QByteArray("keep"));
}

TEST(ScreenshotFile, JpegAndTheFailures)
{
    QTemporaryDir folder;
    QString error;
    const QString jpeg = writeScreenshotFile(picture(), folder.path(), QStringLiteral("shot"),
                                             screenshotFormat(QStringLiteral("jpeg")), &error);
    EXPECT_TRUE(jpeg.endsWith(QStringLiteral("shot.jpg")));
    EXPECT_EQ(QImageReader(jpeg).format(), QByteArray("jpeg"));

    // A folder that does not exist: the reason of the failed open.
    const QString missing = QDir(folder.path()).filePath(QStringLiteral("missing"));
    EXPECT_TRUE(writeScreenshotFile(picture(), missing, QStringLiteral("shot"),
                                    screenshotFormat(QStringLiteral("png")), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // A null image cannot be encoded; the empty file goes again.
    error.clear();
    EXPECT_TRUE(writeScreenshotFile(QImage(), folder.path(), QStringLiteral("null"),
                                    screenshotFormat(QStringLiteral("png")), &error).isEmpty());
    // The string was emptied before the call, so this message belongs to the null image and not to
    // the missing folder.
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath(QStringLiteral("null.png"))));
}

TEST(ScreenshotFile, AThousandTakenNamesEndTheSearch)
{
    QTemporaryDir folder;
    const QDir directory(folder.path());
    // The 0 stands for the name without a number, so the loop takes s.png and s-1.png to
    // s-999.png, a thousand names. Empty files do, since only the names count.
    for (int n = 0; n <= 999; ++n) {
        QFile file(directory.filePath(n == 0 ? QStringLiteral("s.png") : QStringLiteral("s-%1.png").arg(n)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString error;
    EXPECT_TRUE(writeScreenshotFile(picture(), folder.path(), QStringLiteral("s"),
                                    screenshotFormat(QStringLiteral("png")), &error).isEmpty());
    // The search gives up with this text and does not go on to s-1000.png.
    EXPECT_EQ(error, QStringLiteral("не удалось подобрать свободное имя файла"));
}

} // namespace
