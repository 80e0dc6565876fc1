/*
 * Implements the calls that a libretro host makes on this core and drives one emulated Machine
 * through them. The environment comes first; loadGame then reads the options, turns cartridge or
 * disc BIOS bytes into a Machine and announces its memory and picture. Each run asks the host for
 * changes, polls input, runs one frame and hands out video and audio. Entry points start with
 * syncFrame, so that log lines and test controls refer to the current frame. Test controls can
 * bend single answers or outputs. The Machine exists only between a successful load and the next
 * unload, load or deinit.
 */
#include "testcore/standin_core.h"

#include "testcore/ram_map.h"

#include "testcore/programs.h"
#include "testcore/rom_image.h"
#include "testcore/sound.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vcstandin {

namespace {

// The limits apply to the image as delivered, so a copier header counts towards them.
constexpr size_t kMinimumCartridge = 512;
constexpr size_t kMaximumCartridge = size_t(128) << 20;
constexpr unsigned kMaxWidth = 1280;
constexpr unsigned kMaxHeight = 576;
// Both batch sizes count stereo frames, so the buffer needs twice as many int16 values.
constexpr size_t kOversizeBatch = 192001;
constexpr size_t kOverflowBatch = 192000;
constexpr unsigned kUnlistedCommand = 27;
constexpr uint8_t kMegaCdSystemHw = 132;
constexpr size_t k32xBiosLimit = size_t(1) << 20;

// Its constructor runs while the module loads, before the host can call an entry point.
StandInCore g_core;

std::string lowerCase(std::string text)
{
    // std::tolower is undefined for negative values, which a plain char above 0x7F can be; hence
    // the cast.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Returns the suffix without its dot: "/roms/Game.MD" gives "md". A dot in a folder name doesn't
// count, so "/roms.v1/game" gives an empty string.
std::string suffixOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return lowerCase(path.substr(dot + 1));
}

// Expects the suffix in lower case and without a dot, as readGameInfo stores it.
bool isDiscMedia(const std::string& ext)
{
    return ext == "cue" || ext == "iso" || ext == "chd" || ext == "m3u" || ext == "mmi";
}

std::string copyText(const char* text)
{
    return text ? text : "";
}

// Returns 64 lower-case digits, high nibble first, or an empty string if the digest can't be
// computed.
std::string sha256Hex(const void* data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr))
        return {};
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

// Whether the image carries the standard program (outside the header area).
bool carriesProgram(const std::vector<uint8_t>& rom, const ProgramImage& program)
{
    if (rom.size() < program.code.size())
        return false;
    for (size_t i = 0; i < program.code.size(); ++i) {
        // The header range may differ from image to image, for example in the checksum word at
        // 0x18E, so it doesn't count against a match.
        if (i >= kCartridgeHeaderStart && i < kCartridgeHeaderEnd)
            continue;
        if (rom[i] != program.code[i])
            return false;
    }
    return true;
}

// Keeps six decimals: 59.94 becomes 59940000/1000000, while 60.0 reduces to 60/1. Other common
// factors stay. The input must be finite and positive, which the caller checks.
void rationalFps(double fps, uint64_t& numerator, uint64_t& denominator)
{
    denominator = 1000000;
    numerator = uint64_t(std::llround(fps * 1e6));
    if (numerator % denominator == 0) {
        numerator /= denominator;
        denominator = 1;
    }
}

} // namespace

StandInCore& standInCore()
{
    return g_core;
}

// Read once when the module is loaded: a copy whose file name says
// "_linkpeer" takes the peer's controls.
StandInCore::StandInCore()
{
    std::fill(std::begin(m_gains), std::end(m_gains), uint8_t(100));
    Dl_info info {};
    // Asks the loader which file holds the code of standInCore; that is the path of this very
    // module.
    const bool found = dladdr(reinterpret_cast<void*>(&standInCore), &info) != 0 && info.dli_fname;
    // The match is made against the whole path the loader reports, so a folder name containing the
    // text counts as well.
    const bool peer = found && std::strstr(info.dli_fname, "_linkpeer") != nullptr;
    // Just one of the two variables is read, so a host and its link peer in one process can have
    // different controls.
    if (const char* settings = std::getenv(peer ? "VCSTANDIN_PEER_CONTROLS" : "VCSTANDIN_CONTROLS"))
        m_controls.apply(settings);
    if (const char* path = std::getenv("VCSTANDIN_LOG_FILE"); path && *path)
        m_log.openFile(path);
}

// Without a machine the frame is 0. loadGame and unserialize call this a second time because they
// change the machine's frame on the way.
void StandInCore::syncFrame()
{
    const uint64_t frame = m_machine ? m_machine->frame() : 0;
    m_log.setFrame(frame);
    m_controls.setFrame(frame);
}

// The count lives in emulated RAM, where the running program can see it. It is one byte, so the
// opening after 255 brings it back to 0.
void StandInCore::countTrayOpening()
{
    if (m_machine)
        m_machine->setRamByte(ram::kDisc, uint8_t(m_machine->ramByte(ram::kDisc) + 1));
}

// ---- lifecycle -----------------------------------------------------------

void StandInCore::init()
{
    // Both hooks capture `this`, which stays valid because the core object is global. They are set
    // before a game loads, so countTrayOpening has to cope with a missing machine.
    m_disks.onTrayOpened = [this] { countTrayOpening(); };
    m_disks.onTrayClosed = [this] { m_disc.probeAudioTracks(); };
    syncFrame();
    m_log.write("retro_init");
    m_initialised = true;
    // Settings from here on outlast a change of game; loadGame leaves them alone, and only a new
    // init puts them back.
    m_pixelFormat = 0;
    m_ports.reset();
    m_picoProfile = 0;
    m_firecoreDmcPcm = false;
    m_spriteHintEnabled = false;
    m_recordingVideo = false;
    m_hiddenLayers = 0;
    m_mutedChannels = 0;
    std::fill(std::begin(m_gains), std::end(m_gains), uint8_t(100));
    m_backdrop = 0xFF00FF;
    // Sends a command with null data and ignores the answer; nothing later depends on it.
    m_frontend.environment(kUnlistedCommand, nullptr, "probe");
}

void StandInCore::deinit()
{
    syncFrame();
    m_log.write("retro_deinit");
    // The state code was attached to the machine in loadGame, so it has to let go before the
    // machine is destroyed. unloadGame and loadGame keep the same order.
    m_state.detach();
    m_machine.reset();
    m_video.clear();
    // Assigning a new vector gives up the storage too, where clear() would keep the capacity.
    m_audio = std::vector<int16_t>();
    m_descriptors = std::vector<retro_memory_descriptor>();
    m_game = GameInfo {};
    m_cheats.reset();
    m_disc.clear();
    m_disks.clear();
    m_frontend.clear();
    m_vfs = nullptr;
    m_initialised = false;
}

unsigned StandInCore::apiVersion()
{
    syncFrame();
    // A control can replace the number, so a host can be shown an API version other than the one
    // this core was built with.
    const unsigned version = unsigned(m_controls.number(ControlKey::ApiVersion, VCORE_API_VERSION));
    m_log.write("retro_api_version -> %u", version);
    return version;
}

