/* Binary interface between Vimo Corvisio and an emulation core module.
 *
 * Declares the published libretro records, callbacks and constants the host
 * uses, and the Vimo Corvisio extension entry points. Shared by the host and
 * the stand-in core, so it is plain C and includes nothing of Qt. */
#ifndef VCORE_ABI_H
#define VCORE_ABI_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The value a core's retro_api_version has to return. libretro raises this number only when binary
   compatibility breaks, so a host compares it for equality and rejects a module that reports
   something else. */
#define VCORE_API_VERSION 1u

/* ---- Devices and input ids ------------------------------------------- */
#define VCORE_DEVICE_NONE 0u
/* Device types are plain numbers, not flags. Combining joypad and light gun as 1 | 4 would give 5,
   which is the analog type. */
#define VCORE_DEVICE_JOYPAD 1u
#define VCORE_DEVICE_MOUSE 2u
#define VCORE_DEVICE_LIGHTGUN 4u
#define VCORE_DEVICE_ANALOG 5u
/* Builds a subclass id with the base type in the low byte and n + 1 above it. The + 1 keeps
   subclass 0 apart from the bare base. For the joypad with n = 1 this is (2 << 8) | 1 = 0x201, and
   masking with 0xFF gives the base 1 back. The base must therefore stay below 256. */
#define VCORE_DEVICE_SUBCLASS(base, n) ((((n) + 1u) << 8) | (base))
#define VCORE_DEVICE_MD_PAD3 VCORE_DEVICE_SUBCLASS(VCORE_DEVICE_JOYPAD, 0u)   /* 0x101 */
#define VCORE_DEVICE_MD_PAD6 VCORE_DEVICE_SUBCLASS(VCORE_DEVICE_JOYPAD, 1u)   /* 0x201 */
#define VCORE_DEVICE_PHASER VCORE_DEVICE_SUBCLASS(VCORE_DEVICE_LIGHTGUN, 0u)  /* 0x104 */
#define VCORE_DEVICE_MENACER VCORE_DEVICE_SUBCLASS(VCORE_DEVICE_LIGHTGUN, 1u) /* 0x204 */
#define VCORE_DEVICE_JUSTIFIER VCORE_DEVICE_SUBCLASS(VCORE_DEVICE_LIGHTGUN, 2u) /* 0x304 */

/* Each button id doubles as the bit position in the combined reply to VCORE_JOYPAD_MASK, so
   renumbering one would break both ways of reading the pad. */
#define VCORE_JOYPAD_B 0u
#define VCORE_JOYPAD_Y 1u
#define VCORE_JOYPAD_SELECT 2u
#define VCORE_JOYPAD_START 3u
#define VCORE_JOYPAD_UP 4u
#define VCORE_JOYPAD_DOWN 5u
#define VCORE_JOYPAD_LEFT 6u
#define VCORE_JOYPAD_RIGHT 7u
#define VCORE_JOYPAD_A 8u
#define VCORE_JOYPAD_X 9u
#define VCORE_JOYPAD_L 10u
#define VCORE_JOYPAD_R 11u
/* A request for the whole pad in one call, not a button. The reply has bit 1 << id set for each
   pressed button, so B and Start together give 0x0001 | 0x0008 = 0x0009. A core asks this way only
   after the host has accepted VCORE_ENV_GET_INPUT_BITMASKS. */
#define VCORE_JOYPAD_MASK 256u

/* X and Y report movement since the last poll, not a position, so answering twice from the same
   accumulated motion moves the pointer twice. */
#define VCORE_MOUSE_X 0u
#define VCORE_MOUSE_Y 1u
#define VCORE_MOUSE_LEFT 2u
#define VCORE_MOUSE_RIGHT 3u
#define VCORE_MOUSE_MIDDLE 5u
#define VCORE_MOUSE_BUTTON_4 6u

#define VCORE_LIGHTGUN_TRIGGER 2u
#define VCORE_LIGHTGUN_AUX_A 3u
#define VCORE_LIGHTGUN_AUX_B 4u
#define VCORE_LIGHTGUN_START 6u
/* Absolute coordinates, unlike the mouse axes. They span the signed 16-bit range across the
   picture with 0 at the centre, and mean something only while VCORE_LIGHTGUN_IS_OFFSCREEN reads 0. */
