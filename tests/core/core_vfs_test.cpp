// The file-system table the core gets: real files, memory files, aliases,
// hidden paths and virtual directories.
#include "core/virtual_files.h"

#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Goes into the expected message as its %2 part. QString decodes narrow strings as UTF-8, so this
// source has to stay in UTF-8 for the comparison to match.
const char kReadOnlyReason[] = "виртуальные файлы доступны только для чтения";

// Registered paths and the last error are held behind free functions, not in the fixture, so they
// outlive one test. They are cleared before and after the body; otherwise an entry or message left
// by one test could decide the result of the next.
class CoreVfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs with paths built on
        // an unusable directory.
        ASSERT_TRUE(dir.isValid());
        clearVirtualFiles();
        clearCoreVfsLastError();
    }
    void TearDown() override
    {
        clearVirtualFiles();
        clearCoreVfsLastError();
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    static std::string utf8(const QString& text) { return text.toStdString(); }

    // The temporary string dies as soon as the call returns, so a handle has to keep its own copy
    // of the path. The later get_path() comparison depends on that.
    retro_vfs_file_handle* open(const QString& p, unsigned mode) const { return vfs->open(utf8(p).c_str(), mode, 0); }
    int stat(const QString& p, int32_t* size = nullptr) const { return vfs->stat(utf8(p).c_str(), size); }
    // Reads size(f) bytes from the current position, so a handle that has been moved must first be
    // sought back to 0. A short read is cut to the bytes received. A read error comes back as an
    // empty array, just like an empty file.
    QByteArray readAll(retro_vfs_file_handle* f) const
    {
        QByteArray bytes(int(vfs->size(f)), 0);
        const int64_t got = vfs->read(f, bytes.data(), uint64_t(bytes.size()));
        return got < 0 ? QByteArray() : bytes.left(int(got));
    }
    // Walks one directory into a set of (name, is directory) pairs, so the order of entries does
    // not matter. A refused opendir also gives an empty set; call opendir directly where that
    // difference counts, as for "nowhere".
    std::set<std::pair<std::string, bool>> list(const QString& p, bool includeHidden = false) const
    {
        std::set<std::pair<std::string, bool>> names;
        retro_vfs_dir_handle* d = vfs->opendir(utf8(p).c_str(), includeHidden);
        if (!d)
            return names;
        // The cursor starts before the first entry: readdir has to succeed once before a name
        // exists.
        EXPECT_EQ(vfs->dirent_get_name(d), nullptr) << "before the first entry";
        while (vfs->readdir(d))
            EXPECT_TRUE(names.emplace(vfs->dirent_get_name(d), vfs->dirent_is_dir(d)).second) << "listed twice";
        vfs->closedir(d);
        return names;
    }
    void registerMemory(const QString& p, QByteArray contents) { registerMemoryFile(p, contents); }

    // Removed from disk with its contents when the fixture is destroyed, after TearDown. gtest
    // builds a new fixture for each test, so files are not shared between tests.
    QTemporaryDir dir;
    retro_vfs_interface* vfs = coreVfsInterface();
};

TEST_F(CoreVfs, PathFormsThatCleanToTheEntryFindIt)
{
    registerMemory(path("disc/game.cue"), "sheet");
    QString backslashed = path("disc/game.cue");
    backslashed.replace('/', '\\');
    // No "disc" directory is created on disk, so these spellings can succeed only by being cleaned
    // to the registered path.
    for (const QString& form : {backslashed, path("disc/../disc/./game.cue"), dir.path() + "//disc//game.cue"}) {
        retro_vfs_file_handle* f = open(form, 1);
        ASSERT_NE(f, nullptr) << utf8(form);
        EXPECT_STREQ(vfs->get_path(f), utf8(form).c_str()) << "the path as the core passed it";
        EXPECT_EQ(readAll(f), "sheet");
        EXPECT_EQ(vfs->close(f), 0);
    }
    // Cleaning does not fold case: a different case in the file name or in a directory name misses
    // the entry.
    EXPECT_EQ(open(path("disc/GAME.cue"), 1), nullptr);
    EXPECT_EQ(stat(path("DISC/game.cue")), 0);
}

