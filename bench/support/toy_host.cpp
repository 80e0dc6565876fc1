/*
 * Starts a generated toy game directly on a core host, without a session, and measures its frames.
 * runToyFrames() relies on loadToyGame() having returned true, since a failed load leaves only a
 * skipped state behind.
 */
#include "bench/support/toy_host.h"

#include "bench/support/heap_watch.h"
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
    // This QByteArray constructor copies the bytes, so the host's image outlives the local vector.
    host.romImage = QByteArray(reinterpret_cast<const char*>(rom.data()), qsizetype(rom.size()));
    host.configureHeaderChecksum();
    const retro_game_info game {"bench.md", host.coreImage.constData(), size_t(host.coreImage.size()), nullptr};
    if (!host.loadCoreGame(game)) {
        state.SkipWithError("the stand-in refused the game");
        return false;
    }
    return true;
}

void runToyFrames(CoreHost& host, benchmark::State& state)
{
    for (int frame = 0; frame < 10; ++frame)
        host.runFrame(true, true);
    // Read after the ten settling frames, so that allocations made once at the start do not count
    // towards the per-frame figure.
    const size_t before = heapwatch::allocations();
    for (auto _ : state) {
        host.runFrame(true, true);
        benchmark::DoNotOptimize(host.frameImage().constBits());
    }
    state.counters["allocs/frame"] =
        benchmark::Counter(double(heapwatch::allocations() - before) / double(state.iterations()));
}