#define VCORE_LIGHTGUN_SCREEN_X 13u
#define VCORE_LIGHTGUN_SCREEN_Y 14u
#define VCORE_LIGHTGUN_IS_OFFSCREEN 15u

/* ---- Memory ids and pixel formats ------------------------------------- */
#define VCORE_MEMORY_SAVE_RAM 0u
#define VCORE_MEMORY_RTC 1u
#define VCORE_MEMORY_SYSTEM_RAM 2u

/* The format in force until a core sends VCORE_ENV_SET_PIXEL_FORMAT, so a host has to start from
   this value for each core it loads. Formats 0 and 2 take two bytes a pixel and format 1 takes
   four: 320 pixels need 640 or 1280 bytes. */
#define VCORE_PIXEL_FORMAT_0RGB1555 0
#define VCORE_PIXEL_FORMAT_XRGB8888 1
#define VCORE_PIXEL_FORMAT_RGB565 2

/* Frame data pointer of a hardware-rendered frame: all bits set. */
#define VCORE_HW_FRAME_BUFFER_VALID ((void*)-1)

/* ---- Environment commands --------------------------------------------- */
#define VCORE_ENVIRONMENT_EXPERIMENTAL 0x10000u
/* The host writes a bool through data. True allows the core to pass a null frame pointer to the
   video callback, meaning that the previous picture is shown again. */
#define VCORE_ENV_GET_CAN_DUPE 3u
#define VCORE_ENV_SET_MESSAGE 6u
#define VCORE_ENV_SET_PERFORMANCE_LEVEL 8u
#define VCORE_ENV_GET_SYSTEM_DIRECTORY 9u
#define VCORE_ENV_SET_PIXEL_FORMAT 10u
#define VCORE_ENV_SET_INPUT_DESCRIPTORS 11u
#define VCORE_ENV_SET_DISK_CONTROL_INTERFACE 13u
/* Works in both directions through one retro_variable: the core fills key, the host fills value,
   and value is null when the key is unknown. */
#define VCORE_ENV_GET_VARIABLE 15u
/* Takes an array of retro_variable ended by an entry whose key and value are null. Each value
   reads "Description; first|second", and the first choice is the default. */
#define VCORE_ENV_SET_VARIABLES 16u
#define VCORE_ENV_GET_VARIABLE_UPDATE 17u
#define VCORE_ENV_SET_SUPPORT_NO_GAME 18u
#define VCORE_ENV_GET_SAVE_DIRECTORY 31u
/* A full change of timing and geometry, which may make the host set up video and audio again.
   VCORE_ENV_SET_GEOMETRY is the light alternative: it changes the base size and aspect ratio but
   cannot raise the maximum size. */
#define VCORE_ENV_SET_SYSTEM_AV_INFO 32u
#define VCORE_ENV_SET_CONTROLLER_INFO 35u
#define VCORE_ENV_SET_GEOMETRY 37u
#define VCORE_ENV_GET_LANGUAGE 39u
#define VCORE_ENV_SET_SERIALIZATION_QUIRKS 44u
#define VCORE_ENV_GET_CORE_OPTIONS_VERSION 52u
#define VCORE_ENV_GET_GAME_INFO_EXT 66u
/* The experimental bit is part of the command number, so a switch has to match the combined value:
   36 | 0x10000 = 65572. A case for plain 36 would not catch it. */
#define VCORE_ENV_SET_MEMORY_MAPS (36u | VCORE_ENVIRONMENT_EXPERIMENTAL)      /* 65572 */
#define VCORE_ENV_GET_VFS_INTERFACE (45u | VCORE_ENVIRONMENT_EXPERIMENTAL)    /* 65581 */
#define VCORE_ENV_GET_AUDIO_VIDEO_ENABLE (47u | VCORE_ENVIRONMENT_EXPERIMENTAL) /* 65583 */
#define VCORE_ENV_GET_INPUT_BITMASKS (51u | VCORE_ENVIRONMENT_EXPERIMENTAL)   /* 65587 */