TEST_F(CoreVfs, MemoryFilesAreReadOnly)
{
    const QString file = path("game.cue");
    registerMemory(file, "0123456789");
    // These modes all contain the write bit, 2. The refusal is reported with the virtual path and
    // the reason, and the error is cleared on each round so that an old message cannot satisfy the
    // check.
    for (unsigned mode : {2u, 3u, 6u, 7u}) {
        clearCoreVfsLastError();
        EXPECT_EQ(open(file, mode), nullptr) << mode;
        EXPECT_EQ(coreVfsLastError(), QStringLiteral("Не удалось открыть виртуальный файл %1: %2").arg(file, kReadOnlyReason));
    }
    // The loop above leaves its last message behind, which would break the isEmpty() checks below.
    clearCoreVfsLastError();
    // 0 and 4 ask for neither reading nor writing, 5 joins the update bit to plain reading, and 8
    // is outside the bits used elsewhere here. They fail without setting an error, even though the
    // path is registered.
    for (unsigned mode : {0u, 4u, 5u, 8u}) {
        EXPECT_EQ(open(file, mode), nullptr) << mode;
        EXPECT_TRUE(coreVfsLastError().isEmpty()) << "refused before any lookup: " << mode;
    }
    int32_t size = -1;
    EXPECT_EQ(stat(file, &size), VCORE_VFS_STAT_IS_VALID);
    EXPECT_EQ(size, 10);

    retro_vfs_file_handle* f = open(file, 1);
    ASSERT_NE(f, nullptr);
    char bytes[4] = {};
    // With 10 bytes, three before the end is offset 7. Asking for 4 bytes there yields the last 3
    // and leaves the position at 10, so moving on by 5 gives 15.
    EXPECT_EQ(vfs->seek(f, -3, VCORE_VFS_SEEK_POSITION_END), 7);
    EXPECT_EQ(vfs->read(f, bytes, 4), 3);
    EXPECT_EQ(QByteArray(bytes, 3), "789");
    EXPECT_EQ(vfs->seek(f, 5, VCORE_VFS_SEEK_POSITION_CURRENT), 15) << "past the end is allowed";
    // Reading beyond the end is an empty read, not an error, and does not move the position.
    EXPECT_EQ(vfs->read(f, bytes, 4), 0);
    EXPECT_EQ(vfs->tell(f), 15);
    // From 15, going back 16 would land on -1, so the seek is refused. A refused seek must leave
    // the position alone: the INT64_MAX step below overflows only because it starts above 0.
    EXPECT_EQ(vfs->seek(f, -16, VCORE_VFS_SEEK_POSITION_CURRENT), -1);
    EXPECT_EQ(vfs->seek(f, -1, VCORE_VFS_SEEK_POSITION_START), -1);
    EXPECT_EQ(vfs->seek(f, INT64_MAX, VCORE_VFS_SEEK_POSITION_CURRENT), -1) << "overflow";
    // 3 is none of the start, current and end origins.
    EXPECT_EQ(vfs->seek(f, 0, 3), -1);
    EXPECT_EQ(vfs->read(f, nullptr, 1), -1);
    EXPECT_EQ(vfs->write(f, "x", 1), -1);
    EXPECT_EQ(vfs->truncate(f, 0), -1);

    unregisterVirtualFile(file);
    // The position is still past the end, so without this rewind readAll() would return nothing.
    EXPECT_EQ(vfs->seek(f, 0, VCORE_VFS_SEEK_POSITION_START), 0);
    EXPECT_EQ(readAll(f), "0123456789") << "an open handle keeps its copy";
    EXPECT_EQ(vfs->close(f), 0);
}

// Cores call through the table directly, so each function has to check its own arguments. The
// failure value follows the return type: null for pointers, false for flags, -1 for counts and
// status codes. stat is the exception with 0, because its result is a set of bits and no bits
// means no such path. A zero length does not turn a null handle into a success.
TEST_F(CoreVfs, NullHandlesAndPathsGetTheirFailureValues)
{
    EXPECT_EQ(vfs->get_path(nullptr), nullptr);
    EXPECT_EQ(vfs->open(nullptr, 1, 0), nullptr);
    EXPECT_EQ(vfs->open("", 1, 0), nullptr);
    EXPECT_EQ(vfs->close(nullptr), -1);
    EXPECT_EQ(vfs->size(nullptr), -1);
    EXPECT_EQ(vfs->tell(nullptr), -1);
    EXPECT_EQ(vfs->seek(nullptr, 0, 0), -1);
    EXPECT_EQ(vfs->read(nullptr, nullptr, 0), -1);
    EXPECT_EQ(vfs->write(nullptr, nullptr, 0), -1);
    EXPECT_EQ(vfs->flush(nullptr), -1);
    EXPECT_EQ(vfs->remove(nullptr), -1);
    EXPECT_EQ(vfs->rename(nullptr, "x"), -1);
    EXPECT_EQ(vfs->truncate(nullptr, 0), -1);
    EXPECT_EQ(vfs->stat(nullptr, nullptr), 0);
    EXPECT_EQ(vfs->mkdir(nullptr), -1);
    EXPECT_EQ(vfs->opendir(nullptr, false), nullptr);
    EXPECT_FALSE(vfs->readdir(nullptr));
    EXPECT_EQ(vfs->dirent_get_name(nullptr), nullptr);
    EXPECT_FALSE(vfs->dirent_is_dir(nullptr));
    EXPECT_EQ(vfs->closedir(nullptr), -1);
}

