// The stand-in core's frame and state costs, measured through its module
// file the way the host calls it.
#include "bench/support/bare_standin.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void runFrames(benchmark::State& state, int avEnable)
{
    BareStandIn core;
    if (!core.ready()) {
        state.SkipWithError("the stand-in module did not load");
        return;
    }
    // Set before the settling frames, so that they already run in the mode being measured.
    BareStandIn::setAvEnable(avEnable);
    for (int i = 0; i < 10; ++i)
        core.run();
    uint64_t frame = 0;
    for (auto _ : state) {
        // Gives the game a changing 12-bit pad word, the same sequence in each run: 0 for frame 0,
        // 0xE37 for frame 1, 0xC6E for frame 2.
        BareStandIn::setPad(uint16_t((frame++ * 0x9E37) & 0x0FFF));
        core.run();
    }
}

void BM_RetroRunMegaDrive(benchmark::State& state)
{
    runFrames(state, VCORE_AV_ENABLE_VIDEO | VCORE_AV_ENABLE_AUDIO);
}
BENCHMARK(BM_RetroRunMegaDrive)->Unit(benchmark::kMicrosecond);

void BM_RetroRunMegaDriveHidden(benchmark::State& state)
{
    // Neither flag is set, so the frame runs without video and audio; the difference to the
    // benchmark above is their cost.
    runFrames(state, 0);
}
BENCHMARK(BM_RetroRunMegaDriveHidden)->Unit(benchmark::kMicrosecond);

void BM_Serialize(benchmark::State& state)
{
    BareStandIn core;
    if (!core.ready()) {
        state.SkipWithError("the stand-in module did not load");
        return;
    }
    // Runs one frame first, so that the state saved is that of a running game. The buffer is sized
    // once and reused, which keeps its allocation out of the timing.
    core.run();
    std::vector<uint8_t> buffer(core.serializeSize());
    for (auto _ : state) {
        const bool ok = core.serialize(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    state.counters["state_bytes"] = double(buffer.size());
}
BENCHMARK(BM_Serialize)->Unit(benchmark::kMicrosecond);

void BM_Unserialize(benchmark::State& state)
{
    BareStandIn core;
    if (!core.ready()) {
        state.SkipWithError("the stand-in module did not load");
        return;
    }
    core.run();
    std::vector<uint8_t> buffer(core.serializeSize());
    // Fills the buffer with a real state; the loop then loads that same state over and over.
    core.serialize(buffer.data(), buffer.size());
    for (auto _ : state) {
        const bool ok = core.unserialize(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    state.counters["state_bytes"] = double(buffer.size());
}
BENCHMARK(BM_Unserialize)->Unit(benchmark::kMicrosecond);

} // namespace