/* Bits of an int, so 3 asks for both outputs. With the video bit clear, the core may skip drawing
   for that frame while emulation still advances. */
#define VCORE_AV_ENABLE_VIDEO 1
#define VCORE_AV_ENABLE_AUDIO 2

/* ---- Published records ------------------------------------------------- */
struct retro_system_info {
    /* The strings belong to the core and are not freed by the host. Copy them before unloading the
       module, since static strings vanish with it. */
    const char* library_name;
    const char* library_version;
    const char* valid_extensions;
    /* When true, the core opens the file itself from retro_game_info.path, and data and size are
       not to be relied on. When false, the host has to supply the contents in memory. */
    bool need_fullpath;
    bool block_extract;
};

struct retro_game_geometry {
    unsigned base_width;
    unsigned base_height;
    /* The upper bound for later frames, so buffers are sized from the maximum and not from the
       base size, which may change while the game runs. */
    unsigned max_width;
    unsigned max_height;
    /* Zero or less means that base_width / base_height is used instead, for instance 320 / 224,
       about 1.43. */
    float aspect_ratio;
};

struct retro_system_timing {
    double fps;
    /* Together with fps this gives the audio produced per retro_run: 44100 / 60 = 735 stereo
       frames on average. Rates need not divide evenly, so the count can vary from call to call. */
    double sample_rate;
};

struct retro_system_av_info {
    struct retro_game_geometry geometry;
    struct retro_system_timing timing;
};

struct retro_game_info {
    const char* path;
    const void* data;
    size_t size;
    const char* meta;
};

struct retro_game_info_ext {
    const char* full_path;
    const char* archive_path;
    const char* archive_file;
    const char* dir;
    const char* name;
    const char* ext;
    const char* meta;
    const void* data;
    size_t size;
    bool file_in_archive;
    /* True means data stays valid until the core is deinitialised, so the core may keep the
       pointer. Otherwise it has to copy what it needs before retro_load_game returns. */
    bool persistent_data;
};

struct retro_variable {
    const char* key;
    const char* value;
};

struct retro_message {
    const char* msg;
    /* A duration counted in video frames, not milliseconds: 180 lasts three seconds at 60 fps. */
    unsigned frames;
};

/* These constants are 32 bits wide while flags has 64. Applying ~ before widening also clears the
   upper half of flags, so cast to uint64_t first when removing a bit. */
#define VCORE_MEMDESC_CONST (1u << 0)
#define VCORE_MEMDESC_BIGENDIAN (1u << 1)
#define VCORE_MEMDESC_SYSTEM_RAM (1u << 2)
#define VCORE_MEMDESC_SAVE_RAM (1u << 3)
#define VCORE_MEMDESC_VIDEO_RAM (1u << 4)

/* Maps a range of emulated addresses to host memory. An address matches when its bits under select
   equal those of start; with select 0, the range start to start + len - 1 is used. With start
   0xFF0000, offset 0 and no disconnected bits, address 0xFF1234 lands at ptr + 0x1234. Bits in
   disconnect are removed from the address before the lookup. */
struct retro_memory_descriptor {
    uint64_t flags;
    void* ptr;
    size_t offset;
    size_t start;
    size_t select;
    size_t disconnect;
    size_t len;
    const char* addrspace;
};

struct retro_memory_map {
    const struct retro_memory_descriptor* descriptors;
    unsigned num_descriptors;
};

/* Changing a disc takes three steps in order: eject, set the image index, then close the tray. The
   index can only be changed while the tray is open. */
typedef bool (*retro_set_eject_state_t)(bool ejected);
typedef bool (*retro_get_eject_state_t)(void);
typedef unsigned (*retro_get_image_index_t)(void);
typedef bool (*retro_set_image_index_t)(unsigned index);
typedef unsigned (*retro_get_num_images_t)(void);
typedef bool (*retro_replace_image_index_t)(unsigned index, const struct retro_game_info* info);
/* Appends an empty slot, which replace_image_index then fills. Passing a null info there removes
   the slot instead, so later indexes move down. */
