// Data folders, safe game file names, state slot files and BIOS names.
#include "core/core_host.h"
#include "core/game_file_names.h"
#include "support/bios_images.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SanitizedGameFileName, Table)
{
    // U+0416 takes two bytes in UTF-8, so this is 200 bytes long. The limit is 180 bytes, not
    // characters, which leaves 90 of them. A character that does not fit whole is dropped: 176
    // letters plus a four-byte emoji make exactly 180 and stay, while 177 plus the emoji make 181
    // and lose it.
    const QString cyrillic100 = QString(100, QChar(0x0416));
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {"Road Racer (W).md", "Road Racer (W)"},
        {"C:\\Games\\Sonic.bin", "Sonic"},
        {"/games/archive.zip/inner/Columns.gen", "Columns"},
        {"a:b?.bin", "a_b_"},
        {"<x>|\"y\"*.md", "_x___y__"},
        {QStringLiteral("tab\there\x7F.md"), "tab_here_"},
        {"Game.tar.md", "Game.tar"},
        {"NoSuffix", "NoSuffix"},
        {"  spaced  .md", "spaced"},
        {"Trailing... .md", "Trailing"},
        {QStringLiteral("nbsp\u00A0\u2003.md"), "nbsp"},
        {"... .md", "game"},
        {"....", "game"},
        {".md", "game"},
        {"", "game"},
        {"con.md", "_con"},
        {"CON.tar.md", "_CON.tar"},
        {"aux", "_aux"},
        {"Clock$.bin", "_Clock$"},
        {"conout$.md", "_conout$"},
        {"LPT1.smd", "_LPT1"},
        {QStringLiteral("com\u00B9.bin"), QStringLiteral("_com\u00B9")},
        {"COM0.bin", "COM0"},
        {"COM10.bin", "COM10"},
        {"CONSOLE.md", "CONSOLE"},
        {cyrillic100 + ".md", QString(90, QChar(0x0416))},
        {QString(181, QLatin1Char('a')) + ".md", QString(180, QLatin1Char('a'))},
        {QString(179, QLatin1Char('a')) + QChar(0x0416) + ".md", QString(179, QLatin1Char('a'))},
        {QString(176, QLatin1Char('a')) + QStringLiteral("\U0001F600") + ".md",
         QString(176, QLatin1Char('a')) + QStringLiteral("\U0001F600")},
        {QString(177, QLatin1Char('a')) + QStringLiteral("\U0001F600") + ".md", QString(177, QLatin1Char('a'))},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the input is printed because
    // several rows share the same expected text.
    for (const auto& c : cases)
        EXPECT_EQ(sanitizedGameFileName(c.input), c.expected) << c.input.toStdString();
}

TEST(BiosFileName, NamesAreComparedExactly)
{
    // The folder and the images in it are removed when this object goes out of scope.
    QTemporaryDir folder;
    const QDir dir(folder.path());
    ASSERT_TRUE(writeSegaCdBios(dir.filePath("bios_CD_J.bin"), 'J', 1));
    ASSERT_TRUE(writeSegaCdBios(dir.filePath("bios_cd_j.bin"), 'J', 2));
    ASSERT_TRUE(writeBiosFile(dir.filePath("32X_M_BIOS.BIN"), seamed32xPart(1)));
    // The file is there under the requested name but holds nothing except 'x', so the empty result
    // below comes from its content and not from a missing file.
    ASSERT_TRUE(writeBiosFile(dir.filePath("bios_LD_U.bin"), QByteArray(131072, 'x')));
    // Three empty strings mean that no region has a stored choice, so the lookup goes by the
    // requested name alone.
    const std::array<QString, 3> automatic;
    EXPECT_EQ(biosFileName(folder.path(), "bios_CD_J.bin", automatic), QDir(folder.path()).filePath("bios_CD_J.bin"));
    // A file of exactly this name was written above, yet the lookup still gives nothing: the
    // spelling has to match a known BIOS name, not just a file in the folder.
    EXPECT_TRUE(biosFileName(folder.path(), "bios_cd_j.bin", automatic).isEmpty());
    EXPECT_TRUE(biosFileName(folder.path(), "bios_CD_U.bin", automatic).isEmpty());
    EXPECT_FALSE(biosFileName(folder.path(), "32X_M_BIOS.BIN", automatic).isEmpty());
    EXPECT_TRUE(biosFileName(folder.path(), "32X_M_BIOS.bin", automatic).isEmpty());
    EXPECT_TRUE(biosFileName(folder.path(), "bios_LD_U.bin", automatic).isEmpty()) << "not a verified PAC-S image";
    EXPECT_TRUE(biosFileName(folder.path(), "bios_MD.bin", automatic).isEmpty());
    // Entry 0 belongs to the region of bios_CD_J.bin. The chosen file carries a name that was
    // refused above as a request, so a choice is not held to the list of known names.
    const std::array<QString, 3> chosen {QStringLiteral("bios_cd_j.bin"), QString(), QString()};
    EXPECT_EQ(biosFileName(folder.path(), "bios_CD_J.bin", chosen), QFileInfo(dir.filePath("bios_cd_j.bin")).absoluteFilePath())
        << "the stored choice of the region wins";
}

