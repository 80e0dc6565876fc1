/*
 * Hosts a libretro module as a console that can be run, hashed, saved and restored, and ties it to
 * a rollback session. The session calls back into Player, which drives its StandInConsole; the
 * console in turn receives video and input requests from the module. Both levels find their object
 * through a static `current`: the console sets its own on entering the module, while the test has
 * to set Player's before library calls. scriptedPad supplies repeatable input.
 */
#pragma once

#include "core/abi/vcore_abi.h"
#include "lib/rbk/rbk.h"
#include "testcore/fixture/rom_writer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rbk::test {

// Xors in a byte, then multiplies, so byte order matters. Passing an earlier result as `hash`
// continues that chain over further data; a size of 0 returns it unchanged.
inline uint64_t fnv(const void* data, size_t size, uint64_t hash = 1469598103934665603ull)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// One player's console: its own byte copy of the stand-in module (its
// -Bsymbolic build keeps each copy's globals apart), driven through the
// libretro entry points. Callbacks carry no user pointer: `current` names the
// console every call goes to.
class StandInConsole {
public:
    // Set by the constructor, the destructor and the methods that enter the module, so callers can
    // alternate between consoles without touching it.
    static inline StandInConsole* current = nullptr;

    explicit StandInConsole(int index)
    {
        // dlopen returns the existing handle for a file already loaded, so each console needs a
        // file of its own. Process id and index keep the names apart; two live consoles in one
        // process must not share an index.
        m_path = (std::filesystem::temp_directory_path()
            / ("rbk-standin-" + std::to_string(::getpid()) + "-" + std::to_string(index) + ".so"))
                     .string();
        std::filesystem::copy_file(std::string(VC_CORE_DIR) + "/vcstandin_libretro.so", m_path,
            std::filesystem::copy_options::overwrite_existing);
        m_handle = ::dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            return;
        // Has to precede the registrations below, since the module may call environment() at once
        // and that writes through `current`.
        current = this;
        symbol<retro_set_environment_fn>("retro_set_environment")(&environment);
        symbol<retro_set_video_refresh_fn>("retro_set_video_refresh")(&video);
        symbol<retro_set_audio_sample_fn>("retro_set_audio_sample")([](int16_t, int16_t) {});
        // Returning the full count tells the module that its audio was consumed.
        symbol<retro_set_audio_sample_batch_fn>("retro_set_audio_sample_batch")(
            [](const int16_t*, size_t frames) { return frames; });
        symbol<retro_set_input_poll_fn>("retro_set_input_poll")([] {});
        symbol<retro_set_input_state_fn>("retro_set_input_state")(&inputState);
        symbol<retro_init_fn>("retro_init")();
        vcstandin::RomRecipe recipe;
        // Kept as a member so that the bytes the game info points to outlive the load call.
        m_rom = vcstandin::buildToyRom(recipe);
        const retro_game_info game { "toy.md", m_rom.data(), m_rom.size(), nullptr };
        m_loaded = symbol<retro_load_game_fn>("retro_load_game")(&game);
        m_run = symbol<retro_run_fn>("retro_run");
        m_serializeSize = symbol<retro_serialize_size_fn>("retro_serialize_size");
        m_serialize = symbol<retro_serialize_fn>("retro_serialize");
        m_unserialize = symbol<retro_unserialize_fn>("retro_unserialize");
    }
    ~StandInConsole()
    {
        // Teardown runs in reverse: unload the game if one was loaded, deinitialise, then close
        // the library. The file copy is removed even when it could not be opened.
        if (m_handle) {
            current = this;
            if (m_loaded)
                symbol<retro_unload_game_fn>("retro_unload_game")();
            symbol<retro_deinit_fn>("retro_deinit")();
            ::dlclose(m_handle);
        }
        std::filesystem::remove(m_path);
    }

    bool ready() const { return m_handle && m_loaded; }

    void runFrame(const uint16_t* pads)
    {
        current = this;
        // Copies both ports' pads, so the caller must pass two values.
        std::memcpy(m_pads, pads, sizeof m_pads);
        // A frame for which the module delivers no picture hashes as 0 instead of repeating the
        // previous frame's hash.
        m_pictureHash = 0;
        m_run();
    }
    uint64_t pictureHash() const { return m_pictureHash; }
    std::vector<uint8_t> serialized()
    {
        current = this;
        std::vector<uint8_t> bytes(m_serializeSize());
        m_serialize(bytes.data(), bytes.size());
        return bytes;
    }
    void restore(const uint8_t* data, size_t size)
    {
        current = this;
        m_unserialize(data, size);
    }

private:
    template <typename F>
    F symbol(const char* name) const
    {
        return reinterpret_cast<F>(::dlsym(m_handle, name));
    }