typedef bool (*retro_add_image_index_t)(void);

struct retro_disk_control_callback {
    retro_set_eject_state_t set_eject_state;
    retro_get_eject_state_t get_eject_state;
    retro_get_image_index_t get_image_index;
    retro_set_image_index_t set_image_index;
    retro_get_num_images_t get_num_images;
    retro_replace_image_index_t replace_image_index;
    retro_add_image_index_t add_image_index;
};

/* Sent as an array without a count; an entry with a null description ends it. */
struct retro_input_descriptor {
    unsigned port;
    unsigned device;
    unsigned index;
    unsigned id;
    const char* description;
};

struct retro_controller_description {
    const char* desc;
    /* The value later given to retro_set_controller_port_device, so it may be a subclass id such
       as 0x201. */
    unsigned id;
};

struct retro_controller_info {
    const struct retro_controller_description* types;
    unsigned num_types;
};

/* ---- Virtual file system, interface version 3 ------------------------- */
struct retro_vfs_file_handle;
/* Both handle types stay incomplete here, so a core can only pass the pointers back and has to
   release them through close or closedir. */
struct retro_vfs_dir_handle;

#define VCORE_VFS_FILE_ACCESS_READ (1u << 0)
#define VCORE_VFS_FILE_ACCESS_WRITE (1u << 1)
#define VCORE_VFS_FILE_ACCESS_READ_WRITE (VCORE_VFS_FILE_ACCESS_READ | VCORE_VFS_FILE_ACCESS_WRITE)
/* Without this bit, opening for writing discards the existing contents. Read, write and update
   together give 1 | 2 | 4 = 7. */
#define VCORE_VFS_FILE_ACCESS_UPDATE_EXISTING (1u << 2)
#define VCORE_VFS_SEEK_POSITION_START 0
#define VCORE_VFS_SEEK_POSITION_CURRENT 1
#define VCORE_VFS_SEEK_POSITION_END 2
/* Signed because stat returns int. A missing path gives 0, a plain file 1 and a directory 1 | 2 =
   3, so test the bits instead of comparing with 1. */
#define VCORE_VFS_STAT_IS_VALID (1 << 0)
#define VCORE_VFS_STAT_IS_DIRECTORY (1 << 1)
#define VCORE_VFS_STAT_IS_CHARACTER_SPECIAL (1 << 2)

typedef const char* (*retro_vfs_get_path_t)(struct retro_vfs_file_handle* stream);
typedef struct retro_vfs_file_handle* (*retro_vfs_open_t)(const char* path, unsigned mode, unsigned hints);
typedef int (*retro_vfs_close_t)(struct retro_vfs_file_handle* stream);
typedef int64_t (*retro_vfs_size_t)(struct retro_vfs_file_handle* stream);
typedef int64_t (*retro_vfs_tell_t)(struct retro_vfs_file_handle* stream);
typedef int64_t (*retro_vfs_seek_t)(struct retro_vfs_file_handle* stream, int64_t offset, int seek_position);
/* The length is unsigned but the result is signed, with -1 for failure. Check the sign before
   converting, or an error turns into a huge byte count. */
typedef int64_t (*retro_vfs_read_t)(struct retro_vfs_file_handle* stream, void* s, uint64_t len);
typedef int64_t (*retro_vfs_write_t)(struct retro_vfs_file_handle* stream, const void* s, uint64_t len);
typedef int (*retro_vfs_flush_t)(struct retro_vfs_file_handle* stream);
typedef int (*retro_vfs_remove_t)(const char* path);
typedef int (*retro_vfs_rename_t)(const char* old_path, const char* new_path);
typedef int64_t (*retro_vfs_truncate_t)(struct retro_vfs_file_handle* stream, int64_t length);
/* The size is an int32_t, so a file of 2 GiB or more does not fit; the size callback on an open
   handle returns 64 bits. */
typedef int (*retro_vfs_stat_t)(const char* path, int32_t* size);
typedef int (*retro_vfs_mkdir_t)(const char* dir);
typedef struct retro_vfs_dir_handle* (*retro_vfs_opendir_t)(const char* dir, bool include_hidden);
/* Moves to the next entry and returns false at the end. A fresh handle stands before the first
   entry, so this has to succeed once before the name and type calls are used. */
