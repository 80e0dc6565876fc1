/*
 * Loads a core module with dlopen, acts as its host and records what it hands back, so that tests
 * can compare pictures, sound, options and log lines. Calls go in through symbols looked up by
 * name. Answers return through static callbacks that find their harness in one shared pointer,
 * which the methods calling retro_ functions set first. The order is bind, load, run, unload, and
 * the destructor does whichever closing steps are still due. Two free functions supply repeatable
 * input and a hash for comparing states.
 */
#include "core_harness.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// The harness that last called a retro_ function, or null once a harness with an open module has
// been destroyed. The callbacks have no other way to find their harness.
CoreHarness* g_active = nullptr;

// Empty pieces are kept: "a||b" gives "a", "" and "b", and an empty list gives one empty string.
// The result has at least one element, which declare() relies on when it calls front().
std::vector<std::string> splitValues(const std::string& list)
{
    std::vector<std::string> values;
    size_t start = 0;
    for (;;) {
        const size_t bar = list.find('|', start);
        values.push_back(list.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return values;
        start = bar + 1;
    }
}

bool validAv(const retro_system_av_info& av)
{
    const retro_game_geometry& g = av.geometry;
    return g.base_width >= 1 && g.base_width <= 4096 && g.base_height >= 1 && g.base_height <= 4096
        && std::isfinite(g.aspect_ratio) && g.aspect_ratio >= 0 && g.aspect_ratio <= 10
        && std::isfinite(av.timing.fps) && av.timing.fps >= 1 && av.timing.fps <= 240
        && std::isfinite(av.timing.sample_rate) && av.timing.sample_rate >= 8000
        && av.timing.sample_rate <= 192000;
}

} // namespace

struct HarnessCallbacks {
    static bool environment(unsigned command, void* data)
    {
        return g_active && g_active->environment(command, data);
    }

    static void video(const void* data, unsigned width, unsigned height, size_t pitch)
    {
        CoreHarness* h = g_active;
        if (!h)
            return;
        ++h->refreshes;
        if (!data) {
            ++h->nullFrames;
            return;
        }
        // This value is a marker and not the address of pixels, so it must be caught before
        // anything reads through data.
        if (data == VCORE_HW_FRAME_BUFFER_VALID) {
            ++h->hardwareFrames;
            return;
        }
        const unsigned bpp = h->pixelFormat == VCORE_PIXEL_FORMAT_XRGB8888 ? 4 : 2;
        // A row must hold its visible pixels: 320 pixels at 2 bytes need a pitch of 640 or more. A
        // refused picture still counts in refreshes and leaves the previous one in frame.
        if (width < 1 || width > 4096 || height < 1 || height > 4096 || pitch < size_t(width) * bpp)
            return;
        h->frameWidth = width;
        h->frameHeight = height;
        h->framePitch = pitch;
        h->frame.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + pitch * height);
    }

    static void sample(int16_t left, int16_t right)
    {
        if (!g_active)
            return;
        ++g_active->audioSingles;
        g_active->audio.push_back(left);
        g_active->audio.push_back(right);
    }

    static size_t batch(const int16_t* data, size_t frames)
    {
        CoreHarness* h = g_active;
        if (!h)
            return frames;
        ++h->audioBatches;
        h->lastBatchFrames = frames;
        // audio.size() counts 2-byte samples and frames counts 4-byte stereo pairs, so the sum is
        // in bytes; 768000 is 192000 pairs. Testing frames first keeps frames * 4 from
        // overflowing. A batch that doesn't fit is dropped whole, yet reported as taken.
        if (data && frames <= 192000 && h->audio.size() * 2 + frames * 4 <= 768000)
            h->audio.insert(h->audio.end(), data, data + frames * 2);
        return frames;
    }

    static void poll() {}

    static int16_t state(unsigned port, unsigned device, unsigned, unsigned id)
    {
        CoreHarness* h = g_active;
        if (!h || port > 7)
            return 0;
        h->inputPorts.push_back(port);
        const uint16_t word = h->pads[port];
        // Pads exist for ports 0 to 7 but pointers only for 0 to 2, so higher ports answer 0 for
        // the light gun, mouse and analog devices.
        const CoreHarness::Pointer* pointer = port < 3 ? &h->pointers[port] : nullptr;
        switch (device) {
        case VCORE_DEVICE_JOYPAD:
            if (id == VCORE_JOYPAD_MASK)
                return int16_t(word);
            // Bit n of the pad word is button n: with word 0x0008, id 3 gives 1 and id 4 gives 0.
            return id < 16 ? (word >> id) & 1 : 0;
        case VCORE_DEVICE_LIGHTGUN:
            if (!pointer)
                return 0;
            switch (id) {
            case VCORE_LIGHTGUN_TRIGGER:
                return pointer->trigger;
            case VCORE_LIGHTGUN_AUX_A:
                return word & 1;
            case VCORE_LIGHTGUN_AUX_B:
                return (word >> 8) & 1;
            case VCORE_LIGHTGUN_START:
                return (word >> 3) & 1;
            case VCORE_LIGHTGUN_SCREEN_X:
                return pointer->x;
            case VCORE_LIGHTGUN_SCREEN_Y:
                return pointer->y;
            case VCORE_LIGHTGUN_IS_OFFSCREEN:
                return pointer->offscreen;
            default:
                return 0;
            }
        case VCORE_DEVICE_MOUSE:
            if (!pointer)
                return 0;
            switch (id) {
            case VCORE_MOUSE_X:
                return pointer->x;
            case VCORE_MOUSE_Y:
                return pointer->y;
            case VCORE_MOUSE_LEFT:
                return (word >> 1) & 1;
            case VCORE_MOUSE_RIGHT:
                return word & 1;
            default:
                return 0;
            }
        case VCORE_DEVICE_ANALOG:
            return pointer && id == 0 ? pointer->x : 0;
        default:
            return 0;
        }
    }
};

