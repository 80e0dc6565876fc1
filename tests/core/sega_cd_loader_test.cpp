// Opening Sega CD games on the stand-in core, its disk control and the
// identity texts of the BIOS files a game uses.
#include "core/achievement_memory.h"
#include "core/bios_identity.h"
#include "core/core_host.h"
#include "core/recording_identity.h"
#include "core/recording_option_set.h"
#include "core/virtual_files.h"
#include "support/bios_images.h"
#include "support/emulation_thread.h"
#include "support/file_bytes.h"
#include "support/standin_module.h"
#include "testcore/fixture/disc_writer.h"
#include "testcore/fixture/mp3_writer.h"
#include "testcore/fixture/rom_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// The text for the case where no region at all has an image. Where the region is known, the loader
// names that region and the expected file instead.
const QString kNoBios = QStringLiteral(
    "Не найден BIOS Sega CD. Импортируйте BIOS через Настройки → Настройки эмулятора… → BIOS → Sega CD.");

// The defaults describe a plain USA disc with one data track; a test sets only the field it is
// about.
struct DiscRecipe {
    uint8_t regionByte = 'U'; // 0xA1 Japan, 0x64 Europe, else USA
    bool mark32x = false;
    bool mp3 = false;
};

bool logHas(const StandInModule& module, const std::string& text)
{
    for (const std::string& line : module.logLines()) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Cuts off whatever precedes the searched text, so tests can compare the rest of a line exactly,
// including the result after the arrow. The log's order is kept, which lets a test check the order
// of calls.
std::vector<std::string> logLinesWith(const StandInModule& module, const std::string& text)
{
    std::vector<std::string> found;
    for (const std::string& line : module.logLines()) {
        if (line.find(text) != std::string::npos)
            found.push_back(line.substr(line.find(text)));
    }
    return found;
}

class SegaCdLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.isOpen());
        // Clears switches that an earlier test may have left in the module. A bare reset may
        // answer 0, while commands that set a switch are expected to answer more than 0, which is
        // why the tests use two different assertions.
        ASSERT_GE(module.control("reset"), 0);
    }

    // A CUE disc (track01.bin, with track02.mp3 when asked) in its own folder.
    QString disc(const QString& folderName, const DiscRecipe& recipe = {}) const
    {
        const QString folder = games.filePath(folderName);
        QDir().mkpath(folder);
        vcstandin::DataTrackRecipe data;
        data.regionByte = recipe.regionByte;
        data.mark32x = recipe.mark32x;
        const std::vector<uint8_t> track = vcstandin::buildDataTrack(data);
        // EXPECT is used in these helpers because a fatal ASSERT needs a function returning void,
        // and they return a path.
        EXPECT_TRUE(writeBytes(QDir(folder).filePath("track01.bin"),
                               QByteArray(reinterpret_cast<const char*>(track.data()), qsizetype(track.size()))));
        std::vector<vcstandin::CueFile> files {{"track01.bin", "BINARY", "MODE1/2048"}};
        if (recipe.mp3) {
            vcstandin::Mp3Recipe tone;
            std::string error;
            EXPECT_TRUE(vcstandin::writeMp3(QDir(folder).filePath("track02.mp3").toStdString(), tone, error)) << error;
            files.push_back({"track02.mp3", "MP3", "AUDIO"});
        }
        const std::string sheet = vcstandin::cueSheetText(files, false);
        // Only the last part of the folder name becomes the file name: "b/game" gives
        // b/game/game.cue. Two discs can so share a file name in different folders.
        const QString cue = QDir(folder).filePath(QFileInfo(folderName).fileName() + ".cue");
        EXPECT_TRUE(writeBytes(cue, QByteArray::fromStdString(sheet)));
        return cue;
    }

    QString chd(const QString& name) const
    {
        const std::vector<uint8_t> stub = vcstandin::buildChdStub();
        const QString path = games.filePath(name);
        EXPECT_TRUE(writeBytes(path, QByteArray(reinterpret_cast<const char*>(stub.data()), qsizetype(stub.size()))));
        return path;
    }

    // The entries are written as given; the tests pass paths relative to the games folder, where
    // the list itself lies.
    QString m3u(const QString& name, const QStringList& entries) const
    {
        const QString path = games.filePath(name);
        EXPECT_TRUE(writeBytes(path, entries.join(QLatin1Char('\n')).toUtf8() + '\n'));
        return path;
    }

    QString bios(const QString& name) const { return QDir(dataDir.path()).filePath(QStringLiteral("bios/") + name); }

    CoreHost console(const char* variant = "vcstandin") const
    {
        return CoreHost(QString::fromStdString(StandInModule::pathOf(variant)), dataDir.path());
    }

    StandInModule module;
    QTemporaryDir games;
    QTemporaryDir dataDir;
};

TEST_F(SegaCdLoader, ACueWithAnMp3TrackRunsOnAnAliasedBios)
{
    DiscRecipe recipe;
    recipe.mp3 = true;
    const QString cue = disc(QStringLiteral("game"), recipe);
    // The image lies in a subfolder under a name of its own. The core asks for bios_CD_U.bin, and
    // the log check below shows that this name opens through the host's virtual files.
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("dumps/usa-model2.bin")), 'U'));
    // The host is created, used and destroyed inside the function run on the emulation thread, so
    // no core call happens on the test's own thread.
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(cue, &error)) << error.toStdString();
        ASSERT_EQ(host.discs.size(), 1);
        const QString corePath = host.discs.at(0).corePath;
        // The core does not get the path of the user's CUE but one below the data folder's cd
        // directory, which is registered as a virtual file.
        EXPECT_TRUE(corePath.startsWith(QDir(dataDir.path()).filePath("cd/"))) << corePath.toStdString();
        EXPECT_TRUE(logHas(module, "vfs_open " + corePath.toStdString() + " -> 1 (vfs)"));
        EXPECT_TRUE(logHas(module, "vfs_open " + bios("bios_CD_U.bin").toStdString() + " -> 1 (vfs)"));
        EXPECT_EQ(module.query("disc_region"), "2");
        EXPECT_EQ(module.query("system_hw"), "132");
        uint8_t header[512] {};
        {
            // Calls made straight through coreApi need the host set as the current one; the scope
            // ends before the host's own methods run again.
            CurrentCoreHostScope scope(&host);
            ASSERT_TRUE(host.coreApi.cdHeader(header, sizeof header));
        }
        EXPECT_EQ(std::memcmp(header, "SEGADISCSYSTEM", 14), 0);
        // The audio track is opened in the course of loading and running. The core sees it as
        // track02.wav, though the folder holds only an MP3.
        for (int frame = 0; frame < 3; ++frame)
            host.runFrame(true, true);
        EXPECT_TRUE(logHas(module, "track02.wav -> 1 (vfs)"));
        EXPECT_EQ(host.gameName, QStringLiteral("game"));
        EXPECT_EQ(host.displayFileName, QStringLiteral("game.cue"));
        EXPECT_EQ(host.gamePath, QFileInfo(cue).absoluteFilePath());
        // The drive lists the files the user knows, not the virtual paths given to the core.
        EXPECT_EQ(host.discDrive().names(), QStringList({QFileInfo(cue).absoluteFilePath()}));
        EXPECT_EQ(host.discDrive().currentIndex(), 0u);
    });
}