typedef bool (*retro_vfs_readdir_t)(struct retro_vfs_dir_handle* dirstream);
typedef const char* (*retro_vfs_dirent_get_name_t)(struct retro_vfs_dir_handle* dirstream);
typedef bool (*retro_vfs_dirent_is_dir_t)(struct retro_vfs_dir_handle* dirstream);
typedef int (*retro_vfs_closedir_t)(struct retro_vfs_dir_handle* dirstream);

/* Cores call through these pointers by position, so the order is part of the binary interface.
   Version 1 ends at rename, version 2 adds truncate and version 3 adds the rest; a new member may
   only go at the end. */
struct retro_vfs_interface {
    retro_vfs_get_path_t get_path;
    retro_vfs_open_t open;
    retro_vfs_close_t close;
    retro_vfs_size_t size;
    retro_vfs_tell_t tell;
    retro_vfs_seek_t seek;
    retro_vfs_read_t read;
    retro_vfs_write_t write;
    retro_vfs_flush_t flush;
    retro_vfs_remove_t remove;
    retro_vfs_rename_t rename;
    retro_vfs_truncate_t truncate;
    retro_vfs_stat_t stat;
    retro_vfs_mkdir_t mkdir;
    retro_vfs_opendir_t opendir;
    retro_vfs_readdir_t readdir;
    retro_vfs_dirent_get_name_t dirent_get_name;
    retro_vfs_dirent_is_dir_t dirent_is_dir;
    retro_vfs_closedir_t closedir;
};

struct retro_vfs_interface_info {
    /* The core writes the lowest version it needs. The host refuses the request if it offers less;
       otherwise it stores its own version here and fills iface. */
    uint32_t required_interface_version;
    struct retro_vfs_interface* iface;
};

/* ---- Callbacks the host hands to the core ------------------------------ */
typedef bool (*retro_environment_t)(unsigned cmd, void* data);
/* Test data for null (repeat the last picture) and for VCORE_HW_FRAME_BUFFER_VALID before reading
   pixels, as neither points to any. Step rows by pitch, which counts bytes and may exceed the
   visible width. */
typedef void (*retro_video_refresh_t)(const void* data, unsigned width, unsigned height, size_t pitch);
typedef void (*retro_audio_sample_t)(int16_t left, int16_t right);
/* Counts stereo frames, not samples: 735 frames are 1470 int16_t values, or 2940 bytes. */
typedef size_t (*retro_audio_sample_batch_t)(const int16_t* data, size_t frames);
typedef void (*retro_input_poll_t)(void);
typedef int16_t (*retro_input_state_t)(unsigned port, unsigned device, unsigned index, unsigned id);

typedef void (*vcore_link_sync_t)(void* user, uint32_t linkTime);
typedef int64_t (*vcore_paprium_music_t)(void* player, int track, int64_t arg, int16_t* frames, int64_t count);
typedef void (*vcore_access_hook_t)(void* user, uint32_t cpu, uint32_t kind, uint32_t address, uint32_t value,
                                    uint32_t size);
typedef void (*vcore_trace_event_t)(void* context, const void* event64);
typedef void (*vcore_coverage_event_t)(void* user, const void* event20);

/* ---- Entry points: standard ------------------------------------------- */
typedef void (*retro_init_fn)(void);
typedef void (*retro_deinit_fn)(void);
typedef unsigned (*retro_api_version_fn)(void);
typedef void (*retro_get_system_info_fn)(struct retro_system_info* info);
/* Valid only after retro_load_game has succeeded, since size and timing may depend on the game. */
typedef void (*retro_get_system_av_info_fn)(struct retro_system_av_info* info);
/* Called before retro_init, because the core may already use the environment callback there. */
typedef void (*retro_set_environment_fn)(retro_environment_t cb);
typedef void (*retro_set_video_refresh_fn)(retro_video_refresh_t cb);
typedef void (*retro_set_audio_sample_fn)(retro_audio_sample_t cb);
typedef void (*retro_set_audio_sample_batch_fn)(retro_audio_sample_batch_t cb);
typedef void (*retro_set_input_poll_fn)(retro_input_poll_t cb);
typedef void (*retro_set_input_state_fn)(retro_input_state_t cb);
typedef void (*retro_set_controller_port_device_fn)(unsigned port, unsigned device);
typedef bool (*retro_load_game_fn)(const struct retro_game_info* game);
typedef void (*retro_unload_game_fn)(void);
typedef void (*retro_run_fn)(void);
typedef void (*retro_reset_fn)(void);
/* While a game is loaded, the size may not grow beyond the first value returned, which lets a host
   reuse one buffer for its states. */
