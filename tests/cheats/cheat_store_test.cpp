/*
 * Checks CheatStore against real files in a temporary directory. load() answers at once through
 * its result and error text; save() also refuses an invalid list at once, but leaves the writing
 * to a saver whose failures and notices arrive later as reports. Tests therefore wait through
 * settle() or finishSaves() before they judge what a save did to the file. Two pieces of state in
 * the store run through the tests: the list in force, which decides whether a save writes at all,
 * and the duty to back up a file that failed to load.
 */
#include "cheats/cheat_file.h"
#include "cheats/cheat_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Written on one line, unlike the indented form the store produces, so a comparison with these
// bytes also reveals a rewrite of the same list.
const QByteArray kOneCodeFile = R"({"codes": [{"code": "FF0000:0001", "description": "", "enabled": true}], "version": 1})";

// GoogleTest builds a new fixture for each test, so no files carry over from one test to the next.
class CheatStoreTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a usable directory.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Only forms the path. The default one lies in a cheats folder that does not exist until
    // writeFile() or a save makes it.
    QString filePath(const QString& name = QStringLiteral("cheats/Game.json")) const { return m_dir.filePath(name); }

    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, and
    // the calling test goes on with the failure recorded.
    void writeFile(const QString& path, const QByteArray& bytes) const
    {
        // The result is not looked at: without the folder the open below fails and reports it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A missing file, a folder and an empty file all give empty bytes, so tests that care about
    // existence ask QFileInfo instead.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Loads bytes written at the default path into store.
    bool loadBytes(CheatStore& store, const QByteArray& bytes, QString& error, int system = 0) const
    {
        // Replaces what is at the default path directly, behind the store's back, so a save still
        // running for that path has to be finished first.
        writeFile(filePath(), bytes);
        return store.load(filePath(), system, error);
    }

    // Stores are locals of the test bodies and so are destroyed before this member removes the
    // directory.
    QTemporaryDir m_dir;
};

// The code goes in exactly as given, without trimming or upper-casing, so the same helper makes
// both raw input and the normalised list expected from it.
CheatList oneCode(const QString& code, bool enabled = true)
{
    return {CheatEntry{code, QString(), enabled}};
}

// What the saver reported once its writes ended.
QList<CheatFileReport> settle(CheatStore& store)
{
    // Waiting comes first, since the reports are made by the writes. Taking them also empties the
    // store's list, so a second call returns only what later saves added.
    store.finishSaves();
    return store.takeSaveReports();
}

// A missing file is the normal state of a game without cheats: load() succeeds with an empty list
// and remembers the path for the first save.
TEST_F(CheatStoreTest, MissingFileLoadsEmptyAndFirstSaveCreatesFolderAndFile)
{
    const QString path = filePath(QStringLiteral("data/cheats/Game.json"));
    CheatStore store;
    // A leftover text shows that a successful load clears the error.
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(store.load(path, 1, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(store.cheats().isEmpty());
    EXPECT_EQ(store.path(), path);
    EXPECT_EQ(store.system(), 1);

    // An empty list over an empty store writes nothing, not even the folder.
    ASSERT_TRUE(store.save({}, error));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));

    // The code is trimmed and upper-cased on saving, and the list in memory takes that form at
    // once, before the file is written.
    ASSERT_TRUE(store.save(oneCode(QStringLiteral(" c000:1a ")), error)) << error.toStdString();
    EXPECT_EQ(store.cheats(), oneCode(QStringLiteral("C000:1A")));
    EXPECT_TRUE(settle(store).isEmpty()) << "a plain write has nothing to report";

    // A second store has only the file to go by, so equal lists mean that the normalised form
    // survived the trip to disk.
    CheatStore reloaded;
    store.finishSaves();
    ASSERT_TRUE(reloaded.load(path, 1, error)) << error.toStdString();
    EXPECT_EQ(reloaded.cheats(), store.cheats());
}