// Without the core's header entry point a CUE disc is hashed from its
// files, a CHD not at all; with it the header is the core's.
TEST_F(SegaCdLoader, AchievementHashOfDiscs)
{
    const QString cue = disc(QStringLiteral("usa"));
    const QString image = chd(QStringLiteral("game.chd"));
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("us.bin")), 'U'));
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("eu.bin")), 'E'));
    runOnEmulationThread([&] {
        QString error;
        QString withHeader;
        {
            // The braces end the first host before the second one, on another variant, is created.
            CoreHost host = console();
            ASSERT_TRUE(host.loadRom(cue, &error)) << error.toStdString();
            EXPECT_EQ(host.achievements().consoleId(), 9u);
            // The hash has 32 characters. It is kept to compare with the one the variant without
            // the header call works out from the track files.
            withHeader = host.achievements().gameHash(&error);
            EXPECT_EQ(withHeader.size(), 32) << error.toStdString();
            EXPECT_TRUE(host.cdHeader.isEmpty()) << "the header buffer is cleared after hashing";
        }
        CoreHost host = console("vcstandin-no-cd-header");
        ASSERT_TRUE(host.loadRom(cue, &error)) << error.toStdString();
        // Both ways must give the same hash, or a disc would be identified differently depending
        // on the core.
        EXPECT_EQ(host.achievements().gameHash(&error), withHeader) << error.toStdString();
        // The CHD still loads and runs on this core; only its hash is out of reach, and that is
        // reported as a text instead of failing the load.
        ASSERT_TRUE(host.loadRom(image, &error)) << error.toStdString();
        EXPECT_TRUE(host.achievements().gameHash(&error).isEmpty());
        EXPECT_EQ(error, QStringLiteral("Для достижений CHD требуется ядро с доступом к заголовку диска."));
    });
}

TEST_F(SegaCdLoader, TheRegionOptionPicksTheBios)
{
    const QString cue = disc(QStringLiteral("usa"));
    // Only Europe has an image at first. The disc's region byte says USA, so the automatic setting
    // must refuse the load and name the file it expected.
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("eu.bin")), 'E'));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        EXPECT_FALSE(host.loadRom(cue, &error));
        EXPECT_EQ(error, QStringLiteral("Для региона «США» не найден BIOS: %1.").arg(bios("bios_CD_U.bin")));
        EXPECT_FALSE(host.coreLoaded) << "refused before the module is bound";
        // Binds the core without a game, because the refused loadRom above left it unloaded and
        // the option can be set only now.
        ASSERT_TRUE(host.load(&error)) << error.toStdString();
        // With "pal" the European image is used for a USA disc: the option overrides the region
        // byte.
        ASSERT_TRUE(host.setCoreOption("genesis_plus_gx_region_detect", "pal", &error));
        EXPECT_TRUE(host.loadRom(cue, &error)) << error.toStdString();
        EXPECT_TRUE(logHas(module, "vfs_open " + bios("bios_CD_E.bin").toStdString() + " -> 1 (vfs)"));
        ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("us.bin")), 'U'));
        // Back on automatic the disc's own region counts again, so the USA image written just
        // before is needed for this load.
        ASSERT_TRUE(host.setCoreOption("genesis_plus_gx_region_detect", "auto", &error));
        EXPECT_TRUE(host.loadRom(cue, &error)) << error.toStdString();
    });
}

TEST_F(SegaCdLoader, FailuresAndTheirTexts)
{
    const QString image = chd(QStringLiteral("game.chd"));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        // With no image of any region the load ends before the core is bound, which coreLoaded
        // confirms.
        EXPECT_FALSE(host.loadRom(image, &error));
        EXPECT_EQ(error, kNoBios);
        EXPECT_FALSE(host.coreLoaded);

        // A CHD names no region: any region with a BIOS will do.
        ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("bios_CD_E.bin")), 'E'));
        ASSERT_GT(module.control("refuse_load=1"), 0);
        // The BIOS is there now, so the core is reached and its refusal is what fails. The text
        // then lists the state of all three regions, since the CHD does not tell which one
        // matters.
        EXPECT_FALSE(host.loadRom(image, &error));
        EXPECT_EQ(error, QStringLiteral("Не удалось загрузить Sega CD. Проверьте образ, дорожки и BIOS региона.\n"
                                        "Для региона «Япония» не найден BIOS: %1.\n"
                                        "Для региона «США» не найден BIOS: %2.\n"
                                        "BIOS Sega CD для региона «Европа» установлен: %3")
                             .arg(bios("bios_CD_J.bin"), bios("bios_CD_U.bin"), bios("bios_CD_E.bin")));
        EXPECT_FALSE(host.gameLoaded);
        EXPECT_TRUE(host.discs.isEmpty());

        // Resetting first lifts the refusal from the block above, so the load gets past it and
        // fails at the check for the disc images, with a different text.
        ASSERT_GT(module.control("reset;disk_images_zero=1"), 0);
        EXPECT_FALSE(host.loadRom(image, &error));
        EXPECT_EQ(error, QStringLiteral("Ядро не распознало образ Sega CD.")) << error.toStdString();
        ASSERT_GE(module.control("reset"), 0);
        ASSERT_TRUE(host.loadRom(image, &error)) << error.toStdString();
        ASSERT_NE(host.coreApi.cdHeader, nullptr);
        uint8_t header[512];
        // Declared after the host, so it ends first and the host is never destroyed while a scope
        // still points to it.
        CurrentCoreHostScope scope(&host);
        EXPECT_FALSE(host.coreApi.cdHeader(header, sizeof header)) << "a CHD shows no header";
    });
}