void StandInCore::systemInfo(retro_system_info* info, const char* variant)
{
    syncFrame();
    m_log.write("retro_get_system_info");
    if (!info)
        return;
    // The host gets pointers, not copies, so the text must outlive this call. A later call with
    // another variant overwrites it.
    static char version[64];
    std::snprintf(version, sizeof version, "1 (%s)", variant);
    info->library_name = "VC stand-in";
    info->library_version = version;
    info->valid_extensions = "md|gen|bin|atf|pco|smd|sms|gg|sg|68k|32x|cue|iso|chd|m3u|mmi";
    // The host may pass content in memory. Disc formats still work from their path, since
    // readGameInfo accepts them without data.
    info->need_fullpath = false;
    info->block_extract = false;
}

void StandInCore::setEnvironment(retro_environment_t callback)
{
    syncFrame();
    m_log.write("retro_set_environment");
    // Must be stored before askInitialEnvironment, which sends its requests through it.
    m_frontend.environmentCallback = callback;
    askInitialEnvironment();
}

void StandInCore::askInitialEnvironment()
{
    // The structure goes out with the wanted version and comes back with the interface. If the
    // host refuses, m_vfs is null, and the disc and BIOS readers are given that null.
    retro_vfs_interface_info vfs {uint32_t(m_controls.number(ControlKey::VfsVersion, 3)), nullptr};
    char detail[32];
    std::snprintf(detail, sizeof detail, "version %u", vfs.required_interface_version);
    m_vfs = m_frontend.environment(VCORE_ENV_GET_VFS_INTERFACE, &vfs, detail) ? vfs.iface : nullptr;
    // The answer is kept for pollInput, which passes it to the InputReader.
    m_bitmasks = m_frontend.environment(VCORE_ENV_GET_INPUT_BITMASKS, nullptr);
    if (!m_controls.active(ControlKey::NoDiskControl)) {
        retro_disk_control_callback disks = DiskControl::callbacks();
        m_frontend.environment(VCORE_ENV_SET_DISK_CONTROL_INTERFACE, &disks);
    }
    // loadGame declares the options again, so a change of controls in between takes effect at the
    // next load.
    m_options.declare(m_frontend, m_controls);
    bool yes = true;
    m_frontend.environment(VCORE_ENV_SET_SUPPORT_NO_GAME, &yes);
    // The answers to this query and the next two are not used; the calls are made for the host's
    // sake.
    unsigned optionsVersion = 0;
    m_frontend.environment(VCORE_ENV_GET_CORE_OPTIONS_VERSION, &optionsVersion);
    unsigned language = 0;
    m_frontend.environment(VCORE_ENV_GET_LANGUAGE, &language);
    bool canDupe = false;
    m_frontend.environment(VCORE_ENV_GET_CAN_DUPE, &canDupe);
    // Static, because the host receives pointers into these tables. The count 5 below must follow
    // the number of entries here, and the entry with a null pointer ends the port list.
    static const retro_controller_description kPads[] = {
        {"Mega Drive 3-button pad", VCORE_DEVICE_MD_PAD3},
        {"Mega Drive 6-button pad", VCORE_DEVICE_MD_PAD6},
        {"Light Phaser", VCORE_DEVICE_PHASER},
        {"Menacer", VCORE_DEVICE_MENACER},
        {"Justifier", VCORE_DEVICE_JUSTIFIER},
    };
    static const retro_controller_info kPorts[] = {{kPads, 5}, {kPads, 5}, {nullptr, 0}};
    m_frontend.environment(VCORE_ENV_SET_CONTROLLER_INFO, const_cast<retro_controller_info*>(kPorts));
}

// A null callback is allowed: outputVideo then still renders and logs but delivers nothing. The
// other media callbacks are checked in the same way before use.
void StandInCore::setVideoRefresh(retro_video_refresh_t callback)
{
    syncFrame();
    m_log.write("retro_set_video_refresh");
    m_frontend.videoRefresh = callback;
}

void StandInCore::setAudioSample(retro_audio_sample_t callback)
{
    syncFrame();
    m_log.write("retro_set_audio_sample");
    m_frontend.audioSample = callback;
}

// This is the normal way out for sound; the single-sample callback is used only when the
// AudioSingle control asks for it.
void StandInCore::setAudioSampleBatch(retro_audio_sample_batch_t callback)
{
    syncFrame();
    m_log.write("retro_set_audio_sample_batch");
    m_frontend.audioBatch = callback;
}

void StandInCore::setInputPoll(retro_input_poll_t callback)
{
    syncFrame();
    m_log.write("retro_set_input_poll");
    m_frontend.inputPoll = callback;
}

void StandInCore::setInputState(retro_input_state_t callback)
{
    syncFrame();
    m_log.write("retro_set_input_state");
    m_frontend.inputState = callback;
}

void StandInCore::setControllerPortDevice(unsigned port, unsigned device)
{
    syncFrame();
    m_log.write("retro_set_controller_port_device %u 0x%X", port, device);
    // Works without a game. The choice is used from the next poll on, both for reading input and
    // for drawing gun markers, and lasts until init.
    m_ports.setDevice(port, device);
}

// ---- loading -------------------------------------------------------------

bool StandInCore::loadGame(const retro_game_info* game)
{
    syncFrame();
    m_log.count(Counter::LoadGame);
    // An empty string replaces a missing path so that the log line below can print it.
    const char* path = game && game->path ? game->path : "";
    const size_t size = game ? game->size : 0;
    // Every return from here on goes through this, so each call leaves one log line with its
    // result and the reason for a failure.
    auto finish = [&](bool result, const char* why) {
        m_log.write("retro_load_game %s %zu%s%s -> %d", path, size, *why ? " " : "", why, result ? 1 : 0);
        return result;
    };
    // A host may load over a running game. The old machine goes first, and everything tied to the
    // old content follows before any check can fail, so a refused load leaves no game behind.
    if (m_machine) {
        m_state.detach();
        m_machine.reset();
    }
    m_video.clear();
    m_bram[0].clear();
    m_bram[1].clear();
    m_disc.clear();
    m_disks.clear();
    m_laserDisc.clear();
    m_paprium.reset();
    m_biosUsed.clear();
    m_game = GameInfo {};
    m_contentDigest.clear();
    m_cheats.reset();
    m_geometryOverride = false;
    m_fpsOverride = 0;
    m_rateOverride = 0;
    m_suppressionDepth = 0;
    m_lastPolled = false;
    m_outputLowPass[0] = m_outputLowPass[1] = 0;

    if (m_controls.take(ControlKey::RefuseLoad))
        return finish(false, "refused by control");
    if (!game)
        return finish(false, "no game");
    if (!readGameInfo(game))
        return finish(false, "no content");
    if (m_controls.take(ControlKey::ContentDigest) && game->data)
        m_contentDigest = sha256Hex(game->data, game->size);
    m_options.declare(m_frontend, m_controls);
    // The options have to be read before loadDisc and buildMachine, which both take the region and
    // other choices from them.
    m_options.readAll(m_frontend, true);
    // Declared outside the block because `game` may point to it until buildMachine has returned.
    retro_game_info discGame {};
    if (isDiscMedia(m_game.ext)) {
        std::string why;
        if (!loadDisc(why))
            return finish(false, why.c_str());
        // A disc has no cartridge image, so its BIOS takes that place. Only a reference is needed:
        // the disc object keeps the bytes, and normaliseRom makes the machine's own copy.
        const std::vector<uint8_t>& bios = m_laserDisc.loaded() ? m_laserDisc.bios() : m_disc.bios();
        // LaserDisc content is not registered with the disk control, so tray and swap handling
        // start for other discs only.
        if (!m_laserDisc.loaded())
            m_disks.startDisc(game->path ? game->path : "");
        discGame.path = game->path;
        discGame.data = bios.data();
        discGame.size = bios.size();
        game = &discGame;
    }
    // The size limits hold for a disc's BIOS as well; one under 512 bytes fails here.
    if (!buildMachine(game))
        return finish(false, "bad cartridge size");
    // Whether the 32X is active is known only after buildMachine has combined family, option and
    // disc.
    if (m_machine->setup().x32Active)
        read32xBios();
    announceLoad();
    if (m_machine->setup().header.has(ToyHeader::kPaprium))
        m_paprium.start();
    formatBackupRam();
    // Attached only once the machine is complete.
    m_state.attach(*m_machine);
    unsigned width = 0, height = 0;
    VideoOutput::outputSize(videoSettings(), width, height);
    // The host learns this size from the AV info, so it counts as announced; updateGeometry then
    // speaks up only when the size changes.
    m_announcedWidth = width;
    m_announcedHeight = height;
    sizeAudioBuffer();
    syncFrame();
    return finish(true, "");
}

