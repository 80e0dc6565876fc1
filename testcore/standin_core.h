#pragma once

#include "core/abi/vcore_abi.h"
#include "testcore/call_log.h"
#include "testcore/cheats.h"
#include "testcore/controls.h"
#include "testcore/disc_media.h"
#include "testcore/disk_control.h"
#include "testcore/frontend.h"
#include "testcore/input.h"
#include "testcore/laser_disc.h"
#include "testcore/link_port.h"
#include "testcore/paprium_player.h"
#include "testcore/machine.h"
#include "testcore/options.h"
#include "testcore/state_codec.h"
#include "testcore/video_output.h"

#include <memory>
#include <string>
#include <vector>

namespace vcstandin {

// What GET_GAME_INFO_EXT told the core about the loaded content.
struct GameInfo {
    std::string path;
    std::string ext;
    std::string fullPath;
    std::string archivePath;
    std::string archiveFile;
    std::string dir;
    std::string name;
    bool fileInArchive = false;
    bool fromExtension = false; // command 66 answered
};

// The module: every entry point's behaviour, the controls, the log and the
// counters. There is one instance per loaded copy of the module.
class StandInCore {
public:
    StandInCore();
    StandInCore(const StandInCore&) = delete;
    StandInCore& operator=(const StandInCore&) = delete;

    // Standard entry points.
    void init();
    void deinit();
    unsigned apiVersion();
    void systemInfo(retro_system_info* info, const char* variant);
    void avInfo(retro_system_av_info* info);
    void setEnvironment(retro_environment_t callback);
    void setVideoRefresh(retro_video_refresh_t callback);
    void setAudioSample(retro_audio_sample_t callback);
    void setAudioSampleBatch(retro_audio_sample_batch_t callback);
    void setInputPoll(retro_input_poll_t callback);
    void setInputState(retro_input_state_t callback);
    void setControllerPortDevice(unsigned port, unsigned device);
    bool loadGame(const retro_game_info* game);
    void unloadGame();
    void run();
    void reset();
    size_t serializeSize();
    bool serialize(void* data, size_t size);
    bool unserialize(const void* data, size_t size);
    void* memoryData(unsigned id);
    size_t memorySize(unsigned id);
    void cheatReset();
    void cheatSet(unsigned index, bool enabled, const char* code);

    // Extension entry points of this stage.
    const char* recordingAbi();
    const char* networkStateAbi();
    uint32_t coreFeatures();
    void setFirecoreDmcPcm(bool on);
    int ym2612Backend();
    unsigned picoPage();
    void picoProfile(uint32_t profile);
    void picoInput(const uint8_t* record, size_t size);
    int systemHw();
    int smsIrataFlashActive();
    bool multitap(unsigned kind, uint32_t connectedBits, uint32_t sixBits);
    bool controllers(unsigned multitap, uint32_t connectedMask, uint32_t sixMask, uint32_t deviceBits);
    uint32_t inputMap();
    bool jcart();
    bool inputPolled();
    bool nativeVideoSize(unsigned* width, unsigned* height);
    void spriteHintEnable(bool on);
    const uint8_t* spriteHint(unsigned* width, unsigned* height, size_t* pitch);
    bool recordingVideo(bool on);
    bool recordingFrame(const void** data, unsigned* width, unsigned* height, int64_t* pitch, unsigned* format);
    int rewindVideo(unsigned command);
    void invalidateCode();
    int preserveHeaderChecksum(const uint8_t* data, size_t size, uint16_t checksum);
    void debugMasks(uint32_t hiddenLayers, uint64_t mutedChannels);
    void debugBackdrop(uint32_t rgb);
    void debugGain(unsigned channel, unsigned percent);
    void debugCapabilities(uint32_t* layers, uint64_t* channels);
    int papriumActive();
    void setPapriumMusic(vcore_paprium_music_t callback, void* player);
    // MegaLD side control: the side count, the current side, and turning the
    // disc to a side.
    unsigned megaldSides();
    unsigned megaldSide();
    bool megaldSelectSide(unsigned index);
    // The current disc's header into the buffer; false without a disc header.
    bool cdHeader(uint8_t* buffer, size_t size);
    // Entry point of the "paprium_cd" group: 1 for a game whose toy header
    // asks for the Paprium CD mode.
    int papriumCdActive();

