#include "bench/support/toy_host.h"

#include "core/core_host.h"
#include "testcore/fixture/rom_writer.h"

#include <benchmark/benchmark.h>

#include <vector>

bool loadToyGame(CoreHost& host, benchmark::State& state)
{
    QString error;
    if (!host.load(&error)) {
        state.SkipWithError(error.toUtf8().constData());
        return false;
    }
    const std::vector<uint8_t> rom = vcstandin::buildToyRom(vcstandin::RomRecipe {});
    host.romImage = QByteArray(reinterpret_cast<const char*>(rom.data()), qsizetype(rom.size()));
    host.configureHeaderChecksum();
    const retro_game_info game {"bench.md", host.coreImage.constData(), size_t(host.coreImage.size()), nullptr};
    if (!host.loadCoreGame(game)) {
        state.SkipWithError("the stand-in refused the game");
        return false;
    }
    return true;
}