TEST_F(SegaCdLoader, ACd32xDiscNeedsTheCoresCd32x)
{
    DiscRecipe recipe;
    recipe.mark32x = true;
    const QString cue = disc(QStringLiteral("x"), recipe);
    const QString plain = disc(QStringLiteral("plain"));
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("bios_CD_U.bin")), 'U'));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(plain, &error)) << error.toStdString();
        // Takes the 32X feature away from the running core; the reset further down gives it back,
        // after which the same disc loads.
        ASSERT_GT(module.control("features_clear=1"), 0);
        EXPECT_FALSE(host.loadRom(cue, &error));
        EXPECT_EQ(error, QStringLiteral("Этот диск требует CD32X, но загруженное ядро не поддерживает 32X."));
        EXPECT_TRUE(host.gameLoaded) << "the running game survives a failure before its save RAM write";
        EXPECT_EQ(host.displayFileName, QStringLiteral("plain.cue"));
        ASSERT_GE(module.control("reset"), 0);
        ASSERT_TRUE(host.loadRom(cue, &error)) << error.toStdString();
        // The CD32X disc uses the first built-in master text, while a cartridge gets v2 in a later
        // test. The other regions appear as "missing" instead of being left out.
        const QJsonObject identity = host.biosIdentity();
        EXPECT_EQ(identity.value("32X_M_BIOS.BIN").toString(), QStringLiteral("builtin-32x-m-v1"));
        EXPECT_EQ(identity.value("bios_CD_J.bin").toString(), QStringLiteral("missing"));
        EXPECT_EQ(identity.value("bios_CD_U.bin").toString(),
                  QString::fromLatin1(BiosManager::sha256Hex(segaCdBiosImage('U'))));
        EXPECT_EQ(identity.value("bios_CD_E.bin").toString(), QStringLiteral("missing"));
    });
}

// The program-RAM cart of a CD32X disc is part of the recording's options
// and of its contract.
TEST_F(SegaCdLoader, TheCd32xRamCartEntersTheDescriptionAndTheContract)
{
    DiscRecipe recipe;
    recipe.mark32x = true;
    const QString cue = disc(QStringLiteral("x"), recipe);
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("bios_CD_U.bin")), 'U'));
    const QString key = QStringLiteral("vimocorvisio_cd32x_ram_cart");
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(cue, &error)) << error.toStdString();
        // The contract of a load without the cart, kept to show that the later load with the cart
        // produces a different one.
        const QByteArray plainContract = host.recordingContractDigest;
        EXPECT_FALSE(RecordingIdentity(host).description(true).value("options").toObject().contains(key));
        // The description follows the host's field at once, before any reload. The core option,
        // the ABI tag and the contract digest are checked only after the next load.
        host.cd32xRamCartSize = 8;
        EXPECT_EQ(RecordingIdentity(host).description(true).value("options").toObject().value(key).toString(),
                  QStringLiteral("8"));
        ASSERT_TRUE(host.loadRom(cue, &error)) << error.toStdString();
        EXPECT_EQ(host.coreOptions.value(key.toUtf8()), "8");
        // After the load the same value also appears in the other form of the description, so both
        // agree on the running game.
        EXPECT_EQ(RecordingIdentity(host).description(false).value("options").toObject().value(key).toString(),
                  QStringLiteral("8"));
        EXPECT_EQ(host.recordingAbiTag, "vcstandin-recording-v1-cd32x-ram-strict-address-v1");
        EXPECT_NE(host.recordingContractDigest, plainContract);
    });
}

TEST_F(SegaCdLoader, PerGameSaveFolderOnlyWithoutTheCoresBackupRam)
{
    const QString cue = disc(QStringLiteral("Saved Game"));
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("bios_CD_U.bin")), 'U'));
    const QString folder = QDir(dataDir.path()).filePath(QStringLiteral("saves/Saved Game"));
    runOnEmulationThread([&] {
        // The order matters: the first variant must find the save folder absent after loading, and
        // the second one leads to its creation. Reversed, the first check would meet a folder left
        // from the run before.
        for (const char* variant : {"vcstandin-bram", "vcstandin"}) {
            CoreHost host = console(variant);
            // Set before the load, because the save directory override is worked out as part of
            // it.
            host.perGameCdBackup = true;
            QString error;
            ASSERT_TRUE(host.loadRom(cue, &error)) << variant << error.toStdString();
            // The override is set for both variants; what differs is only whether the folder is
            // created for the core's own file.
            EXPECT_EQ(host.saveDirectoryOverride, QDir::toNativeSeparators(folder).toUtf8());
            const bool coreKeepsBram = std::strcmp(variant, "vcstandin") == 0;
            EXPECT_TRUE(host.saveRamAutosave) << variant;
            EXPECT_EQ(QFileInfo(folder).isDir(), coreKeepsBram) << variant;
            if (!coreKeepsBram) {
                // The host writes the backup RAM the game changed into the game's folder.
                void* data = nullptr;
                size_t size = 0;
                const char* path = nullptr;
                {
                    CurrentCoreHostScope scope(&host);
                    ASSERT_TRUE(host.coreApi.getBram(0, &data, &size, &path));
                }
                // Changes one byte of the core's buffer in place, the way a running game would, so
                // that the flush has something new to write.
                static_cast<char*>(data)[0] = 'B';
                ASSERT_TRUE(host.flushSaveRam(&error)) << error.toStdString();
                EXPECT_EQ(fileBytes(QString::fromUtf8(path)).left(1), "B");
                EXPECT_TRUE(QString::fromUtf8(path).startsWith(folder)) << path;
            }
            host.unloadGame();
            // Checked after the unload, by which time the variant that keeps its own backup RAM
            // has written its file. For the other variant this name must never appear.
            EXPECT_EQ(QFileInfo::exists(QDir(folder).filePath("cd_bram_U.brm")), coreKeepsBram) << variant;
        }
    });
}

// The two discs differ in their tracks but share the file name game.cue, and the digest stays
// equal. It therefore must not be used as a digest of the disc's bytes.
TEST_F(SegaCdLoader, ContentDigestFollowsNameBiosAndRegionOption)
{
    const QString first = disc(QStringLiteral("a/game"));
    DiscRecipe other;
    other.mp3 = true;
    const QString second = disc(QStringLiteral("b/game"), other);
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("bios_CD_U.bin")), 'U'));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(first, &error)) << error.toStdString();
        const QByteArray digest = host.contentDigest;
        EXPECT_EQ(digest.size(), 32);
        ASSERT_TRUE(host.loadRom(second, &error)) << error.toStdString();
        EXPECT_EQ(host.contentDigest, digest) << "same file name, same BIOS set";
        ASSERT_TRUE(host.setCoreOption("genesis_plus_gx_region_detect", "ntsc-u", &error));
        // Works the digest out again without a reload, so the change of the option alone is what
        // makes the difference.
        host.discIdentity();
        EXPECT_NE(host.contentDigest, digest);
    });
}

