// The built program opening a cartridge from its command line on the
// stand-in core, in smoke-test mode.
#include "app/program_runner.h"
#include "support/file_bytes.h"
#include "support/bios_images.h"
#include "support/standin_module.h"
#include "testcore/fixture/disc_writer.h"
#include "testcore/fixture/mmi_writer.h"
#include "testcore/fixture/mp3_writer.h"
#include "testcore/fixture/rom_writer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray toyImage(vcstandin::Family family = vcstandin::Family::MegaDrive)
{
    vcstandin::RomRecipe recipe;
    recipe.family = family;
    const std::vector<uint8_t> rom = vcstandin::buildToyRom(recipe);
    return QByteArray(reinterpret_cast<const char*>(rom.data()), qsizetype(rom.size()));
}

class CartridgeProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(work.isValid()); }

    // The program in smoke-test mode with the stand-in core, its call log
    // written to core.log.
    ProgramRun smokeTest(const QString& gamePath) const
    {
        QProcessEnvironment environment = programEnvironment();
        environment.insert(QStringLiteral("VCSTANDIN_LOG_FILE"), work.filePath(QStringLiteral("core.log")));
        const QString core = QString::fromStdString(StandInModule::pathOf("vcstandin"));
        return runProgram({QStringLiteral("--data"), work.filePath(QStringLiteral("data")),
                              QStringLiteral("--smoke-test"), QStringLiteral("--core"), core, gamePath},
            builtProgram(), environment);
    }

    QByteArray coreLog() const { return fileBytes(work.filePath(QStringLiteral("core.log"))); }

    QTemporaryDir work;
};

TEST_F(CartridgeProgram, SmokeTestRunsTheGameAndEndsWithZero)
{
    const QString game = work.filePath(QStringLiteral("toy.md"));
    ASSERT_TRUE(writeBytes(game, toyImage()));
    const ProgramRun run = smokeTest(game);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QByteArray log = coreLog();
    EXPECT_TRUE(log.contains("retro_load_game")) << log.left(2000).toStdString();
    EXPECT_TRUE(log.contains("retro_run"));
}

// The size is refused before the core is bound, so the core sees no game.
TEST_F(CartridgeProgram, SmokeTestOfATooSmallGameEndsWithTwo)
{
    const QString game = work.filePath(QStringLiteral("toy.md"));
    ASSERT_TRUE(writeBytes(game, toyImage().left(511)));
    const ProgramRun run = smokeTest(game);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
    EXPECT_FALSE(coreLog().contains("retro_load_game"));
}

// A Sega CD disc from the command line runs with a BIOS of its region and
// ends with 2 without one.
TEST_F(CartridgeProgram, SmokeTestOfACueDiscNeedsItsBios)
{
    vcstandin::DataTrackRecipe data;
    data.regionByte = 'U';
    const std::vector<uint8_t> track = vcstandin::buildDataTrack(data);
    ASSERT_TRUE(writeBytes(work.filePath(QStringLiteral("track01.bin")), toBytes(track)));
    const QString cue = work.filePath(QStringLiteral("game.cue"));
    ASSERT_TRUE(writeBytes(cue, QByteArray::fromStdString(vcstandin::cueSheetText({{"track01.bin"}}, false))));
    ProgramRun run = smokeTest(cue);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
    EXPECT_FALSE(coreLog().contains("retro_load_game"));

    ASSERT_TRUE(writeSegaCdBios(work.filePath(QStringLiteral("data/bios/some dump.bin")), 'U'));
    QFile::remove(work.filePath(QStringLiteral("core.log")));
    run = smokeTest(cue);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QByteArray log = coreLog();
    EXPECT_TRUE(log.contains("retro_load_game " + cue.toUtf8())) << log.left(3000).toStdString();
    EXPECT_TRUE(log.contains("disk_set_eject_state 0 -> 1"));
    EXPECT_TRUE(log.contains("retro_run"));
}

// A MegaLD image without its region's PAC-S BIOS ends with 2 and the BIOS
// message, before the core sees it.
TEST_F(CartridgeProgram, SmokeTestOfAMegaLdImageWithoutPacSBiosEndsWithTwo)
{
    const QString game = work.filePath(QStringLiteral("game.mmi"));
    std::string error;
    ASSERT_TRUE(vcstandin::writeMmiImage(game.toStdString(), vcstandin::MmiImageRecipe {}, error)) << error;
    const ProgramRun run = smokeTest(game);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("No verified MegaLD BIOS PAC-S1 Japan v1.02 found.")) << run.errors.toStdString();
    EXPECT_FALSE(coreLog().contains("retro_load_game"));
}

// The Paprium cartridge beside its soundtrack: the core learns the tracks'
// lengths through the music callback.
TEST_F(CartridgeProgram, APapriumCartridgePlaysTheSoundtrackBesideIt)
{
    vcstandin::RomRecipe recipe;
    recipe.header.flags = vcstandin::ToyHeader::kPaprium;
    const QString game = work.filePath(QStringLiteral("paprium.md"));
    ASSERT_TRUE(vcstandin::writeToyRom(game.toStdString(), recipe));
    vcstandin::Mp3Recipe track;
    track.seconds = 0.3;
    std::string error;
    ASSERT_TRUE(vcstandin::writeMp3(work.filePath(QStringLiteral("01 Theme of Paprium.mp3")).toStdString(), track,
                                    error))
        << error;
    const ProgramRun run = smokeTest(game);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QByteArray log = coreLog();
    EXPECT_TRUE(log.contains("retro_vimocorvisio_set_paprium_music set")) << log.left(2000).toStdString();
    const qsizetype at = log.indexOf("paprium_track 57 length ");
    ASSERT_GE(at, 0) << log.left(3000).toStdString();
    EXPECT_GT(log.mid(at + 24, 12).split(' ').first().toLongLong(), 0);
    EXPECT_TRUE(log.contains(" rate 44100"));
}

// The 32X BIOS names reach the core only through the host's file system:
// hidden while no BIOS is installed, an alias of the installed file after.
TEST_F(CartridgeProgram, A32xGameReadsItsBiosThroughTheHost)
{
    const QString game = work.filePath(QStringLiteral("game.32x"));
    ASSERT_TRUE(writeBytes(game, toyImage(vcstandin::Family::Mega32x)));
    const QString biosFolder = work.filePath(QStringLiteral("data/bios"));
    ProgramRun run = smokeTest(game);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QByteArray log = coreLog();
    for (const char* name : {"32X_G_BIOS.BIN", "32X_M_BIOS.BIN", "32X_S_BIOS.BIN"})
        EXPECT_TRUE(log.contains("vfs_open " + QDir(biosFolder).filePath(name).toUtf8() + " -> 0 (vfs)")) << name;
    EXPECT_TRUE(log.contains("bios_used builtin")) << log.left(3000).toStdString();

    // A file under the canonical name that is not the genuine image stays
    // hidden: the core runs its built-in code. (The genuine image's way
    // through the alias is tested in the process, with a seamed digest.)
    const QByteArray bios = QByteArray(2048, 'M');
    ASSERT_TRUE(QDir().mkpath(biosFolder));
    ASSERT_TRUE(writeBytes(QDir(biosFolder).filePath("32X_M_BIOS.BIN"), bios));
    QFile::remove(work.filePath(QStringLiteral("core.log")));
    run = smokeTest(game);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    log = coreLog();
    EXPECT_FALSE(log.contains("bios 32X_M_BIOS.BIN")) << log.left(3000).toStdString();
    EXPECT_TRUE(log.contains("bios_used builtin"));
}

} // namespace