bool StandInCore::readGameInfo(const retro_game_info* game)
{
    m_game.path = copyText(game->path);
    // With this control on, the extended information is not asked for, and the suffix of the path
    // decides the type.
    if (!m_controls.active(ControlKey::GameInfoExt)) {
        const retro_game_info_ext* ext = nullptr;
        if (m_frontend.environment(VCORE_ENV_GET_GAME_INFO_EXT, &ext) && ext) {
            // From here on the host's suffix is used, even if it is empty or differs from the
            // path. For a file inside an archive, the path's own suffix could be misleading.
            m_game.fromExtension = true;
            m_game.ext = lowerCase(copyText(ext->ext));
            m_game.fullPath = copyText(ext->full_path);
            m_game.archivePath = copyText(ext->archive_path);
            m_game.archiveFile = copyText(ext->archive_file);
            m_game.dir = copyText(ext->dir);
            m_game.name = copyText(ext->name);
            m_game.fileInArchive = ext->file_in_archive;
        }
    }
    if (!m_game.fromExtension)
        m_game.ext = suffixOf(m_game.path);
    // Missing data is acceptable only for disc formats, whose files are read later by path.
    return game->data != nullptr || isDiscMedia(m_game.ext);
}

bool StandInCore::buildMachine(const retro_game_info* game)
{
    if (game->size < kMinimumCartridge || game->size > kMaximumCartridge)
        return false;
    const uint8_t* data = static_cast<const uint8_t*>(game->data);
    // Everything after this works on the plain image. The header, checksum and program comparison
    // would find nothing at their offsets in a swapped or interleaved one.
    const RomLayout layout = detectRomLayout(data, game->size);
    std::vector<uint8_t> rom = normaliseRom(data, game->size, layout);
    const ToyHeader header = readToyHeader(rom.data(), rom.size());

    MachineSetup setup;
    setup.header = header;
    Family family = Family::MegaDrive;
    const std::string& ext = m_game.ext;
    // A toy header with family 1 to 7 wins over the host's Pico profile, whose top bit wins over
    // the suffix. What remains, including "md", "bin" and the disc suffixes, runs as Mega Drive.
    if (header.family >= 1 && header.family <= 7)
        family = Family(header.family);
    else if ((m_picoProfile & 0x80000000u) || ext == "pco")
        family = Family::Pico;
    else if (ext == "32x")
        family = Family::Mega32x;
    else if (ext == "atf")
        family = Family::Firecore;
    else if (ext == "sms")
        family = Family::MasterSystem;
    else if (ext == "gg")
        family = Family::GameGear;
    else if (ext == "sg")
        family = Family::Sg1000;
    setup.family = family;
    const FamilyTraits& traits = traitsOf(family);
    // Zero in the header means "not given", so the family's usual value is used. A disc replaces
    // both below.
    setup.systemHw = header.systemHw ? header.systemHw : traits.systemHw;

    const bool connected = m_options.is(OptionKey::X32AddOn, "connected");
    const bool disconnected = m_options.is(OptionKey::X32AddOn, "disconnected");
    // A 32X cartridge or disc has the add-on unless the option says "disconnected"; a Mega Drive
    // cartridge has it only with "connected". Any other setting therefore means yes for "32x" and
    // no for "md".
    setup.x32Active = (family == Family::Mega32x && !disconnected) || (family == Family::MegaDrive && connected)
        || (m_disc.loaded() && m_disc.is32x() && !disconnected);
    if (m_disc.loaded())
        setup.systemHw = kMegaCdSystemHw;
    // The built-in program runs for content without a toy header, and for a toy ROM with entry 0
    // whose code differs from the standard program. A non-zero entry makes the ROM run its own
    // code.
    setup.internalProgram = !header.present || (header.entry == 0 && !carriesProgram(rom, buildMainProgram(family)));

    setup.region = uint8_t(m_options.choice(OptionKey::Region));
    setup.vdpMode = uint8_t(m_options.choice(OptionKey::VdpMode));
    // The rate is kept as a fraction so that the samples per frame don't drift: 59922743/1000000
    // is 59.922743 fps. Cases that set only the numerator rely on the default denominator of
    // MachineSetup, as the default case does for both.
    switch (header.timing) {
    case ToyHeader::kTimingNtsc5992:
        setup.fpsNumerator = 59922743;
        setup.fpsDenominator = 1000000;
        break;
    case ToyHeader::kTimingPal50:
        setup.pal = true;
        setup.fpsNumerator = 50;
        break;
    case ToyHeader::kTimingPal4970:
        setup.pal = true;
        setup.fpsNumerator = 49701459;
        setup.fpsDenominator = 1000000;
        break;
    case ToyHeader::kTimingFollowRegion:
        setup.pal = m_options.is(OptionKey::Region, "pal") || m_options.is(OptionKey::VdpMode, "50hz");
        setup.fpsNumerator = setup.pal ? 50 : 60;
        break;
    default:
        break;
    }

    uint32_t saveRamSize = header.resolvedSaveRamSize(family == Family::MasterSystem);
    // The control wins over the header even when its value is 0, which gives a cartridge without
    // save RAM.
    if (m_controls.active(ControlKey::SramSize))
        saveRamSize = uint32_t(m_controls.number(ControlKey::SramSize));
    setup.saveRamSize = saveRamSize;
    setup.rtcSize = header.has(ToyHeader::kRtc) ? 16 : 0;
    if (m_controls.active(ControlKey::RtcSize))
        setup.rtcSize = uint32_t(m_controls.number(ControlKey::RtcSize));
    setup.spriteListCycle = m_controls.take(ControlKey::SpriteListCycle);
    setup.firecore6bpp = m_controls.take(ControlKey::Firecore6bpp);
    setup.ym2612 = uint8_t(m_options.choice(OptionKey::Ym2612));
    setup.ym2413 = !m_options.is(OptionKey::Ym2413, "disabled");
    static const uint8_t kRamCartSizes[4] = {0, 4, 8, 16};
    // The choice is an index into four sizes; std::min keeps a larger one inside the table, so
    // index 5 would give 16.
    setup.cd32xRamCart = kRamCartSizes[std::min(m_options.choice(OptionKey::Cd32xRamCart), 3u)];
    // Checksum and hash need the image, which is moved into the machine below; taking them
    // afterwards would read an emptied vector.
    setup.checksumOk = romChecksumMatches(rom);

    // Taken over the plain bytes, so a byte-swapped copy of a game has the same hash as the plain
    // one.
    const uint64_t hash = fnv1a64(rom.data(), rom.size());
    m_machine = std::make_unique<Machine>();
    m_machine->powerOn(setup, std::move(rom), hash);
    // The host can choose these two before any game is loaded, so they are handed to each new
    // machine.
    m_machine->setPicoProfile(m_picoProfile);
    m_machine->setFirecoreDmcPcm(m_firecoreDmcPcm);
    m_machine->setLiveOptions(m_options.live(family == Family::GameGear));
    attachLinkPort();
    // Copied out of the setup because the SetAvAt control can change the timing later without
    // touching the machine.
    m_fpsNumerator = setup.fpsNumerator;
    m_fpsDenominator = setup.fpsDenominator;
    m_aspect = traits.aspect;
    return true;
}