TEST_F(SegaCdLoader, EveryDiscOfAListReachesTheDiskControl)
{
    const QString one = disc(QStringLiteral("disc1"));
    const QString two = disc(QStringLiteral("disc2"));
    const QString three = disc(QStringLiteral("disc3"));
    const QString list = m3u(QStringLiteral("Trilogy.m3u"), {"disc1/disc1.cue", "disc2/disc2.cue", "disc3/disc3.cue"});
    const QString single = disc(QStringLiteral("single"));
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("bios_CD_U.bin")), 'U'));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        module.clearLog();
        ASSERT_TRUE(host.loadRom(single, &error)) << error.toStdString();
        // Even a single disc goes through a full cycle of opening and closing the tray. No image
        // is replaced, since the core already has the only one from its load.
        EXPECT_EQ(logLinesWith(module, "disk_set_eject_state"),
                  (std::vector<std::string> {"disk_set_eject_state 1 -> 1", "disk_set_eject_state 0 -> 1"}));
        EXPECT_TRUE(logLinesWith(module, "disk_replace_image_index").empty());

        module.clearLog();
        ASSERT_TRUE(host.loadRom(list, &error)) << error.toStdString();
        // The game is named after the disc in the drive, not after the list file.
        EXPECT_EQ(host.gameName, QStringLiteral("disc1"));
        EXPECT_EQ(host.discIndex, 0);
        // The core knows the first disc from the load, so a list of three needs two more slots,
        // filled at the indices 1 and 2 below.
        EXPECT_EQ(logLinesWith(module, "disk_add_image_index").size(), 2u);
        const std::vector<std::string> replaced = logLinesWith(module, "disk_replace_image_index");
        ASSERT_EQ(replaced.size(), 2u);
        EXPECT_EQ(replaced[0], "disk_replace_image_index 1 " + QFileInfo(two).absoluteFilePath().toStdString() + " -> 1");
        EXPECT_EQ(replaced[1], "disk_replace_image_index 2 " + QFileInfo(three).absoluteFilePath().toStdString() + " -> 1");
        EXPECT_EQ(module.query("disk_ejected"), "0");
        EXPECT_EQ(host.discDrive().names().size(), 3);

        // Started on the second disc: every disc replaced, index 1 set.
        host.discIndex = 1;
        module.clearLog();
        ASSERT_TRUE(host.discDrive().insert(&error)) << error.toStdString();
        // With another disc current, the image in slot 0 can no longer be assumed right, so all
        // three are replaced before the index is set.
        EXPECT_EQ(logLinesWith(module, "disk_replace_image_index").size(), 3u);
        EXPECT_EQ(logLinesWith(module, "disk_set_image_index"), (std::vector<std::string> {"disk_set_image_index 1 -> 1"}));
        EXPECT_EQ(module.query("disk_index"), "1");
        EXPECT_EQ(host.discDrive().currentIndex(), 1u);

        // The tray: no call when it is already where it is wanted.
        bool attempted = true;
        module.clearLog();
        EXPECT_TRUE(host.discDrive().setTrayOpen(false, &error, &attempted));
        EXPECT_FALSE(attempted);
        EXPECT_TRUE(logLinesWith(module, "disk_set_eject_state").empty());
        EXPECT_TRUE(host.discDrive().setTrayOpen(true, &error, &attempted));
        EXPECT_TRUE(attempted);
        EXPECT_TRUE(host.discDrive().isTrayOpen());
        ASSERT_GT(module.control("disk_refuse=1"), 0);
        // A refused close is tried and reported, and the tray state stays with what the core
        // really did: still open.
        EXPECT_FALSE(host.discDrive().setTrayOpen(false, &error, &attempted));
        EXPECT_EQ(error, QStringLiteral("Не удалось изменить состояние привода Sega CD."));
        EXPECT_TRUE(host.discDrive().isTrayOpen());
        EXPECT_EQ(host.discDrive().names(), QStringList({QFileInfo(one).absoluteFilePath(),
                                                         QFileInfo(two).absoluteFilePath(),
                                                         QFileInfo(three).absoluteFilePath()}));
        // Unloading resets the drive as well. Without that the open tray and the three names would
        // be carried into the next game.
        host.unloadGame();
        EXPECT_FALSE(host.discDrive().isTrayOpen());
        EXPECT_TRUE(host.discDrive().names().isEmpty());
    });
}

TEST_F(SegaCdLoader, AnMp3TrackThatCannotBeServedFailsTheInsert)
{
    DiscRecipe recipe;
    recipe.mp3 = true;
    const QString cue = disc(QStringLiteral("tone"), recipe);
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("bios_CD_U.bin")), 'U'));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        // The track is good at this point and the load succeeds, so the failure below comes from
        // the file replaced afterwards.
        ASSERT_TRUE(host.loadRom(cue, &error)) << error.toStdString();
        // The stand-in opens the disc's tracks when its tray closes.
        ASSERT_TRUE(writeBytes(QDir(games.filePath("tone")).filePath("track02.mp3"), QByteArray(4000, '\0')));
        EXPECT_FALSE(host.discDrive().insert(&error));
        // The message names the virtual WAV the core asked for, not the MP3 behind it.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось открыть виртуальный файл "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("track02.wav"))) << error.toStdString();
    });
}

