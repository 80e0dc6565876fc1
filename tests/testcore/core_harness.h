#pragma once

#include "core/abi/vcore_abi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A small host for driving a stand-in module directly: it loads the module
// file with dlopen, hands it callbacks that answer the environment commands
// the way the program does, feeds scripted input and keeps what the module
// produced. One harness is active at a time (the callbacks carry no context).
class CoreHarness {
public:
    struct Pointer {
        int16_t x = 0;
        int16_t y = 0;
        bool offscreen = true;
        bool trigger = false;
    };

    // A variant base name such as "vcstandin" or "vcstandin-required", or a path.
    explicit CoreHarness(const std::string& variant = "vcstandin", bool bind = true);
    ~CoreHarness();
    CoreHarness(const CoreHarness&) = delete;
    CoreHarness& operator=(const CoreHarness&) = delete;

    static std::string modulePath(const std::string& variant);
    bool isOpen() const { return m_handle != nullptr; }
    void* symbol(const char* name) const;
    template <typename F>
    F entry(const char* name) const
    {
        return reinterpret_cast<F>(symbol(name));
    }

    // Hands over the six callbacks and calls retro_init.
    void bind();
    // Loads a cartridge from memory; `ext` answers GET_GAME_INFO_EXT.
    bool load(const std::vector<uint8_t>& rom, const std::string& path = "game.md", const std::string& ext = "");
    void unload();
    void run(int frames = 1);
    std::vector<uint8_t> serialize();
    bool unserialize(const std::vector<uint8_t>& state);
    uint64_t stateHash();
    retro_system_av_info avInfo();

    // Memory by id; RAM bytes in logical order (the Mega Drive family keeps
    // 16-bit words byte-swapped).
    uint8_t* memory(unsigned id, size_t* size = nullptr);
    uint8_t ram(uint32_t logical);
    uint16_t ramWord(uint32_t logical);
    uint32_t ramLong(uint32_t logical);

    int control(const std::string& settings);
    std::string query(const std::string& key);
    uint64_t counter(const char* name);
    std::vector<std::string> log();
    void clearLog();
    bool logContains(const std::string& text);

    // Host side state the callbacks answer from.
    uint16_t pads[8] = {};
    Pointer pointers[3];
    uint8_t picoRecord[32] = {1, 255};
    int avEnable = VCORE_AV_ENABLE_VIDEO | VCORE_AV_ENABLE_AUDIO;
    bool bitmasks = true;
    bool answerGameInfo = true;
    std::map<std::string, std::string> requestedOptions;
    std::map<std::string, std::vector<std::string>> declaredOptions;
    std::map<std::string, std::string> coreOptions;
    bool optionsUpdated = false;
    std::string systemDirectory = "/tmp/vc-bios";
    // The file-system table GET_VFS_INTERFACE hands out (set before bind).
    retro_vfs_interface* vfsInterface = nullptr;
    std::string saveDirectory = "/tmp/vc-saves";

    // What the module produced.
    int pixelFormat = 0;
    std::vector<uint8_t> frame;
    unsigned frameWidth = 0;
    unsigned frameHeight = 0;
    size_t framePitch = 0;
    int refreshes = 0;
    int nullFrames = 0;
    int hardwareFrames = 0;
    std::vector<int16_t> audio;  // this frame's samples
    size_t audioBatches = 0;     // batch calls this frame
    size_t audioSingles = 0;
    size_t lastBatchFrames = 0;
    std::vector<std::string> messages;
    std::vector<retro_memory_descriptor> memoryMaps;
    int memoryMapCalls = 0;
    retro_system_av_info hostAv {};
    int geometryCalls = 0;
    std::vector<unsigned> inputPorts;

    // Sets the option the way the program's option setter does.
    void setOption(const std::string& key, const std::string& value);

private:
    friend struct HarnessCallbacks;
    bool environment(unsigned command, void* data);
    void declare(const retro_variable* variables);

    void* m_handle = nullptr;
    bool m_bound = false;
    bool m_loaded = false;
    retro_game_info_ext m_ext {};
    std::string m_extText;
    std::string m_pathText;
    bool m_loading = false;
};

// The scripted input of the determinism tests: every button and pointer
// changes over 600 frames.
void scriptInput(CoreHarness& harness, uint64_t frame);

uint64_t fnv1a64(const std::vector<uint8_t>& bytes);
