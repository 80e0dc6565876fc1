#pragma once

#include "core/core_host.h"
#include "testcore/fixture/rom_writer.h"

#include <QTemporaryDir>

#include <vector>

// A core host with the stand-in loaded and a toy Mega Drive game running,
// in a data folder of its own.
struct StandInConsole {
    QTemporaryDir dataDir;
    CoreHost host {QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), dataDir.path()};
    bool ready = false;

    StandInConsole()
    {
        QString error;
        if (!host.load(&error))
            return;
        const std::vector<uint8_t> rom = vcstandin::buildToyRom(vcstandin::RomRecipe {});
        host.romImage = QByteArray(reinterpret_cast<const char*>(rom.data()), qsizetype(rom.size()));
        host.configureHeaderChecksum();
        const retro_game_info game {"bench.md", host.coreImage.constData(), size_t(host.coreImage.size()), nullptr};
        ready = host.loadCoreGame(game);
    }
};