    static bool environment(unsigned command, void* data)
    {
        switch (command) {
        case VCORE_ENV_SET_PIXEL_FORMAT:
            // Format 1 takes 4 bytes a pixel, formats 0 and 2 take 2; numbers above 2 are refused.
            current->m_pixelBytes = *static_cast<const int*>(data) == 1 ? 4 : 2;
            return *static_cast<const int*>(data) <= 2;
        case VCORE_ENV_GET_AUDIO_VIDEO_ENABLE:
            *static_cast<int*>(data) = VCORE_AV_ENABLE_VIDEO | VCORE_AV_ENABLE_AUDIO;
            return true;
        case VCORE_ENV_GET_VARIABLE_UPDATE:
            *static_cast<bool*>(data) = false;
            return true;
        // Accepting this lets the module fetch a pad's buttons in one call, the form of request
        // that inputState() answers.
        case VCORE_ENV_GET_INPUT_BITMASKS:
        case VCORE_ENV_SET_VARIABLES:
        case VCORE_ENV_SET_MEMORY_MAPS:
            return true;
        default:
            return false;
        }
    }
    static void video(const void* data, unsigned width, unsigned height, size_t pitch)
    {
        // libretro passes null when the frame repeats the last one; the hash then stays at the 0
        // set by runFrame().
        if (!data)
            return;
        // The size goes in first, so equal bytes in a different shape give a different hash.
        uint64_t hash = fnv(&width, sizeof width);
        hash = fnv(&height, sizeof height, hash);
        // Hashes the visible part of each row and skips the padding up to `pitch`, whose content
        // is not part of the picture. At 2 bytes a pixel, a width of 320 covers 640 bytes.
        for (unsigned row = 0; row < height; ++row)
            hash = fnv(static_cast<const uint8_t*>(data) + row * pitch, size_t(width) * current->m_pixelBytes, hash);
        current->m_pictureHash = hash;
    }
    static int16_t inputState(unsigned port, unsigned, unsigned, unsigned id)
    {
        return port < 2 && id == VCORE_JOYPAD_MASK ? int16_t(current->m_pads[port]) : 0;
    }

    std::string m_path;
    void* m_handle = nullptr;
    bool m_loaded = false;
    std::vector<uint8_t> m_rom;
    retro_run_fn m_run = nullptr;
    retro_serialize_size_fn m_serializeSize = nullptr;
    retro_serialize_fn m_serialize = nullptr;
    retro_unserialize_fn m_unserialize = nullptr;
    // libretro's default pixel format has 2 bytes a pixel, which holds until the module sets
    // another.
    int m_pixelBytes = 2;
    uint16_t m_pads[2] {};
    uint64_t m_pictureHash = 0;
};

// A player: a console and its rollback session, with what each confirmed
// frame left behind (picture and state hashes, overwritten by replays).
struct Player {
    std::unique_ptr<StandInConsole> console;
    RbkSession* session = nullptr;
    // Frames completed so far; saved and rolled back together with the console's state.
    int frame = 0;
    std::map<int, uint64_t> pictureAfter;
    std::map<int, uint64_t> stateAfter;
    // Counts replayed frames, not rollbacks: going back three frames adds 3.
    int replays = 0;
    // Keeps each frame's serialized bytes too, in states, when set.
    bool keepStates = false;
    std::map<int, std::vector<uint8_t>> states;
    static inline Player* current = nullptr;

    // Runs one frame, both for new frames and for replays through the advanceFrame callback. If
    // the session has no input to give, it returns before the console or the frame number has
    // moved.
    int emulate()
    {
        uint16_t pads[2] {};
        int mask = 0;
        const int result = rbkSynchronizeInput(session, pads, sizeof pads, &mask);
        if (result != Ok)
            return result;
        console->runFrame(pads);
        // Counted before the results are stored, so the first frame is filed under 1, and before
        // rbkAdvanceFrame(), so a state saved from there on carries the matching number.
        ++frame;
        pictureAfter[frame] = console->pictureHash();
        const std::vector<uint8_t> state = console->serialized();
        stateAfter[frame] = fnv(state.data(), state.size());
        if (keepStates)
            states[frame] = state;
        return rbkAdvanceFrame(session);
    }

    static SessionCallbacks callbacks()
    {
        SessionCallbacks c;
        c.beginGame = [](const char*) { return true; };
        c.saveGameState = [](uint8_t** buffer, int* length, int* checksum, int) {
            const std::vector<uint8_t> state = current->console->serialized();
            *buffer = new uint8_t[state.size() + sizeof(int)];
            // The frame number goes in front of the console's bytes, so loading a state also
            // rewinds the count. The checksum covers the console's bytes alone and keeps the low
            // 32 bits of their hash.
            const int frame = current->frame;
            std::memcpy(*buffer, &frame, sizeof frame);
            std::memcpy(*buffer + sizeof frame, state.data(), state.size());
            *length = int(state.size() + sizeof frame);
            *checksum = int(fnv(state.data(), state.size()));
            return true;
        };
        // Restores the number first stored by saveGameState, then hands the rest to the console.
        // Replays that follow therefore overwrite the entries of the frames they repeat.
        c.loadGameState = [](const uint8_t* buffer, int length) {
            std::memcpy(&current->frame, buffer, sizeof(int));
            current->console->restore(buffer + sizeof(int), size_t(length) - sizeof(int));
            return true;
        };
        c.freeBuffer = [](void* buffer) { delete[] static_cast<uint8_t*>(buffer); };
        c.advanceFrame = [](int) {
            ++current->replays;
            current->emulate();
            return true;
        };
        c.onEvent = [](SessionEvent*) { return true; };
        return c;
    }
};

// Depends on nothing but its arguments, so runs are repeatable. frame / 4 holds a pad for four
// frames, and the mask keeps 12 bits: player 0 gets 0x304 for frames 0 to 3.
inline uint16_t scriptedPad(int player, int frame)
{
    uint32_t x = uint32_t(player * 7919 + (frame / 4) * 104729 + 17);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    return uint16_t((x ^ (x >> 15)) & 0x0fff);
}

} // namespace rbk::test
