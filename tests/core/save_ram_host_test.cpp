// The console writing its battery memories on the stand-in core: save RAM
// and RTC by the fake clock, the backup RAM files the core names, the writes
// that are held, and the writes that closing or replacing a game forces.
#include "core/core_host.h"
#include "support/bios_images.h"
#include "support/emulation_thread.h"
#include "support/file_bytes.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"
#include "tests/core/toy_cartridge_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vcstandin::Family;
using vcstandin::ToyHeader;

// Passed to the toy cartridge as its systemHw value; the host then reports an active Sega CD.
constexpr quint8 kSegaCdHardware = 132;
const QString kBadBram = QStringLiteral("Ядро вернуло некорректный путь или размер BRAM.");



// The data pointer leads into the core's own memory, so writing through it changes what the core
// holds, and it must not be used once the game is gone. The path is a copy. All fields stay empty
// when the core names no such memory.
struct BackupRam {
    char* data = nullptr;
    size_t size = 0;
    QString path;
};

// Index 0 is the internal backup RAM and index 1 the cartridge, going by the file names that the
// tests expect.
BackupRam backupRamOf(CoreHost& host, unsigned index)
{
    BackupRam image;
    void* data = nullptr;
    const char* path = nullptr;
    // Makes this host the current one for as long as the object lives, so it has to be declared
    // before the call into the core.
    CurrentCoreHostScope scope(&host);
    // The entry point is optional: a core without it leaves the pointer null, and the result stays
    // empty.
    if (host.coreApi.getBram && host.coreApi.getBram(index, &data, &image.size, &path)) {
        image.data = static_cast<char*>(data);
        image.path = QString::fromUtf8(path);
    }
    return image;
}

class SaveRamHost : public ToyCartridgeTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.isOpen());
        ToyCartridgeTest::SetUp();
    }

    // Hides the base class's function of the same name and fixes the family to Mega Drive. A test
    // that needs another family has to name ToyCartridgeTest::game in full.
    QString game(const QString& name, quint32 flags, quint8 systemHw = 0) const
    {
        return ToyCartridgeTest::game(name, vcstandin::Family::MegaDrive, flags, systemHw);
    }

    // A failed ASSERT returns from this function only; the calling test goes on and fails at its
    // later checks.
    static void open(CoreHost& host, const QString& path)
    {
        QString error;
        ASSERT_TRUE(host.loadRom(path, &error)) << error.toStdString();
    }

    QString saves() const { return QDir(data.path()).filePath("saves"); }

    StandInModule module;
};

TEST_F(SaveRamHost, SaveRamReachesItsFileTwoQuietSecondsAfterTheGameWroteIt)
{
    const QString path = game("saver.md", ToyHeader::kSaveRam | ToyHeader::kRtc);
    runOnEmulationThread([&] {
        CoreHost host = console();
        open(host, path);
        const QString srm = saves() + "/saver.srm";
        const QString rtc = saves() + "/saver.rtc";
        QString error;
        // The first call only starts the clock for both memories.
        ASSERT_TRUE(host.flushSaveRamIfDue(0, &error)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(srm)) << "untouched save RAM";
        // The RTC memory is not blank save RAM: it gets its file after the quiet time.
        ASSERT_TRUE(host.flushSaveRamIfDue(2000, &error));
        EXPECT_TRUE(QFileInfo::exists(rtc));

        // Points into the running core, so the write below looks to the host like one made by the
        // game.
        char* sram = memoryOf(host, VCORE_MEMORY_SAVE_RAM);
        sram[4] = 0x42;
        // The change is first seen at 3000. At 4000 it has been quiet for one second, at 5000 for
        // two, and the file is written.
        ASSERT_TRUE(host.flushSaveRamIfDue(3000, &error));
        ASSERT_TRUE(host.flushSaveRamIfDue(4000, &error));
        EXPECT_FALSE(QFileInfo::exists(srm));
        ASSERT_TRUE(host.flushSaveRamIfDue(5000, &error)) << error.toStdString();
        const QByteArray written = fileBytes(srm);
        ASSERT_EQ(written.size(), 8192);
        EXPECT_EQ(written[4], 0x42);
        EXPECT_EQ(fileBytes(srm + ".bak"), written);
    });
}