// The power cycle of a disc set: the current disc goes back in, the backup
// RAM the game wrote is in its file before the core loads again, and the stored BIOS choice is read again only
// with the settings applied.
TEST_F(SegaCdLoader, APowerCycleRestartsTheDiscSetWithItsBackupRam)
{
    for (const char* name : {"disc1", "disc2", "disc3"})
        disc(QString::fromLatin1(name));
    const QString list = m3u(QStringLiteral("Trilogy.m3u"), {"disc1/disc1.cue", "disc2/disc2.cue", "disc3/disc3.cue"});
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("bios_CD_U.bin")), 'U'));
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("other/usa.bin")), 'U'));
    // The host below runs on the "vcstandin-bram" variant, so its log and switches need a handle
    // of their own; the fixture's handle belongs to the default variant.
    StandInModule bramModule("vcstandin-bram");
    ASSERT_TRUE(bramModule.isOpen());
    runOnEmulationThread([&] {
        CoreHost host = console("vcstandin-bram");
        QString error;
        ASSERT_TRUE(host.loadRom(list, &error)) << error.toStdString();
        bool changed = false;
        // Moves to the second disc, so a restart that fell back to the first would show as index 0
        // further down.
        ASSERT_TRUE(host.discDrive().select(1, &error, &changed)) << error.toStdString();
        void* data = nullptr;
        size_t size = 0;
        const char* path = nullptr;
        {
            CurrentCoreHostScope scope(&host);
            ASSERT_TRUE(host.coreApi.getBram(0, &data, &size, &path));
        }
        // The path is copied now, because the pointer belongs to the core and the power cycle
        // tears that down.
        const QString bramFile = QString::fromUtf8(path);
        static_cast<char*>(data)[0] = 'B';
        for (int frame = 0; frame < 3; ++frame)
            host.runFrame(true, true);
        {
            // The inner braces destroy the QSettings object, which writes its changes to the file
            // before the power cycle may read it.
            QSettings settings(QDir(dataDir.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
            settings.setValue(QStringLiteral("bios/segaCd2"), bios(QStringLiteral("other/usa.bin")));
        }

        ASSERT_TRUE(host.powerCycle(&error, false)) << error.toStdString();
        // The choices are stored by region minus one, so index 1 belongs to region 2. The new
        // value is on disk, yet without applying the settings the host keeps its old, empty
        // choice.
        EXPECT_TRUE(host.segaCdBiosChoices[1].isEmpty());
        // Written before the teardown, for the core to read at its load.
        EXPECT_EQ(fileBytes(bramFile).left(1), "B");
        bramModule.clearLog();
        ASSERT_TRUE(host.powerCycle(&error, true)) << error.toStdString();
        EXPECT_EQ(host.segaCdBiosChoices[1], bios(QStringLiteral("other/usa.bin")));
        // The restart really unloads and loads the game instead of resetting it, which is why the
        // core can pick up the new BIOS and the saved RAM.
        EXPECT_TRUE(logHas(bramModule, "retro_unload_game"));
        EXPECT_TRUE(host.gameLoaded);
        EXPECT_EQ(host.discs.size(), 3);
        EXPECT_EQ(host.discDrive().currentIndex(), 1u);
        // The counter starts again at 0, and the next frame makes it 1, so the restarted game also
        // runs.
        EXPECT_EQ(host.frameCounter, 0u);
        host.runFrame(true, true);
        EXPECT_EQ(host.frameCounter, 1u);

        // A load the core refuses after the teardown leaves no game.
        ASSERT_GT(bramModule.control("refuse_load=1@1"), 0);
        // The old game has been torn down by the time the core refuses, so there is nothing to go
        // back to; the host must not claim a loaded game or discs.
        EXPECT_FALSE(host.powerCycle(&error, true));
        EXPECT_EQ(error, QStringLiteral("Genesis Plus GX не смог перезапустить ROM."));
        EXPECT_FALSE(host.gameLoaded);
        EXPECT_TRUE(host.discs.isEmpty());
    });
}

// A region change power-cycles the disc game (the session does it): the new
// region's BIOS must be there first, and the core then reads it.
TEST_F(SegaCdLoader, ARegionChangeRestartsTheDiscOnThatRegionsBios)
{
    const QString cue = disc(QStringLiteral("game"));
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("bios_CD_U.bin")), 'U'));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(cue, &error)) << error.toStdString();
        bool changed = true;
        // Europe has no image yet, so the change is refused before anything is touched: the flag
        // goes from true to false and the game keeps running.
        EXPECT_FALSE(host.setRegion(3, &error, &changed));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(changed);
        EXPECT_TRUE(host.gameLoaded);

        ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("bios_CD_E.bin")), 'E'));
        ASSERT_TRUE(host.setRegion(3, &error, &changed)) << error.toStdString();
        ASSERT_TRUE(changed);
        // Drops the lines of the first load, which opened the USA file. Otherwise the check that
        // the restart does not touch it could not hold.
        module.clearLog();
        ASSERT_TRUE(host.powerCycle(&error, true)) << error.toStdString();
        EXPECT_TRUE(logHas(module, "bios_CD_E.bin"));
        // The old region's file must not be opened at all during the restart; finding both names
        // would mean that the core still reads the earlier BIOS.
        EXPECT_FALSE(logHas(module, "bios_CD_U.bin"));
    });
}

// Registering the discs again drops only earlier disc entries: the BIOS
// names the core reads stay served or hidden.
TEST_F(SegaCdLoader, RegisteringDiscsKeepsTheBiosNames)
{
    DiscRecipe recipe;
    recipe.mp3 = true;
    const QString cue = disc(QStringLiteral("tone"), recipe);
    ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("us.bin")), 'U'));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(cue, &error)) << error.toStdString();
        // A made-up entry below the cd folder, standing for one left over from discs registered
        // before. Its path matches no current disc.
        const QString stray = QDir(dataDir.path()).filePath(QStringLiteral("cd/0000000000000000/game.cue"));
        QByteArray sheet("stale");
        registerMemoryFile(stray, sheet);
        ASSERT_TRUE(host.discDrive().registerVirtualFiles(&error)) << error.toStdString();
        // The leftover entry is gone and the current disc is served again, so the new registration
        // first clears the cd entries and then adds its own.
        EXPECT_EQ(findVirtualFile(stray), nullptr);
        ASSERT_NE(findVirtualFile(host.discs.at(0).corePath), nullptr);
        const VirtualFileEntry* usa = findVirtualFile(bios(QStringLiteral("bios_CD_U.bin")));
        ASSERT_NE(usa, nullptr);
        EXPECT_EQ(usa->kind, VirtualFileKind::Alias);
        // The alias sends the standard name to the user's file, whose own name is us.bin.
        EXPECT_EQ(usa->backingPath, bios(QStringLiteral("us.bin")));
        const VirtualFileEntry* japan = findVirtualFile(bios(QStringLiteral("bios_CD_J.bin")));
        ASSERT_NE(japan, nullptr);
        // A region without an image has an entry too, marked as hidden, so a lookup of its
        // standard name does not come back empty.
        EXPECT_EQ(japan->kind, VirtualFileKind::Hidden);
    });
}

