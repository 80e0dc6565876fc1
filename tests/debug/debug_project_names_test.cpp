// Names around project files: cuts that keep surrogate pairs whole, the
// stored game name, proposed file names and the recovery file that never
// replaces another.
#include "debug/debug_project_names.h"
#include "debug/debug_project_recovery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one code point, two units

TEST(DebugProjectNames, CutsNeverSplitASurrogatePair)
{
    struct Case {
        QString text;
        qsizetype units;
        QString expected;
    };
    // In "a", pair, "b" a cut at 2 falls inside the pair, so just "a" is left; at 3 the pair fits.
    // A pair cut to 1 unit leaves an empty string.
    const Case cases[] = {
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {QStringLiteral("ab"), 3, QStringLiteral("ab")},
        {QStringLiteral("a") + kSmile + QStringLiteral("b"), 2, QStringLiteral("a")},
        {QStringLiteral("a") + kSmile + QStringLiteral("b"), 3, QStringLiteral("a") + kSmile},
        {kSmile, 1, QString()},
        {QStringLiteral("abc"), 0, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutAtCodePoint(c.text, c.units), c.expected) << c.text.toStdString() << " " << c.units;

    // The stored name is cut to the 256 units that validation allows. 255 letters and a pair would
    // make 257, so the whole pair goes.
    EXPECT_EQ(debugProjectGameName(QString(300, QLatin1Char('x'))), QString(256, QLatin1Char('x')));
    EXPECT_EQ(debugProjectGameName(QString(255, QLatin1Char('x')) + kSmile), QString(255, QLatin1Char('x')));
}

TEST(DebugProjectNames, ProposedFileNamesAndSuffixes)
{
    // 40 + 2 + 58 units. Each forbidden character becomes one underscore, and the result is cut to
    // 80 units: 40 + 2 + 38.
    QString game = QString(40, QLatin1Char('a')) + QStringLiteral(":/") + QString(58, QLatin1Char('b'));
    ASSERT_EQ(game.size(), 100);
    EXPECT_EQ(debugProjectFileBase(game),
              QString(40, QLatin1Char('a')) + QStringLiteral("__") + QString(38, QLatin1Char('b')));
    EXPECT_EQ(debugProjectFileBase(QStringLiteral("<>:\"/\\|?*")), QStringLiteral("_________"));
    EXPECT_EQ(debugProjectFileBase(QString(79, QLatin1Char('a')) + kSmile), QString(79, QLatin1Char('a')));

    // The suffix is added only if the file name itself has none. "/d/x.json" keeps its own, and
    // the dot in the folder "/d.dir" doesn't count as one.
    EXPECT_EQ(withDebugProjectSuffix(QStringLiteral("/d/x")), QStringLiteral("/d/x.vcdbg"));
    EXPECT_EQ(withDebugProjectSuffix(QStringLiteral("/d/x.json")), QStringLiteral("/d/x.json"));
    EXPECT_EQ(withDebugProjectSuffix(QStringLiteral("/d.dir/x")), QStringLiteral("/d.dir/x.vcdbg"));
    // The number goes before the suffix, so the file keeps its type; without a suffix it goes at
    // the end.
    EXPECT_EQ(numberedDebugProjectPath(QStringLiteral("/d/a.vcdbg"), 2), QStringLiteral("/d/a-2.vcdbg"));
    EXPECT_EQ(numberedDebugProjectPath(QStringLiteral("/d/a"), 3), QStringLiteral("/d/a-3"));
}

// Gives empty bytes if the file can't be opened, so a missing file fails the comparison with the
// expected JSON.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DebugProjectRecovery, WritesANewFileAndNeverReplacesOne)
{
    QTemporaryDir folder;
    const QString proposed = QDir(folder.path()).filePath(QStringLiteral("demo_recovery.vcdbg"));
    DebugProject first;
    first.game = QStringLiteral("demo");
    first.watches = {DebugWatchEntry {1, 0, 2, 0x10, 1, 0, 0, QStringLiteral("lives")}};
    QString written;
    QString error;
    ASSERT_TRUE(writeDebugProjectRecovery(proposed, first, written, error)) << error.toStdString();
    EXPECT_EQ(written, proposed);

    DebugProject second = first;
    second.watches.clear();
    // The proposed path is now taken, so the project goes to the numbered path, and the caller
    // learns the real one from the output argument.
    ASSERT_TRUE(writeDebugProjectRecovery(proposed, second, written, error));
    EXPECT_EQ(written, QDir(folder.path()).filePath(QStringLiteral("demo_recovery-2.vcdbg")));
    EXPECT_EQ(fileBytes(proposed), debugProjectToJson(first)) << "the first file stays";
    DebugProject read;
    ASSERT_TRUE(readDebugProject(written, read, error));
    EXPECT_EQ(read.game, QStringLiteral("demo"));
    EXPECT_TRUE(read.watches.isEmpty());

    DebugProject refused;
    // One unit over the limit, so validation refuses the project. The path variable still holds
    // the earlier result, which makes the check for an empty string below meaningful.
    refused.game = QString(257, QLatin1Char('g'));
    EXPECT_FALSE(writeDebugProjectRecovery(QDir(folder.path()).filePath(QStringLiteral("bad.vcdbg")), refused,
                                           written, error));
    EXPECT_EQ(error, QStringLiteral("Некорректное название игры в проекте отладчика."));
    EXPECT_TRUE(written.isEmpty());
    // Hidden files are listed too, because a leftover temporary file could have a name that begins
    // with a dot.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "nothing left behind";
}

// The recovery file gets the mode of any saved file under the umask, not
// the private mode of its temporary file.
TEST(DebugProjectRecovery, GetsTheModeOfASavedFile)
{
    QTemporaryDir folder;
    // The expected mode is 0666 with the umask bits removed, for example 0666 & ~022 = 0644.
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
    DebugProject project;
    project.game = QStringLiteral("demo");
    for (const auto& c : cases) {
        SCOPED_TRACE("umask " + QString::number(c.umask, 8).toStdString());
        // The umask belongs to the whole process. It is put back before the first ASSERT, because
        // a failed ASSERT leaves the test at once and later tests would inherit the changed value.
        const mode_t previous = ::umask(c.umask);
        QString written;
        QString error;
        // The umask in octal is part of the name, so each case writes a new file and the folder
        // ends up with exactly three.
        const bool ok = writeDebugProjectRecovery(
            QDir(folder.path()).filePath(QStringLiteral("mode-%1.vcdbg").arg(c.umask, 0, 8)), project, written, error);
        ::umask(previous);
        ASSERT_TRUE(ok) << error.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(written).constData(), &info), 0);
        // st_mode also carries the file type, so just the permission bits are compared.
        EXPECT_EQ(info.st_mode & 0777, c.mode);
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file stays";
}

} // namespace
