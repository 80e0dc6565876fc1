// The built program opening a cartridge from its command line on the
// stand-in core, in smoke-test mode.
#include "app/program_runner.h"
#include "support/file_bytes.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include <gtest/gtest.h>

namespace {

QByteArray toyImage()
{
    const std::vector<uint8_t> rom = vcstandin::buildToyRom(vcstandin::RomRecipe {});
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

} // namespace