// The file really exists on disk, so a stat of 0 can only come from the hidden registration. The
// failed open leaves no error, just as for an absent real file. Passing includeHidden does not
// bring the name back, and the directory around it stays visible.
TEST_F(CoreVfs, HiddenPathsAreNeitherSeenNorOpenedNorListed)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("bios"));
    ASSERT_TRUE(writeBytes(path("bios/bios_CD_U.bin"), "bios"));
    ASSERT_TRUE(writeBytes(path("bios/other.bin"), "x"));
    registerHiddenPath(path("bios/bios_CD_U.bin"));
    EXPECT_EQ(stat(path("bios/bios_CD_U.bin")), 0);
    EXPECT_EQ(open(path("bios/bios_CD_U.bin"), 1), nullptr);
    EXPECT_TRUE(coreVfsLastError().isEmpty());
    EXPECT_EQ(list(path("bios"), true), (std::set<std::pair<std::string, bool>> {{"other.bin", false}}));
    EXPECT_EQ(stat(path("bios")), VCORE_VFS_STAT_IS_VALID | VCORE_VFS_STAT_IS_DIRECTORY);
}

// Nothing under "cd" exists on disk; its directories follow from the registered paths below them.
// The targets data.bin, a.mp3 and b.mp3 are never written either, so a listing goes by registered
// names and not by whether the target can be read. "sub" has two entries below it but is listed
// once.
TEST_F(CoreVfs, VirtualDirectoriesListEachChildOnce)
{
    const QString base = path("cd/0123456789abcdef");
    registerMemory(base + "/game.cue", "sheet");
    registerVirtualFile(base + "/track01.bin", path("data.bin"));
    registerVirtualFile(base + "/sub/a.wav", path("a.mp3"), true);
    registerVirtualFile(base + "/sub/b.wav", path("b.mp3"), true);
    registerVirtualFile(base + "/.hidden", path("a.mp3"));
    registerHiddenPath(path("cd/ghost/file"));

    // Starts at -1 so that the 0 checked below must have been written by stat.
    int32_t size = -1;
    EXPECT_EQ(stat(base, &size), VCORE_VFS_STAT_IS_VALID | VCORE_VFS_STAT_IS_DIRECTORY);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(stat(path("cd")), VCORE_VFS_STAT_IS_VALID | VCORE_VFS_STAT_IS_DIRECTORY);
    EXPECT_EQ(stat(path("cd/ghost")), 0) << "a hidden entry makes no directory";
    using Listing = std::set<std::pair<std::string, bool>>;
    EXPECT_EQ(list(base), (Listing {{"game.cue", false}, {"track01.bin", false}, {"sub", true}}));
    // The includeHidden argument governs names with a leading dot, which is separate from
    // registerHiddenPath().
    EXPECT_EQ(list(base, true), (Listing {{"game.cue", false}, {"track01.bin", false}, {"sub", true}, {".hidden", false}}));
    EXPECT_EQ(list(base + "/"), list(base));

    ASSERT_TRUE(writeBytes(path("real.bin"), "r"));
    registerVirtualFile(path("real.bin"), path("data.bin"));
    registerVirtualFile(path("extra.bin"), path("data.bin"));
    const Listing top = list(dir.path());
    // count() on a set cannot exceed 1, so this proves presence only. A second "real.bin" would be
    // caught by the emplace check inside list().
    EXPECT_EQ(top.count({"real.bin", false}), 1u) << "a file on disk and an entry of the same name";
    EXPECT_EQ(top.count({"extra.bin", false}), 1u);
    EXPECT_EQ(top.count({"cd", true}), 1u);
    EXPECT_EQ(vfs->opendir(utf8(path("nowhere")).c_str(), false), nullptr);
}