typedef size_t (*retro_serialize_size_fn)(void);
typedef bool (*retro_serialize_fn)(void* data, size_t size);
typedef bool (*retro_unserialize_fn)(const void* data, size_t size);
typedef void* (*retro_get_memory_data_fn)(unsigned id);
/* Read together with retro_get_memory_data for the same id; a size of 0 means there is no such
   memory. */
typedef size_t (*retro_get_memory_size_fn)(unsigned id);
typedef void (*retro_cheat_reset_fn)(void);
typedef void (*retro_cheat_set_fn)(unsigned index, bool enabled, const char* code);

/* ---- Entry points: extensions ------------------------------------------ */
typedef void* (*vcore_link_io_fn)(void);
/* sync and user belong together: user comes back as the first argument of sync, so it has to stay
   valid as long as the connection can call it. */
typedef void (*vcore_link_connect_fn)(void* otherPort, vcore_link_sync_t sync, void* user);
typedef void (*vcore_link_deadline_fn)(uint32_t linkTime);
typedef uint32_t (*vcore_link_latch_fn)(void);
typedef void (*vcore_link_restore_latch_fn)(uint32_t latch);
typedef size_t (*vcore_blob_size_fn)(void);
typedef bool (*vcore_blob_save_fn)(void* dst, size_t size);
typedef bool (*vcore_blob_load_fn)(const void* src, size_t size);
typedef void (*vcore_manage_bram_fn)(int enable);
typedef bool (*vcore_get_bram_fn)(unsigned index, void** data, size_t* size, const char** path);
typedef const char* (*vcore_tag_fn)(void);
typedef uint32_t (*vcore_u32_query_fn)(void);
typedef int (*vcore_int_query_fn)(void);
typedef unsigned (*vcore_unsigned_query_fn)(void);
/* Not interchangeable with the int query type. On common ABIs a bool result defines only the low
   byte, so calling such a function through an int type can read stray upper bits. */
typedef bool (*vcore_bool_query_fn)(void);
typedef void (*vcore_set_bool_fn)(bool on);
typedef void (*vcore_set_u32_fn)(uint32_t value);
typedef void (*vcore_pico_input_fn)(const uint8_t* record, size_t size);
typedef uint32_t (*vcore_debug_locations_v1_fn)(uint32_t version, uint32_t cpu, const uint32_t* addresses,
                                                void* records8, uint32_t count, uint32_t flag);
typedef uint32_t (*vcore_coverage_sources_v1_fn)(uint32_t version, void* records76, uint32_t capacity);
typedef bool (*vcore_coverage_bind_v1_fn)(uint32_t version, uint32_t execCpus, uint32_t readCpus,
                                          vcore_coverage_event_t cb, void* user);
typedef bool (*vcore_trace_bind_v1_fn)(uint32_t version, uint32_t cpuBits, uint32_t groups, vcore_trace_event_t cb,
                                       void* context);
typedef bool (*vcore_trace_recent_v1_fn)(uint32_t version, uint32_t cpu, void* block, uint32_t size);
typedef bool (*vcore_trace_decode_v1_fn)(uint32_t cpu, uint32_t address, const uint8_t* bytes, uint32_t count,
                                         void* out, uint32_t size);
typedef bool (*vcore_debug_connect_fn)(vcore_access_hook_t hook, void* user, uint32_t main68kMask, uint32_t z80Mask);
typedef uint32_t (*vcore_debug_targets_v2_fn)(uint32_t version, void* records56, uint32_t capacity);
/* Takes a pointer and a count where the first form has two fixed masks, so the number of
   processors is not built into the signature. The hook type is the same for both. */