TEST_F(SaveRamHost, MoviesNetplayClientsAndLinkPeersWriteNothing)
{
    const QString path = game("held.md", ToyHeader::kSaveRam);
    // The peer needs a library file of its own: opening one path twice gives the same loaded
    // library, and both consoles would share its global state.
    const QString peerModule = games.filePath("vcstandin_libretro_linkpeer.so");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(StandInModule::pathOf("vcstandin")), peerModule));
    runOnEmulationThread([&] {
        CoreHost host = console();
        open(host, path);
        const QString srm = saves() + "/held.srm";
        memoryOf(host, VCORE_MEMORY_SAVE_RAM)[0] = 1;
        QString error;
        // Tries each flag alone, with an unsaved change already in memory. A held write counts as
        // success and leaves no file.
        for (bool* hold : {&host.movieActive, &host.saveRamWritesHeld}) {
            *hold = true;
            EXPECT_TRUE(host.flushSaveRam(&error));
            EXPECT_FALSE(QFileInfo::exists(srm));
            *hold = false;
        }

        CoreHost peer(peerModule, data.path(), &host);
        // The same game as the host's, so both would use the same save file, and a write by the
        // peer would replace the host's progress.
        open(peer, path);
        memoryOf(peer, VCORE_MEMORY_SAVE_RAM)[0] = 2;
        error = QStringLiteral("left from before");
        EXPECT_TRUE(peer.flushSaveRam(&error));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // Closing a game forces a write, and for the peer that one has to be left out too.
        peer.unloadGame();
        EXPECT_FALSE(QFileInfo::exists(srm)) << "the link peer never writes";

        // The change made before the flags were raised was not lost, and the file gets the host's
        // 1, not the peer's 2.
        EXPECT_TRUE(host.flushSaveRam(&error));
        EXPECT_EQ(fileBytes(srm)[0], 1);
    });
}

TEST_F(SaveRamHost, ClosingOrReplacingAGameWritesItsSaveRamFirst)
{
    const QString first = game("first.md", ToyHeader::kSaveRam);
    const QString second = game("second.md", ToyHeader::kSaveRam);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QStringList notes;
        host.notificationHandler = [&notes](const QString& text) { notes.append(text); };
        open(host, first);
        memoryOf(host, VCORE_MEMORY_SAVE_RAM)[0] = 1;
        // Nothing was flushed by hand, so the 1 can reach the first game's file only through the
        // replacement.
        open(host, second);
        EXPECT_EQ(fileBytes(saves() + "/first.srm")[0], 1);

        memoryOf(host, VCORE_MEMORY_SAVE_RAM)[0] = 2;
        host.unloadGame();
        EXPECT_EQ(fileBytes(saves() + "/second.srm")[0], 2);
        // Successful writes raise no notice.
        EXPECT_TRUE(notes.isEmpty());

        // A save RAM that cannot be written keeps the running game when
        // another is opened, and is reported when the game is closed.
        open(host, first);
        memoryOf(host, VCORE_MEMORY_SAVE_RAM)[0] = 3;
        // With a directory in its place the save file can be neither read nor replaced.
        ASSERT_TRUE(QFile::remove(saves() + "/first.srm"));
        ASSERT_TRUE(QDir(saves()).mkdir("first.srm"));
        const QString unreadable =
            QStringLiteral("Не удалось прочитать память сохранения: %1").arg(saves() + "/first.srm");
        QString error;
        // The write comes before the running game is torn down, so its failure can still refuse
        // the new game and leave this one loaded.
        EXPECT_FALSE(host.loadRom(second, &error));
        EXPECT_EQ(error, unreadable);
        EXPECT_TRUE(host.gameLoaded);
        EXPECT_EQ(host.gameName, "first");
        // Closing cannot be refused. The game goes even though its save RAM was not written, and
        // the failure is left to the notification handler.
        host.unloadGame();
        EXPECT_FALSE(host.gameLoaded);
        // Exactly one notice: the refused load reported through its error text, the close through
        // the handler.
        EXPECT_EQ(notes, QStringList {unreadable});
    });
}

