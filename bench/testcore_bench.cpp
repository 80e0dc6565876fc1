// The stand-in core's frame and state costs, measured through its module
// file the way the host calls it.
#include "core/abi/vcore_abi.h"
#include "testcore/fixture/rom_writer.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

int g_avEnable = VCORE_AV_ENABLE_VIDEO | VCORE_AV_ENABLE_AUDIO;
uint16_t g_pad = 0;

bool environment(unsigned command, void* data)
{
    switch (command) {
    case VCORE_ENV_SET_PIXEL_FORMAT:
        return *static_cast<const int*>(data) <= 2;
    case VCORE_ENV_GET_AUDIO_VIDEO_ENABLE:
        *static_cast<int*>(data) = g_avEnable;
        return true;
    case VCORE_ENV_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = false;
        return true;
    case VCORE_ENV_GET_INPUT_BITMASKS:
    case VCORE_ENV_SET_VARIABLES:
    case VCORE_ENV_SET_MEMORY_MAPS:
        return true;
    default:
        return false;
    }
}

void video(const void*, unsigned, unsigned, size_t) {}
void sample(int16_t, int16_t) {}
size_t batch(const int16_t*, size_t frames)
{
    return frames;
}
void poll() {}
int16_t state(unsigned port, unsigned, unsigned, unsigned id)
{
    return port == 0 && id == VCORE_JOYPAD_MASK ? int16_t(g_pad) : 0;
}

// One loaded copy of the full module with a Mega Drive toy game.
class Core {
public:
    Core()
    {
        m_handle = ::dlopen((std::string(VC_CORE_DIR) + "/vcstandin_libretro.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            return;
        symbol<retro_set_environment_fn>("retro_set_environment")(&environment);
        symbol<retro_set_video_refresh_fn>("retro_set_video_refresh")(&video);
        symbol<retro_set_audio_sample_fn>("retro_set_audio_sample")(&sample);
        symbol<retro_set_audio_sample_batch_fn>("retro_set_audio_sample_batch")(&batch);
        symbol<retro_set_input_poll_fn>("retro_set_input_poll")(&poll);
        symbol<retro_set_input_state_fn>("retro_set_input_state")(&state);
        symbol<retro_init_fn>("retro_init")();
        vcstandin::RomRecipe recipe;
        recipe.header.flags = vcstandin::ToyHeader::kSaveRam;
        m_rom = vcstandin::buildToyRom(recipe);
        const retro_game_info game {"bench.md", m_rom.data(), m_rom.size(), nullptr};
        m_loaded = symbol<retro_load_game_fn>("retro_load_game")(&game);
        run = symbol<retro_run_fn>("retro_run");
        serializeSize = symbol<retro_serialize_size_fn>("retro_serialize_size");
        serialize = symbol<retro_serialize_fn>("retro_serialize");
        unserialize = symbol<retro_unserialize_fn>("retro_unserialize");
    }

    ~Core()
    {
        if (!m_handle)
            return;
        symbol<retro_unload_game_fn>("retro_unload_game")();
        symbol<retro_deinit_fn>("retro_deinit")();
        ::dlclose(m_handle);
    }

    bool ready() const { return m_handle && m_loaded; }

    template <typename F>
    F symbol(const char* name) const
    {
        return reinterpret_cast<F>(::dlsym(m_handle, name));
    }

    retro_run_fn run = nullptr;
    retro_serialize_size_fn serializeSize = nullptr;
    retro_serialize_fn serialize = nullptr;
    retro_unserialize_fn unserialize = nullptr;

private:
    void* m_handle = nullptr;
    bool m_loaded = false;
    std::vector<uint8_t> m_rom;
};

void runFrames(benchmark::State& state, int avEnable)
{
    Core core;
    if (!core.ready()) {
        state.SkipWithError("the stand-in module did not load");
        return;
    }
    g_avEnable = avEnable;
    for (int i = 0; i < 10; ++i)
        core.run();
    uint64_t frame = 0;
    for (auto _ : state) {
        g_pad = uint16_t((frame++ * 0x9E37) & 0x0FFF);
        core.run();
    }
    g_avEnable = VCORE_AV_ENABLE_VIDEO | VCORE_AV_ENABLE_AUDIO;
}

void BM_RetroRunMegaDrive(benchmark::State& state)
{
    runFrames(state, VCORE_AV_ENABLE_VIDEO | VCORE_AV_ENABLE_AUDIO);
}
BENCHMARK(BM_RetroRunMegaDrive)->Unit(benchmark::kMicrosecond);

void BM_RetroRunMegaDriveHidden(benchmark::State& state)
{
    runFrames(state, 0);
}
BENCHMARK(BM_RetroRunMegaDriveHidden)->Unit(benchmark::kMicrosecond);

void BM_Serialize(benchmark::State& state)
{
    Core core;
    if (!core.ready()) {
        state.SkipWithError("the stand-in module did not load");
        return;
    }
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
    Core core;
    if (!core.ready()) {
        state.SkipWithError("the stand-in module did not load");
        return;
    }
    core.run();
    std::vector<uint8_t> buffer(core.serializeSize());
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