TEST_F(CheatStoreTest, WritesIndentedJsonInKeyOrder)
{
    CheatStore store;
    QString error;
    ASSERT_TRUE(store.load(filePath(), 0, error));
    // The lower-case code must come out in upper case, while the order of the entries stays that
    // of the list.
    const CheatList list{{QStringLiteral("ff0000:0001"), QStringLiteral("Жизни"), true},
                         {QStringLiteral("ABCD-EFGH"), QString(), false}};
    ASSERT_TRUE(store.save(list, error)) << error.toStdString();
    store.finishSaves();
    // The comparison is byte for byte: keys in alphabetical order, four spaces of indent, Cyrillic
    // as plain UTF-8 rather than escapes, and a newline at the end.
    const QByteArray expected = R"({
    "codes": [
        {
            "code": "FF0000:0001",
            "description": "Жизни",
            "enabled": true
        },
        {
            "code": "ABCD-EFGH",
            "description": "",
            "enabled": false
        }
    ],
    "version": 1
}
)";
    EXPECT_EQ(readFile(filePath()), expected);
}

// A save compares the normalised list with the one in memory and does not look at the file, which
// is why a marker written from outside can stay in place.
TEST_F(CheatStoreTest, SavingAnEqualListDoesNotWrite)
{
    CheatStore store;
    QString error;
    ASSERT_TRUE(store.load(filePath(), 0, error));
    ASSERT_TRUE(store.save(oneCode(QStringLiteral("FF0000:0001")), error));
    store.finishSaves();

    // Mark the file; a list that normalises to the stored one leaves it alone.
    writeFile(filePath(), "marker");
    ASSERT_TRUE(store.save(oneCode(QStringLiteral(" ff0000:0001")), error));
    store.finishSaves();
    EXPECT_EQ(readFile(filePath()), "marker");

    // The enabled flag is part of the comparison, so turning a code off counts as a change.
    ASSERT_TRUE(store.save(oneCode(QStringLiteral("FF0000:0001"), false), error));
    store.finishSaves();
    EXPECT_NE(readFile(filePath()), "marker");
    // The first save and the change of the flag; the equal list in between added nothing.
    EXPECT_EQ(store.saver().writtenFiles(), 2);
}

// Each row goes through a store that already holds another game's list, so a failed load must be
// seen to empty it and not merely to leave it empty.
TEST_F(CheatStoreTest, FileContentsTable)
{
    struct Case {
        const char* name;
        QByteArray contents;
        QString expectedError; // "%1" stands for the file's path; empty: loads
        CheatList expected;
    };
    const QString badFormat = QStringLiteral("Неверный формат файла читов: %1");
    const QString badEntry = QStringLiteral("Неверная запись в файле читов.");
    const Case cases[] = {
        {"lower-case and spaced code",
         R"({"version": 1, "extra": 0, "codes": [{"enabled": true, "x": [], "description": " Жизни ", "code": " abcd-efgh + ff0000:0001 "}]})",
         {}, {{"ABCD-EFGH+FF0000:0001", "Жизни", true}}},
        {"version 1.0", R"({"codes": [], "version": 1.0})", {}, {}},
        {"version 2", R"({"codes": [], "version": 2})", badFormat, {}},
        {"version as text", R"({"codes": [], "version": "1"})", badFormat, {}},
        {"version 1.5", R"({"codes": [], "version": 1.5})", badFormat, {}},
        {"no version", R"({"codes": []})", badFormat, {}},
        {"codes not an array", R"({"codes": {}, "version": 1})", badFormat, {}},
        {"root is an array", R"([])", badFormat, {}},
        {"not JSON", "{\"codes\": [", badFormat, {}},
        {"empty file", "", badFormat, {}},
        {"enabled as number", R"({"codes": [{"code": "FF0000:0001", "description": "", "enabled": 1}], "version": 1})",
         badEntry, {}},
        {"missing description", R"({"codes": [{"code": "FF0000:0001", "enabled": true}], "version": 1})", badEntry, {}},
        {"element not an object", R"({"codes": ["FF0000:0001"], "version": 1})", badEntry, {}},
        {"duplicate codes",
         R"({"codes": [{"code": "FF0000:0001", "description": "", "enabled": true},
                       {"code": "ff0000:0001", "description": "", "enabled": false}], "version": 1})",
         QStringLiteral("Строка 2: этот код уже есть в списке."), {}},
        {"8-bit code for a Mega Drive game", R"({"codes": [{"code": "C000:01", "description": "", "enabled": true}], "version": 1})",
         QStringLiteral("Строка 1: неверный формат кода."), {}},
    };
    // Lies outside the cheats folder, so the rows that rewrite the default path leave it alone.
    const QString otherGame = filePath(QStringLiteral("Other.json"));
    writeFile(otherGame, kOneCodeFile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheatStore store;
        QString error;
        ASSERT_TRUE(store.load(otherGame, 0, error));
        ASSERT_FALSE(store.cheats().isEmpty());
        const bool ok = loadBytes(store, c.contents, error);
        // Only the format message has a place for the path; calling arg() on a text without a
        // marker would make Qt print a warning.
        const QString expectedError = c.expectedError.contains(u'%') ? c.expectedError.arg(filePath()) : c.expectedError;
        EXPECT_EQ(error, expectedError);
        EXPECT_EQ(ok, expectedError.isEmpty());
        EXPECT_EQ(store.cheats(), c.expected);
        EXPECT_EQ(store.path(), filePath()) << "the path is kept after a failure";
        EXPECT_EQ(readFile(filePath()), c.contents) << "loading never rewrites the file";
    }
}