TEST(BiosFileStatus, SizesNamesAndBuiltinTexts)
{
    QTemporaryDir folder;
    // Three empty strings: no automatic image for any of the regions.
    const std::array<QString, 3> automatic;
    // Names are compared with their case. The lower-case form is unknown and gives an empty text,
    // while the exact name of an absent file gives "missing".
    EXPECT_TRUE(biosFileStatus(folder.path(), QStringLiteral("bios_cd_j.bin"), false, automatic).isEmpty());
    EXPECT_EQ(biosFileStatus(folder.path(), QStringLiteral("bios_CD_J.bin"), false, automatic), QStringLiteral("missing"));
    // The flag selects between the two built-in master texts and matters only while no valid file
    // is present.
    EXPECT_EQ(biosFileStatus(folder.path(), QStringLiteral("32X_M_BIOS.BIN"), true, automatic),
              QStringLiteral("builtin-32x-m-v2"));
    EXPECT_EQ(biosFileStatus(folder.path(), QStringLiteral("32X_M_BIOS.BIN"), false, automatic),
              QStringLiteral("builtin-32x-m-v1"));
    // A wrong size never resolves, so it reads as no file at all.
    ASSERT_TRUE(writeBiosFile(QDir(folder.path()).filePath("32X_M_BIOS.BIN"), QByteArray(2047, 'm')));
    EXPECT_EQ(biosFileStatus(folder.path(), QStringLiteral("32X_M_BIOS.BIN"), true, automatic),
              QStringLiteral("builtin-32x-m-v2"));
    const QByteArray master = seamed32xPart(1);
    ASSERT_TRUE(writeBiosFile(QDir(folder.path()).filePath("32X_M_BIOS.BIN"), master));
    // A file that passes the checks wins over the built-in, and its SHA-256 becomes the status, so
    // a different file gives a different identity.
    EXPECT_EQ(biosFileStatus(folder.path(), QStringLiteral("32X_M_BIOS.BIN"), true, automatic),
              QString::fromLatin1(BiosManager::sha256Hex(master)));
    // The second built-in exists for the master alone here: with the same flag set, this name
    // still reports v1.
    EXPECT_EQ(biosFileStatus(folder.path(), QStringLiteral("32X_G_BIOS.BIN"), true, automatic),
              QStringLiteral("builtin-32x-g-v1"));
}

// A cartridge takes v2 for the master and v1 for the slave. Its identity has no Sega CD names at
// all, where a CD32X disc lists them even when they are missing.
TEST_F(SegaCdLoader, A32xCartridgeWithoutMasterBiosUsesTheSecondBuiltin)
{
    vcstandin::RomRecipe recipe;
    recipe.family = vcstandin::Family::Mega32x;
    const std::vector<uint8_t> rom = vcstandin::buildToyRom(recipe);
    const QString game = games.filePath(QStringLiteral("x.32x"));
    ASSERT_TRUE(writeBytes(game, QByteArray(reinterpret_cast<const char*>(rom.data()), qsizetype(rom.size()))));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(game, &error)) << error.toStdString();
        EXPECT_EQ(host.biosStatus32x.value("32X_M_BIOS.BIN").toString(), QStringLiteral("builtin-32x-m-v2"));
        EXPECT_EQ(host.biosStatus32x.value("32X_S_BIOS.BIN").toString(), QStringLiteral("builtin-32x-s-v1"));
        EXPECT_FALSE(host.biosIdentity().contains("bios_CD_J.bin"));
    });
}

// ---- changing discs ------------------------------------------------------------

class DiscChanges : public SegaCdLoader {
protected:
    // The base step has to run first: it checks and resets the module before the three discs,
    // their list and one USA image are written.
    void SetUp() override
    {
        SegaCdLoader::SetUp();
        disc(QStringLiteral("disc1"));
        disc(QStringLiteral("disc2"));
        disc(QStringLiteral("disc3"));
        list = m3u(QStringLiteral("Trilogy.m3u"), {"disc1/disc1.cue", "disc2/disc2.cue", "disc3/disc3.cue"});
        ASSERT_TRUE(writeSegaCdBios(bios(QStringLiteral("dumps/usa.bin")), 'U'));
    }

    // Returns a copy of the console's work RAM, not a view, so a value taken earlier stays
    // comparable after the game has run on or a change was rolled back. A core without that memory
    // gives an empty array.
    static QByteArray workRam(CoreHost& host)
    {
        CurrentCoreHostScope scope(&host);
        const char* ram = static_cast<const char*>(host.coreApi.getMemoryData(VCORE_MEMORY_SYSTEM_RAM));
        return ram ? QByteArray(ram, qsizetype(host.coreApi.getMemorySize(VCORE_MEMORY_SYSTEM_RAM))) : QByteArray();
    }

    QString list;
};

TEST_F(DiscChanges, ADiscOfTheSetGoesInAndARefusalPutsThePreviousBack)
{
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(list, &error)) << error.toStdString();
        bool changed = true;
        // Only calls made by the next select are wanted. Choosing the disc that is already in,
        // with the tray closed, must not reach the core; the prefix "disk_set" covers both the
        // tray and the index calls.
        module.clearLog();
        EXPECT_TRUE(host.discDrive().select(0, &error, &changed));
        EXPECT_FALSE(changed);
        EXPECT_TRUE(logLinesWith(module, "disk_set").empty());

        ASSERT_TRUE(host.discDrive().setTrayOpen(true, &error, nullptr));
        // With the tray open the same disc is a real change: it goes in and the tray closes.
        EXPECT_TRUE(host.discDrive().select(0, &error, &changed)) << error.toStdString();
        EXPECT_TRUE(changed);
        EXPECT_FALSE(host.discDrive().isTrayOpen());

        const QByteArray firstDigest = host.contentDigest;
        // Fills the stored hash first. Without it, the later check that the change drops the hash
        // would pass for the wrong reason.
        ASSERT_FALSE(host.achievements().gameHash(&error).isEmpty()) << error.toStdString();
        module.clearLog();
        const QByteArray ramBeforeChange = workRam(host);
        ASSERT_TRUE(host.discDrive().select(2, &error, &changed)) << error.toStdString();
        // The game counts the tray's openings: a refused change that leaves
        // the RAM as it was has put the console's state back.
        EXPECT_NE(workRam(host), ramBeforeChange);
        EXPECT_FALSE(host.achievements().hasGameHash()) << "the next identification hashes the new disc";
        EXPECT_EQ(logLinesWith(module, "disk_set_image_index"), std::vector<std::string> {"disk_set_image_index 2 -> 1"});
        EXPECT_EQ(host.discIndex, 2);
        EXPECT_EQ(host.gameName, QStringLiteral("disc3"));
        EXPECT_NE(host.contentDigest, firstDigest);
        EXPECT_EQ(host.discDrive().currentIndex(), 2u);
        EXPECT_FALSE(host.discDrive().isTrayOpen());

        // Lets the game run on so that its RAM belongs to this moment. A rollback must bring back
        // exactly this state and not the one from just after the load.
        for (int frame = 0; frame < 3; ++frame)
            host.runFrame(true, true);
        const QByteArray ram = workRam(host);
        const QByteArray thirdDigest = host.contentDigest;
        for (const char* refusal : {"disk_refuse=set_index@1", "disk_refuse=close@1"}) {
            // The reset removes the previous refusal, so each pass fails in one place only: once
            // at setting the index and once at closing the tray.
            ASSERT_GT(module.control(std::string("reset;") + refusal), 0);
            module.clearLog();
            EXPECT_FALSE(host.discDrive().select(0, &error, &changed)) << refusal;
            EXPECT_TRUE(error.endsWith(QStringLiteral("Ядро не смогло прочитать выбранный диск."))) << error.toStdString();
            // The flag is true although the disc is the old one again: the drive was touched and
            // the state restored, which a caller has to know about.
            EXPECT_TRUE(changed);
            EXPECT_EQ(host.discIndex, 2) << refusal;
            EXPECT_EQ(host.gameName, QStringLiteral("disc3"));
            EXPECT_EQ(host.contentDigest, thirdDigest);
            EXPECT_EQ(module.query("disk_index"), "2") << refusal;
            EXPECT_FALSE(host.discDrive().isTrayOpen()) << refusal;
            EXPECT_EQ(workRam(host), ram);
        }

        // A disc whose file changed is refused before the tray moves.
        ASSERT_TRUE(writeBytes(games.filePath("disc2/track01.bin"), QByteArray(4096, 'x')));
        module.clearLog();
        EXPECT_FALSE(host.discDrive().select(1, &error, &changed));
        EXPECT_EQ(error, QStringLiteral("Образ или дорожка изменились. Откройте игру заново: %1")
                             .arg(QFileInfo(games.filePath("disc2/track01.bin")).absoluteFilePath()));
        EXPECT_FALSE(changed);
        // The file check comes before the first tray call, so there is nothing to roll back here
        // and the RAM is untouched.
        EXPECT_TRUE(logLinesWith(module, "disk_set_eject_state").empty());
        EXPECT_EQ(workRam(host), ram);
    });
}