    // Inspection: the info record, and domain reads and writes of the
    // loaded game (nothing without one).
    bool inspectInfo(uint32_t version, uint32_t captureMask, void* record, uint32_t size);
    void overrideInfoHeader(uint8_t* record) const;
    uint32_t inspectRead(uint32_t domain, uint32_t offset, void* data, uint32_t length);
    bool inspectWritable(uint32_t domain);
    uint32_t inspectWrite(uint32_t domain, uint32_t offset, const void* data, uint32_t length);

    // Debug entry points: the processors, their state, side-effect-free
    // peeks, one-instruction decoding, register writes and the access hook.
    uint32_t debugTargets(uint32_t version, void* records, uint32_t capacity);
    bool debugState(uint32_t cpu, void* record, uint32_t size);
    uint32_t debugPeek(uint32_t cpu, uint32_t address, uint8_t* bytes, uint8_t* validity, uint32_t length);
    bool debugDisassemble(uint32_t cpu, uint32_t address, void* record, uint32_t size);
    bool debugRegisterWritable(uint32_t cpu, const char* name);
    bool debugWriteRegister(uint32_t cpu, const char* name, uint32_t value);
    bool debugConnect(vcore_access_hook_t hook, void* user, const uint32_t* masks, uint32_t count);
    // The older connection: the main 68000 and the Z80 only.
    bool debugConnectLegacy(vcore_access_hook_t hook, void* user, uint32_t main68kMask, uint32_t z80Mask);
    // Trace entry points: instruction events to the host's callback, and the
    // recent-history blocks of the 68000s.
    uint32_t traceCapabilities();
    bool traceBind(uint32_t version, uint32_t cpus, uint32_t groups, vcore_trace_event_t callback, void* context);
    bool traceRecent(uint32_t version, uint32_t cpu, void* block, uint32_t size);
    bool traceDecode(uint32_t cpu, uint32_t address, const uint8_t* bytes, uint32_t count, void* output,
                     uint32_t size);
    // Coverage entry points: six memory sources, and fetch and read events
    // of the bound CPUs to the host's callback.
    uint32_t coverageSources(uint32_t version, void* records, uint32_t capacity);
    bool coverageBind(uint32_t version, uint32_t execCpus, uint32_t readCpus, vcore_coverage_event_t callback,
                      void* user);
    // Where each logical address of a CPU lies, as coverage reports it: an
    // 8-byte source and offset per address, source 0 for none.
    uint32_t debugLocations(uint32_t version, uint32_t cpu, const uint32_t* addresses, void* records, uint32_t count);

    // Backup RAM entry points of the "bram" variant: two images (internal
    // and cartridge) while a game runs and the host manages them. The
    // "bram_raw" group reads the same images through the raw reader.
    void manageBram(int enable);
    bool getBram(unsigned index, void** data, size_t* size, const char** path);
    bool getBramRaw(unsigned index, void** data, size_t* size, const char** path);
    const char* stateAbi();

    // Link cable entry points.
    void* linkIo();
    void linkConnect(void* other, vcore_link_sync_t sync, void* user);
    void linkDeadline(uint32_t linkTime);
    uint32_t linkLatch();
    void linkRestoreLatch(uint32_t latch);
    size_t linkAudioSize();
    bool linkAudioSave(void* destination, size_t size);
    bool linkAudioLoad(const void* source, size_t size);
    size_t ggLinkStateSize();
    bool ggLinkStateSave(void* destination, size_t size);
    bool ggLinkStateLoad(const void* source, size_t size);

    DiskControl& diskControl() { return m_disks; }