typedef bool (*vcore_debug_connect_v2_fn)(vcore_access_hook_t hook, void* user, const uint32_t* masks,
                                          uint32_t count);
typedef bool (*vcore_debug_register_writable_v2_fn)(uint32_t cpu, const char* name);
typedef bool (*vcore_debug_write_register_v2_fn)(uint32_t cpu, const char* name, uint32_t value);
typedef bool (*vcore_debug_state_fn)(uint32_t cpu, void* record664, uint32_t size);
typedef uint32_t (*vcore_debug_peek_fn)(uint32_t cpu, uint32_t address, uint8_t* bytes, uint8_t* validity,
                                        uint32_t length);
typedef bool (*vcore_debug_disassemble_fn)(uint32_t cpu, uint32_t address, void* record192, uint32_t size);
typedef bool (*vcore_inspect_info_fn)(uint32_t version, uint32_t captureMask, void* record39024, uint32_t size);
typedef uint32_t (*vcore_inspect_read_fn)(uint32_t domain, uint32_t offset, void* data, uint32_t length);
typedef bool (*vcore_inspect_writable_fn)(uint32_t domain);
typedef uint32_t (*vcore_inspect_write_fn)(uint32_t domain, uint32_t offset, const void* data, uint32_t length);
/* Layers fit 32 bits but channels use 64, so a channel bit has to be built with a 64-bit one:
   shifting a plain int by 32 or more is undefined. */
typedef void (*vcore_debug_masks_fn)(uint32_t hiddenLayers, uint64_t mutedChannels);
typedef bool (*vcore_multitap_fn)(unsigned kind, uint32_t connectedBits, uint32_t sixBits);
typedef bool (*vcore_controllers_fn)(unsigned multitap, uint32_t connectedMask, uint32_t sixMask,
                                     uint32_t deviceBits);
typedef void (*vcore_debug_gain_fn)(unsigned channel, unsigned percent);
typedef void (*vcore_debug_capabilities_fn)(uint32_t* layers, uint64_t* channels);
typedef bool (*vcore_native_video_size_fn)(unsigned* width, unsigned* height);
/* The parameter is really a double pointer; the 4 is not enforced, so the caller has to provide
   room for four values. */
typedef bool (*vcore_input_viewport_fn)(double rect[4]);
typedef const uint8_t* (*vcore_sprite_hint_fn)(unsigned* width, unsigned* height, size_t* pitch);
typedef bool (*vcore_recording_video_fn)(bool on);
/* The pitch is a signed 64-bit value here but size_t in the video callback, so check its sign
   before converting between them. */
typedef bool (*vcore_recording_frame_fn)(const void** data, unsigned* width, unsigned* height, int64_t* pitch,
                                         unsigned* format);
typedef int (*vcore_rewind_video_fn)(unsigned command);
typedef bool (*vcore_cd_header_fn)(uint8_t* buffer, size_t size);
typedef bool (*vcore_select_index_fn)(unsigned index);
typedef void (*vcore_void_fn)(void);
typedef int (*vcore_preserve_header_checksum_fn)(const uint8_t* data, size_t size, uint16_t checksum);
typedef void (*vcore_set_paprium_music_fn)(vcore_paprium_music_t cb, void* player);

/* ---- Tags and fixed values --------------------------------------------- */
#define VCORE_BATTERY_STATE_ABI "vimocorvisio-gpx-f27655b-battery-v1"
/* The largest uint32_t, so no link time compares greater than it. */
#define VCORE_LINK_NONE_DEADLINE 0xFFFFFFFFu

/* Bits of retro_vimocorvisio_core_features. */
#define VCORE_FEATURE_32X 0x01u
#define VCORE_FEATURE_32X_ACTIVE 0x02u
#define VCORE_FEATURE_MEGALD 0x40u
#define VCORE_FEATURE_FIRECORE 0x80u

#ifdef __cplusplus
}
#endif

#endif