// A recording starts on its own disc of the set once that disc's files and
// the core's CD32X support are checked.
TEST_F(DiscChanges, ARecordingStartsOnItsDiscOnceTheDiscIsChecked)
{
    DiscRecipe cd32x;
    cd32x.mark32x = true;
    disc(QStringLiteral("mars"), cd32x);
    const QString withMars = m3u(QStringLiteral("Mars.m3u"), {"disc1/disc1.cue", "mars/mars.cue"});
    // The list opens with a plain disc, so it loads on this core as well. The CD32X disc in second
    // place becomes a problem only when a recording asks for it.
    const StandInModule withBram("vcstandin-bram");
    runOnEmulationThread([&] {
        CoreHost host = console("vcstandin-bram");
        QString error;
        ASSERT_TRUE(host.loadRom(list, &error)) << error.toStdString();
        QJsonObject description = RecordingIdentity(host).description(false);
        description.insert(QStringLiteral("discIndex"), 2);
        // Applying the description moves the host to the disc it names: index 2, the third disc,
        // with its name and the core's own index following.
        ASSERT_TRUE(RecordingOptionSet(host).applyRecordingIdentity(description, &error)) << error.toStdString();
        EXPECT_EQ(host.discIndex, 2);
        EXPECT_EQ(host.gameName, QStringLiteral("disc3"));
        EXPECT_EQ(withBram.query("disk_index"), "2");

        // The same bytes written again: the identity holds, the file's time does not.
        QFile track(games.filePath("disc2/track01.bin"));
        ASSERT_TRUE(track.open(QIODevice::ReadWrite));
        // Moves the file's time back by a minute without touching a byte. That alone is enough to
        // refuse the disc, since the check does not rely on the contents being different.
        ASSERT_TRUE(track.setFileTime(track.fileTime(QFileDevice::FileModificationTime).addSecs(-60),
                                      QFileDevice::FileModificationTime));
        track.close();
        description.insert(QStringLiteral("discIndex"), 1);
        EXPECT_FALSE(RecordingOptionSet(host).applyRecordingIdentity(description, &error));
        EXPECT_EQ(error, QStringLiteral("Образ или дорожка изменились. Откройте игру заново: %1")
                             .arg(QFileInfo(games.filePath("disc2/track01.bin")).absoluteFilePath()));
        // A refusal leaves the drive on the disc from the successful call before, not on the first
        // one.
        EXPECT_EQ(host.discIndex, 2);

        ASSERT_TRUE(host.loadRom(withMars, &error)) << error.toStdString();
        description = RecordingIdentity(host).description(false);
        description.insert(QStringLiteral("discIndex"), 1);
        // The current disc is plain and its identity matches, so the requested disc's need for
        // CD32X is the one thing that stops the recording.
        EXPECT_FALSE(RecordingOptionSet(host).applyRecordingIdentity(description, &error));
        EXPECT_EQ(error, QStringLiteral("Для выбранного диска записи требуется ядро CD32X."));
        EXPECT_EQ(host.discIndex, 0);
    });
}