std::string CoreHarness::modulePath(const std::string& variant)
{
    if (variant.find('/') != std::string::npos)
        return variant;
    return std::string(VC_CORE_DIR) + "/" + variant + "_libretro.so";
}

CoreHarness::CoreHarness(const std::string& variant, bool bindNow)
{
    // RTLD_NOW makes unresolved functions fail here and not in the middle of a test. A failed open
    // throws nothing; isOpen() is then false and symbol() returns null.
    m_handle = ::dlopen(modulePath(variant).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        return;
    // If the same file is still open elsewhere in the process, dlopen returns the module already
    // in memory with its globals as they are. These two calls drop earlier settings and log lines.
    control("reset");
    clearLog();
    if (bindNow)
        bind();
}

CoreHarness::~CoreHarness()
{
    if (!m_handle)
        return;
    // The module may call back during these steps, so this harness must be the active one. The
    // game is unloaded before the core is shut down, and the module is closed last because the
    // other calls run inside it.
    g_active = this;
    if (m_loaded)
        unload();
    if (m_bound)
        entry<retro_deinit_fn>("retro_deinit")();
    control("reset");
    g_active = nullptr;
    ::dlclose(m_handle);
}

void* CoreHarness::symbol(const char* name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

void CoreHarness::bind()
{
    // Set before the first call, since a libretro core may use the environment callback from
    // within retro_set_environment. Whatever the module asks for that early must already be filled
    // in.
    g_active = this;
    entry<retro_set_environment_fn>("retro_set_environment")(&HarnessCallbacks::environment);
    entry<retro_set_video_refresh_fn>("retro_set_video_refresh")(&HarnessCallbacks::video);
    entry<retro_set_audio_sample_fn>("retro_set_audio_sample")(&HarnessCallbacks::sample);
    entry<retro_set_audio_sample_batch_fn>("retro_set_audio_sample_batch")(&HarnessCallbacks::batch);
    entry<retro_set_input_poll_fn>("retro_set_input_poll")(&HarnessCallbacks::poll);
    entry<retro_set_input_state_fn>("retro_set_input_state")(&HarnessCallbacks::state);
    entry<retro_init_fn>("retro_init")();
    m_bound = true;
}

// The path and extension are copied to members because m_ext holds pointers into them. The data
// pointer leads into the caller's rom, which must outlive the module's use of it.
bool CoreHarness::load(const std::vector<uint8_t>& rom, const std::string& path, const std::string& ext)
{
    g_active = this;
    m_pathText = path;
    m_extText = ext;
    if (m_extText.empty()) {
        const size_t dot = path.find_last_of('.');
        m_extText = dot == std::string::npos ? "" : path.substr(dot + 1);
    }
    m_ext = retro_game_info_ext {};
    m_ext.full_path = m_pathText.c_str();
    m_ext.ext = m_extText.c_str();
    m_ext.data = rom.data();
    m_ext.size = rom.size();
    m_ext.name = "game";
    m_ext.dir = "/tmp";
    const retro_game_info info {m_pathText.c_str(), rom.data(), rom.size(), nullptr};
    // GET_GAME_INFO_EXT is answered only while this is set, so the record can't be fetched outside
    // retro_load_game.
    m_loading = true;
    const bool loaded = entry<retro_load_game_fn>("retro_load_game")(&info);
    m_loading = false;
    m_loaded = loaded;
    if (loaded)
        entry<retro_get_system_av_info_fn>("retro_get_system_av_info")(&hostAv);
    return loaded;
}

void CoreHarness::unload()
{
    g_active = this;
    entry<retro_unload_game_fn>("retro_unload_game")();
    m_loaded = false;
}

void CoreHarness::run(int frames)
{
    g_active = this;
    for (int i = 0; i < frames; ++i) {
        // Clears the per-frame results only; refreshes and the other totals keep adding up. After
        // run(3), audio holds the third frame alone, so a test that needs all the sound must
        // collect it after each single run().
        audio.clear();
        audioBatches = 0;
        audioSingles = 0;
        inputPorts.clear();
        entry<retro_run_fn>("retro_run")();
    }
}

std::vector<uint8_t> CoreHarness::serialize()
{
    g_active = this;
    std::vector<uint8_t> state(entry<retro_serialize_size_fn>("retro_serialize_size")());
    // A refusal becomes an empty vector, which stateHash() turns into the hash of no bytes.
    if (!entry<retro_serialize_fn>("retro_serialize")(state.data(), state.size()))
        state.clear();
    return state;
}

bool CoreHarness::unserialize(const std::vector<uint8_t>& state)
{
    g_active = this;
    return entry<retro_unserialize_fn>("retro_unserialize")(state.data(), state.size());
}

uint64_t CoreHarness::stateHash()
{
    return fnv1a64(serialize());
}

retro_system_av_info CoreHarness::avInfo()
{
    g_active = this;
    retro_system_av_info av {};
    entry<retro_get_system_av_info_fn>("retro_get_system_av_info")(&av);
    return av;
}

uint8_t* CoreHarness::memory(unsigned id, size_t* size)
{
    g_active = this;
    if (size)
        *size = entry<retro_get_memory_size_fn>("retro_get_memory_size")(id);
    return static_cast<uint8_t*>(entry<retro_get_memory_data_fn>("retro_get_memory_data")(id));
}

uint8_t CoreHarness::ram(uint32_t logical)
{
    size_t size = 0;
    const uint8_t* data = memory(VCORE_MEMORY_SYSTEM_RAM, &size);
    if (!data || !size)
        return 0;
    // A size of 64 KB is taken as the sign of swapped words: logical 0xFF0001 becomes index 0.
    // Other sizes wrap the address, so with 8192 bytes 0xC005 reads index 5.
    const bool megaDrive = size == 65536;
    return megaDrive ? data[(logical & 0xFFFF) ^ 1] : data[logical % size];
}

uint16_t CoreHarness::ramWord(uint32_t logical)
{
    return uint16_t(ram(logical) << 8 | ram(logical + 1));
}

uint32_t CoreHarness::ramLong(uint32_t logical)
{
    return uint32_t(ramWord(logical)) << 16 | ramWord(logical + 2);
}

int CoreHarness::control(const std::string& settings)
{
    auto fn = entry<int (*)(const char*)>("vcstandin_control");
    return fn ? fn(settings.c_str()) : -1;
}

std::string CoreHarness::query(const std::string& key)
{
    auto fn = entry<int (*)(const char*, char*, size_t)>("vcstandin_query");
    if (!fn)
        return "<no query>";
    // The first call asks only for the length; the second fills a buffer with one extra byte for
    // the terminator, which is then cut off.
    const int length = fn(key.c_str(), nullptr, 0);
    if (length < 0)
        return "<unknown>";
    std::string text(size_t(length) + 1, '\0');
    fn(key.c_str(), text.data(), text.size());
    text.resize(size_t(length));
    return text;
}

uint64_t CoreHarness::counter(const char* name)
{
    auto fn = entry<uint64_t (*)(const char*)>("vcstandin_counter");
    return fn ? fn(name) : 0;
}

std::vector<std::string> CoreHarness::log()
{
    auto read = entry<size_t (*)(char*, size_t)>("vcstandin_log_read");
    std::vector<std::string> lines;
    if (!read)
        return lines;
    std::string text(read(nullptr, 0), '\0');
    text.resize(read(text.data(), text.size()));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Empty lines in the middle are kept, but a newline at the very end adds no extra line.
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void CoreHarness::clearLog()
{
    if (auto fn = entry<void (*)()>("vcstandin_log_clear"))
        fn();
}

bool CoreHarness::logContains(const std::string& text)
{
    for (const std::string& line : log()) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

void CoreHarness::setOption(const std::string& key, const std::string& value)
{
    // Kept apart from coreOptions so that declare() still finds a value set before the module
    // declares its options. Setting the value already in force doesn't raise optionsUpdated.
    requestedOptions[key] = value;
    if (coreOptions[key] != value) {
        coreOptions[key] = value;
        optionsUpdated = true;
    }
}

// Reads entries up to the one with a null key. An entry "Region; auto|japan|usa" yields three
// allowed values and selects "auto", unless the requested value is one of the three. A request
// outside the list is passed over but stays in requestedOptions for a later declaration.
void CoreHarness::declare(const retro_variable* variables)
{
    for (const retro_variable* v = variables; v && v->key; ++v) {
        const std::string text = v->value ? v->value : "";
        const size_t semicolon = text.find(';');
        if (semicolon == std::string::npos)
            continue;
        size_t begin = text.find_first_not_of(' ', semicolon + 1);
        const std::vector<std::string> allowed = splitValues(begin == std::string::npos ? "" : text.substr(begin));
        declaredOptions[v->key] = allowed;
        auto requested = requestedOptions.find(v->key);
        bool allowedRequest = false;
        if (requested != requestedOptions.end()) {
            for (const std::string& value : allowed)
                allowedRequest = allowedRequest || value == requested->second;
        }
        coreOptions[v->key] = allowedRequest ? requested->second : allowed.front();
    }
}

bool CoreHarness::environment(unsigned command, void* data)
{
    switch (command) {
    case VCORE_ENV_GET_CAN_DUPE:
        if (data)
            *static_cast<bool*>(data) = true;
        return true;
    case VCORE_ENV_SET_MESSAGE:
        if (data && static_cast<retro_message*>(data)->msg)
            messages.push_back(static_cast<retro_message*>(data)->msg);
        return true;
    case VCORE_ENV_SET_PERFORMANCE_LEVEL:
    case VCORE_ENV_SET_INPUT_DESCRIPTORS:
    case VCORE_ENV_SET_SUPPORT_NO_GAME:
    case VCORE_ENV_SET_CONTROLLER_INFO:
    case VCORE_ENV_SET_SERIALIZATION_QUIRKS:
        return true;
    case VCORE_ENV_GET_SYSTEM_DIRECTORY:
        *static_cast<const char**>(data) = systemDirectory.c_str();
        return true;
    case VCORE_ENV_GET_SAVE_DIRECTORY:
        *static_cast<const char**>(data) = saveDirectory.c_str();
        return true;
    case VCORE_ENV_SET_PIXEL_FORMAT: {
        const int format = *static_cast<const int*>(data);
        if (format < 0 || format > 2)
            return false;
        pixelFormat = format;
        return true;
    }
    case VCORE_ENV_GET_VARIABLE: {
        auto* variable = static_cast<retro_variable*>(data);
        auto found = coreOptions.find(variable->key ? variable->key : "");
        if (found == coreOptions.end()) {
            variable->value = nullptr;
            return false;
        }
        // Points into the map's own string, so it holds until this option is set or declared
        // again.
        variable->value = found->second.c_str();
        return true;
    }
    case VCORE_ENV_SET_VARIABLES:
        declare(static_cast<const retro_variable*>(data));
        return true;
    case VCORE_ENV_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = optionsUpdated;
        // Reading the flag clears it, so a change is reported once.
        optionsUpdated = false;
        return true;
    case VCORE_ENV_SET_SYSTEM_AV_INFO: {
        if (!data || !validAv(*static_cast<retro_system_av_info*>(data)))
            return false;
        hostAv = *static_cast<retro_system_av_info*>(data);
        return true;
    }
    case VCORE_ENV_SET_GEOMETRY: {
        const auto* g = static_cast<const retro_game_geometry*>(data);
        // Refused calls are counted too. An accepted one replaces the geometry and leaves the
        // timing in hostAv alone.
        ++geometryCalls;
        if (!g || g->base_width == 0 || g->base_width > 4096 || g->base_height < 1 || g->base_height > 4096
            || !std::isfinite(g->aspect_ratio) || g->aspect_ratio < 0 || g->aspect_ratio > 10)
            return false;
        hostAv.geometry = *g;
        return true;
    }
    case VCORE_ENV_GET_LANGUAGE:
    case VCORE_ENV_GET_CORE_OPTIONS_VERSION:
        *static_cast<unsigned*>(data) = 0;
        return true;
    case VCORE_ENV_GET_GAME_INFO_EXT:
        if (!m_loading || !answerGameInfo || !data)
            return false;
        *static_cast<const retro_game_info_ext**>(data) = &m_ext;
        return true;
    case VCORE_ENV_SET_MEMORY_MAPS: {
        const auto* map = static_cast<const retro_memory_map*>(data);
        ++memoryMapCalls;
        // An empty map may come without a table. The descriptors are copied below, but the memory
        // they point to remains the module's.
        if (!map || map->num_descriptors > 8 || (!map->descriptors && map->num_descriptors))
            return false;
        memoryMaps.assign(map->descriptors, map->descriptors + map->num_descriptors);
        return true;
    }
    case VCORE_ENV_GET_VFS_INTERFACE: {
        auto* info = static_cast<retro_vfs_interface_info*>(data);
        if (!info || info->required_interface_version > 3)
            return false;
        info->required_interface_version = 3;
        info->iface = vfsInterface;
        return true;
    }
    case VCORE_ENV_GET_AUDIO_VIDEO_ENABLE:
        if (!data)
            return false;
        *static_cast<int*>(data) = avEnable;
        return true;
    case VCORE_ENV_GET_INPUT_BITMASKS:
        return bitmasks;
    default:
        return false;
    }
}

// The input depends on nothing but frame and index, so two runs over the same frames see the same
// buttons and pointers. The mask limits the pads to buttons 0 to 11.
void scriptInput(CoreHarness& harness, uint64_t frame)
{
    for (unsigned port = 0; port < 8; ++port) {
        uint64_t x = frame * 0x9E3779B97F4A7C15ull + port * 0xBF58476D1CE4E5B9ull;
        x ^= x >> 29;
        harness.pads[port] = uint16_t(x & 0x0FFF);
    }
    for (unsigned i = 0; i < 3; ++i) {
        // The remainder less 30000 stays between -30000 and 29999 and so fits int16_t, as long as
        // the sum fits in int. At frame 600 pointer 0 is at 28200, while pointer 2 has wrapped
        // round to -29800.
        harness.pointers[i].x = int16_t(int(frame * 97 + i * 1000) % 60000 - 30000);
        harness.pointers[i].y = int16_t(int(frame * 53 + i * 700) % 60000 - 30000);
        harness.pointers[i].offscreen = (frame + i) % 7 == 0;
        harness.pointers[i].trigger = (frame + i) % 3 == 0;
    }
}

// XOR before multiplication is what makes this FNV-1a; the other order gives different hashes. The
// product wraps modulo 2^64, as the algorithm expects.
uint64_t fnv1a64(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001B3ull;
    }
    return hash;
}