// A disc's files all come through the host's file system: the sheet, the
// data track's header and the region's BIOS, which the machine then runs as
// its cartridge image (the built-in program, no toy header).
bool StandInCore::loadDisc(std::string& why)
{
    // The full path from the extended information is preferred, as the plain path may be missing
    // there.
    const std::string& path = m_game.fullPath.empty() ? m_game.path : m_game.fullPath;
    // Both loaders take their files through m_vfs and report a failure in `why`, which loadGame
    // writes to the log.
    if (m_game.ext == "mmi") {
        if (!m_laserDisc.load(m_vfs, path, askSystemDirectory(), why))
            return false;
        m_biosUsed = m_laserDisc.biosPath();
        return true;
    }
    return m_disc.load(m_vfs, path, askSystemDirectory(), int(m_options.choice(OptionKey::Region)), m_log, why);
}

// Asks the host each time and returns an empty string if it refuses; the kept m_systemDirectory is
// not consulted.
std::string StandInCore::askSystemDirectory()
{
    const char* directory = nullptr;
    return m_frontend.environment(VCORE_ENV_GET_SYSTEM_DIRECTORY, &directory) ? copyText(directory) : std::string();
}

// 32X hardware reads its three BIOS names; without any it runs built-in code.
void StandInCore::read32xBios()
{
    static const char* const kNames[] = {"32X_G_BIOS.BIN", "32X_M_BIOS.BIN", "32X_S_BIOS.BIN"};
    const std::string folder = askSystemDirectory();
    // Deletes the named file after the folder is known but before the reads, so a BIOS that was
    // present a moment ago can be absent below.
    if (m_controls.active(ControlKey::VanishFile))
        std::remove(m_controls.value(ControlKey::VanishFile).text.c_str());
    m_biosUsed.clear();
    for (const char* name : kNames) {
        std::vector<uint8_t> image;
        // A missing, unreadable or empty file is skipped and the others still load; none of this
        // fails the game.
        if (!readCoreFile(m_vfs, folder + "/" + name, m_log, k32xBiosLimit, image) || image.empty())
            continue;
        m_log.write("bios %s %zu bytes sha256 %s", name, image.size(), sha256Hex(image.data(), image.size()).c_str());
        // Joins the names found with commas: with the second file absent the result is
        // "32X_G_BIOS.BIN,32X_S_BIOS.BIN".
        m_biosUsed += (m_biosUsed.empty() ? "" : ",") + std::string(name);
    }
    if (m_biosUsed.empty())
        m_biosUsed = "builtin";
    m_log.write("bios_used %s", m_biosUsed.c_str());
}

void StandInCore::announceLoad()
{
    // If the host refuses a directory query, the member keeps what an earlier load stored there.
    const char* directory = nullptr;
    if (m_frontend.environment(VCORE_ENV_GET_SYSTEM_DIRECTORY, &directory))
        m_systemDirectory = copyText(directory);
    directory = nullptr;
    if (m_frontend.environment(VCORE_ENV_GET_SAVE_DIRECTORY, &directory))
        m_saveDirectory = copyText(directory);
    unsigned level = 4;
    m_frontend.environment(VCORE_ENV_SET_PERFORMANCE_LEVEL, &level);

    // With "none" the host is not asked at all, and m_pixelFormat keeps its value, which is 0
    // after init.
    if (!m_controls.textIs(ControlKey::PixelFormat, "none")) {
        int format = int(m_controls.number(ControlKey::PixelFormat, VCORE_PIXEL_FORMAT_XRGB8888));
        char detail[16];
        std::snprintf(detail, sizeof detail, "%d", format);
        // Only an accepted format is stored, since the renderer takes m_pixelFormat as the layout
        // of its pixels.
        if (m_frontend.environment(VCORE_ENV_SET_PIXEL_FORMAT, &format, detail))
            m_pixelFormat = unsigned(format);
    }

    // The entry with a null description ends the list, so new buttons go above it.
    static const retro_input_descriptor kDescriptors[] = {
        {0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_UP, "Up"},
        {0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_DOWN, "Down"},
        {0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_LEFT, "Left"},
        {0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_RIGHT, "Right"},
        {0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_B, "B: lose a life"},
        {0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_Y, "A: score 10"},
        {0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_A, "C: score while held"},
        {0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_START, "Start"},
        {0, 0, 0, 0, nullptr},
    };
    m_frontend.environment(VCORE_ENV_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(kDescriptors));
    unsigned quirks = 0;
    m_frontend.environment(VCORE_ENV_SET_SERIALIZATION_QUIRKS, &quirks);
    sendMemoryMaps();

    if (m_controls.take(ControlKey::MessageOnLoad)) {
        retro_message message {"VC stand-in: game loaded", 180};
        m_frontend.environment(VCORE_ENV_SET_MESSAGE, &message, message.msg);
    }
}

void StandInCore::sendMemoryMaps()
{
    // Leaves before the old list is cleared, and the host gets no map call at all.
    if (m_controls.textIs(ControlKey::MemoryMaps, "none"))
        return;
    const bool mdRam = m_machine->traits().mainIs68000;
    m_descriptors.clear();
    retro_memory_descriptor ram {};
    ram.flags = VCORE_MEMDESC_SYSTEM_RAM;
    ram.ptr = m_machine->ram.data();
    // Work RAM sits at 0xFF0000 for a 68000 and at 0xC000 for a Z80 machine; save RAM follows the
    // same split with 0x200000 and 0x8000.
    ram.start = mdRam ? 0xFF0000 : 0xC000;
    ram.len = m_machine->ram.size();
    m_descriptors.push_back(ram);
    // Empty blocks are left out, so the host never sees a descriptor of length 0 for them.
    if (!m_machine->saveRam.empty()) {
        retro_memory_descriptor save {};
        save.flags = VCORE_MEMDESC_SAVE_RAM;
        save.ptr = m_machine->saveRam.data();
        save.start = mdRam ? 0x200000 : 0x8000;
        save.len = m_machine->saveRam.size();
        m_descriptors.push_back(save);
    }
    if (!m_machine->sdram.empty()) {
        retro_memory_descriptor sdram {};
        sdram.flags = VCORE_MEMDESC_SYSTEM_RAM;
        sdram.ptr = m_machine->sdram.data();
        sdram.start = 0x06000000;
        sdram.len = m_machine->sdram.size();
        m_descriptors.push_back(sdram);
    }
    if (m_controls.active(ControlKey::MemoryMaps)) {
        const size_t count = size_t(m_controls.value(ControlKey::MemoryMaps).number[0]);
        // Forces the list to the given length: a smaller count cuts it, a larger one repeats the
        // RAM entry. With two real entries, 5 adds three copies.
        m_descriptors.resize(count, ram);
    }
    // The map points at the member vector, so the descriptors outlive this call; they last until
    // the list is rebuilt or the game is unloaded.
    retro_memory_map map {m_descriptors.data(), unsigned(m_descriptors.size())};
    char detail[32];
    std::snprintf(detail, sizeof detail, "%zu descriptors", m_descriptors.size());
    m_frontend.environment(VCORE_ENV_SET_MEMORY_MAPS, &map, detail);
}