TEST_F(DiscChanges, ASwappedDiscReplacesTheCurrentOneOrLeavesTheGameAsItWas)
{
    const QString other = disc(QStringLiteral("other"));
    DiscRecipe cd32x;
    cd32x.mark32x = true;
    const QString mars = disc(QStringLiteral("mars"), cd32x);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        bool changed = false;
        // Without a running game there is no drive to change, and the call is refused with a text
        // of its own.
        EXPECT_FALSE(host.discDrive().swap(other, &error, &changed));
        EXPECT_EQ(error, QStringLiteral("Игра Sega CD не запущена."));
        ASSERT_TRUE(host.loadRom(list, &error)) << error.toStdString();
        // A CD32X disc cannot be swapped into a running game, even on a core that could load it;
        // the user is sent to opening it as a new game.
        EXPECT_FALSE(host.discDrive().swap(mars, &error, &changed));
        EXPECT_EQ(error, QStringLiteral("Для CD32X откройте образ через «Открыть игру»."));
        EXPECT_FALSE(changed);

        for (int frame = 0; frame < 3; ++frame)
            host.runFrame(true, true);
        // Taken after some frames, so that a console restored to its state after loading would be
        // noticed.
        const QByteArray ram = workRam(host);
        const QString first = host.discs.at(0).imagePath;
        ASSERT_GT(module.control("disk_refuse=replace@1"), 0);
        // The first failure happens at replacing the image. The old disc goes back, the tray is
        // closed and the RAM matches the copy.
        EXPECT_FALSE(host.discDrive().swap(other, &error, &changed));
        EXPECT_EQ(error, QStringLiteral("Не удалось вставить диск. Предыдущий диск восстановлен."));
        EXPECT_TRUE(changed);
        EXPECT_EQ(host.discs.at(0).imagePath, first);
        EXPECT_EQ(workRam(host), ram);
        EXPECT_FALSE(host.discDrive().isTrayOpen());

        ASSERT_GT(module.control("reset;disk_refuse=close@1"), 0);
        // This time the image was accepted and the closing tray fails. The text may start with a
        // further reason, so only its end is compared.
        EXPECT_FALSE(host.discDrive().swap(other, &error, &changed));
        EXPECT_TRUE(error.endsWith(QStringLiteral("Не удалось вставить диск. Предыдущий диск восстановлен.")))
            << error.toStdString();
        EXPECT_EQ(host.discs.at(0).imagePath, first);
        EXPECT_EQ(host.gameName, QStringLiteral("disc1"));
        EXPECT_FALSE(host.discDrive().isTrayOpen());

        ASSERT_GT(module.control("reset;disk_refuse=replace@2"), 0);
        // Here putting the old disc back fails too. The tray stays open instead of pretending that
        // a disc is in, while the host's list still names the old one.
        EXPECT_FALSE(host.discDrive().swap(other, &error, &changed));
        EXPECT_EQ(error, QStringLiteral("Не удалось вставить диск. Привод оставлен открытым."));
        EXPECT_TRUE(host.discDrive().isTrayOpen());
        EXPECT_EQ(host.discs.at(0).imagePath, first);

        ASSERT_GE(module.control("reset"), 0);
        // The swap begins with the tray left open by the failure above and must still end with it
        // closed.
        ASSERT_TRUE(host.discDrive().swap(other, &error, &changed)) << error.toStdString();
        // The new disc takes the place of the current one in the set; it is not appended, so the
        // count stays at 3.
        EXPECT_EQ(host.discs.size(), 3);
        EXPECT_EQ(host.discs.at(0).imagePath, QFileInfo(other).absoluteFilePath());
        EXPECT_EQ(host.gameName, QStringLiteral("other"));
        EXPECT_FALSE(host.discDrive().isTrayOpen());
        // The core's images come back as one text separated by '|', so the part before the first
        // one is slot 0. It must hold the new disc's virtual path in native form.
        EXPECT_EQ(module.query("disk_images").substr(0, module.query("disk_images").find('|')),
                  QDir::toNativeSeparators(host.discs.at(0).corePath).toStdString());
        // A swap registers the discs' virtual files anew, and the BIOS entries must outlast that
        // or the core could no longer open its BIOS.
        EXPECT_TRUE(virtualFiles().contains(normalizeCorePath(bios("bios_CD_U.bin"))))
            << "the BIOS names are still served";
    });
}

// The stand-in reads the audio tracks of the disc it loaded whenever its
// tray closes, as a drive checks its disc.
TEST_F(DiscChanges, ARolledBackSwapServesTheOldDiscsMp3TracksAsTheTrayCloses)
{
    DiscRecipe recipe;
    recipe.mp3 = true;
    const QString tone = disc(QStringLiteral("tone"), recipe);
    const QString other = disc(QStringLiteral("other"));
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        bool changed = false;
        ASSERT_TRUE(host.loadRom(tone, &error)) << error.toStdString();
        // The two refusals cover a failure before the new disc is accepted and one after it. Both
        // have to end with the old disc's tracks readable.
        for (const char* refusal : {"disk_refuse=close@1", "disk_refuse=replace@1"}) {
            ASSERT_GT(module.control(std::string("reset;") + refusal), 0);
            module.clearLog();
            EXPECT_FALSE(host.discDrive().swap(other, &error, &changed)) << refusal;
            EXPECT_TRUE(error.endsWith(QStringLiteral("Не удалось вставить диск. Предыдущий диск восстановлен.")))
                << refusal << ": " << error.toStdString();
            EXPECT_EQ(host.gameName, QStringLiteral("tone"));
            const std::vector<std::string> track = logLinesWith(module, "track02.wav -> ");
            // Needed because the loop below would pass without checking anything if the track had
            // not been read.
            ASSERT_FALSE(track.empty()) << refusal << ": the closing tray reads the track";
            for (const std::string& line : track)
                EXPECT_EQ(line, "track02.wav -> 1 (vfs)") << refusal;
            EXPECT_TRUE(virtualFiles().contains(normalizeCorePath(host.discs.at(0).corePath)));
        }
    });
}

// A track the core cannot read as the tray closes fails the change, which is
// rolled back like a refusal. The stand-in checks the tracks of the disc it
// loaded, so the swap puts that disc in again after its MP3 file went bad.
TEST_F(DiscChanges, ATrackErrorWhileTheTrayClosesFailsTheChange)
{
    DiscRecipe recipe;
    recipe.mp3 = true;
    const QString tone = disc(QStringLiteral("tone"), recipe);
    const QString set = m3u(QStringLiteral("Tone.m3u"), {"tone/tone.cue", "disc2/disc2.cue"});
    const QString brokenTrack = QDir(games.filePath("tone")).filePath("track02.mp3");
    // Lets one body test two ways of changing a disc. Each case brings the file to load, the
    // change to make and the text that must end the error.
    struct Case {
        const char* name;
        QString game;
        std::function<bool(CoreHost&, QString*, bool*)> change;
        QString refusal;
    };
    const std::vector<Case> cases {
        {"select", set, [](CoreHost& host, QString* error, bool* changed) {
             return host.discDrive().select(1, error, changed);
         }, QStringLiteral("Ядро не смогло прочитать выбранный диск.")},
        {"swap", tone, [&](CoreHost& host, QString* error, bool* changed) {
             return host.discDrive().swap(tone, error, changed);
         }, QStringLiteral("Не удалось вставить диск. Предыдущий диск восстановлен.")},
    };
    for (const Case& test : cases) {
        // Writes the disc afresh for each case, because the case before left its MP3 file
        // unreadable and the load would not succeed with it.
        disc(QStringLiteral("tone"), recipe);
        runOnEmulationThread([&] {
            CoreHost host = console();
            QString error;
            bool changed = false;
            ASSERT_TRUE(host.loadRom(test.game, &error)) << error.toStdString();
            // Broken only after the load, so the running game is sound and the change is the first
            // to meet the bad file.
            ASSERT_TRUE(writeBytes(brokenTrack, QByteArray(4000, '\0')));
            EXPECT_FALSE(test.change(host, &error, &changed)) << test.name;
            // The error holds both parts: the virtual file that could not be opened comes first,
            // and the text of the failed change follows at the end.
            EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось открыть виртуальный файл ")))
                << test.name << ": " << error.toStdString();
            EXPECT_TRUE(error.endsWith(test.refusal)) << test.name << ": " << error.toStdString();
            EXPECT_TRUE(changed);
            EXPECT_EQ(host.discIndex, 0) << test.name;
            EXPECT_EQ(host.gameName, QStringLiteral("tone")) << test.name;
            // The rollback ends with a closed tray although the MP3 on disk is still bad.
            EXPECT_FALSE(host.discDrive().isTrayOpen()) << test.name;
        });
    }
}
} // namespace
