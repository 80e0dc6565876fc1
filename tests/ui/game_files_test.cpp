// File kinds, file names and the recent list of the main window, and the
// fractions of relative pointer motion.
#include "media/qt_printers.h"
#include "ui/game_files.h"
#include "ui/pointer_motion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(GameFiles, DiscImagesAndGameSuffixes)
{
    // Suffixes are compared without regard to case. The last path here ends in "cue" but has no
    // dot, so it has no suffix and does not count.
    EXPECT_TRUE(isDiscImagePath(QStringLiteral("/games/a.CUE")));
    EXPECT_TRUE(isDiscImagePath(QStringLiteral("/games/a.Chd")));
    EXPECT_TRUE(isDiscImagePath(QStringLiteral("a.m3u")));
    EXPECT_FALSE(isDiscImagePath(QStringLiteral("/games/a.bin")));
    EXPECT_FALSE(isDiscImagePath(QStringLiteral("/games/cue")));

    QTemporaryDir folder;
    // The check looks at the disk, so the accepted names need real files. These are created empty,
    // which leaves the suffix as the only thing that tells them apart.
    const auto create = [&folder](const char* name) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    };
    EXPECT_TRUE(isSupportedGamePath(create("game.SMS")));
    EXPECT_TRUE(isSupportedGamePath(create("disc.iso")));
    EXPECT_TRUE(isSupportedGamePath(create("pack.7z")));
    EXPECT_FALSE(isSupportedGamePath(create("notes.txt")));
    // The suffix alone is not enough: a path with nothing behind it is refused, and so is a
    // directory that is named like a game.
    EXPECT_FALSE(isSupportedGamePath(folder.filePath(QStringLiteral("missing.md"))));
    QDir(folder.path()).mkdir(QStringLiteral("folder.md"));
    EXPECT_FALSE(isSupportedGamePath(folder.filePath(QStringLiteral("folder.md"))));
}

TEST(GameFiles, InputProfileBySuffix)
{
    // The suffix picks the profile number, in either case and with or without a directory. Other
    // suffixes, and a name with no suffix, fall back to 0.
    EXPECT_EQ(inputProfileForGame(QStringLiteral("a.SMS")), 1);
    EXPECT_EQ(inputProfileForGame(QStringLiteral("dir/b.gg")), 2);
    EXPECT_EQ(inputProfileForGame(QStringLiteral("c.sg")), 3);
    EXPECT_EQ(inputProfileForGame(QStringLiteral("d.pco")), 0);
    EXPECT_EQ(inputProfileForGame(QStringLiteral("e.cue")), 0);
    EXPECT_EQ(inputProfileForGame(QStringLiteral("f")), 0);
}

TEST(GameFiles, TitlesAsFileNames)
{
    // Each character that cannot stand in a file name becomes one underscore, so "Act 1/2" turns
    // into "Act 1_2" and the title cannot open a subfolder. The next check covers the tab as well.
    EXPECT_EQ(fileNameTitle(QStringLiteral("Sonic: Act 1/2")), QStringLiteral("Sonic_ Act 1_2"));
    EXPECT_EQ(fileNameTitle(QStringLiteral("a\\b*c?d<e>f|g\"h\ti")), QStringLiteral("a_b_c_d_e_f_g_h_i"));
    // A title that is empty after trimming would leave no file name, so "game" takes its place.
    EXPECT_EQ(fileNameTitle(QStringLiteral("   ")), QStringLiteral("game"));
    EXPECT_EQ(fileNameTitle(QString()), QStringLiteral("game"));
    EXPECT_EQ(fileNameTitle(QStringLiteral("  x  ")), QStringLiteral("x"));
    // Cut first, then trimmed: the 80th character is a space here.
    EXPECT_EQ(fileNameTitle(QString(79, QLatin1Char('a')) + QStringLiteral(" tail")), QString(79, QLatin1Char('a')));
    // Only the last suffix is removed, along with any directory: the dots and parentheses before
    // it belong to the title.
    EXPECT_EQ(gameTitleOfContent(QStringLiteral("Demo Game (World) (Rev 1).bin")),
              QStringLiteral("Demo Game (World) (Rev 1)"));
    EXPECT_EQ(gameTitleOfContent(QStringLiteral("game.tar.gz")), QStringLiteral("game.tar"));
    EXPECT_EQ(gameTitleOfContent(QStringLiteral("/roms/plain")), QStringLiteral("plain"));
}

TEST(RecentFiles, ReopenedFirstTenAtMostCaseKept)
{
    const QStringList before {QStringLiteral("D:/a.md"), QStringLiteral("C:/roms/demo.md"), QStringLiteral("E:/b.md")};
    EXPECT_EQ(withRecentFile(before, QStringLiteral("C:/roms/demo.md")),
              (QStringList {QStringLiteral("C:/roms/demo.md"), QStringLiteral("D:/a.md"), QStringLiteral("E:/b.md")}));
    // Paths that differ only in case are separate entries: the three old ones stay and the new one
    // makes four.
    EXPECT_EQ(withRecentFile(before, QStringLiteral("C:/ROMS/DEMO.md")).size(), 4);

    // Fill the list to its limit, so that one more path has to push out the oldest entry, which is
    // the last. The check for "/g9.md" below depends on the limit being 10; another limit needs
    // another name there.
    QStringList ten;
    for (int i = 0; i < kRecentFileLimit; ++i)
        ten.append(QStringLiteral("/g%1.md").arg(i));
    const QStringList eleven = withRecentFile(ten, QStringLiteral("/new.md"));
    ASSERT_EQ(eleven.size(), kRecentFileLimit);
    EXPECT_EQ(eleven.first(), QStringLiteral("/new.md"));
    EXPECT_FALSE(eleven.contains(QStringLiteral("/g9.md")));
}

TEST(PointerMotion, FractionsAddUpAndSumsSaturate)
{
    // The remainder passes from call to call: 0.4, then 0.8, then 1.2, which gives one whole step
    // and leaves 0.2. Binary fractions make that inexact, hence the tolerance.
    QPointF remainder;
    EXPECT_EQ(takeWholePointerMotion(remainder, 0.4, 0.0).dx, 0);
    EXPECT_EQ(takeWholePointerMotion(remainder, 0.4, 0.0).dx, 0);
    EXPECT_EQ(takeWholePointerMotion(remainder, 0.4, 0.0).dx, 1);
    EXPECT_NEAR(remainder.x(), 0.2, 1e-9);

    // Start from zero again, or the 0.2 left above would enter the next sum. A sum beyond the
    // range is held at 32767.999, so 40000 gives 32767 and keeps a fraction of about 0.999; the
    // excess is dropped and does not come out in later steps.
    remainder = QPointF();
    const PointerStep big = takeWholePointerMotion(remainder, 40000.0, -40000.0);
    EXPECT_EQ(big.dx, 32767);
    EXPECT_EQ(big.dy, -32767);
    // The expected value repeats the subtraction because a literal 0.999 can round differently
    // from the difference of two large doubles.
    EXPECT_DOUBLE_EQ(remainder.x(), 32767.999 - 32767.0);
    EXPECT_DOUBLE_EQ(remainder.y(), -(32767.999 - 32767.0));

    remainder = QPointF();
    // Whole steps are cut towards zero and the remainder keeps its sign: -1.5 gives -1 and -0.5.
    // Rounding down would give -2 and 0.5.
    const PointerStep negative = takeWholePointerMotion(remainder, -1.5, 0.0);
    EXPECT_EQ(negative.dx, -1);
    EXPECT_DOUBLE_EQ(remainder.x(), -0.5);
}

} // namespace
