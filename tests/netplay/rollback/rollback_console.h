#pragma once

#include "core/core_host.h"
#include "support/standin_module.h"
#include "testcore/fixture/rom_writer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vector>

// The primary console of a rollback test: the stand-in core with the toy
// cartridge and the identity a start state names.
class RollbackConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.isOpen());
        QString error;
        ASSERT_TRUE(host.load(&error)) << error.toStdString();
        rom = vcstandin::buildToyRom({});
        const retro_game_info game {"toy.md", rom.data(), rom.size(), nullptr};
        ASSERT_TRUE(host.loadCoreGame(game));
        host.coreFileDigest = QByteArray(32, '\1');
        host.contentDigest = QByteArray(32, '\2');
        host.recordingContractDigest = QByteArray(32, '\3');
        host.runFrame(true, false);
    }

    StandInModule module;
    QTemporaryDir folder;
    CoreHost host {QString::fromStdString(StandInModule::pathOf("vcstandin")), folder.path()};
    std::vector<uint8_t> rom;
};
