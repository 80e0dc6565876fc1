/*
 * Exercises the temporary roots that netplay keeps under one data directory: their names, their
 * ownership marker, their locks, their deletion, and the rescue of saves and states from session
 * roots left behind. Roots come either from createTemporaryRoot, whose result holds the lock while
 * it lives, or from files written by hand that are wrong in one respect. One test starts this same
 * executable again as a child, since a lock held by another process is what tells a running
 * neighbour from a dead one. The last test goes through NetTransferWorker and checks which signals
 * carry the outcome.
 */
#include "netplay/net_transfer_worker.h"
#include "netplay/netplay_folders.h"
#include "tests/netplay/netplay_test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// 32 lower-case hex digits, the exact shape of a session root's name. It starts with '0', so
// replacing the first character with '1' gives a second valid token.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef");

class NetplayFolders : public ::testing::Test {
protected:
    // Deleted with the fixture, after the test body's locals have gone, so a root's lock is
    // released before its directory disappears.
    QTemporaryDir data;
    QString downloads() const { return data.path() + QStringLiteral("/netplay/downloads"); }
    QString sessions() const { return data.path() + QStringLiteral("/netplay/sessions"); }
};

} // namespace

// Run by the lock test as a child: holds a root's lock until its input closes.
TEST(NetplayFoldersChild, HoldLock)
{
    // Set by the stale cleanup test alone. In a plain run of the whole suite the test skips here
    // instead of blocking on input below.
    const QByteArray root = qgetenv("VC_TEST_HOLD_ROOT_LOCK");
    if (root.isEmpty())
        GTEST_SKIP();
    QLockFile lock(lockFilePathFor(QString::fromUtf8(root)));
    // Zero turns off ageing. By default QLockFile takes a lock older than 30 seconds for stale,
    // even if its holder is still running.
    lock.setStaleLockTime(0);
    ASSERT_TRUE(lock.tryLock(0));
    // std::endl flushes. Output to a pipe is buffered, so without the flush the parent would wait
    // for this word while the child sits in getchar.
    std::cout << "locked" << std::endl;
    std::getchar();
}

TEST_F(NetplayFolders, ReservedRootCarriesTheOwnershipFileAndItsLock)
{
    QString error;
    auto root = createTemporaryRoot(data.path(), NetplayFolder::Downloads, &error);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_EQ(QFileInfo(root->path).absolutePath(), downloads());
    EXPECT_TRUE(isTemporaryRootName(QFileInfo(root->path).fileName(), NetplayFolder::Downloads));
    EXPECT_EQ(QFileInfo(root->path).fileName(), QStringLiteral("v2-") + root->token);

    const QByteArray owned = fileBytes(root->path + QStringLiteral("/.owned"));
    // The marker is 33 characters of text followed by a backslash and the letter n, 35 bytes in
    // all. With a real line feed at the end it would be 34.
    ASSERT_EQ(owned.size(), 35);
    EXPECT_EQ(owned.right(4), QByteArray::fromHex("76325c6e"));
    EXPECT_TRUE(isOwnedTemporaryRoot(root->path));

    const QString lockPath = lockFilePathFor(root->path);
    // The lock lies beside the root under a hidden name, not inside it, so deleting the root's
    // contents does not touch the lock.
    EXPECT_EQ(lockPath, downloads() + QStringLiteral("/.v2-") + root->token + QStringLiteral(".lock"));
    EXPECT_TRUE(QFileInfo::exists(lockPath));
    // Dropping the result releases the lock and takes its file away.
    root.reset();
    EXPECT_FALSE(QFileInfo::exists(lockPath));
}

