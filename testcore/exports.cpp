// The module's entry points. Every variant compiles this file once; an
// entry point guarded by VCSTANDIN_OMIT_<name> is left out of that variant,
// so symbol lookup finds it missing, and one guarded by VCSTANDIN_WITH_<name>
// is in the variants that ask for it. All behaviour lives in StandInCore.
#include "core/abi/vcore_abi.h"
#include "testcore/standin_core.h"
#include "testcore/standin_export.h"

#ifndef VCSTANDIN_VARIANT_NAME
// Used when the build defines no name of its own; a variant sets the macro on the compiler's
// command line or otherwise ahead of this point.
#define VCSTANDIN_VARIANT_NAME "full"
#endif

namespace {

// Local to this file, so the short name adds no symbol to the module. The object is looked up on
// every call and nothing is cached here.
vcstandin::StandInCore& core()
{
    return vcstandin::standInCore();
}

} // namespace

// ---- standard and extension entry points of this stage ------------------

#ifndef VCSTANDIN_OMIT_retro_init
VCSTANDIN_EXPORT void retro_init(void)
{
    // The entry points neither create nor delete the core themselves; its lifetime is settled
    // behind standInCore.
    core().init();
}
#endif

#ifndef VCSTANDIN_OMIT_retro_deinit
VCSTANDIN_EXPORT void retro_deinit(void)
{
    core().deinit();
}
#endif

#ifndef VCSTANDIN_OMIT_retro_api_version
// The guards of the standard libretro functions carry the full function name, so
// VCSTANDIN_OMIT_retro_api_version removes this one.
VCSTANDIN_EXPORT unsigned retro_api_version(void)
{
    return core().apiVersion();
}
#endif