void StandInCore::unloadGame()
{
    syncFrame();
    m_log.write("retro_unload_game");
    // Comes first, while the disc, its path and the backup RAM still exist; the lines below clear
    // them.
    writeDiscBackupRam();
    m_state.detach();
    m_machine.reset();
    m_video.clear();
    m_game = GameInfo {};
    m_cheats.reset();
    m_disc.clear();
    m_disks.clear();
    m_laserDisc.clear();
    m_paprium.reset();
    m_biosUsed.clear();
    m_descriptors.clear();
    m_bram[0].clear();
    m_bram[1].clear();
    m_lastPolled = false;
}

// ---- AV info -------------------------------------------------------------

double StandInCore::framesPerSecond() const
{
    return double(m_fpsNumerator) / double(m_fpsDenominator);
}

uint32_t StandInCore::sampleRate() const
{
    // A rate set by the SetAvAt control wins over the cartridge header, and 44100 serves when no
    // game is loaded.
    if (m_rateOverride)
        return m_rateOverride;
    return m_machine ? m_machine->setup().header.resolvedSampleRate() : 44100;
}

void StandInCore::avInfo(retro_system_av_info* info)
{
    syncFrame();
    if (!info) {
        m_log.write("retro_get_system_av_info null");
        return;
    }
    *info = currentAvInfo();
    m_log.write("retro_get_system_av_info -> %ux%u aspect %.6f fps %.6f rate %.0f", info->geometry.base_width,
                info->geometry.base_height, double(info->geometry.aspect_ratio), info->timing.fps,
                info->timing.sample_rate);
}

retro_system_av_info StandInCore::currentAvInfo() const
{
    unsigned width = 320, height = 224;
    // videoSettings reads the machine, so without one the default size above is reported.
    if (m_machine)
        VideoOutput::outputSize(videoSettings(), width, height);
    retro_system_av_info av {};
    av.geometry.base_width = width;
    av.geometry.base_height = height;
    // The maximum grows with the picture, so the base size never exceeds it before a control
    // interferes.
    av.geometry.max_width = std::max(kMaxWidth, width);
    av.geometry.max_height = std::max(kMaxHeight, height);
    av.geometry.aspect_ratio = m_controls.active(ControlKey::AvAspect) ? float(m_controls.value(ControlKey::AvAspect).real[0])
                                                                        : m_aspect;
    av.timing.fps = framesPerSecond();
    // Only the reported figure moves. The machine and the sound keep to the fraction in
    // m_fpsNumerator and m_fpsDenominator.
    if (m_controls.active(ControlKey::PeerFpsDelta))
        av.timing.fps += m_controls.value(ControlKey::PeerFpsDelta).real[0];
    av.timing.sample_rate = sampleRate();
    if (!m_controls.active(ControlKey::AvInvalid))
        return av;
    // Spoils one field of the returned copy, and the core goes on with its own good values. A text
    // that matches no case changes nothing.
    const std::string& bad = m_controls.value(ControlKey::AvInvalid).text;
    if (bad == "width0")
        av.geometry.base_width = 0;
    else if (bad == "width4097")
        av.geometry.base_width = 4097;
    else if (bad == "height0")
        av.geometry.base_height = 0;
    else if (bad == "aspectnan")
        av.geometry.aspect_ratio = std::nanf("");
    else if (bad == "aspect10.5")
        av.geometry.aspect_ratio = 10.5f;
    else if (bad == "fps0")
        av.timing.fps = 0;
    else if (bad == "fps241")
        av.timing.fps = 241;
    else if (bad == "rate7999")
        av.timing.sample_rate = 7999;
    return av;
}

// Needs a machine unless a SetGeometryAt override is in force; the override then holds until the
// next load.
void StandInCore::composeSize(unsigned& width, unsigned& height) const
{
    if (m_geometryOverride) {
        width = m_overrideWidth;
        height = m_overrideHeight;
        return;
    }
    width = m_machine->activeWidth();
    height = m_machine->activeHeight();
}

VideoSettings StandInCore::videoSettings() const
{
    // Built anew for each use, so a changed option, layer or control shows up in the next frame
    // without any notice.
    VideoSettings settings;
    composeSize(settings.composeWidth, settings.composeHeight);
    const LiveOptions& live = m_machine->liveOptions();
    settings.pixelFormat = m_pixelFormat;
    settings.hiddenLayers = m_hiddenLayers;
    settings.backdrop = m_backdrop;
    settings.ntscMode = live.ntscMode;
    settings.ntscDiff = live.ntscMode ? unsigned(m_controls.number(ControlKey::NtscDiff, 0)) : 0;
    settings.overscan = live.overscan;
    settings.lcdFilter = live.lcdFilter;
    settings.gunCursor = m_options.is(OptionKey::GunCursor, "enabled");
    settings.keepSpriteHint = m_spriteHintEnabled;
    settings.keepCleanFrame = m_recordingVideo;
    settings.weave = m_machine->isTall();
    settings.pitchPad = unsigned(m_controls.number(ControlKey::PitchPad, 0));
    settings.testPattern = m_controls.number(ControlKey::TestPattern, 0) != 0;
    return settings;
}

void StandInCore::sizeAudioBuffer()
{
    // The 2 covers the truncated fraction and the carried remainder: 44100 Hz at 59.922743 fps
    // gives 735 + 2 = 737 frames, while a video frame needs 736 at most.
    const size_t frames = size_t(double(sampleRate()) / framesPerSecond()) + 2;
    // Only ever grows here; a lower rate keeps the larger buffer.
    if (m_audio.size() < frames * 2)
        m_audio.assign(frames * 2, 0);
}

// ---- frames --------------------------------------------------------------

void StandInCore::run()
{
    syncFrame();
    m_log.write("retro_run");
    m_log.count(Counter::RetroRun);
    // A call without a game is still logged and counted, but no callback is used.
    if (!m_machine)
        return;
    bool video = true, audio = true;
    // Changed options have to be in place before the frame runs, and both outputs stay on if the
    // host doesn't answer.
    readFrameEnvironment(video, audio);
    runScheduledControls();

    // -1 tells runFrame not to fail; a control with a line from 0 up makes it fail part of the way
    // through the frame.
    int failAtLine = -1;
    if (m_controls.active(ControlKey::ThrowInRun)) {
        const ControlValue& fail = m_controls.value(ControlKey::ThrowInRun);
        if (uint64_t(fail.number[0]) == m_machine->frame()) {
            failAtLine = int(fail.number[1]);
            // Cleared before the exception leaves, or a host that calls run again on the same
            // frame would meet it forever. A negative line throws here, before input is polled.
            m_controls.clear(ControlKey::ThrowInRun);
            if (failAtLine < 0)
                throw std::runtime_error("vcstandin: requested failure");
        }
    }
    pollInput();
    m_machine->runFrame(m_cheats.entries(), failAtLine);
    // After the frame, because the program may have changed the display mode, and before the
    // video, so the host knows the new size when the picture arrives.
    updateGeometry();
    if (video)
        outputVideo();
    // Called even when the host wants no sound, because the oscillators belong to the saved state
    // and must move on.
    outputAudio(audio);
    logFrameDigest();
}