// The save RAM outlives a power cycle; one that cannot be written refuses it
// before the teardown and the game runs on.
TEST_F(SaveRamHost, APowerCycleKeepsTheSaveRamOrRefusesWithTheGameRunning)
{
    const QString first = game("first.md", ToyHeader::kSaveRam);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        // The epoch moves on by one even when the power cycle is refused for want of a game.
        const quint64 epoch = host.machineEpoch;
        EXPECT_FALSE(host.powerCycle(&error, true));
        EXPECT_EQ(error, QStringLiteral("Нет загруженной игры."));
        EXPECT_EQ(host.machineEpoch, epoch + 1);

        open(host, first);
        // Moves the frame counter off zero, so that the zero after the power cycle proves a reset.
        host.runFrame(true, true);
        memoryOf(host, VCORE_MEMORY_SAVE_RAM)[0] = 7;
        ASSERT_TRUE(host.powerCycle(&error, true)) << error.toStdString();
        EXPECT_EQ(memoryOf(host, VCORE_MEMORY_SAVE_RAM)[0], 7);
        EXPECT_EQ(host.frameCounter, 0u);
        EXPECT_TRUE(host.saveRamAutosave);

        memoryOf(host, VCORE_MEMORY_SAVE_RAM)[0] = 8;
        ASSERT_TRUE(QFile::remove(saves() + "/first.srm"));
        ASSERT_TRUE(QDir(saves()).mkdir("first.srm"));
        EXPECT_FALSE(host.powerCycle(&error, true));
        EXPECT_EQ(error, QStringLiteral("Не удалось прочитать память сохранения: %1").arg(saves() + "/first.srm"));
        EXPECT_TRUE(host.gameLoaded);
        // The 8 exists only in memory at this point, as its write has just failed; tearing the
        // game down would have lost it.
        EXPECT_EQ(memoryOf(host, VCORE_MEMORY_SAVE_RAM)[0], 8);
        const quint64 frames = host.frameCounter;
        host.runFrame(true, true);
        EXPECT_EQ(host.frameCounter, frames + 1);
        // Clears the way again before the host goes out of scope with the 8 still unsaved.
        ASSERT_TRUE(QDir(saves()).rmdir("first.srm"));
    });
}

// A power cycle that fails once the core holds the game again (here the 32X
// BIOS it reads vanished) leaves no game, and the freshly reset save RAM is
// never written over the save files.
TEST_F(SaveRamHost, APowerCycleFailingAfterTheReloadKeepsTheSaveFiles)
{
    // Named in full because the fixture's own game() makes Mega Drive cartridges only.
    const QString path = ToyCartridgeTest::game("x.32x", Family::Mega32x, ToyHeader::kSaveRam);
    runOnEmulationThread([&] {
        CoreHost host = console();
        const QString bios = QDir(host.folderPath(QStringLiteral("bios"))).filePath(QStringLiteral("32X_M_BIOS.BIN"));
        // Must be in place before the game is opened; the later failure comes from this file being
        // gone.
        ASSERT_TRUE(writeBiosFile(bios, seamed32xPart(1)));
        open(host, path);
        ASSERT_TRUE(host.is32xGame);
        char* sram = memoryOf(host, VCORE_MEMORY_SAVE_RAM);
        sram[0] = 0x40;
        sram[1] = 0x41;
        QString error;
        ASSERT_TRUE(host.flushSaveRam(&error)) << error.toStdString();
        const QString srm = saves() + "/x.srm";
        const QByteArray saved = fileBytes(srm);
        ASSERT_EQ(saved.left(2), QByteArray("\x40\x41"));
        // The forced write creates both files with the same contents, so each can be compared with
        // the saved bytes after the failure.
        ASSERT_EQ(fileBytes(srm + ".bak"), saved);

        // Here the answer must be greater than zero, while a reset may also answer zero.
        ASSERT_GT(module.control("vanish_file=" + bios.toStdString()), 0);
        EXPECT_FALSE(host.powerCycle(&error, true));
        EXPECT_EQ(error, QStringLiteral("Не удалось открыть виртуальный файл %1: No such file or directory").arg(bios));
        EXPECT_FALSE(host.gameLoaded);
        // Both files are checked because a single stray write would put the reset memory into the
        // save file and move the good contents to the backup; a second would lose them there as
        // well.
        EXPECT_EQ(fileBytes(srm), saved);
        EXPECT_EQ(fileBytes(srm + ".bak"), saved);
    });
}

TEST_F(SaveRamHost, LoadedSaveRamMustFitTheMemoryOrAutosaveStaysOff)
{
    const QString path = game("fit.md", ToyHeader::kSaveRam);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QStringList notes;
        host.notificationHandler = [&notes](const QString& text) { notes.append(text); };
        // The folder and the file have to exist before the game is opened, since the size is
        // checked while loading.
        ASSERT_TRUE(QDir().mkpath(saves()));
        const QString srm = saves() + "/fit.srm";
        // One byte more than the 8192 of the core's memory.
        ASSERT_TRUE(writeBytes(srm, QByteArray(8193, '\x07')));
        open(host, path);
        EXPECT_FALSE(host.saveRamAutosave);
        ASSERT_EQ(notes.size(), 1);
        // Only the end is compared; the reason for the refusal stands in front of it.
        EXPECT_TRUE(notes[0].endsWith(QStringLiteral(" Автозапись отключена, чтобы не затереть существующий файл.")));
        memoryOf(host, VCORE_MEMORY_SAVE_RAM)[0] = 9;
        QString error;
        // With autosave off a flush reports success and writes nothing, even though the memory has
        // just changed. The close after it leaves the file alone in the same way.
        EXPECT_TRUE(host.flushSaveRam(&error));
        host.unloadGame();
        EXPECT_EQ(fileBytes(srm), QByteArray(8193, '\x07'));
    });
}

