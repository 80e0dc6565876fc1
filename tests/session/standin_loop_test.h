#pragma once

#include "session_test_support.h"

#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include <memory>
#include <vector>

// A held session on the stand-in core with a run loop on the test thread;
// derived fixtures connect their watchers in SetUp after this one's.
class StandInLoopTest : public HeldSessionTest {
protected:
    QString corePath() const override { return QString::fromStdString(StandInModule::pathOf("vcstandin")); }

    void SetUp() override
    {
        ASSERT_TRUE(module.isOpen());
        HeldSessionTest::SetUp();
        holdEmulationThread();
        loop = std::make_unique<SessionRunLoop>(*session);
    }

    void TearDown() override
    {
        loop.reset();
        HeldSessionTest::TearDown();
    }

    // Binds the core and loads a toy cartridge into it directly, named
    // "toy.md", with the pacer started.
    void loadToyGame(const vcstandin::RomRecipe& recipe = {})
    {
        QString error;
        ASSERT_TRUE(loop->coreHost.load(&error)) << error.toStdString();
        rom = vcstandin::buildToyRom(recipe);
        const retro_game_info game {"toy.md", rom.data(), rom.size(), nullptr};
        ASSERT_TRUE(loop->coreHost.loadCoreGame(game));
        loop->restartPacing();
    }

    StandInModule module;
    std::unique_ptr<SessionRunLoop> loop;
    std::vector<uint8_t> rom;
    QObject context;
};