// Every frame run, shown or hidden, with the frame it leaves the machine at,
// so that two runs can be compared frame by frame from their log files.
void StandInCore::logFrameDigest()
{
    // Last in the frame on purpose: outputAudio still changes the sound state that goes into this
    // hash.
    if (m_controls.number(ControlKey::FrameDigest, 0) == 0)
        return;
    const uint64_t hash = stateHash();
    m_log.setFrame(m_machine->frame());
    m_log.write("frame_digest %016" PRIx64, hash);
}

uint64_t StandInCore::stateHash()
{
    // The hashed length is that of a real save state, padding included, so a change of padding
    // changes the digest as well. A failed write gives 0.
    m_serializeScratch.resize(stateSize());
    return m_state.write(m_serializeScratch.data(), m_serializeScratch.size())
        ? fnv1a64(m_serializeScratch.data(), m_serializeScratch.size())
        : 0;
}

void StandInCore::readFrameEnvironment(bool& video, bool& audio)
{
    bool updated = false;
    // The call must succeed and also report a change; the option values are read again only then.
    if (m_frontend.environment(VCORE_ENV_GET_VARIABLE_UPDATE, &updated) && updated) {
        m_options.readAll(m_frontend, false);
        applyLiveOptions();
    }
    int enable = VCORE_AV_ENABLE_VIDEO | VCORE_AV_ENABLE_AUDIO;
    // If the host refuses, both references keep what the caller put in them.
    if (m_frontend.environment(VCORE_ENV_GET_AUDIO_VIDEO_ENABLE, &enable)) {
        video = enable & VCORE_AV_ENABLE_VIDEO;
        audio = enable & VCORE_AV_ENABLE_AUDIO;
    }
}

void StandInCore::applyLiveOptions()
{
    // Passes on only the options that may change during play. Region, timing and add-ons were
    // fixed in buildMachine and wait for the next load.
    m_machine->setLiveOptions(m_options.live(m_machine->setup().family == Family::GameGear));
}

void StandInCore::runScheduledControls()
{
    const uint64_t frame = m_machine->frame();
    if (m_controls.active(ControlKey::SetGeometryAt)) {
        // A copy, not a reference, because the control is cleared before its values are used. The
        // other two blocks do the same.
        const ControlValue v = m_controls.value(ControlKey::SetGeometryAt);
        // `frame` is the one about to run. Each control must match it exactly; one set for a frame
        // already past stays pending.
        if (uint64_t(v.number[0]) == frame) {
            m_controls.clear(ControlKey::SetGeometryAt);
            retro_game_geometry geometry {unsigned(v.number[1]), unsigned(v.number[2]), kMaxWidth, kMaxHeight,
                                          float(v.real[0])};
            char detail[64];
            std::snprintf(detail, sizeof detail, "%ux%u aspect %g", geometry.base_width, geometry.base_height,
                          v.real[0]);
            // The request goes to the host whatever its size, but the core adopts it only if the
            // host agrees and both sides are 1 to 4096.
            if (m_frontend.environment(VCORE_ENV_SET_GEOMETRY, &geometry, detail) && geometry.base_width
                && geometry.base_height && geometry.base_width <= 4096 && geometry.base_height <= 4096) {
                m_geometryOverride = true;
                m_overrideWidth = geometry.base_width;
                m_overrideHeight = geometry.base_height;
                m_aspect = geometry.aspect_ratio;
                // Marks the size as known, so updateGeometry doesn't report it again unless the
                // video output turns it into a different one.
                m_announcedWidth = m_overrideWidth;
                m_announcedHeight = m_overrideHeight;
            }
        }
    }
    if (m_controls.active(ControlKey::SetAvAt)) {
        const ControlValue v = m_controls.value(ControlKey::SetAvAt);
        if (uint64_t(v.number[0]) == frame) {
            m_controls.clear(ControlKey::SetAvAt);
            retro_system_av_info av = currentAvInfo();
            av.timing.fps = v.real[0];
            av.timing.sample_rate = v.real[1];
            char detail[64];
            std::snprintf(detail, sizeof detail, "fps %g rate %g", v.real[0], v.real[1]);
            // An odd rate is still sent to the host; this only keeps it out of the core's own
            // arithmetic, where 0 fps would be a division by zero.
            const bool sane = std::isfinite(v.real[0]) && v.real[0] >= 1 && v.real[0] <= 240
                && std::isfinite(v.real[1]) && v.real[1] >= 8000 && v.real[1] <= 192000;
            if (m_frontend.environment(VCORE_ENV_SET_SYSTEM_AV_INFO, &av, detail) && sane) {
                rationalFps(v.real[0], m_fpsNumerator, m_fpsDenominator);
                m_rateOverride = uint32_t(std::lround(v.real[1]));
                // The new timing can need more samples per frame than the buffer holds.
                sizeAudioBuffer();
            }
        }
    }
    if (m_controls.active(ControlKey::MessageAt)) {
        const ControlValue v = m_controls.value(ControlKey::MessageAt);
        if (uint64_t(v.number[0]) == frame) {
            m_controls.clear(ControlKey::MessageAt);
            // "120:hello" gives "hello". Without a colon, find returns npos, which wraps to 0 when
            // 1 is added, so the whole text is shown.
            const std::string text = v.text.substr(v.text.find(':') + 1);
            retro_message message {text.c_str(), 180};
            m_frontend.environment(VCORE_ENV_SET_MESSAGE, &message, message.msg);
        }
    }
}

void StandInCore::pollInput()
{
    const unsigned lagEvery = unsigned(m_controls.number(ControlKey::LagEvery, 0));
    // On a lag frame the host is not polled at all, and the count of polled frames stands still.
    if (m_machine->isLagFrame(lagEvery)) {
        m_machine->skipInput();
        m_lastPolled = false;
        return;
    }
    // The host refreshes its input in this call, so it must come before the reader asks for any
    // state.
    if (m_frontend.inputPoll)
        m_frontend.inputPoll();
    m_log.write("input_poll");
    InputReader reader(m_frontend.inputState, m_bitmasks);
    const InputSnapshot input = reader.read(m_ports, isMegaDriveFamily(m_machine->setup().family));
    m_log.write("input_state %u queries pads %04x %04x %04x %04x %04x %04x %04x %04x", reader.queries(),
                unsigned(input.pads[0]), unsigned(input.pads[1]), unsigned(input.pads[2]), unsigned(input.pads[3]),
                unsigned(input.pads[4]), unsigned(input.pads[5]), unsigned(input.pads[6]), unsigned(input.pads[7]));
    const bool pico = m_machine->setup().family == Family::Pico;
    m_machine->latchInput(input, pico ? m_pendingPico : nullptr);
    // Done after latchInput has been given the record; clearing the two bytes sooner would lose
    // the request.
    if (pico) {
        m_pendingPico[1] = 255; // page select and voice word are one-shot
        m_pendingPico[19] = 0;
    }
    m_lastPolled = true;
    m_log.count(Counter::PolledFrames);
}