TEST_F(CheatStoreTest, TooManyCodesInFile)
{
    QByteArray contents = R"({"version": 1, "codes": [)";
    // One more than the limit of 4096. The addresses go up by 2, from FF0000 to FF2000 for i =
    // 4096, so every code is distinct and the count is refused rather than a duplicate. The comma
    // is left out before the first element only.
    for (int i = 0; i < 4097; ++i)
        contents += QStringLiteral(R"(%1{"code": "%2:0000", "description": "", "enabled": false})")
                        .arg(i ? "," : "", QString::number(0xFF0000 + 2 * i, 16).toUpper())
                        .toUtf8();
    contents += "]}";
    CheatStore store;
    QString error;
    EXPECT_FALSE(loadBytes(store, contents, error));
    EXPECT_EQ(error, QStringLiteral("В файле больше 4096 кодов."));
}

TEST_F(CheatStoreTest, SizeLimitOfTwoMebibytes)
{
    // A valid document padded with white space to exactly the limit.
    const QByteArray head = R"({"codes": [)";
    const QByteArray tail = R"(], "version": 1})";
    // The head has 11 bytes and the tail 16, so 2097125 spaces fill the file to 2097152 bytes.
    const QByteArray atLimit = head + QByteArray(kCheatFileMaxBytes - head.size() - tail.size(), ' ') + tail;
    ASSERT_EQ(atLimit.size(), 2097152);

    CheatStore store;
    QString error;
    EXPECT_TRUE(loadBytes(store, atLimit, error)) << error.toStdString();

    // One more space leaves the JSON valid, so the size alone causes the refusal.
    const QByteArray overLimit = head + QByteArray(kCheatFileMaxBytes - head.size() - tail.size() + 1, ' ') + tail;
    EXPECT_FALSE(loadBytes(store, overLimit, error));
    EXPECT_EQ(error, QStringLiteral("Файл читов слишком большой (максимум 2 МиБ)."));
}