#ifndef VCSTANDIN_OMIT_retro_get_system_info
VCSTANDIN_EXPORT void retro_get_system_info(struct retro_system_info* info)
{
    // The macro is expanded here and travels as an argument, so the core learns the variant's name
    // from this file.
    core().systemInfo(info, VCSTANDIN_VARIANT_NAME);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_get_system_av_info
VCSTANDIN_EXPORT void retro_get_system_av_info(struct retro_system_av_info* info)
{
    core().avInfo(info);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_set_environment
// The "no_disk_control" setting is read when the environment is set, so a test has to make it
// through vcstandin_control before the host gets here.
VCSTANDIN_EXPORT void retro_set_environment(retro_environment_t cb)
{
    core().setEnvironment(cb);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_set_video_refresh
// In libretro the callback's pitch is in bytes, not pixels, and a null frame pointer stands for a
// repeat of the last frame.
VCSTANDIN_EXPORT void retro_set_video_refresh(retro_video_refresh_t cb)
{
    core().setVideoRefresh(cb);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_set_audio_sample
VCSTANDIN_EXPORT void retro_set_audio_sample(retro_audio_sample_t cb)
{
    core().setAudioSample(cb);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_set_audio_sample_batch
// libretro counts this callback's size in stereo frames: 800 frames are 1600 int16_t values.
VCSTANDIN_EXPORT void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb)
{
    core().setAudioSampleBatch(cb);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_set_input_poll
// libretro separates polling from reading: the poll callback refreshes the input, and the state
// callback set next returns it.
VCSTANDIN_EXPORT void retro_set_input_poll(retro_input_poll_t cb)
{
    core().setInputPoll(cb);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_set_input_state
VCSTANDIN_EXPORT void retro_set_input_state(retro_input_state_t cb)
{
    core().setInputState(cb);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_set_controller_port_device
VCSTANDIN_EXPORT void retro_set_controller_port_device(unsigned port, unsigned device)
{
    core().setControllerPortDevice(port, device);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_load_game
// The pointer is passed on as it comes; in libretro it is null when a core is started without
// content, so loadGame has to expect that.
VCSTANDIN_EXPORT bool retro_load_game(const struct retro_game_info* game)
{
    return core().loadGame(game);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_unload_game
VCSTANDIN_EXPORT void retro_unload_game(void)
{
    core().unloadGame();
}
#endif

#ifndef VCSTANDIN_OMIT_retro_run
// One call stands for one video frame in libretro, so the host sets the pace by how often it
// calls.
VCSTANDIN_EXPORT void retro_run(void)
{
    core().run();
}
#endif

#ifndef VCSTANDIN_OMIT_retro_reset
VCSTANDIN_EXPORT void retro_reset(void)
{
    core().reset();
}
#endif

#ifndef VCSTANDIN_OMIT_retro_serialize_size
// A host sizes its buffer by this answer before it calls retro_serialize, so the two have to
// agree.
VCSTANDIN_EXPORT size_t retro_serialize_size(void)
{
    return core().serializeSize();
}
#endif

#ifndef VCSTANDIN_OMIT_retro_serialize
VCSTANDIN_EXPORT bool retro_serialize(void* data, size_t size)
{
    return core().serialize(data, size);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_unserialize
// Takes the bytes as const: the state buffer remains the host's and can be loaded again, as
// rewinding does.
VCSTANDIN_EXPORT bool retro_unserialize(const void* data, size_t size)
{
    return core().unserialize(data, size);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_get_memory_data
// The id selects a libretro memory region. The host works on the returned memory directly, with
// the length from retro_get_memory_size for the same id.
VCSTANDIN_EXPORT void* retro_get_memory_data(unsigned id)
{
    return core().memoryData(id);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_get_memory_size
VCSTANDIN_EXPORT size_t retro_get_memory_size(unsigned id)
{
    return core().memorySize(id);
}
#endif

#ifndef VCSTANDIN_OMIT_retro_cheat_reset
VCSTANDIN_EXPORT void retro_cheat_reset(void)
{
    core().cheatReset();
}
#endif

#ifndef VCSTANDIN_OMIT_retro_cheat_set
// The index names the cheat's slot, and the code is a C string that belongs to the host.
VCSTANDIN_EXPORT void retro_cheat_set(unsigned index, bool enabled, const char* code)
{
    core().cheatSet(index, enabled, code);
}
#endif

#ifndef VCSTANDIN_OMIT_recording_abi
// From here on the guards drop the "retro_vimocorvisio_" prefix: this function is removed by
// VCSTANDIN_OMIT_recording_abi. A suffix such as "_v2" stays part of the guard's name.
VCSTANDIN_EXPORT const char* retro_vimocorvisio_recording_abi(void)
{
    return core().recordingAbi();
}
#endif

#ifndef VCSTANDIN_OMIT_network_state_abi
VCSTANDIN_EXPORT const char* retro_vimocorvisio_network_state_abi(void)
{
    return core().networkStateAbi();
}
#endif

#ifndef VCSTANDIN_OMIT_core_features
VCSTANDIN_EXPORT uint32_t retro_vimocorvisio_core_features(void)
{
    return core().coreFeatures();
}
#endif

#ifndef VCSTANDIN_OMIT_set_firecore_dmc_pcm
VCSTANDIN_EXPORT void retro_vimocorvisio_set_firecore_dmc_pcm(bool on)
{
    core().setFirecoreDmcPcm(on);
}
#endif

#ifndef VCSTANDIN_OMIT_ym2612_backend
VCSTANDIN_EXPORT int retro_vimocorvisio_ym2612_backend(void)
{
    return core().ym2612Backend();
}
#endif

#ifndef VCSTANDIN_OMIT_pico_page
VCSTANDIN_EXPORT unsigned retro_vimocorvisio_pico_page(void)
{
    return core().picoPage();
}
#endif

#ifndef VCSTANDIN_OMIT_pico_profile
VCSTANDIN_EXPORT void retro_vimocorvisio_pico_profile(uint32_t profile)
{
    core().picoProfile(profile);
}
#endif

#ifndef VCSTANDIN_OMIT_pico_input
// Pointer and length travel together, so the core can tell how much of the record is there before
// it reads any field.
VCSTANDIN_EXPORT void retro_vimocorvisio_pico_input(const uint8_t* record, size_t size)
{
    core().picoInput(record, size);
}
#endif

#ifndef VCSTANDIN_OMIT_system_hw
VCSTANDIN_EXPORT int retro_vimocorvisio_system_hw(void)
{
    return core().systemHw();
}
#endif

#ifndef VCSTANDIN_OMIT_sms_irata_flash_active
VCSTANDIN_EXPORT int retro_vimocorvisio_sms_irata_flash_active(void)
{
    return core().smsIrataFlashActive();
}
#endif

#ifndef VCSTANDIN_OMIT_debug_masks
// The mute mask needs 64 bits because the CDDA channels are numbers 32 and 33; muting both takes 3
// << 32, computed in 64-bit arithmetic. In DiscMedia a set bit silences the channel.
VCSTANDIN_EXPORT void retro_vimocorvisio_debug_masks(uint32_t hiddenLayers, uint64_t mutedChannels)
{
    core().debugMasks(hiddenLayers, mutedChannels);
}
#endif

#ifndef VCSTANDIN_OMIT_debug_backdrop
VCSTANDIN_EXPORT void retro_vimocorvisio_debug_backdrop(uint32_t rgb)
{
    core().debugBackdrop(rgb);
}
#endif

#ifndef VCSTANDIN_OMIT_multitap
VCSTANDIN_EXPORT bool retro_vimocorvisio_multitap(unsigned kind, uint32_t connectedBits, uint32_t sixBits)
{
    return core().multitap(kind, connectedBits, sixBits);
}
#endif

#ifndef VCSTANDIN_OMIT_controllers
// Has a fourth word, deviceBits, that the multitap entry point lacks. The two have separate
// guards, so a variant can offer one without the other.
VCSTANDIN_EXPORT bool retro_vimocorvisio_controllers(unsigned multitap, uint32_t connectedMask, uint32_t sixMask, uint32_t deviceBits)
{
    return core().controllers(multitap, connectedMask, sixMask, deviceBits);
}
#endif

#ifndef VCSTANDIN_OMIT_input_map
VCSTANDIN_EXPORT uint32_t retro_vimocorvisio_input_map(void)
{
    return core().inputMap();
}
#endif

#ifndef VCSTANDIN_OMIT_jcart
VCSTANDIN_EXPORT bool retro_vimocorvisio_jcart(void)
{
    return core().jcart();
}
#endif

#ifndef VCSTANDIN_OMIT_debug_gain
// The gain is a percentage. DiscMedia divides by 100 when it mixes, so there 100 keeps the level
// and 50 halves it.
VCSTANDIN_EXPORT void retro_vimocorvisio_debug_gain(unsigned channel, unsigned percent)
{
    core().debugGain(channel, percent);
}
#endif

#ifndef VCSTANDIN_OMIT_debug_capabilities
// The two results have the widths of the debug_masks arguments, 32 bits for layers and 64 for
// channels, so each pair can be combined bit by bit.
VCSTANDIN_EXPORT void retro_vimocorvisio_debug_capabilities(uint32_t* layers, uint64_t* channels)
{
    core().debugCapabilities(layers, channels);
}
#endif

#ifndef VCSTANDIN_OMIT_native_video_size
VCSTANDIN_EXPORT bool retro_vimocorvisio_native_video_size(unsigned* width, unsigned* height)
{
    return core().nativeVideoSize(width, height);
}
#endif

#ifndef VCSTANDIN_OMIT_sprite_hint_enable
VCSTANDIN_EXPORT void retro_vimocorvisio_sprite_hint_enable(bool on)
{
    core().spriteHintEnable(on);
}
#endif

#ifndef VCSTANDIN_OMIT_sprite_hint
// The pitch comes back apart from the width, so a reader has to step from row to row by the pitch.
VCSTANDIN_EXPORT const uint8_t* retro_vimocorvisio_sprite_hint(unsigned* width, unsigned* height, size_t* pitch)
{
    return core().spriteHint(width, height, pitch);
}
#endif

#ifndef VCSTANDIN_OMIT_recording_video
VCSTANDIN_EXPORT bool retro_vimocorvisio_recording_video(bool on)
{
    return core().recordingVideo(on);
}
#endif

#ifndef VCSTANDIN_OMIT_recording_frame
// The pitch is a signed 64-bit value here but a size_t in sprite_hint. A host that looks the
// symbol up by name gets no type check, so its function pointer type must match exactly.
VCSTANDIN_EXPORT bool retro_vimocorvisio_recording_frame(const void** data, unsigned* width, unsigned* height, int64_t* pitch, unsigned* format)
{
    return core().recordingFrame(data, width, height, pitch, format);
}
#endif

#ifndef VCSTANDIN_OMIT_input_polled
VCSTANDIN_EXPORT bool retro_vimocorvisio_input_polled(void)
{
    return core().inputPolled();
}
#endif

#ifndef VCSTANDIN_OMIT_rewind_video
VCSTANDIN_EXPORT int retro_vimocorvisio_rewind_video(unsigned command)
{
    return core().rewindVideo(command);
}
#endif

#ifndef VCSTANDIN_OMIT_invalidate_code
VCSTANDIN_EXPORT void retro_vimocorvisio_invalidate_code(void)
{
    core().invalidateCode();
}
#endif

#ifndef VCSTANDIN_OMIT_preserve_header_checksum
VCSTANDIN_EXPORT int retro_vimocorvisio_preserve_header_checksum(const uint8_t* data, size_t size, uint16_t checksum)
{
    return core().preserveHeaderChecksum(data, size, checksum);
}
#endif

#ifndef VCSTANDIN_OMIT_paprium_active
VCSTANDIN_EXPORT int retro_vimocorvisio_paprium_active(void)
{
    return core().papriumActive();
}
#endif

#ifndef VCSTANDIN_OMIT_set_paprium_music
// The callback and the pointer that goes with it arrive in one call, so they cannot be set out of
// step with each other.
VCSTANDIN_EXPORT void retro_vimocorvisio_set_paprium_music(vcore_paprium_music_t callback, void* player)
{
    core().setPapriumMusic(callback, player);
}
#endif

#ifndef VCSTANDIN_OMIT_megald_sides
VCSTANDIN_EXPORT unsigned retro_vimocorvisio_megald_sides(void)
{
    return core().megaldSides();
}
#endif

#ifndef VCSTANDIN_OMIT_megald_side
VCSTANDIN_EXPORT unsigned retro_vimocorvisio_megald_side(void)
{
    return core().megaldSide();
}
#endif

#ifndef VCSTANDIN_OMIT_megald_select_side
// The index is not checked here; the core decides, and its answer goes back to the host as the
// result.
VCSTANDIN_EXPORT bool retro_vimocorvisio_megald_select_side(unsigned index)
{
    return core().megaldSelectSide(index);
}
#endif

// ---- link cable ----------------------------------------------------------

#ifndef VCSTANDIN_OMIT_link_io
VCSTANDIN_EXPORT void* retro_vimocorvisio_link_io(void)
{
    return core().linkIo();
}
#endif

#ifndef VCSTANDIN_OMIT_link_connect
VCSTANDIN_EXPORT void retro_vimocorvisio_link_connect(void* other, vcore_link_sync_t sync, void* user)
{
    core().linkConnect(other, sync, user);
}
#endif

#ifndef VCSTANDIN_OMIT_link_deadline
VCSTANDIN_EXPORT void retro_vimocorvisio_link_deadline(uint32_t linkTime)
{
    core().linkDeadline(linkTime);
}
#endif

#ifndef VCSTANDIN_OMIT_link_latch
VCSTANDIN_EXPORT uint32_t retro_vimocorvisio_link_latch(void)
{
    return core().linkLatch();
}
#endif

#ifndef VCSTANDIN_OMIT_link_restore_latch
// Takes the same 32-bit type that link_latch returns, so a saved latch passes back without
// conversion.
VCSTANDIN_EXPORT void retro_vimocorvisio_link_restore_latch(uint32_t latch)
{
    core().linkRestoreLatch(latch);
}
#endif

#ifndef VCSTANDIN_OMIT_link_audio_size
// The size, save and load functions form a set: a host asks for the size, allocates that much and
// hands the same size back with the buffer.
VCSTANDIN_EXPORT size_t retro_vimocorvisio_link_audio_size(void)
{
    return core().linkAudioSize();
}
#endif

#ifndef VCSTANDIN_OMIT_link_audio_save
VCSTANDIN_EXPORT bool retro_vimocorvisio_link_audio_save(void* dst, size_t size)
{
    return core().linkAudioSave(dst, size);
}
#endif

#ifndef VCSTANDIN_OMIT_link_audio_load
VCSTANDIN_EXPORT bool retro_vimocorvisio_link_audio_load(const void* src, size_t size)
{
    return core().linkAudioLoad(src, size);
}
#endif

#ifndef VCSTANDIN_OMIT_gg_link_state_size
// A second set of size, save and load beside the link audio, with its own guards, so a variant can
// leave out either set or just a single function.
VCSTANDIN_EXPORT size_t retro_vimocorvisio_gg_link_state_size(void)
{
    return core().ggLinkStateSize();
}
#endif

#ifndef VCSTANDIN_OMIT_gg_link_state_save
VCSTANDIN_EXPORT bool retro_vimocorvisio_gg_link_state_save(void* dst, size_t size)
{
    return core().ggLinkStateSave(dst, size);
}
#endif

#ifndef VCSTANDIN_OMIT_gg_link_state_load
VCSTANDIN_EXPORT bool retro_vimocorvisio_gg_link_state_load(const void* src, size_t size)
{
    return core().ggLinkStateLoad(src, size);
}
#endif

#ifndef VCSTANDIN_OMIT_cd_header
// DiscMedia keeps at most 512 header bytes and none for a CHD, so a caller has to look at the
// result before it uses the buffer.
VCSTANDIN_EXPORT bool retro_vimocorvisio_cd_header(uint8_t* buffer, size_t size)
{
    return core().cdHeader(buffer, size);
}
#endif

#ifndef VCSTANDIN_OMIT_inspect_info
// The version and the record's size come in with the call, so a host built for another record
// layout can be told apart before anything is written.
VCSTANDIN_EXPORT bool retro_vimocorvisio_inspect_info(uint32_t version, uint32_t captureMask, void* record,
                                                      uint32_t size)
{
    return core().inspectInfo(version, captureMask, record, size);
}
#endif

#ifndef VCSTANDIN_OMIT_inspect_read
VCSTANDIN_EXPORT uint32_t retro_vimocorvisio_inspect_read(uint32_t domain, uint32_t offset, void* data,
                                                          uint32_t length)
{
    return core().inspectRead(domain, offset, data, length);
}
#endif

#ifndef VCSTANDIN_OMIT_inspect_writable
// A query of its own, so a host can learn whether a domain takes writes without attempting one.
VCSTANDIN_EXPORT bool retro_vimocorvisio_inspect_writable(uint32_t domain)
{
    return core().inspectWritable(domain);
}
#endif

#ifndef VCSTANDIN_OMIT_inspect_write
VCSTANDIN_EXPORT uint32_t retro_vimocorvisio_inspect_write(uint32_t domain, uint32_t offset, const void* data,
                                                           uint32_t length)
{
    return core().inspectWrite(domain, offset, data, length);
}
#endif

#ifndef VCSTANDIN_OMIT_debug_targets_v2
// The "_v2" belongs to the exported symbol and its guard only; the core's method goes without it.
VCSTANDIN_EXPORT uint32_t retro_vimocorvisio_debug_targets_v2(uint32_t version, void* records, uint32_t capacity)
{
    return core().debugTargets(version, records, capacity);
}
#endif

#ifndef VCSTANDIN_OMIT_debug_state
VCSTANDIN_EXPORT bool retro_vimocorvisio_debug_state(uint32_t cpu, void* record, uint32_t size)
{
    return core().debugState(cpu, record, size);
}
#endif

#ifndef VCSTANDIN_OMIT_debug_peek
// One length serves both output arrays, so `validity` needs as many bytes as `bytes`.
VCSTANDIN_EXPORT uint32_t retro_vimocorvisio_debug_peek(uint32_t cpu, uint32_t address, uint8_t* bytes,
                                                        uint8_t* validity, uint32_t length)
{
    return core().debugPeek(cpu, address, bytes, validity, length);
}
#endif

#ifndef VCSTANDIN_OMIT_debug_disassemble
VCSTANDIN_EXPORT bool retro_vimocorvisio_debug_disassemble(uint32_t cpu, uint32_t address, void* record,
                                                           uint32_t size)
{
    return core().debugDisassemble(cpu, address, record, size);
}
#endif

#ifndef VCSTANDIN_OMIT_debug_register_writable_v2
// Registers are named by text here and in the write function below, so a host needs no shared
// numbering for them.
VCSTANDIN_EXPORT bool retro_vimocorvisio_debug_register_writable_v2(uint32_t cpu, const char* name)
{
    return core().debugRegisterWritable(cpu, name);
}
#endif

#ifndef VCSTANDIN_OMIT_debug_write_register_v2
VCSTANDIN_EXPORT bool retro_vimocorvisio_debug_write_register_v2(uint32_t cpu, const char* name, uint32_t value)
{
    return core().debugWriteRegister(cpu, name, value);
}
#endif

#ifndef VCSTANDIN_OMIT_debug_connect_v2
// Takes a list of kind masks and its count. DebugPort has six mask slots, and a CPU's slot is the
// position of its bit: CPU 4 uses slot 2. A mask of 2 | 4 = 6 asks for reads and writes.
VCSTANDIN_EXPORT bool retro_vimocorvisio_debug_connect_v2(vcore_access_hook_t hook, void* user,
                                                          const uint32_t* masks, uint32_t count)
{
    return core().debugConnect(hook, user, masks, count);
}
#endif

#ifndef VCSTANDIN_OMIT_debug_connect
// The form with two fixed masks instead of a list. It has its own guard and core method, so it
// remains available in a variant that omits the "_v2" function.
VCSTANDIN_EXPORT bool retro_vimocorvisio_debug_connect(vcore_access_hook_t hook, void* user, uint32_t main68kMask,
                                                       uint32_t z80Mask)
{
    return core().debugConnectLegacy(hook, user, main68kMask, z80Mask);
}
#endif

#ifndef VCSTANDIN_OMIT_trace_capabilities_v1
VCSTANDIN_EXPORT uint32_t retro_vimocorvisio_trace_capabilities_v1(void)
{
    return core().traceCapabilities();
}
#endif

#ifndef VCSTANDIN_OMIT_trace_bind_v1
// CPUs and groups are both bit masks, and DebugPort wants a match in each: instructions of CPU 2
// are traced when `cpus` has bit 2 and `groups` has bit 1.
VCSTANDIN_EXPORT bool retro_vimocorvisio_trace_bind_v1(uint32_t version, uint32_t cpus, uint32_t groups,
                                                       vcore_trace_event_t callback, void* context)
{
    return core().traceBind(version, cpus, groups, callback, context);
}
#endif

#ifndef VCSTANDIN_OMIT_trace_recent_v1
// A block has 9232 bytes: 128 entries of 72 make 9216, then 8 for the host's frame word and 4 each
// for head and count. DebugPort keeps the bare pointer, so the host must keep the memory alive
// while the block is registered.
VCSTANDIN_EXPORT bool retro_vimocorvisio_trace_recent_v1(uint32_t version, uint32_t cpu, void* block, uint32_t size)
{
    return core().traceRecent(version, cpu, block, size);
}
#endif

#ifndef VCSTANDIN_OMIT_trace_decode_v1
// The instruction's bytes come from the caller, while debug_disassemble is given only an address;
// recorded bytes can thus be decoded after memory has changed.
VCSTANDIN_EXPORT bool retro_vimocorvisio_trace_decode_v1(uint32_t cpu, uint32_t address, const uint8_t* bytes,
                                                         uint32_t count, void* output, uint32_t size)
{
    return core().traceDecode(cpu, address, bytes, count, output, size);
}
#endif

#ifndef VCSTANDIN_OMIT_coverage_sources_v1
VCSTANDIN_EXPORT uint32_t retro_vimocorvisio_coverage_sources_v1(uint32_t version, void* records, uint32_t capacity)
{
    return core().coverageSources(version, records, capacity);
}
#endif

#ifndef VCSTANDIN_OMIT_coverage_bind_v1
// Fetches and reads have separate CPU masks, so a CPU can be covered for one and not the other.
// DebugPort passes each event as five words, CPU, kind, source, offset and length, in a local
// array, so the callback must copy what it wants to keep.
VCSTANDIN_EXPORT bool retro_vimocorvisio_coverage_bind_v1(uint32_t version, uint32_t execCpus, uint32_t readCpus,
                                                          vcore_coverage_event_t callback, void* user)
{
    return core().coverageBind(version, execCpus, readCpus, callback, user);
}
#endif

#ifndef VCSTANDIN_OMIT_debug_locations_v1
VCSTANDIN_EXPORT uint32_t retro_vimocorvisio_debug_locations_v1(uint32_t version, uint32_t cpu,
                                                                const uint32_t* addresses, void* records,
                                                                uint32_t count, uint32_t)
{
    // The unnamed last argument is accepted to keep the signature but not passed on; callers still
    // have to supply it.
    return core().debugLocations(version, cpu, addresses, records, count);
}
#endif

// ---- entry points of later stages, built into named variants only ------

#ifdef VCSTANDIN_WITH_bram
VCSTANDIN_EXPORT void vimocorvisio_manage_bram(int enable)
{
    // The guards turn round here: nothing in this group exists unless the build defines
    // VCSTANDIN_WITH_bram, which adds all three functions together. Their symbols start with
    // "vimocorvisio_", without "retro_".
    core().manageBram(enable);
}

VCSTANDIN_EXPORT bool vimocorvisio_get_bram(unsigned index, void** data, size_t* size, const char** path)
{
    return core().getBram(index, data, size, path);
}

VCSTANDIN_EXPORT const char* vimocorvisio_state_abi(void)
{
    return core().stateAbi();
}
#endif

#ifdef VCSTANDIN_WITH_bram_raw
// Guarded apart from the group above, so a variant can have the raw form with or without it.
VCSTANDIN_EXPORT bool retro_vimocorvisio_get_bram_raw(unsigned index, void** data, size_t* size, const char** path)
{
    return core().getBramRaw(index, data, size, path);
}
#endif

#ifdef VCSTANDIN_WITH_paprium_cd
VCSTANDIN_EXPORT int retro_vimocorvisio_paprium_cd_active(void)
{
    return core().papriumCdActive();
}
#endif

// ---- test controls (every variant) ---------------------------------------

VCSTANDIN_EXPORT int vcstandin_control(const char* settings)
{
    // From here on nothing is guarded, so a test can steer and observe a variant however few entry
    // points it keeps. Settings are text, for example "disk_refuse=1".
    return core().control(settings);
}

// The text goes into the caller's buffer, so no memory has to be freed across the module boundary.
VCSTANDIN_EXPORT size_t vcstandin_log_read(char* buffer, size_t capacity)
{
    return core().logRead(buffer, capacity);
}

VCSTANDIN_EXPORT void vcstandin_log_clear(void)
{
    core().logClear();
}

VCSTANDIN_EXPORT uint64_t vcstandin_counter(const char* name)
{
    // Counters are looked up by name, so a new one needs no further export.
    return core().counter(name);
}

VCSTANDIN_EXPORT int vcstandin_query(const char* key, char* out, size_t capacity)
{
    // Like the log, the answer is written into a buffer of the caller's with its capacity
    // alongside.
    return core().query(key, out, capacity);
}