class GameFiles : public ::testing::Test {
protected:
    QString states() const { return QDir(dataDir.path()).filePath(QStringLiteral("states")); }

    // Creates an empty file in the states folder, which must exist already, so prepareFolders()
    // comes first. A failed ASSERT returns from this helper only; the calling test goes on.
    void touch(const QString& name)
    {
        QFile file(QDir(states()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Must stay declared before host, whose initializer reads its path. Members are destroyed in
    // reverse order, so the host is gone before the folder is removed.
    QTemporaryDir dataDir;
    CoreHost host {QStringLiteral("absent_libretro.so"), dataDir.path()};
};

TEST_F(GameFiles, PreparedFoldersAreCreatedAndHandedToTheCoreNatively)
{
    // The temporary QSettings writes its file when it is destroyed at the end of this statement,
    // so the choice is on disk before prepareFolders() reads it. The key segaCd2 ends up at index
    // 1 of the choices.
    QSettings(QDir(dataDir.path()).filePath("settings.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("bios/segaCd2"), QStringLiteral("usa.bin"));
    QString error;
    ASSERT_TRUE(host.prepareFolders(&error)) << error.toStdString();
    for (const char* name : {"bios", "saves", "states"})
        EXPECT_TRUE(QFileInfo(QDir(dataDir.path()).filePath(name)).isDir()) << name;
    EXPECT_EQ(host.systemDirectory, QDir::toNativeSeparators(QDir(dataDir.path()).filePath("bios")).toUtf8());
    EXPECT_EQ(host.saveDirectory, QDir::toNativeSeparators(QDir(dataDir.path()).filePath("saves")).toUtf8());
    EXPECT_EQ(host.segaCdBiosChoices[1], QStringLiteral("usa.bin"));
    EXPECT_TRUE(host.segaCdBiosChoices[0].isEmpty());

    // The third argument names the owner. The peer then ends up with the same folders and BIOS
    // choices as the host.
    CoreHost peer(QStringLiteral("absent_libretro.so"), dataDir.path(), &host);
    ASSERT_TRUE(peer.prepareFolders(&error));
    EXPECT_EQ(peer.folderMap, host.folderMap) << "a link peer shares its owner's map";
    EXPECT_EQ(peer.segaCdBiosChoices, host.segaCdBiosChoices);
}

TEST_F(GameFiles, UnwritableStatesFolderFailsAfterTheOthersAndKeepsTheOldMap)
{
    // A first successful call supplies the map that the failed call must leave alone.
    ASSERT_TRUE(host.prepareFolders(nullptr));
    const auto previous = host.folderMap;
    ASSERT_TRUE(QDir(states()).removeRecursively());
    QFile blocker(states());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    // Removed so that finding it again below proves the second call had created it before it
    // failed on states.
    QDir(dataDir.path()).rmdir(QStringLiteral("saves"));
    QString error;
    EXPECT_FALSE(host.prepareFolders(&error));
    EXPECT_EQ(error, "Нет доступа для записи в каталог данных: " + states());
    EXPECT_TRUE(QFileInfo(QDir(dataDir.path()).filePath("saves")).isDir()) << "created before the failure";
    EXPECT_EQ(host.folderMap, previous);
}

TEST_F(GameFiles, SlotsAreNamedAfterTheGameAndKeptApartForTheLinkCable)
{
    ASSERT_TRUE(host.prepareFolders(nullptr));
    host.gameName = QStringLiteral("Racer");
    // Only the path is built here; no such file exists yet.
    EXPECT_EQ(host.stateSlotPath(3), QDir(states()).filePath("Racer.slot3.vcs"));
    host.linkCableEnabled = true;
    EXPECT_EQ(host.stateSlotPath(3), QDir(states()).filePath("Racer.link.slot3.vcs"));

    host.gameLoaded = true;
    touch("Racer.slot1.vcs");
    touch("Racer.link.slot3.vcs");
    // Bit n of the mask stands for slot n, so slot 3 alone gives 8. Racer.slot1.vcs is on disk too
    // but lacks the infix.
    EXPECT_EQ(host.occupiedStateSlots(), 1u << 3) << "files without .link are not listed with the cable on";
    host.linkCableEnabled = false;
    EXPECT_EQ(host.occupiedStateSlots(), 1u << 1);
    QDir(states()).mkdir("Racer.slot4.vcs");
    EXPECT_EQ(host.occupiedStateSlots(), 1u << 1) << "a folder is no slot";
    // Both files are still on disk, but without a loaded game there is nothing to list.
    host.gameLoaded = false;
    EXPECT_EQ(host.occupiedStateSlots(), 0u);
}

TEST_F(GameFiles, DigestNamedFilesAreReadUntilANameBasedOneExists)
{
    ASSERT_TRUE(host.prepareFolders(nullptr));
    host.gameName = QStringLiteral("Racer");
    host.gameLoaded = true;
    // 64 characters, the length of a 32-byte digest written in hex.
    const QString digest(64, QLatin1Char('a'));
    EXPECT_EQ(host.gameFilePath("states", ".slot2.vcs"), QDir(states()).filePath("Racer.slot2.vcs"))
        << "without a digest the name-based file is read";
    host.contentDigestHex = digest;
    touch(digest + ".slot2.vcs");
    EXPECT_EQ(host.occupiedStateSlots(), 1u << 2);
    EXPECT_EQ(host.gameFilePath("states", ".slot2.vcs"), QDir(states()).filePath(digest + ".slot2.vcs"));
    // gameFilePath() answers where to read and may fall back to the digest, while stateSlotPath()
    // answers where to write and uses the name. After the first save under the name, the digest
    // file is no longer read.
    EXPECT_EQ(host.stateSlotPath(2), QDir(states()).filePath("Racer.slot2.vcs")) << "written under the name";

    // QFile::exists() follows links and reports false for one whose target is missing, so the
    // lookup needs a link check of its own to pass here.
    ASSERT_TRUE(QFile::link(QDir(states()).filePath("missing"), QDir(states()).filePath("Racer.slot2.vcs")));
    EXPECT_EQ(host.gameFilePath("states", ".slot2.vcs"), QDir(states()).filePath("Racer.slot2.vcs"))
        << "a dangling link counts as existing";
    // The link now hides the digest file but leads to no file, so slot 2 counts as empty although
    // the digest file is still there.
    EXPECT_EQ(host.occupiedStateSlots(), 0u);

    host.linkCableEnabled = true;
    // Neither linked file exists now. With a digest known, the answer is then the digest path,
    // whereas without one it was the name-based path.
    EXPECT_EQ(host.gameFilePath("states", ".slot2.vcs"), QDir(states()).filePath(digest + ".link.slot2.vcs"));
    EXPECT_EQ(host.gameFilePath("saves", ".srm"),
              QDir(dataDir.path()).filePath("saves/" + digest + ".srm")) << "only states take the infix";
}

} // namespace
