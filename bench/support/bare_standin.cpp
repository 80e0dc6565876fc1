#include "bench/support/bare_standin.h"

#include "testcore/fixture/rom_writer.h"

#include <dlfcn.h>

#include <string>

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
    // These are only acknowledged; the data that comes with them is not read.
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
    // Reports every frame as consumed, so the core has no remainder to send again.
    return frames;
}
void poll() {}
int16_t state(unsigned port, unsigned, unsigned, unsigned id)
{
    // Only the whole-pad mask of port 0 is answered, which fits the accepted bitmask query above;
    // asking for a single button yields 0.
    return port == 0 && id == VCORE_JOYPAD_MASK ? int16_t(g_pad) : 0;
}

} // namespace

BareStandIn::BareStandIn()
{
    m_handle = ::dlopen((std::string(VC_CORE_DIR) + "/vcstandin_libretro.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        return;
    // libretro requires the environment callback to be set before retro_init.
    symbol<retro_set_environment_fn>("retro_set_environment")(&environment);
    symbol<retro_set_video_refresh_fn>("retro_set_video_refresh")(&video);
    symbol<retro_set_audio_sample_fn>("retro_set_audio_sample")(&sample);
    symbol<retro_set_audio_sample_batch_fn>("retro_set_audio_sample_batch")(&batch);
    symbol<retro_set_input_poll_fn>("retro_set_input_poll")(&poll);
    symbol<retro_set_input_state_fn>("retro_set_input_state")(&state);
    symbol<retro_init_fn>("retro_init")();
    vcstandin::RomRecipe recipe;
    recipe.header.flags = vcstandin::ToyHeader::kSaveRam;
    // Kept in a member so that the ROM bytes outlive this constructor.
    m_rom = vcstandin::buildToyRom(recipe);
    const retro_game_info game {"bench.md", m_rom.data(), m_rom.size(), nullptr};
    m_loaded = symbol<retro_load_game_fn>("retro_load_game")(&game);
    run = symbol<retro_run_fn>("retro_run");
    serializeSize = symbol<retro_serialize_size_fn>("retro_serialize_size");
    serialize = symbol<retro_serialize_fn>("retro_serialize");
    unserialize = symbol<retro_unserialize_fn>("retro_unserialize");
}

BareStandIn::~BareStandIn()
{
    if (!m_handle)
        return;
    // A game that was refused must not be unloaded, but the core was initialized either way and
    // still needs retro_deinit before the library is closed.
    if (m_loaded)
        symbol<retro_unload_game_fn>("retro_unload_game")();
    symbol<retro_deinit_fn>("retro_deinit")();
    ::dlclose(m_handle);
    // The globals outlive the instance, so the next one would otherwise start with this one's
    // settings.
    g_avEnable = VCORE_AV_ENABLE_VIDEO | VCORE_AV_ENABLE_AUDIO;
    g_pad = 0;
}

void BareStandIn::setAvEnable(int bits)
{
    g_avEnable = bits;
}

void BareStandIn::setPad(uint16_t pad)
{
    g_pad = pad;
}

void* BareStandIn::symbolAddress(const char* name) const
{
    return ::dlsym(m_handle, name);
}