TEST_F(CheatStoreTest, UnreadableFiles)
{
    CheatStore store;
    QString error;
    // The link is there but its target is not. This must not pass for a missing file, which would
    // load as an empty list.
    const QString dangling = filePath(QStringLiteral("dangling.json"));
    ASSERT_TRUE(QFile::link(filePath(QStringLiteral("nowhere.json")), dangling));
    EXPECT_FALSE(store.load(dangling, 0, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось прочитать читы: "))) << error.toStdString();

    // A folder exists under the name but cannot be read as a file.
    const QString folder = filePath(QStringLiteral("folder.json"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(store.load(folder, 0, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(store.cheats().isEmpty());
}

// Validation happens inside save(), so the refusal comes back through the result and the error
// text, and no report follows.
TEST_F(CheatStoreTest, AnInvalidListIsRefusedAndNothingWritten)
{
    CheatStore store;
    QString error;
    ASSERT_TRUE(loadBytes(store, kOneCodeFile, error)) << error.toStdString();
    const CheatList before = store.cheats();

    EXPECT_FALSE(store.save(oneCode(QStringLiteral("nonsense")), error));
    EXPECT_EQ(error, QStringLiteral("Строка 1: неверный формат кода."));
    EXPECT_EQ(store.cheats(), before);
    EXPECT_TRUE(settle(store).isEmpty());
    EXPECT_EQ(readFile(filePath()), kOneCodeFile);
}

// A list is in force once saved; a file that cannot take it keeps its
// previous contents, the failure is reported, and saving the same list again
// tries the file again.
TEST_F(CheatStoreTest, WriteFailuresAreReportedAndKeepTheFile)
{
    // 1024 distinct disabled codes of 175 parts each: the document passes 2 MiB.
    CheatList huge;
    // Each part has 11 characters, so a code takes 175 * 11 + 174 = 2099 with its plus signs, and
    // 1024 of them take 2149376, past 2097152 before any JSON is added. The last part makes each
    // code unique, from FF0000:0000 to FF07FE:0000; otherwise the list would be refused as holding
    // duplicates and never reach the saver.
    for (int i = 0; i < 1024; ++i) {
        QStringList parts(174, QStringLiteral("FF0000:0000"));
        parts.append(QStringLiteral("FF%1:0000").arg(2 * i, 4, 16, QChar(u'0')).toUpper());
        huge.append(CheatEntry{parts.join(u'+'), QString(), false});
    }
    writeFile(filePath(QStringLiteral("plain")), "x");
    const QString blockedPath = filePath(QStringLiteral("blocked.json"));
    const struct {
        const char* name;
        QString path;
        CheatList cheats;
        QString message; // the start of the report
    } cases[] = {
        {"document over 2 MiB", filePath(), huge, QStringLiteral("Файл читов превышает 2 МиБ.")},
        // The file's place is taken by a folder: the atomic write cannot replace it.
        {"folder in the file's place", blockedPath, oneCode(QStringLiteral("FF0000:0001")),
         QStringLiteral("Не удалось сохранить читы: ")},
        // A plain file stands where the folder of the file should be.
        {"folder cannot be made", filePath(QStringLiteral("plain/cheats/Game.json")),
         oneCode(QStringLiteral("FF0000:0001")), QStringLiteral("Не удалось создать папку читов.")},
    };
    writeFile(filePath(), kOneCodeFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheatStore store;
        QString error;
        // Only the first path has a file at this point; the other two have none, which loads as an
        // empty list.
        ASSERT_TRUE(store.load(c.path, 0, error)) << error.toStdString();
        // The folder may appear only after the load, because loading a folder fails. It is made
        // for its own row alone.
        ASSERT_TRUE(c.path != blockedPath || QDir().mkpath(blockedPath));
        const QByteArray before = readFile(c.path);
        // The save succeeds even though the write is bound to fail: the result speaks for the
        // list, and the report for the file.
        ASSERT_TRUE(store.save(c.cheats, error)) << error.toStdString();
        EXPECT_EQ(store.cheats(), c.cheats);
        const QList<CheatFileReport> reports = settle(store);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports.first().failed);
        EXPECT_TRUE(reports.first().text.startsWith(c.message)) << reports.first().text.toStdString();
        EXPECT_EQ(readFile(c.path), before);

        // An equal list is normally skipped. After a failed write it is not, so the second attempt
        // fails again and gives a report of its own.
        ASSERT_TRUE(store.save(c.cheats, error));
        EXPECT_EQ(settle(store).size(), 1) << "the same list is written again after a failure";
    }

    // Once the way is clear, the same list reaches the file.
    ASSERT_TRUE(QDir(blockedPath).removeRecursively());
    CheatStore store;
    QString error;
    ASSERT_TRUE(store.load(blockedPath, 0, error));
    // The obstacle returns after the load so that one and the same store sees a failure first and
    // a success afterwards.
    ASSERT_TRUE(QDir().mkpath(blockedPath));
    ASSERT_TRUE(store.save(oneCode(QStringLiteral("FF0000:0001")), error));
    ASSERT_EQ(settle(store).size(), 1);
    ASSERT_TRUE(QDir(blockedPath).removeRecursively());
    ASSERT_TRUE(store.save(oneCode(QStringLiteral("FF0000:0001")), error));
    EXPECT_TRUE(settle(store).isEmpty());
    EXPECT_EQ(readFile(blockedPath), cheatFileBytes(oneCode(QStringLiteral("FF0000:0001"))));
    ASSERT_TRUE(store.save(oneCode(QStringLiteral("FF0000:0001")), error));
    store.finishSaves();
    // Three saves of one list: the first failed and is not counted, the second was written, and
    // the third was equal and skipped.
    EXPECT_EQ(store.saver().writtenFiles(), 1) << "and then only a change writes";
}

TEST_F(CheatStoreTest, SaveWithoutGameIsRefused)
{
    CheatStore store;
    QString error;
    EXPECT_FALSE(store.save(oneCode(QStringLiteral("FF0000:0001")), error));
    EXPECT_EQ(error, QStringLiteral("Не выбрана игра для читов."));

    // Loads for system 3 so that the check after clear() can tell a kept system from a default of
    // 0.
    ASSERT_TRUE(loadBytes(store, kOneCodeFile, error, 3));
    // Clearing drops the path and the list but keeps the system. With no path, a save is refused
    // just as it is before the first load, and the file on disk stays as it was.
    store.clear();
    EXPECT_TRUE(store.path().isEmpty());
    EXPECT_TRUE(store.cheats().isEmpty());
    EXPECT_EQ(store.system(), 3);
    EXPECT_FALSE(store.save(oneCode(QStringLiteral("FF0000:0002")), error));
    EXPECT_EQ(error, QStringLiteral("Не выбрана игра для читов."));
    EXPECT_EQ(readFile(filePath()), kOneCodeFile);
}

// A file that failed to load is the user's, possibly hand-edited: the first
// save that replaces it keeps its contents beside it and says so.
TEST_F(CheatStoreTest, FirstOverwriteOfAFailedFileKeepsABackup)
{
    // Breaks off in the middle of true, so it cannot be parsed, though it still holds text worth
    // keeping.
    const QByteArray handEdited = R"({"codes": [{"code": "FF0000:0001", "description": "mine", "enabled": tru)";
    const QString backup = filePath() + QStringLiteral(".bak");
    CheatStore store;
    QString error;
    ASSERT_FALSE(loadBytes(store, handEdited, error));

    // Nothing to write yet: the empty list equals the (empty) store.
    ASSERT_TRUE(store.save({}, error));
    EXPECT_EQ(readFile(filePath()), handEdited);
    EXPECT_FALSE(QFileInfo::exists(backup));

    ASSERT_TRUE(store.save(oneCode(QStringLiteral("FF0002:0003")), error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    const QList<CheatFileReport> reports = settle(store);
    ASSERT_EQ(reports.size(), 1);
    // A report is not necessarily a failure: here it tells of a write that succeeded and of the
    // copy made on the way.
    EXPECT_FALSE(reports.first().failed);
    EXPECT_EQ(reports.first().text,
              QStringLiteral("Файл читов не удалось прочитать при загрузке игры; его прежнее содержимое сохранено в %1.")
                  .arg(backup));
    EXPECT_EQ(readFile(backup), handEdited);
    EXPECT_EQ(store.cheats(), oneCode(QStringLiteral("FF0002:0003")));

    // Later saves replace our own file without touching the backup.
    writeFile(backup, "kept");
    ASSERT_TRUE(store.save(oneCode(QStringLiteral("FF0004:0005")), error));
    EXPECT_TRUE(settle(store).isEmpty());
    EXPECT_EQ(readFile(backup), "kept");
    EXPECT_EQ(readFile(filePath()), cheatFileBytes(oneCode(QStringLiteral("FF0004:0005"))));
}

TEST_F(CheatStoreTest, BackupFollowsEveryKindOfLoadFailureOnly)
{
    const QString backup = filePath() + QStringLiteral(".bak");
    // Well-formed JSON of the right version, which fails only on the repeated code.
    const QByteArray duplicates = R"({"codes": [{"code": "FF0000:0001", "description": "", "enabled": true},
        {"code": "FF0000:0001", "description": "", "enabled": true}], "version": 1})";
    CheatStore store;
    QString error;

    // A list that fails validation counts as a failed load too.
    ASSERT_FALSE(loadBytes(store, duplicates, error));
    ASSERT_TRUE(store.save(oneCode(QStringLiteral("FF0000:0001")), error));
    EXPECT_EQ(settle(store).size(), 1);
    EXPECT_EQ(readFile(backup), duplicates);

    // A file that loaded is replaced without a backup.
    QFile::remove(backup);
    // The same store loads again, this time successfully, and that ends the backup duty. Removing
    // the earlier copy first lets the check for its absence mean something.
    ASSERT_TRUE(loadBytes(store, kOneCodeFile, error));
    ASSERT_TRUE(store.save(oneCode(QStringLiteral("FF0002:0001")), error));
    EXPECT_TRUE(settle(store).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(backup));
}

// The file is never replaced before its backup exists, also by the lists
// saved after the failed one.
TEST_F(CheatStoreTest, FailedBackupLeavesTheFileUntilABackupIsMade)
{
    const QByteArray broken = R"({"codes": [], "version": 2})";
    const QString backup = filePath() + QStringLiteral(".bak");
    CheatStore store;
    QString error;
    ASSERT_FALSE(loadBytes(store, broken, error));
    // A folder in the backup's place makes every attempt to write the copy fail.
    ASSERT_TRUE(QDir().mkpath(backup));

    // Two different lists, so both saves would write on their own account. The second failure
    // shows that the duty to back up outlives the first one.
    for (const QString& code : {QStringLiteral("FF0000:0001"), QStringLiteral("FF0000:0002")}) {
        ASSERT_TRUE(store.save(oneCode(code), error)) << error.toStdString();
        const QList<CheatFileReport> reports = settle(store);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports.first().failed);
        EXPECT_TRUE(reports.first().text.startsWith(QStringLiteral("Не удалось создать резервную копию %1: ").arg(backup)))
            << reports.first().text.toStdString();
        EXPECT_EQ(readFile(filePath()), broken);
    }

    ASSERT_TRUE(QDir(backup).removeRecursively());
    // Equal to the list already in force, yet it is written because the last write failed. The
    // backup takes the bytes from before both failed saves, as neither had touched the file.
    ASSERT_TRUE(store.save(oneCode(QStringLiteral("FF0000:0002")), error));
    const QList<CheatFileReport> reports = settle(store);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(reports.first().failed);
    EXPECT_EQ(readFile(backup), broken);
    EXPECT_EQ(readFile(filePath()), cheatFileBytes(oneCode(QStringLiteral("FF0000:0002"))));
}

} // namespace
