/*
 * Holds one macro list from which the core's entry points are generated: the struct of typed
 * pointers, the array of names and flags, the compile-time counts and the binding code. A user
 * passes its own macro as X, and the list expands it once per row in the written order, so field,
 * symbol, type and flag stay together. bindCoreApi clears a table, then asks a resolver for the
 * required symbols and after them for the optional ones. Code that uses an optional pointer has to
 * test it for null first.
 */
#pragma once

#include "core/abi/vcore_abi.h"

#include <cstddef>

// The core module's entry points in their fixed order:
// X(field, exported symbol, pointer type, required).
#define VC_CORE_API_ENTRIES(X)                                                                        \
    X(init, "retro_init", retro_init_fn, true)                                                        \
    X(deinit, "retro_deinit", retro_deinit_fn, true)                                                  \
    X(apiVersion, "retro_api_version", retro_api_version_fn, true)                                    \
    X(getSystemInfo, "retro_get_system_info", retro_get_system_info_fn, true)                         \
    X(getSystemAvInfo, "retro_get_system_av_info", retro_get_system_av_info_fn, true)                 \
    X(setEnvironment, "retro_set_environment", retro_set_environment_fn, true)                        \
    X(setVideoRefresh, "retro_set_video_refresh", retro_set_video_refresh_fn, true)                   \
    X(setAudioSample, "retro_set_audio_sample", retro_set_audio_sample_fn, true)                      \
    X(setAudioSampleBatch, "retro_set_audio_sample_batch", retro_set_audio_sample_batch_fn, true)     \
    X(setInputPoll, "retro_set_input_poll", retro_set_input_poll_fn, true)                            \
    X(setInputState, "retro_set_input_state", retro_set_input_state_fn, true)                         \
    X(setControllerPortDevice, "retro_set_controller_port_device", retro_set_controller_port_device_fn, \
      true)                                                                                           \
    X(loadGame, "retro_load_game", retro_load_game_fn, true)                                          \
    X(unloadGame, "retro_unload_game", retro_unload_game_fn, true)                                    \
    X(run, "retro_run", retro_run_fn, true)                                                           \
    X(reset, "retro_reset", retro_reset_fn, true)                                                     \
    X(serializeSize, "retro_serialize_size", retro_serialize_size_fn, true)                           \
    X(serialize, "retro_serialize", retro_serialize_fn, true)                                         \
    X(unserialize, "retro_unserialize", retro_unserialize_fn, true)                                   \
    X(getMemoryData, "retro_get_memory_data", retro_get_memory_data_fn, true)                         \
    X(getMemorySize, "retro_get_memory_size", retro_get_memory_size_fn, true)                         \
    X(cheatReset, "retro_cheat_reset", retro_cheat_reset_fn, false)                                   \
    X(cheatSet, "retro_cheat_set", retro_cheat_set_fn, false)                                         \
    X(linkIo, "retro_vimocorvisio_link_io", vcore_link_io_fn, false)                                  \
    X(linkConnect, "retro_vimocorvisio_link_connect", vcore_link_connect_fn, false)                   \
    X(linkDeadline, "retro_vimocorvisio_link_deadline", vcore_link_deadline_fn, false)                \
    X(linkLatch, "retro_vimocorvisio_link_latch", vcore_link_latch_fn, false)                         \
    X(linkRestoreLatch, "retro_vimocorvisio_link_restore_latch", vcore_link_restore_latch_fn, false)  \
    X(ggLinkStateSize, "retro_vimocorvisio_gg_link_state_size", vcore_blob_size_fn, false)            \
    X(ggLinkStateSave, "retro_vimocorvisio_gg_link_state_save", vcore_blob_save_fn, false)            \
    X(ggLinkStateLoad, "retro_vimocorvisio_gg_link_state_load", vcore_blob_load_fn, false)            \
    X(linkAudioSize, "retro_vimocorvisio_link_audio_size", vcore_blob_size_fn, false)                 \
    X(linkAudioSave, "retro_vimocorvisio_link_audio_save", vcore_blob_save_fn, false)                 \
    X(linkAudioLoad, "retro_vimocorvisio_link_audio_load", vcore_blob_load_fn, false)                 \
    X(manageBram, "vimocorvisio_manage_bram", vcore_manage_bram_fn, false)                            \
    X(getBram, "vimocorvisio_get_bram", vcore_get_bram_fn, false)                                     \
    X(getBramRaw, "retro_vimocorvisio_get_bram_raw", vcore_get_bram_fn, false)                        \
    X(stateAbi, "vimocorvisio_state_abi", vcore_tag_fn, false)                                        \
    X(recordingAbi, "retro_vimocorvisio_recording_abi", vcore_tag_fn, false)                          \
    X(networkStateAbi, "retro_vimocorvisio_network_state_abi", vcore_tag_fn, false)                   \
    X(coreFeatures, "retro_vimocorvisio_core_features", vcore_u32_query_fn, false)                    \
    X(setFirecoreDmcPcm, "retro_vimocorvisio_set_firecore_dmc_pcm", vcore_set_bool_fn, false)         \
    X(ym2612Backend, "retro_vimocorvisio_ym2612_backend", vcore_int_query_fn, false)                  \
    X(picoPage, "retro_vimocorvisio_pico_page", vcore_unsigned_query_fn, false)                       \
    X(picoProfile, "retro_vimocorvisio_pico_profile", vcore_set_u32_fn, false)                        \
    X(picoInput, "retro_vimocorvisio_pico_input", vcore_pico_input_fn, false)                         \
    X(systemHw, "retro_vimocorvisio_system_hw", vcore_int_query_fn, false)                            \
    X(smsPauseStateVersion, "retro_vimocorvisio_sms_pause_state_version", vcore_u32_query_fn, false)  \
    X(smsIrataFlashActive, "retro_vimocorvisio_sms_irata_flash_active", vcore_int_query_fn, false)    \
    X(debugLocationsV1, "retro_vimocorvisio_debug_locations_v1", vcore_debug_locations_v1_fn, false)  \
    X(coverageSourcesV1, "retro_vimocorvisio_coverage_sources_v1", vcore_coverage_sources_v1_fn, false) \
    X(coverageBindV1, "retro_vimocorvisio_coverage_bind_v1", vcore_coverage_bind_v1_fn, false)        \
    X(traceBindV1, "retro_vimocorvisio_trace_bind_v1", vcore_trace_bind_v1_fn, false)                 \
    X(traceRecentV1, "retro_vimocorvisio_trace_recent_v1", vcore_trace_recent_v1_fn, false)           \
    X(traceCapabilitiesV1, "retro_vimocorvisio_trace_capabilities_v1", vcore_u32_query_fn, false)     \
    X(traceDecodeV1, "retro_vimocorvisio_trace_decode_v1", vcore_trace_decode_v1_fn, false)           \
    X(debugConnect, "retro_vimocorvisio_debug_connect", vcore_debug_connect_fn, false)                \
    X(debugTargetsV2, "retro_vimocorvisio_debug_targets_v2", vcore_debug_targets_v2_fn, false)        \
    X(debugConnectV2, "retro_vimocorvisio_debug_connect_v2", vcore_debug_connect_v2_fn, false)        \
    X(debugRegisterWritableV2, "retro_vimocorvisio_debug_register_writable_v2",                       \
      vcore_debug_register_writable_v2_fn, false)                                                     \
    X(debugWriteRegisterV2, "retro_vimocorvisio_debug_write_register_v2", vcore_debug_write_register_v2_fn, \
      false)                                                                                          \
    X(debugState, "retro_vimocorvisio_debug_state", vcore_debug_state_fn, false)                      \
    X(debugPeek, "retro_vimocorvisio_debug_peek", vcore_debug_peek_fn, false)                         \
    X(debugDisassemble, "retro_vimocorvisio_debug_disassemble", vcore_debug_disassemble_fn, false)    \
    X(inspectInfo, "retro_vimocorvisio_inspect_info", vcore_inspect_info_fn, false)                   \
    X(inspectRead, "retro_vimocorvisio_inspect_read", vcore_inspect_read_fn, false)                   \
    X(inspectWritable, "retro_vimocorvisio_inspect_writable", vcore_inspect_writable_fn, false)       \
    X(inspectWrite, "retro_vimocorvisio_inspect_write", vcore_inspect_write_fn, false)                \
    X(debugMasks, "retro_vimocorvisio_debug_masks", vcore_debug_masks_fn, false)                      \
    X(debugBackdrop, "retro_vimocorvisio_debug_backdrop", vcore_set_u32_fn, false)                    \
    X(multitap, "retro_vimocorvisio_multitap", vcore_multitap_fn, false)                              \
    X(controllers, "retro_vimocorvisio_controllers", vcore_controllers_fn, false)                     \
    X(inputMap, "retro_vimocorvisio_input_map", vcore_u32_query_fn, false)                            \
    X(jcart, "retro_vimocorvisio_jcart", vcore_bool_query_fn, false)                                  \
    X(debugGain, "retro_vimocorvisio_debug_gain", vcore_debug_gain_fn, false)                         \
    X(debugCapabilities, "retro_vimocorvisio_debug_capabilities", vcore_debug_capabilities_fn, false) \
    X(nativeVideoSize, "retro_vimocorvisio_native_video_size", vcore_native_video_size_fn, false)     \
    X(inputViewport, "retro_vimocorvisio_input_viewport", vcore_input_viewport_fn, false)             \
    X(spriteHintEnable, "retro_vimocorvisio_sprite_hint_enable", vcore_set_bool_fn, false)            \
    X(spriteHint, "retro_vimocorvisio_sprite_hint", vcore_sprite_hint_fn, false)                      \
    X(recordingVideo, "retro_vimocorvisio_recording_video", vcore_recording_video_fn, false)          \
    X(recordingFrame, "retro_vimocorvisio_recording_frame", vcore_recording_frame_fn, false)          \
    X(inputPolled, "retro_vimocorvisio_input_polled", vcore_bool_query_fn, false)                     \
    X(rewindVideo, "retro_vimocorvisio_rewind_video", vcore_rewind_video_fn, false)                   \
    X(cdHeader, "retro_vimocorvisio_cd_header", vcore_cd_header_fn, false)                            \
    X(megaldSides, "retro_vimocorvisio_megald_sides", vcore_unsigned_query_fn, false)                 \
    X(megaldSide, "retro_vimocorvisio_megald_side", vcore_unsigned_query_fn, false)                   \
    X(megaldSelectSide, "retro_vimocorvisio_megald_select_side", vcore_select_index_fn, false)        \
    X(invalidateCode, "retro_vimocorvisio_invalidate_code", vcore_void_fn, false)                     \
    X(preserveHeaderChecksum, "retro_vimocorvisio_preserve_header_checksum",                          \
      vcore_preserve_header_checksum_fn, false)                                                       \
    X(setPapriumMusic, "retro_vimocorvisio_set_paprium_music", vcore_set_paprium_music_fn, false)     \
    X(papriumActive, "retro_vimocorvisio_paprium_active", vcore_int_query_fn, false)                  \
    X(papriumCdActive, "retro_vimocorvisio_paprium_cd_active", vcore_int_query_fn, false)