TEST_F(NetplayFolders, RootNamesAreExact)
{
    // A session root is the bare token and a download root is the token behind a lower-case "v2-".
    // Either form in the other folder, a 33rd digit or a capital letter makes the name foreign.
    struct Case { QString name; NetplayFolder folder; bool root; };
    const Case cases[] = {
        {kToken, NetplayFolder::Sessions, true},
        {QStringLiteral("v2-") + kToken, NetplayFolder::Downloads, true},
        {kToken.toUpper(), NetplayFolder::Sessions, false},
        {kToken + QLatin1Char('0'), NetplayFolder::Sessions, false},
        {QStringLiteral("v2-") + kToken, NetplayFolder::Sessions, false},
        {kToken, NetplayFolder::Downloads, false},
        {QStringLiteral("V2-") + kToken, NetplayFolder::Downloads, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isTemporaryRootName(c.name, c.folder), c.root) << c.name.toStdString();
}

TEST_F(NetplayFolders, OnlyOwnedRootsAreRemoved)
{
    // Right name and right parent, but no .owned file. Each of the four paths breaks a single
    // condition, so each refusal can be traced to its cause.
    const QString plain = downloads() + QStringLiteral("/v2-") + kToken;
    // A valid name whose marker ends in a real line feed, one byte short of the expected text.
    const QString lineFeed = downloads() + QStringLiteral("/v2-") + QString(kToken).replace(0, 1, QLatin1Char('1'));
    const QString upper = sessions() + QLatin1Char('/') + kToken.toUpper();
    // Name and marker are both right; the parent is not the downloads folder.
    const QString wrongParent = data.path() + QStringLiteral("/other/v2-") + kToken;
    writeFile(plain + QStringLiteral("/x.bin"), "x");
    writeFile(lineFeed + QStringLiteral("/.owned"), "VimoCorvisio temporary netplay v2\n");
    writeFile(upper + QStringLiteral("/.owned"), "VimoCorvisio temporary netplay v2\\n");
    writeFile(wrongParent + QStringLiteral("/.owned"), "VimoCorvisio temporary netplay v2\\n");

    for (const QString& path : {plain, lineFeed, upper, wrongParent}) {
        QString error;
        EXPECT_FALSE(removeTemporaryRoot(path, &error)) << path.toStdString();
        EXPECT_EQ(error, QStringLiteral("Refusing to delete unowned netplay directory"));
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
    // The sweep has to apply the same ownership test as a direct removal, or it would delete what
    // was refused above.
    cleanupStaleDownloadRoots(data.path());
    EXPECT_TRUE(QFileInfo(plain + QStringLiteral("/x.bin")).isFile());
    EXPECT_TRUE(QFileInfo(lineFeed).isDir());

    QString error;
    // A root that does not exist counts as removed, although no marker can be read there.
    EXPECT_TRUE(removeTemporaryRoot(downloads() + QStringLiteral("/v2-") + QString(32, QLatin1Char('f')), &error));
}

TEST_F(NetplayFolders, SymbolicLinkInsideKeepsTheWholeRoot)
{
    auto root = createTemporaryRoot(data.path(), NetplayFolder::Downloads);
    ASSERT_TRUE(root);
    const QString outside = data.path() + QStringLiteral("/outside.txt");
    writeFile(outside, "keep");
    writeFile(root->path + QStringLiteral("/states/deep/a.state"), "a");
    ASSERT_TRUE(QFile::link(outside, root->path + QStringLiteral("/states/deep/link")));
    // QFileInfo::exists is false for a link whose target is missing, so a check built on it would
    // overlook this one.
    ASSERT_TRUE(QFile::link(data.path() + QStringLiteral("/missing"), root->path + QStringLiteral("/dangling")));

    QString error;
    EXPECT_FALSE(removeTemporaryRoot(root->path, &error));
    EXPECT_EQ(error, QStringLiteral("Unsafe temporary directory contents"));
    // The contents are judged before anything is deleted. Had .owned gone first, the retry below
    // would be refused as unowned.
    EXPECT_TRUE(QFileInfo(root->path + QStringLiteral("/states/deep/a.state")).isFile());
    EXPECT_TRUE(QFileInfo(root->path + QStringLiteral("/.owned")).isFile());
    EXPECT_EQ(fileBytes(outside), QByteArray("keep"));

    QFile::remove(root->path + QStringLiteral("/states/deep/link"));
    QFile::remove(root->path + QStringLiteral("/dangling"));
    // The root's lock is still held by this test, so a direct removal goes ahead regardless of it.
    EXPECT_TRUE(removeTemporaryRoot(root->path, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root->path));
}

TEST_F(NetplayFolders, StaleCleanupSparesRootsOfRunningProcesses)
{
    auto own = createTemporaryRoot(data.path(), NetplayFolder::Downloads);
    auto child = createTemporaryRoot(data.path(), NetplayFolder::Downloads);
    ASSERT_TRUE(own && child);
    const QString childPath = child->path;
    // Releasing the lock leaves the directory in place.
    child.reset(); // the child process takes this lock over

    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VC_TEST_HOLD_ROOT_LOCK"), childPath);
    holder.setProcessEnvironment(environment);
    // On Linux this path names the running test binary, and the filter limits the child to the
    // lock holder.
    holder.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=NetplayFoldersChild.HoldLock")});
    ASSERT_TRUE(holder.waitForStarted());
    // The child's gtest banner arrives before the word, so reading goes on until it shows up.
    // Twenty seconds of silence fail the test instead of hanging it.
    while (!holder.readAllStandardOutput().contains("locked"))
        ASSERT_TRUE(holder.waitForReadyRead(20000));

    cleanupStaleDownloadRoots(data.path());
    EXPECT_TRUE(QFileInfo(own->path).isDir());
    EXPECT_TRUE(QFileInfo(childPath).isDir());

    // A killed process runs no destructors, so the lock file stays on disk. The next sweep must
    // see that its holder is dead and remove both root and lock.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(20000));
    cleanupStaleDownloadRoots(data.path());
    EXPECT_FALSE(QFileInfo::exists(childPath));
    EXPECT_FALSE(QFileInfo::exists(lockFilePathFor(childPath)));
    EXPECT_TRUE(QFileInfo(own->path).isDir());
}

TEST_F(NetplayFolders, RescueCopiesBesideADifferentSaveOnce)
{
    const QString root = sessions() + QLatin1Char('/') + kToken;
    writeFile(root + QStringLiteral("/saves/game.srm"), "netplay save");
    // No extension: the token is then appended at the end, giving notes.netplay-<token>, while
    // game.srm keeps .srm last.
    writeFile(root + QStringLiteral("/saves/notes"), "netplay notes");
    // The user has no state of this name, so the copy keeps the plain name.
    writeFile(root + QStringLiteral("/states/game.state1"), "state");
    writeFile(data.path() + QStringLiteral("/saves/game.srm"), "user save");
    writeFile(data.path() + QStringLiteral("/saves/notes"), "user notes");
    // An upper-case token is no root name, so the save inside must not be copied.
    const QString ignored = sessions() + QStringLiteral("/") + kToken.toUpper();
    writeFile(ignored + QStringLiteral("/saves/other.srm"), "not a root");

    rescueStaleSessionFiles(data.path());
    const QString saves = data.path() + QStringLiteral("/saves/");
    EXPECT_EQ(fileBytes(saves + QStringLiteral("game.srm")), QByteArray("user save"));
    EXPECT_EQ(fileBytes(saves + QStringLiteral("game.netplay-") + kToken + QStringLiteral(".srm")), QByteArray("netplay save"));
    EXPECT_EQ(fileBytes(saves + QStringLiteral("notes.netplay-") + kToken), QByteArray("netplay notes"));
    EXPECT_EQ(fileBytes(data.path() + QStringLiteral("/states/game.state1")), QByteArray("state"));
    EXPECT_FALSE(QFileInfo::exists(saves + QStringLiteral("other.srm")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/saves/game.srm")).isFile());

    // A second rescue has to recognise its earlier copies. Otherwise each run would add another
    // file beside the user's save.
    const QStringList before = QDir(saves).entryList(QDir::Files);
    rescueStaleSessionFiles(data.path());
    EXPECT_EQ(QDir(saves).entryList(QDir::Files), before);
}

// A session root no process holds goes once its saves and states have their
// copies; one held, or holding something without a copy, stays.
TEST_F(NetplayFolders, StaleSessionRootsGoOnceTheirFilesAreCopied)
{
    struct Case {
        const char* name;
        bool held;
        QString extra; // a path under the root beside the saves and states
        bool removed;
    };
    const Case cases[] = {
        {"released", false, QString(), true},
        {"held by this process", true, QString(), false},
        {"with a hidden state", false, QStringLiteral("states/.partial"), false},
        {"with a folder among the saves", false, QStringLiteral("saves/deeper/x.srm"), false},
        {"with a file of its own", false, QStringLiteral("notes.txt"), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir folder;
        auto root = createTemporaryRoot(folder.path(), NetplayFolder::Sessions);
        ASSERT_TRUE(root);
        const QString path = root->path;
        writeFile(path + QStringLiteral("/saves/game.srm"), "save");
        writeFile(path + QStringLiteral("/states/game.state1"), "state");
        if (!test.extra.isEmpty())
            writeFile(path + QLatin1Char('/') + test.extra, "extra");
        if (!test.held)
            root.reset();

        // The copying is expected in all five cases, even for the held root; the cases differ in
        // what happens to the root afterwards.
        rescueStaleSessionFiles(folder.path());
        EXPECT_EQ(fileBytes(folder.path() + QStringLiteral("/saves/game.srm")), QByteArray("save"));
        EXPECT_EQ(fileBytes(folder.path() + QStringLiteral("/states/game.state1")), QByteArray("state"));
        EXPECT_EQ(!QFileInfo::exists(path), test.removed);
        // Looking into a root takes its lock for a while. A root that stays because of an extra
        // file must still end up without a lock file, and only the held one keeps it.
        EXPECT_EQ(QFileInfo::exists(lockFilePathFor(path)), test.held);
    }
}

TEST_F(NetplayFolders, CleanupSlotReportsWhatIsGoneAndNoticesRefusals)
{
    NetTransferWorker worker;
    QStringList notices;
    QStringList failures;
    QList<QStringList> cleaned;
    // Without a context object the lambdas run inside the emit, so the lists are complete when
    // cleanupTemporary returns.
    QObject::connect(&worker, &NetTransferWorker::cleanupFailed, [&](const QString& error) { notices.append(error); });
    QObject::connect(&worker, &NetTransferWorker::failed, [&](const QString& error) { failures.append(error); });
    QObject::connect(&worker, &NetTransferWorker::temporaryCleaned, [&](const QStringList& gone) { cleaned.append(gone); });

    auto root = createTemporaryRoot(data.path(), NetplayFolder::Downloads);
    ASSERT_TRUE(root);
    writeFile(root->path + QStringLiteral("/v2-x/game.md"), "rom");
    const QString gone = downloads() + QStringLiteral("/v2-") + QString(32, QLatin1Char('e'));
    const QString foreign = data.path() + QStringLiteral("/saves");
    writeFile(foreign + QStringLiteral("/game.srm"), "user");
    worker.cleanupTemporary({root->path, gone, foreign});

    // One signal carries both paths: the root just deleted and the one that was never there. The
    // refused folder is left out.
    EXPECT_EQ(cleaned, (QList<QStringList>{{root->path, gone}}));
    // A refusal arrives through cleanupFailed and not through failed, and it does not stop the
    // other paths from being handled.
    EXPECT_EQ(notices, QStringList{QStringLiteral("Refusing to delete unowned netplay directory")});
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root->path));
    EXPECT_EQ(fileBytes(foreign + QStringLiteral("/game.srm")), QByteArray("user"));
}