TEST_F(CoreVfs, StatOfRealFilesAndAliases)
{
    QFile sparse(path("big.iso"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // 3 GiB is 3221225472 bytes, more than int32_t can hold, so stat reports the largest value,
    // 2147483647, and not a wrapped negative one. The cast comes before the shift because 3 << 30
    // does not fit in an int.
    ASSERT_TRUE(sparse.resize(qint64(3) << 30));
    sparse.close();
    int32_t size = 0;
    EXPECT_EQ(stat(path("big.iso"), &size), VCORE_VFS_STAT_IS_VALID);
    EXPECT_EQ(size, 2147483647);
    EXPECT_EQ(stat(dir.path(), &size), VCORE_VFS_STAT_IS_VALID | VCORE_VFS_STAT_IS_DIRECTORY);
    // Ties this test to Unix-like systems, where /dev/null is a character device.
    EXPECT_EQ(stat("/dev/null", &size), VCORE_VFS_STAT_IS_VALID | VCORE_VFS_STAT_IS_CHARACTER_SPECIAL);
    EXPECT_EQ(stat(path("missing")), 0);

    ASSERT_TRUE(writeBytes(path("bios.bin"), "12345"));
    registerVirtualFile(path("alias.bin"), path("bios.bin"));
    // Same 5-byte target as alias.bin, but registered with true: stat finds it valid and gives 0
    // as its size.
    registerVirtualFile(path("track.wav"), path("bios.bin"), true);
    registerVirtualFile(path("gone.bin"), path("missing.bin"));
    EXPECT_EQ(stat(path("alias.bin"), &size), VCORE_VFS_STAT_IS_VALID);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(stat(path("track.wav"), &size), VCORE_VFS_STAT_IS_VALID);
    EXPECT_EQ(size, 0);
    // An alias is registered without its target, yet stat does not count it as existing.
    EXPECT_EQ(stat(path("gone.bin")), 0);
}

TEST_F(CoreVfs, MkdirRemoveAndRenameLeaveRegisteredPathsAlone)
{
    registerMemory(path("virtual/file"), "v");
    // -2 means that the directory is already there, on disk or through registered entries; other
    // failures, such as a registered file of that name, give -1.
    EXPECT_EQ(vfs->mkdir(utf8(dir.path()).c_str()), -2);
    EXPECT_EQ(vfs->mkdir(utf8(path("virtual")).c_str()), -2) << "a virtual directory exists";
    EXPECT_EQ(vfs->mkdir(utf8(path("virtual/file")).c_str()), -1);
    EXPECT_EQ(vfs->mkdir(utf8(path("new")).c_str()), 0);
    EXPECT_TRUE(QFileInfo(path("new")).isDir());
    EXPECT_EQ(vfs->mkdir(utf8(path("a/b")).c_str()), -1) << "one level only";

    ASSERT_TRUE(writeBytes(path("save.srm"), "s"));
    registerVirtualFile(path("shadow.srm"), path("save.srm"));
    // A registered path is refused by remove and at either end of a rename. save.srm is itself
    // unregistered, so it can be moved and removed although an alias points to it.
    EXPECT_EQ(vfs->remove(utf8(path("shadow.srm")).c_str()), -1);
    EXPECT_EQ(vfs->rename(utf8(path("save.srm")).c_str(), utf8(path("shadow.srm")).c_str()), -1);
    EXPECT_EQ(vfs->rename(utf8(path("shadow.srm")).c_str(), utf8(path("other.srm")).c_str()), -1);
    EXPECT_TRUE(QFileInfo::exists(path("save.srm")));
    EXPECT_EQ(vfs->rename(utf8(path("save.srm")).c_str(), utf8(path("moved.srm")).c_str()), 0);
    EXPECT_EQ(vfs->remove(utf8(path("moved.srm")).c_str()), 0);
    EXPECT_EQ(vfs->remove(utf8(path("moved.srm")).c_str()), -1);
}

// A core that saves by writing a temporary file and moving it over the old
// save gets the new save; the move replaces a file, never a directory, and
// remove takes empty directories as well as files.
TEST_F(CoreVfs, RenameReplacesAnUnregisteredFileAndRemoveTakesAnEmptyDirectory)
{
    ASSERT_TRUE(writeBytes(path("game.srm"), "old save"));
    retro_vfs_file_handle* f = open(path("game.srm.tmp"), VCORE_VFS_FILE_ACCESS_WRITE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vfs->write(f, "new save", 8), 8);
    EXPECT_EQ(vfs->close(f), 0);
    // The target exists, so this needs a real replacement; QFile::rename on its own refuses an
    // existing target.
    EXPECT_EQ(vfs->rename(utf8(path("game.srm.tmp")).c_str(), utf8(path("game.srm")).c_str()), 0);
    EXPECT_EQ(fileBytes(path("game.srm")), QByteArray("new save"));
    EXPECT_FALSE(QFileInfo::exists(path("game.srm.tmp")));

    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    EXPECT_EQ(vfs->rename(utf8(path("game.srm")).c_str(), utf8(path("folder")).c_str()), -1);
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
    // A refused rename must leave the source intact as well as the directory, or the save would be
    // lost.
    EXPECT_EQ(fileBytes(path("game.srm")), QByteArray("new save"));

    ASSERT_TRUE(writeBytes(path("folder/inside"), "x"));
    EXPECT_EQ(vfs->remove(utf8(path("folder")).c_str()), -1) << "not empty";
    ASSERT_TRUE(QFile::remove(path("folder/inside")));
    EXPECT_EQ(vfs->remove(utf8(path("folder")).c_str()), 0);
    EXPECT_FALSE(QFileInfo::exists(path("folder")));
}

TEST_F(CoreVfs, RealFileModes)
{
    // Modes 2 and 3 create the file or empty it, so "123456" becomes "AB". Adding 4 keeps the
    // contents and overwrites in place, giving "AB3456", but then the file has to exist
    // beforehand.
    struct Case {
        unsigned mode;
        bool needsFile;
        QByteArray after; // contents after writing "AB" at the start
    };
    const Case cases[] = {
        {2, false, "AB"},
        {3, false, "AB"},
        {6, true, "AB3456"},
        {7, true, "AB3456"},
    };
    for (const Case& c : cases) {
        const QString file = path(QStringLiteral("mode%1.srm").arg(c.mode));
        retro_vfs_file_handle* created = open(file, c.mode);
        EXPECT_EQ(created != nullptr, !c.needsFile) << "without the file, mode " << c.mode;
        if (created)
            vfs->close(created);
        // Gives each mode the same old contents, whether or not the first open created the file.
        ASSERT_TRUE(writeBytes(file, "123456"));
        retro_vfs_file_handle* f = open(file, c.mode);
        ASSERT_NE(f, nullptr) << c.mode;
        EXPECT_EQ(vfs->write(f, "AB", 2), 2);
        EXPECT_EQ(vfs->flush(f), 0);
        EXPECT_EQ(vfs->close(f), 0);
        EXPECT_EQ(fileBytes(file), c.after) << c.mode;
    }
    // Mode 3 empties the file left by the loop, so "xyz" is the whole content before it is cut to
    // 1 byte. size() has to show the cut while the handle is open.
    retro_vfs_file_handle* f = open(path("mode3.srm"), 3);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vfs->write(f, "xyz", 3), 3);
    EXPECT_EQ(vfs->truncate(f, 1), 0);
    EXPECT_EQ(vfs->size(f), 1);
    EXPECT_EQ(vfs->close(f), 0);

    retro_vfs_file_handle* reader = open(path("mode7.srm"), 1);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(vfs->write(reader, "x", 1), -1) << "opened for reading";
    // Flushing a handle with nothing to write succeeds, unlike writing to it.
    EXPECT_EQ(vfs->flush(reader), 0);
    EXPECT_EQ(vfs->close(reader), 0);

    EXPECT_EQ(open(path("missing.bin"), 1), nullptr);
    EXPECT_EQ(open(dir.path(), 1), nullptr) << "a directory";
    EXPECT_TRUE(coreVfsLastError().isEmpty()) << "a real file fails silently";
}

// The target vanishes after registration, so the failure appears at open. The message names the
// virtual path that was asked for, while the reason comes from the real file.
TEST_F(CoreVfs, AliasWhoseFileVanishedReportsTheFileError)
{
    ASSERT_TRUE(writeBytes(path("32X_M_BIOS.real"), "bios"));
    registerVirtualFile(path("bios/32X_M_BIOS.BIN"), path("32X_M_BIOS.real"));
    retro_vfs_file_handle* f = open(path("bios/32X_M_BIOS.BIN"), 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f), "bios");
    vfs->close(f);

    QFile::remove(path("32X_M_BIOS.real"));
    EXPECT_EQ(open(path("bios/32X_M_BIOS.BIN"), 1), nullptr);
    // Opens the same absent file to obtain the system's own error text, which avoids fixing its
    // wording or language in the test.
    QFile probe(path("32X_M_BIOS.real"));
    probe.open(QIODevice::ReadOnly);
    EXPECT_EQ(coreVfsLastError(),
              QStringLiteral("Не удалось открыть виртуальный файл %1: %2").arg(path("bios/32X_M_BIOS.BIN"), probe.errorString()));
}

} // namespace
