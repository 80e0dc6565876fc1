// The module as a binary: its exports per variant, the call order it logs,
// its identity answers and its controls API.
#include "core_harness.h"
#include "testcore/fixture/rom_writer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <set>

using namespace vcstandin;

namespace {

// A name here must resolve in each variant whose row does not list it as omitted. Only
// vcstandin-missing-required leaves any out: retro_serialize and retro_get_memory_size.
const char* const kRequired[] = {
    "retro_init", "retro_deinit", "retro_api_version", "retro_get_system_info", "retro_get_system_av_info",
    "retro_set_environment", "retro_set_video_refresh", "retro_set_audio_sample", "retro_set_audio_sample_batch",
    "retro_set_input_poll", "retro_set_input_state", "retro_set_controller_port_device", "retro_load_game",
    "retro_unload_game", "retro_run", "retro_reset", "retro_serialize_size", "retro_serialize",
    "retro_unserialize", "retro_get_memory_data", "retro_get_memory_size",
};

// Both a list to check and the source of two expected sets: vcstandin-required must lack every
// name in it, and vcstandin-no-link every name containing "_link_". A new entry therefore changes
// what those two variants have to omit without any edit to their rows.
const char* const kOptional[] = {
    "retro_cheat_reset",
    "retro_cheat_set",
    "retro_vimocorvisio_recording_abi",
    "retro_vimocorvisio_network_state_abi",
    "retro_vimocorvisio_core_features",
    "retro_vimocorvisio_set_firecore_dmc_pcm",
    "retro_vimocorvisio_ym2612_backend",
    "retro_vimocorvisio_pico_page",
    "retro_vimocorvisio_pico_profile",
    "retro_vimocorvisio_pico_input",
    "retro_vimocorvisio_system_hw",
    "retro_vimocorvisio_sms_irata_flash_active",
    "retro_vimocorvisio_multitap",
    "retro_vimocorvisio_controllers",
    "retro_vimocorvisio_input_map",
    "retro_vimocorvisio_jcart",
    "retro_vimocorvisio_input_polled",
    "retro_vimocorvisio_native_video_size",
    "retro_vimocorvisio_sprite_hint_enable",
    "retro_vimocorvisio_sprite_hint",
    "retro_vimocorvisio_recording_video",
    "retro_vimocorvisio_recording_frame",
    "retro_vimocorvisio_rewind_video",
    "retro_vimocorvisio_invalidate_code",
    "retro_vimocorvisio_preserve_header_checksum",
    "retro_vimocorvisio_debug_masks",
    "retro_vimocorvisio_debug_backdrop",
    "retro_vimocorvisio_debug_gain",
    "retro_vimocorvisio_debug_capabilities",
    "retro_vimocorvisio_paprium_active",
    "retro_vimocorvisio_link_io",
    "retro_vimocorvisio_link_connect",
    "retro_vimocorvisio_link_deadline",
    "retro_vimocorvisio_link_latch",
    "retro_vimocorvisio_link_restore_latch",
    "retro_vimocorvisio_link_audio_size",
    "retro_vimocorvisio_link_audio_save",
    "retro_vimocorvisio_link_audio_load",
    "retro_vimocorvisio_gg_link_state_size",
    "retro_vimocorvisio_gg_link_state_save",
    "retro_vimocorvisio_gg_link_state_load",
    "retro_vimocorvisio_cd_header",
    "retro_vimocorvisio_set_paprium_music",
    "retro_vimocorvisio_megald_sides",
    "retro_vimocorvisio_megald_side",
    "retro_vimocorvisio_megald_select_side",
    "retro_vimocorvisio_inspect_info",
    "retro_vimocorvisio_inspect_read",
    "retro_vimocorvisio_inspect_writable",
    "retro_vimocorvisio_inspect_write",
    "retro_vimocorvisio_debug_targets_v2",
    "retro_vimocorvisio_debug_state",
    "retro_vimocorvisio_debug_peek",
    "retro_vimocorvisio_debug_disassemble",
    "retro_vimocorvisio_debug_register_writable_v2",
    "retro_vimocorvisio_debug_write_register_v2",
    "retro_vimocorvisio_debug_connect_v2",
    "retro_vimocorvisio_debug_connect",
    "retro_vimocorvisio_trace_capabilities_v1",
    "retro_vimocorvisio_trace_bind_v1",
    "retro_vimocorvisio_trace_recent_v1",
    "retro_vimocorvisio_trace_decode_v1",
    "retro_vimocorvisio_coverage_sources_v1",
    "retro_vimocorvisio_coverage_bind_v1",
};

// Later stages add these; a stub would change what the host does.
const char* const kLaterStages[] = {
    "vimocorvisio_manage_bram",
    "vimocorvisio_get_bram",
    "vimocorvisio_state_abi",
    "retro_vimocorvisio_get_bram_raw",
    "retro_vimocorvisio_paprium_cd_active",
    "retro_vimocorvisio_sms_pause_state_version",
    "retro_vimocorvisio_input_viewport",
};

const char* const kControlsApi[] = {"vcstandin_control", "vcstandin_log_read", "vcstandin_log_clear",
                                    "vcstandin_counter", "vcstandin_query"};

// Gives the index of the first line at or after from that holds entry as a whole word, or -1. A
// plain find would not do, since retro_set_audio_sample is also the start of
// retro_set_audio_sample_batch. The word needs a space in front, which follows the leading frame
// number, and a space or the end of the line behind it.
int indexOf(const std::vector<std::string>& log, const std::string& entry, int from = 0)
{
    for (int i = from; i < int(log.size()); ++i) {
        const std::string& line = log[size_t(i)];
        // The second half catches an entry that ends its line. Its size check comes first so that
        // the unsigned subtraction cannot wrap: for "1 retro_run" (11 characters) and retro_run
        // (9) the comparison starts at 11 - 9 - 1 = 1 and matches " retro_run".
        if (line.find(" " + entry + " ") != std::string::npos
            || (line.size() > entry.size() && line.compare(line.size() - entry.size() - 1, std::string::npos, " " + entry) == 0))
            return i;
    }
    return -1;
}

// The two sets read in opposite senses: a name in omitted must be absent though it is normally
// exported, a name in added must be present though it is normally absent. They are only consulted
// by lookup, so a name has to be spelt as in the tables above to have an effect.
struct Variant {
    const char* name;
    std::set<std::string> omitted;
    std::set<std::string> added = {}; // of the later stages
};

// Compares absence in the module with absence in the row, so it fails both for an entry point that
// is missing unexpectedly and for one that is exported although the row omits it. A module that
// does not open ends the test, and the rows after it go unchecked.
TEST(ModuleExports, EachVariantOmitsExactlyItsEntryPoints)
{
    std::set<std::string> allOptional(std::begin(kOptional), std::end(kOptional));
    const std::set<std::string> ggLink {"retro_vimocorvisio_gg_link_state_size", "retro_vimocorvisio_gg_link_state_save",
                                        "retro_vimocorvisio_gg_link_state_load"};
    std::set<std::string> allLink = ggLink;
    for (const char* name : kOptional) {
        if (std::string(name).find("_link_") != std::string::npos)
            allLink.insert(name);
    }
    // An empty omitted set stands for the full export list. vcstandin-mismatch and
    // vcstandin-nopeer therefore have to export the same names as vcstandin; what sets them apart
    // does not show here.
    const Variant variants[] = {
        {"vcstandin", {}},
        {"vcstandin-required", allOptional},
        {"vcstandin-missing-required", {"retro_serialize", "retro_get_memory_size"}},
        {"vcstandin-no-pico", {"retro_vimocorvisio_pico_profile", "retro_vimocorvisio_pico_input"}},
        {"vcstandin-no-recvideo", {"retro_vimocorvisio_recording_video", "retro_vimocorvisio_recording_frame"}},
        {"vcstandin-no-invalidate", {"retro_vimocorvisio_invalidate_code"}},
        {"vcstandin-no-firecore-dmc", {"retro_vimocorvisio_set_firecore_dmc_pcm"}},
        {"vcstandin-no-video-ext",
         {"retro_vimocorvisio_native_video_size", "retro_vimocorvisio_sprite_hint_enable",
          "retro_vimocorvisio_sprite_hint", "retro_vimocorvisio_rewind_video"}},
        {"vcstandin-no-hw-facts",
         {"retro_vimocorvisio_system_hw", "retro_vimocorvisio_jcart", "retro_vimocorvisio_input_polled",
          "retro_vimocorvisio_controllers", "retro_vimocorvisio_input_map", "retro_vimocorvisio_multitap"}},
        {"vcstandin-no-debug-caps", {"retro_vimocorvisio_debug_capabilities"}},
        {"vcstandin-no-controllers", {"retro_vimocorvisio_controllers", "retro_vimocorvisio_input_map"}},
        {"vcstandin-no-cd-header", {"retro_vimocorvisio_cd_header"}},
        {"vcstandin-no-megald-side",
         {"retro_vimocorvisio_megald_sides", "retro_vimocorvisio_megald_side", "retro_vimocorvisio_megald_select_side"}},
        {"vcstandin-no-inspect", {"retro_vimocorvisio_inspect_info", "retro_vimocorvisio_inspect_read"}},
        {"vcstandin-no-inspect-write", {"retro_vimocorvisio_inspect_write"}},
        {"vcstandin-no-trace-recent", {"retro_vimocorvisio_trace_recent_v1"}},
        {"vcstandin-no-coverage", {"retro_vimocorvisio_coverage_sources_v1", "retro_vimocorvisio_coverage_bind_v1"}},
        {"vcstandin-legacy-debug",
         {"retro_vimocorvisio_debug_targets_v2", "retro_vimocorvisio_debug_connect_v2",
          "retro_vimocorvisio_debug_register_writable_v2", "retro_vimocorvisio_debug_write_register_v2"}},
        {"vcstandin-bram", {}, {"vimocorvisio_manage_bram", "vimocorvisio_get_bram", "vimocorvisio_state_abi"}},
        {"vcstandin-bram-raw", {},
         {"vimocorvisio_manage_bram", "vimocorvisio_get_bram", "vimocorvisio_state_abi",
          "retro_vimocorvisio_get_bram_raw"}},
        {"vcstandin-paprium-cd", {},
         {"vimocorvisio_manage_bram", "vimocorvisio_get_bram", "vimocorvisio_state_abi",
          "retro_vimocorvisio_paprium_cd_active"}},
        {"vcstandin-no-link", allLink},
        {"vcstandin-no-gg-link", ggLink},
        {"vcstandin-mismatch", {}},
        {"vcstandin-nopeer", {}},
    };
    for (const Variant& variant : variants) {
        CoreHarness module(variant.name, false);
        ASSERT_TRUE(module.isOpen()) << variant.name;
        for (const char* name : kRequired)
            EXPECT_EQ(module.symbol(name) == nullptr, variant.omitted.count(name) == 1) << variant.name << " " << name;
        for (const char* name : kOptional)
            EXPECT_EQ(module.symbol(name) == nullptr, variant.omitted.count(name) == 1) << variant.name << " " << name;
        // The sense is turned round: these names are absent unless the row adds them.
        for (const char* name : kLaterStages)
            EXPECT_EQ(module.symbol(name) == nullptr, variant.added.count(name) == 0) << variant.name << " " << name;
        for (const char* name : kControlsApi)
            EXPECT_NE(module.symbol(name), nullptr) << variant.name << " " << name;
    }
}

TEST(ModuleExports, InternalSymbolsStayHidden)
{
    CoreHarness module("vcstandin", false);
    ASSERT_TRUE(module.isOpen());
    // The lookup takes the mangled C++ name, here of vcstandin::standInCore(). A name that exists
    // nowhere also gives null, so the string has to follow the function if its name, namespace or
    // parameters change.
    EXPECT_EQ(module.symbol("_ZN9vcstandin11standInCoreEv"), nullptr);
    // A member of std::vector<uint8_t> from libstdc++. Template code like this is compiled into
    // the binary that uses it, so hiding the module's own functions alone would not cover it.
    EXPECT_EQ(module.symbol("_ZNSt6vectorIhSaIhEE14_M_fill_assignEmRKh"), nullptr);
}

TEST(ModuleCalls, BindOrderAndPerGameAvInfoAreLogged)
{
    CoreHarness module;
    ASSERT_TRUE(module.isOpen());
    RomRecipe recipe;
    ASSERT_TRUE(module.load(buildToyRom(recipe)));
    module.run(2);
    const std::vector<std::string> log = module.log();
    const char* setters[] = {"retro_set_environment", "retro_set_video_refresh", "retro_set_audio_sample",
                             "retro_set_audio_sample_batch", "retro_set_input_poll", "retro_set_input_state"};
    // Starts at -1 so that the first setter may sit at index 0. As indexOf also gives -1 for an
    // entry it does not find, the strict comparison in the loop catches a missing setter as well
    // as one out of order.
    int previous = -1;
    for (const char* setter : setters) {
        const int at = indexOf(log, setter);
        ASSERT_GT(at, previous) << setter;
        previous = at;
    }
    const int init = indexOf(log, "retro_init");
    const int load = indexOf(log, "retro_load_game");
    EXPECT_GT(init, previous);
    EXPECT_GT(load, init);
    // Searching from the load line on ignores earlier calls: av info asked for only before the
    // load gives -1 and fails.
    EXPECT_GT(indexOf(log, "retro_get_system_av_info", load), load);
    EXPECT_GT(indexOf(log, "retro_run", load), load);
    // Lines are "<frame> <entry> <args> -> <result>".
    EXPECT_TRUE(module.logContains("retro_load_game game.md 262144 -> 1"));
    EXPECT_TRUE(module.logContains("1 retro_run"));
}

TEST(ModuleCalls, ControllerPortDeviceCallsAreLoggedInOrder)
{
    CoreHarness module;
    ASSERT_TRUE(module.load(buildToyRom(RomRecipe {})));
    auto setDevice = module.entry<retro_set_controller_port_device_fn>("retro_set_controller_port_device");
    setDevice(0, 0x201);
    setDevice(0, 0);
    setDevice(1, 0x201);
    std::vector<std::string> seen;
    for (const std::string& line : module.log()) {
        // Cuts off the frame number and the front of the entry name, so that a call on port 0 with
        // device 0x201 leaves "port_device 0 0x201". The whole list is compared below, so one
        // extra call logged during the load would fail the test too.
        const size_t at = line.find("port_device ");
        if (at != std::string::npos)
            seen.push_back(line.substr(at));
    }
    EXPECT_EQ(seen, (std::vector<std::string> {"port_device 0 0x201", "port_device 0 0x0", "port_device 1 0x201"}));
    // The log keeps each call, but the query shows just the latest device per port: port 0 went
    // from 0x201 back to 0x0.
    EXPECT_EQ(module.query("port_devices"), "0x0 0x201");
}

TEST(ModuleCalls, SystemInfoNamesTheVariant)
{
    for (const char* variant : {"vcstandin", "vcstandin-required"}) {
        CoreHarness module(variant);
        retro_system_info info {};
        module.entry<retro_get_system_info_fn>("retro_get_system_info")(&info);
        EXPECT_STREQ(info.library_name, "VC stand-in");
        // Expects "1 (full)" for vcstandin and "1 (required)" for vcstandin-required, with the
        // library name the same for both.
        EXPECT_EQ(std::string(info.library_version),
                  std::string("1 (") + (std::string(variant) == "vcstandin" ? "full" : "required") + ")");
        EXPECT_FALSE(info.need_fullpath);
        EXPECT_NE(std::string(info.valid_extensions).find("md|gen|bin|atf|pco"), std::string::npos);
    }
}

TEST(ModuleCalls, StockVariantRunsWithStandardEntriesOnly)
{
    CoreHarness module("vcstandin-required");
    ASSERT_TRUE(module.load(buildToyRom(RomRecipe {})));
    module.run(10);
    EXPECT_EQ(module.counter("retro_run"), 10u);
    // The first RAM word counts the frames run, so ten runs leave 10.
    EXPECT_EQ(module.ramWord(0x0000), 10);
    EXPECT_FALSE(module.serialize().empty());
}

// Straight through dlopen, with no retro_deinit that could reset anything:
// what was set in the module goes with its image, and the next open maps a
// fresh one.
TEST(ModuleCalls, ReloadingTheModuleStartsFresh)
{
    using ControlFn = int (*)(const char*);
    const std::string path = CoreHarness::modulePath("vcstandin");
    // RTLD_NOLOAD gives a handle only if the file is already loaded. This has to be ruled out
    // first: with another handle open, dlclose below would only lower the reference count, and the
    // second open would get the old image with its old state.
    ASSERT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "another handle keeps the module loaded";
    void* first = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(first, nullptr) << dlerror();
    const auto control = reinterpret_cast<ControlFn>(dlsym(first, "vcstandin_control"));
    const auto version = reinterpret_cast<retro_api_version_fn>(dlsym(first, "retro_api_version"));
    ASSERT_TRUE(control && version);
    ASSERT_EQ(control("api_version=2"), 1);
    // Proves that the control really changed something visible. Without this, the 1 expected after
    // the reload could be a value that never moved.
    ASSERT_EQ(version(), 2u);
    ASSERT_EQ(dlclose(first), 0);
    // A result of 0 from dlclose does not mean that the image was unmapped, since the loader may
    // keep it. Only a null answer here shows that the next dlopen has to map the file anew.
    ASSERT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the closed module stayed mapped";

    void* second = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(second, nullptr) << dlerror();
    // Looked up again because the pointers taken from the first handle point into an image that is
    // gone.
    const auto versionAgain = reinterpret_cast<retro_api_version_fn>(dlsym(second, "retro_api_version"));
    ASSERT_NE(versionAgain, nullptr);
    EXPECT_EQ(versionAgain(), 1u);
    EXPECT_EQ(dlclose(second), 0);
}

} // namespace