// The bound entry points of one core module; null until bound, and null for
// an optional entry point the module lacks.
struct CoreApiTable {
// A row becomes one member with a null default, so the first row turns into "retro_init_fn init =
// nullptr;". A table built by default therefore counts as wholly unbound, and boundEntryCount
// gives 0 for it. The symbol and the flag are not used in this expansion.
#define VC_CORE_API_FIELD(field, symbol, type, required) type field = nullptr;
    // The members come out in list order, so the first pointer of the table belongs to the first
    // element of coreApiEntries(), and so on. A member written by hand beside this expansion would
    // break the size check in the implementation, which allows exactly one pointer per row.
    VC_CORE_API_ENTRIES(VC_CORE_API_FIELD)
#undef VC_CORE_API_FIELD
};

// One entry of the table's fixed order.
struct CoreApiEntry {
    // The exported name as the list spells it. It points to a string literal, so it stays valid
    // for the whole run and must not be freed.
    const char* symbol;
    // True for a symbol without which bindCoreApi gives up, false for one whose absence merely
    // leaves a null pointer in the table. The binding reads the flag from the list itself, not
    // from this struct, but both come from the same row.
    bool required;
};

// Number of rows in the list, written as a literal. The implementation counts the rows again by
// macro and compares, so adding or removing a row without changing this number stops the build. It
// is also the length of the array behind coreApiEntries(), which returns a bare pointer, so a loop
// over the entries has to take its end from here.
inline constexpr size_t kCoreApiEntryCount = 93;
// Number of rows whose flag is true, checked in the same way. Switching a row between required and
// optional changes this number but not the total. The required rows stand first in the list, yet
// the binding does not depend on that, as it filters by flag. After a successful bind
// boundEntryCount lies between 21 and 93.
inline constexpr size_t kCoreApiRequiredCount = 21;