    // Test controls API.
    int control(const char* settings);
    size_t logRead(char* buffer, size_t capacity) { return m_log.read(buffer, capacity); }
    void logClear() { m_log.clear(); }
    uint64_t counter(const char* name) { return m_log.counterNamed(name); }
    int query(const char* key, char* out, size_t capacity);

private:
    bool gameLoaded() const { return m_machine != nullptr; }
    // Count an event, then hand it to the host's callback.
    static void countTraceEvent(void* core, const void* event);
    static void countCoverageEvent(void* core, const void* event);
    void syncFrame();
    void logFrameDigest();
    // The game sees its drive: each opening of the tray counts in the disc byte of RAM.
    void countTrayOpening();
    void askInitialEnvironment();
    bool readGameInfo(const retro_game_info* game);
    bool buildMachine(const retro_game_info* game);
    void announceLoad();
    std::string askSystemDirectory();
    bool loadDisc(std::string& why);
    void read32xBios();
    void formatBackupRam();
    void writeDiscBackupRam();
    const char* bramFileName(unsigned index);
    void applyRawImageFault(void** data, size_t* size);
    void sendMemoryMaps();
    void applyLiveOptions();
    void readFrameEnvironment(bool& video, bool& audio);
    void runScheduledControls();
    void pollInput();
    void updateGeometry();
    VideoSettings videoSettings() const;
    void composeSize(unsigned& width, unsigned& height) const;
    size_t markers(PointerMarker* out) const;
    void outputVideo();
    void outputAudio(bool deliver);
    void sizeAudioBuffer();
    double framesPerSecond() const;
    size_t stateSize() const;
    // FNV-1a of the state as serialize writes it; 0 when it cannot be written.
    uint64_t stateHash();
    retro_system_av_info currentAvInfo() const;
    uint32_t sampleRate() const;
    const char* tagAnswer(ControlKey key, const char* fallback, std::string& storage);
    std::string queryAnswer(const std::string& key, bool& known);
    void attachLinkPort();
    std::string linkQuery(const std::string& key, bool& known);
    const char* systemName() const;
    uint32_t debugCpus() const;
    CpuState* debugCpuState(uint32_t cpu);
    int registerIndex(uint32_t cpu, const char* name) const;
    uint32_t hardwareFlags() const;

    CallLog m_log;
    Controls m_controls;
    Frontend m_frontend {m_log};
    OptionStore m_options;
    PortSetup m_ports;
    CheatList m_cheats;
    StateCodec m_state;
    std::vector<uint8_t> m_serializeScratch;
    VideoOutput m_video;
    std::unique_ptr<Machine> m_machine;
    LinkPort m_link {m_log};
    GameInfo m_game;
    std::string m_contentDigest; // SHA-256 of the content as received, under content_digest

    // Host-side settings that live across games.
    bool m_initialised = false;
    // Control coverage_resize_after_load: source 2 shrinks after a state load.
    bool m_coverageResized = false;
    bool m_bitmasks = false;
    unsigned m_pixelFormat = 0;   // the last format the host accepted
    uint32_t m_picoProfile = 0;
    uint8_t m_pendingPico[32] = {1, 255};
    bool m_picoRecordFresh = false;
    bool m_firecoreDmcPcm = false;
    bool m_spriteHintEnabled = false;
    bool m_recordingVideo = false;
    uint32_t m_hiddenLayers = 0;
    uint64_t m_mutedChannels = 0;
    uint8_t m_gains[kChannelCount];
    uint32_t m_backdrop = 0xFF00FF;
    // The host's trace and coverage callbacks, reached through the ones
    // that count the events (counters trace_events, coverage_events).
    vcore_trace_event_t m_hostTrace = nullptr;
    void* m_hostTraceContext = nullptr;
    vcore_coverage_event_t m_hostCoverage = nullptr;
    void* m_hostCoverageUser = nullptr;
    std::string m_systemDirectory;
    std::string m_saveDirectory;
    std::string m_tagStorage[3];
    bool m_bramManaged = false;

    // Per game.
    bool m_lastPolled = false;
    unsigned m_suppressionDepth = 0;
    unsigned m_announcedWidth = 0;
    unsigned m_announcedHeight = 0;
    bool m_geometryOverride = false;
    unsigned m_overrideWidth = 0;
    unsigned m_overrideHeight = 0;
    float m_aspect = 4.0f / 3.0f;
    double m_fpsOverride = 0;
    uint32_t m_rateOverride = 0;
    uint64_t m_fpsNumerator = 60;
    uint64_t m_fpsDenominator = 1;
    std::vector<int16_t> m_audio;
    int32_t m_outputLowPass[2] = {};
    std::vector<retro_memory_descriptor> m_descriptors;
    std::vector<uint8_t> m_bram[2];
    std::string m_bramPath[2];
    std::vector<uint8_t> m_bramLarge; // image 0 under bram_raw=max|over
    retro_vfs_interface* m_vfs = nullptr;
    DiscMedia m_disc;
    DiskControl m_disks {m_log, m_controls};
    LaserDisc m_laserDisc {m_log, m_controls};
    PapriumPlayer m_paprium {m_log};
    std::string m_biosUsed; // the 32X BIOS names read, or "builtin"
};

StandInCore& standInCore();

} // namespace vcstandin