TEST_F(SaveRamHost, BackupRamFilesMustBeNamedInsideTheSaveFolder)
{
    const QString path = game("cd.md", 0, kSegaCdHardware);
    // A handle on the second core, through which the test tells it what path to name. The
    // fixture's module belongs to the other core.
    StandInModule bram("vcstandin-bram");
    ASSERT_TRUE(bram.isOpen());
    const struct {
        const char* controls;
        bool accepted;
    } cases[] = {{"", true}, {"bram_path=outside", false}, {"bram_path=upper", false}, {"bram_path=none", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controls);
        // The reset goes ahead of the case's own control, so the setting of the previous case does
        // not carry over. The first case sends the reset alone.
        ASSERT_GE(bram.control(std::string("reset;") + c.controls), 0);
        runOnEmulationThread([&] {
            CoreHost host = console("vcstandin-bram");
            open(host, path);
            ASSERT_TRUE(host.isSegaCdActive());
            QString error;
            // A path outside the folder, one that the upper setting gives, or no path at all fails
            // the whole flush, and neither of the two files appears.
            EXPECT_EQ(host.flushSaveRam(&error), c.accepted);
            EXPECT_EQ(error, c.accepted ? QString() : kBadBram);
            for (const char* name : {"vcstandin-internal", "vcstandin-cart"}) {
                EXPECT_EQ(QFileInfo::exists(saves() + "/" + name + ".brm"), c.accepted) << name;
                // Removes the files together with their backups, so the next case cannot find what
                // an earlier one left.
                QFile::remove(saves() + "/" + name + ".brm");
                QFile::remove(saves() + "/" + name + ".brm.bak");
            }
            EXPECT_FALSE(QFileInfo::exists(data.path() + "/vcstandin-internal.brm"));
            host.saveRamAutosave = false; // nothing more at the unload
        });
    }
}

TEST_F(SaveRamHost, AFreshBackupRamWaitsForTheGameAndAForeignFileIsLeftAlone)
{
    const QString path = game("disc.md", 0, kSegaCdHardware);
    StandInModule bram("vcstandin-bram");
    ASSERT_TRUE(bram.isOpen());
    runOnEmulationThread([&] {
        CoreHost host = console("vcstandin-bram");
        open(host, path);
        // As a disc game's own save folder; the core was given the same folder.
        host.saveDirectoryOverride = host.saveDirectory;
        // Called after the folder is set, so that the backup RAM files are looked for there. The
        // forced flush that follows finds nothing changed and makes no file.
        host.loadBackupRam();
        QString error;
        ASSERT_TRUE(host.flushSaveRam(&error)) << error.toStdString();
        const BackupRam internal = backupRamOf(host, 0);
        ASSERT_EQ(internal.size, 8192u);
        // The core's path may hold redundant separators, so it is tidied before the comparison.
        EXPECT_EQ(QDir::cleanPath(internal.path), saves() + "/vcstandin-internal.brm");
        EXPECT_FALSE(QFileInfo::exists(internal.path));

        internal.data[0] = 'S';
        ASSERT_TRUE(host.flushSaveRam(&error)) << error.toStdString();
        EXPECT_EQ(fileBytes(internal.path), QByteArray(internal.data, 8192));
        // Each memory is judged by itself: the game wrote to the internal one only, so the
        // cartridge still has no file.
        EXPECT_FALSE(QFileInfo::exists(backupRamOf(host, 1).path));

        // A file of another format stays as it is, also when the game closes.
        const BackupRam cart = backupRamOf(host, 1);
        // As large as the memory, so it is the contents and not the length that mark the file as
        // foreign.
        QByteArray foreign(qsizetype(cart.size), '\0');
        ASSERT_TRUE(writeBytes(cart.path, foreign));
        // Drops what the table remembers, so that the next flush has to read the file now on disk.
        host.saveFileTable.clear();
        cart.data[0] = 'C';
        EXPECT_FALSE(host.flushSaveRam(&error));
        EXPECT_EQ(error, QStringLiteral("Повреждённая память сохранения оставлена без изменений: %1")
                             .arg(QDir::cleanPath(cart.path)));
        // Closing tries the write once more, and that attempt must leave the foreign file as it is
        // too.
        host.unloadGame();
        EXPECT_EQ(fileBytes(cart.path), foreign);
    });
}

} // namespace