void StandInCore::updateGeometry()
{
    unsigned width = 0, height = 0;
    VideoOutput::outputSize(videoSettings(), width, height);
    // Compares with what the host was last told, so a steady picture causes one announcement and
    // not one per frame.
    if (width == m_announcedWidth && height == m_announcedHeight)
        return;
    m_announcedWidth = width;
    m_announcedHeight = height;
    retro_game_geometry geometry {width, height, std::max(kMaxWidth, width), std::max(kMaxHeight, height), m_aspect};
    char detail[32];
    std::snprintf(detail, sizeof detail, "%ux%u", width, height);
    m_frontend.environment(VCORE_ENV_SET_GEOMETRY, &geometry, detail);
}

// `out` must have room for four entries: three ports and the Pico pen.
size_t StandInCore::markers(PointerMarker* out) const
{
    unsigned width = 0, height = 0;
    composeSize(width, height);
    size_t count = 0;
    const IoState& io = m_machine->io;
    for (unsigned port = 0; port < 3; ++port) {
        const PortDeviceKind kind = m_ports.deviceKind(port);
        const bool gun = kind == PortDeviceKind::LightPhaser || kind == PortDeviceKind::Menacer
            || kind == PortDeviceKind::Justifier;
        // Each port has one bit in `offscreen`; a gun aimed away from the screen gets no marker.
        if (!gun || (io.offscreen >> port & 1))
            continue;
        // Maps -32768..32767 onto the picture: at width 320, -32768 gives 0, 0 gives 160 and 32767
        // gives 319, so the marker stays inside. The 64-bit product can't overflow.
        const int x = int((int64_t(io.pointer[2 * port]) + 32768) * width / 65536);
        const int y = int((int64_t(io.pointer[2 * port + 1]) + 32768) * height / 65536);
        out[count++] = {x, y, 0xE63C3C};
    }
    if (m_machine->setup().family == Family::Pico) {
        const uint8_t* record = m_machine->pico.record;
        // Pen positions are stored low byte first and scaled from 1024 steps: 512 on a picture 320
        // wide gives 160.
        const int penX = record[4] | record[5] << 8;
        const int penY = record[6] | record[7] << 8;
        out[count++] = {penX * int(width) / 1024, penY * int(height) / 1024, 0x3CC8E6};
    }
    return count;
}

void StandInCore::outputVideo()
{
    PointerMarker pointers[4];
    const size_t count = markers(pointers);
    // Rendered even if the next control keeps the picture from the host, so m_video is up to date
    // either way.
    m_video.render(*m_machine, videoSettings(), pointers, count);
    if (m_controls.take(ControlKey::SkipVideo)) {
        m_log.write("video_refresh skipped");
        return;
    }
    const uint64_t frameIndex = m_machine->frame() - 1; // the frame just run
    const void* data = m_video.data();
    const char* kind = "frame";
    const int64_t dupeEvery = m_controls.number(ControlKey::DupeEvery, 0);
    const int64_t hwEvery = m_controls.number(ControlKey::HwFrameEvery, 0);
    // With a value of 3, frames 2, 5 and 8 are sent as null, which tells the host to show the
    // previous picture again. When both controls hit the same frame, this one wins.
    if (dupeEvery > 0 && frameIndex % uint64_t(dupeEvery) == uint64_t(dupeEvery - 1)) {
        data = nullptr;
        kind = "NULL";
    } else if (hwEvery > 0 && frameIndex % uint64_t(hwEvery) == uint64_t(hwEvery - 1)) {
        // A marker value and not an address; there are no pixels behind it.
        data = VCORE_HW_FRAME_BUFFER_VALID;
        kind = "HW";
    }
    unsigned width = m_video.width();
    unsigned height = m_video.height();
    size_t pitch = m_video.pitch();
    // Only the reported numbers change here; the rendered buffer keeps its real size.
    if (m_controls.active(ControlKey::BadWidth))
        width = unsigned(m_controls.number(ControlKey::BadWidth));
    if (m_controls.active(ControlKey::BadHeight))
        height = unsigned(m_controls.number(ControlKey::BadHeight));
    // One pixel less than a row needs: 320 pixels of 4 bytes are reported as 1276 instead of 1280.
    if (m_controls.take(ControlKey::ShortPitch))
        pitch = size_t(m_video.width()) * m_video.bytesPerPixel() - m_video.bytesPerPixel();
    if (m_frontend.videoRefresh)
        m_frontend.videoRefresh(data, width, height, pitch);
    m_log.write("video_refresh %s %ux%u pitch %zu", kind, width, height, pitch);
}

void StandInCore::outputAudio(bool deliver)
{
    const uint32_t rate = sampleRate();
    // Must run exactly once per video frame, since it moves the remainder in the machine's state.
    const unsigned frames = SoundSynth::framesThisFrame(m_machine->sound, rate, m_fpsNumerator, m_fpsDenominator);
    const bool oversize = deliver && m_controls.active(ControlKey::AudioOversize);
    const bool overflow = deliver && m_controls.active(ControlKey::AudioOverflow);
    size_t needed = size_t(frames) * 2;
    // The requested batch is far longer than one frame's sound, so the buffer must cover it before
    // its pointer is handed out.
    if (oversize || overflow)
        needed = std::max(needed, kOversizeBatch * 2);
    if (m_audio.size() < needed)
        m_audio.resize(needed, 0);

    SoundMix mix;
    mix.available = m_machine->channels();
    mix.muted = m_mutedChannels;
    mix.gains = m_gains;
    mix.lowPass = m_machine->liveOptions().lowPass;
    // Writes the buffer from scratch, so it must come before the two mixers below. Without
    // delivery it gets a null buffer and only advances the state, so a hidden frame leaves the
    // same state as a shown one.
    SoundSynth::synthesize(m_machine->sound, mix, rate, frames, deliver ? m_audio.data() : nullptr, m_outputLowPass);
    m_disc.mixCdda(deliver ? m_audio.data() : nullptr, frames, m_mutedChannels, m_gains);
    m_paprium.mix(deliver ? m_audio.data() : nullptr, frames, m_mutedChannels, m_gains,
                  (m_machine->io.pads[0] >> VCORE_JOYPAD_A) & 1);
    // Leaves after the synthesis, so a silent frame still moves the sound forward.
    if (!deliver || m_controls.take(ControlKey::AudioSilent))
        return;

    // This batch replaces the normal one and is not added to the AudioFrames counter. If the
    // overflow control is active too, it waits for a later frame.
    if (oversize) {
        const size_t answer = m_frontend.audioBatch ? m_frontend.audioBatch(m_audio.data(), kOversizeBatch) : 0;
        m_log.write("audio_sample_batch %zu -> %zu", kOversizeBatch, answer);
        m_controls.consume(ControlKey::AudioOversize);
        return;
    }
    if (m_controls.take(ControlKey::AudioSingle)) {
        for (unsigned i = 0; i < frames; ++i) {
            if (m_frontend.audioSample)
                m_frontend.audioSample(m_audio[2 * i], m_audio[2 * i + 1]);
        }
        m_log.write("audio_sample x%u", frames);
    } else {
        // The host's answer is only logged; frames it didn't accept are not sent again.
        const size_t answer = m_frontend.audioBatch ? m_frontend.audioBatch(m_audio.data(), frames) : 0;
        m_log.write("audio_sample_batch %u -> %zu", frames, answer);
    }
    m_log.count(Counter::AudioFrames, frames);
    // Unlike the oversize case, this is an extra batch after the normal one, and it is not counted
    // either.
    if (overflow) {
        const size_t answer = m_frontend.audioBatch ? m_frontend.audioBatch(m_audio.data(), kOverflowBatch) : 0;
        m_log.write("audio_sample_batch %zu -> %zu", kOverflowBatch, answer);
        m_controls.consume(ControlKey::AudioOverflow);
    }
}

