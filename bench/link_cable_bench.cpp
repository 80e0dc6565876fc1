// The link cable's cost: a linked Mega Drive frame against two unlinked
// frames of one console (rendered and not), with syncs, switches into the
// console threads and heap allocations per frame; and the pair's rewind
// capture against two single ones.
#include "bench/support/heap_watch.h"
#include "core/core_host.h"
#include "core/link_cable.h"
#include "testcore/fixture/rom_writer.h"
#include "tests/support/standin_module.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A console with the toy game loaded, linked or not.
struct Console {
    // Declared before the host, so the directory whose path the host was given is removed only
    // after the host is destroyed.
    QTemporaryDir data;
    std::unique_ptr<CoreHost> host;

    // On failure the state is already marked as skipped with an error, so a caller only has to
    // return before its loop.
    bool open(bool linked, benchmark::State& state)
    {
        const std::vector<uint8_t> rom = vcstandin::buildToyRom(vcstandin::RomRecipe {});
        const QString path = data.filePath(QStringLiteral("bench.md"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the game");
            return false;
        }
        file.write(reinterpret_cast<const char*>(rom.data()), qint64(rom.size()));
        // Closing flushes the buffered bytes; the host opens the game by path and must find the
        // whole file.
        file.close();
        host = std::make_unique<CoreHost>(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path());
        QString error;
        // The cable is set before the game is loaded, and an unlinked console skips that call. If
        // linking fails, loading is not tried, so the error text reported is that of the step that
        // failed.
        if ((linked && !host->setLinkCable(true, &error)) || !host->loadRom(path, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            return false;
        }
        // These frames run before a caller takes its baselines, so what the first frames cost
        // stays out of the timings and the per-frame counters.
        for (int frame = 0; frame < 10; ++frame)
            host->runFrame(true, true);
        return true;
    }
};

// One iteration runs two frames on the same console, to set against one linked frame. The time and
// allocs/frame are both per pair: with 3 allocations in each frame the counter shows 6.
void BM_TwoUnlinkedFrames(benchmark::State& state)
{
    const bool render = state.range(0) != 0;
    Console console;
    if (!console.open(false, state))
        return;
    const uint64_t before = heapwatch::allocations();
    for (auto _ : state) {
        console.host->runFrame(render, render);
        console.host->runFrame(render, render);
    }
    state.counters["allocs/frame"] =
        benchmark::Counter(double(heapwatch::allocations() - before) / double(state.iterations()));
}

void BM_LinkedFrame(benchmark::State& state)
{
    const bool render = state.range(0) != 0;
    StandInModule primary;
    StandInModule peer("vcstandin", true);
    Console console;
    if (!console.open(true, state))
        return;
    // The counters also ran during the warm-up frames, so the value here is subtracted later. Both
    // modules are summed, so a sync counted by each of them adds 2.
    const uint64_t syncsBefore = primary.counter("link_syncs") + peer.counter("link_syncs");
    const quint64 switchesBefore = console.host->linkContext->consoleSwitches();
    // Taken after the other two baselines, so that anything allocated in reading them is not
    // charged to the frames.
    const uint64_t before = heapwatch::allocations();
    for (auto _ : state)
        console.host->runFrame(render, render);
    const double frames = double(state.iterations());
    state.counters["allocs/frame"] = benchmark::Counter(double(heapwatch::allocations() - before) / frames);
    state.counters["syncs/frame"] =
        benchmark::Counter(double(primary.counter("link_syncs") + peer.counter("link_syncs") - syncsBefore) / frames);
    state.counters["switches/frame"] =
        benchmark::Counter(double(console.host->linkContext->consoleSwitches() - switchesBefore) / frames);
}

void BM_TwoSingleRewindCaptures(benchmark::State& state)
{
    Console console;
    if (!console.open(false, state))
        return;
    const uint64_t before = heapwatch::allocations();
    for (auto _ : state) {
        // The pointer is consumed within the same full expression, so a state returned as a
        // temporary is still alive here.
        benchmark::DoNotOptimize(console.host->rewindState().constData());
        benchmark::DoNotOptimize(console.host->rewindState().constData());
    }
    // Divided by both captures of an iteration, unlike the reported time, which covers the two
    // together: 600 allocations in 100 iterations give 3 per capture.
    state.counters["allocs/capture"] =
        benchmark::Counter(double(heapwatch::allocations() - before) / double(2 * state.iterations()));
}

// One call on the linked host is one iteration, so its time compares directly with an iteration of
// two single captures, while its allocs/capture is for the whole call.
void BM_PairRewindCapture(benchmark::State& state)
{
    Console console;
    if (!console.open(true, state))
        return;
    const uint64_t before = heapwatch::allocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(console.host->rewindState().constData());
    state.counters["allocs/capture"] =
        benchmark::Counter(double(heapwatch::allocations() - before) / double(state.iterations()));
}

// The argument reaches the function as range(0): 1 passes true for both runFrame flags, 0 passes
// false. Compare rows with the same argument across the two frame benchmarks.
BENCHMARK(BM_TwoUnlinkedFrames)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkedFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoSingleRewindCaptures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairRewindCapture)->Unit(benchmark::kMicrosecond);

} // namespace