// The entries in table order.
const CoreApiEntry* coreApiEntries();

// Fills the table from a symbol resolver, in table order. Required entries are
// resolved first; the first one missing stops the binding and is returned.
// Returns null when every required entry was found.
template <typename Resolve>
const char* bindCoreApi(CoreApiTable& table, Resolve&& resolve);

// Number of non-null entries.
size_t boundEntryCount(const CoreApiTable& table);

// The resolver is a callable that takes a symbol name and returns a value that can be cast to a
// function pointer, null when the symbol is not found. It is called in place and not stored. The
// cast does not compare signatures, so the pointer type in the list has to match what the module
// exports.
template <typename Resolve>
const char* bindCoreApi(CoreApiTable& table, Resolve&& resolve)
{
    // Starting from an empty table keeps pointers of an earlier module from surviving in fields
    // the new one lacks. After a failed bind the table is partly filled: if retro_run is missing,
    // the 14 fields from init to unloadGame are set, and run and everything after it are null.
    table = CoreApiTable {};
// The flag is a literal in the row, so the choice is made while compiling and an optional row does
// nothing in this pass. The name returned for a missing symbol is the literal from the list, so it
// outlives the call and the caller may keep the pointer.
#define VC_CORE_API_BIND_REQUIRED(field, symbol, type, required)                                  \
    if constexpr (required) {                                                                     \
        table.field = reinterpret_cast<type>(resolve(symbol));                                    \
        if (!table.field)                                                                         \
            return symbol;                                                                        \
    }
    // Going through the required rows first means that a module lacking one of them is turned down
    // before an optional symbol is looked up. The second expansion uses the opposite filter,
    // stores a null result as it is and carries on. Together the two passes resolve each row once
    // when the binding succeeds.
    VC_CORE_API_ENTRIES(VC_CORE_API_BIND_REQUIRED)
#undef VC_CORE_API_BIND_REQUIRED
#define VC_CORE_API_BIND_OPTIONAL(field, symbol, type, required)                                  \
    if constexpr (!(required))                                                                    \
        table.field = reinterpret_cast<type>(resolve(symbol));
    VC_CORE_API_ENTRIES(VC_CORE_API_BIND_OPTIONAL)
#undef VC_CORE_API_BIND_OPTIONAL
    return nullptr;
}