void StandInCore::reset()
{
    syncFrame();
    m_log.write("retro_reset");
    m_log.count(Counter::Reset);
    // A soft reset keeps the machine object, so the attached state code, memory pointers and
    // cheats remain in use.
    if (m_machine)
        m_machine->softReset();
}

// ---- states --------------------------------------------------------------

size_t StandInCore::stateSize() const
{
    if (!m_machine)
        return 0;
    size_t size = m_state.blockSize() + m_machine->setup().header.statePadding
        + size_t(m_controls.number(ControlKey::StatePadding, 0));
    // With a value of 2, frames 0 and 1 have the normal size and frames 2 and 3 are 16 bytes
    // larger. The size thus depends on the current frame, and a host must ask again before each
    // save.
    const int64_t toggle = m_controls.number(ControlKey::StateSizeToggleEvery, 0);
    if (toggle > 0 && (m_machine->frame() / uint64_t(toggle)) % 2 == 1)
        size += 16;
    return size;
}

size_t StandInCore::serializeSize()
{
    syncFrame();
    const size_t size = stateSize();
    m_log.write("retro_serialize_size -> %zu", size);
    return size;
}

bool StandInCore::serialize(void* data, size_t size)
{
    syncFrame();
    m_log.count(Counter::Serialize);
    bool result = false;
    if (m_controls.take(ControlKey::SerializeRefuse)) {
        m_log.write("retro_serialize %zu -> 0 refused by control", size);
        return false;
    }
    // The size must match exactly; a larger buffer is refused too.
    if (m_machine && data && size == stateSize()) {
        // The last N bytes stay as the host handed them.
        const uint64_t untouched = m_controls.active(ControlKey::SerializeLeavesTail)
            ? std::min<uint64_t>(uint64_t(m_controls.number(ControlKey::SerializeLeavesTail)), size)
            : 0;
        if (untouched == 0) {
            result = m_state.write(static_cast<uint8_t*>(data), size);
        } else {
            m_controls.consume(ControlKey::SerializeLeavesTail);
            m_serializeScratch.resize(size);
            // The full state goes to the scratch buffer and only its front part is copied: with
            // 1000 bytes and a tail of 16, the host's buffer gets 984.
            result = m_state.write(m_serializeScratch.data(), size);
            std::memcpy(data, m_serializeScratch.data(), size - size_t(untouched));
        }
    }
    m_log.write("retro_serialize %zu -> %d", size, result ? 1 : 0);
    return result;
}

bool StandInCore::unserialize(const void* data, size_t size)
{
    syncFrame();
    // Happens before the state is checked, so the memory moves even if the restore is then
    // refused.
    if (m_machine && m_controls.active(ControlKey::MoveMemory)) {
        const std::string which = m_controls.value(ControlKey::MoveMemory).text;
        m_controls.clear(ControlKey::MoveMemory);
        if (which == "ram") {
            m_machine->relocateSystemRam();
            // Attached again because the RAM now lies at a different address.
            m_state.attach(*m_machine);
        } else if (which == "sram-lost") {
            // The restored machine no longer shows its save RAM.
            m_controls.apply("memory_null=sram");
        } else {
            // Any text other than those named selects the clock memory.
            std::vector<uint8_t>& memory = which == "sram" ? m_machine->saveRam : m_machine->rtc;
            // The copy has storage of its own; after the swap the machine holds equal bytes at a
            // new address and the old block is freed. Pointers taken earlier through memoryData
            // are then stale.
            std::vector<uint8_t> moved(memory);
            memory.swap(moved);
        }
        m_log.write("memory moved %s", which.c_str());
    }
    const bool refused = m_controls.take(ControlKey::UnserializeRefuse);
    bool result = false;
    if (!refused && m_machine) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // Size and content are both checked before the first byte is taken over, so a refused
        // state leaves the machine as it was. The size is compared with that of the current frame.
        if (size == stateSize() && m_state.validate(bytes, size)) {
            m_state.read(bytes);
            result = true;
        }
    }
    if (result && m_controls.active(ControlKey::CoverageResizeAfterLoad))
        m_coverageResized = true;
    m_log.count(result ? Counter::UnserializeOk : Counter::UnserializeRefused);
    // The restored state brings its own frame number, and the result line is logged under it.
    syncFrame();
    m_log.write("retro_unserialize %zu -> %d%s", size, result ? 1 : 0, refused ? " refused by control" : "");
    return result;
}

// Returns the machine's own storage, not a copy, so writes by the host reach the game at once. The
// pointer is good until the memory is moved or the machine is replaced.
void* StandInCore::memoryData(unsigned id)
{
    syncFrame();
    void* data = nullptr;
    if (m_machine) {
        switch (id) {
        case VCORE_MEMORY_SAVE_RAM:
            if (!m_controls.textIs(ControlKey::MemoryNull, "sram") && !m_machine->saveRam.empty())
                data = m_machine->saveRam.data();
            break;
        case VCORE_MEMORY_RTC:
            if (!m_controls.textIs(ControlKey::MemoryNull, "rtc") && !m_machine->rtc.empty())
                data = m_machine->rtc.data();
            break;
        case VCORE_MEMORY_SYSTEM_RAM:
            data = m_machine->ram.data();
            break;
        default:
            break;
        }
    }
    m_log.write("retro_get_memory_data %u -> %s", id, data ? "data" : "null");
    return data;
}

// The MemoryNull control hides only the pointer; the size is reported unchanged here.
size_t StandInCore::memorySize(unsigned id)
{
    syncFrame();
    size_t size = 0;
    if (m_machine) {
        switch (id) {
        case VCORE_MEMORY_SAVE_RAM:
            size = m_machine->saveRam.size();
            break;
        case VCORE_MEMORY_RTC:
            size = m_machine->rtc.size();
            break;
        case VCORE_MEMORY_SYSTEM_RAM:
            size = m_machine->ram.size();
            break;
        default:
            break;
        }
    }
    m_log.write("retro_get_memory_size %u -> %zu", id, size);
    return size;
}

// ---- cheats --------------------------------------------------------------

void StandInCore::cheatReset()
{
    syncFrame();
    m_log.write("retro_cheat_reset");
    m_log.count(Counter::CheatReset);
    // Cheats are entries handed to runFrame each time, so clearing the list takes effect with the
    // next frame.
    m_cheats.reset();
}

void StandInCore::cheatSet(unsigned index, bool enabled, const char* code)
{
    syncFrame();
    m_log.write("retro_cheat_set %u %d %s", index, enabled ? 1 : 0, code ? code : "(null)");
    m_log.count(Counter::CheatSet);
    // The CPU type decides how a code is read; without a game, the 68000 kind is assumed.
    const bool mdRam = !m_machine || m_machine->traits().mainIs68000;
    m_cheats.set(index, enabled, code, mdRam);
}

// Only records the call; nothing in the machine changes.
void StandInCore::invalidateCode()
{
    syncFrame();
    m_log.write("retro_vimocorvisio_invalidate_code");
    m_log.count(Counter::InvalidateCode);
}

} // namespace vcstandin
