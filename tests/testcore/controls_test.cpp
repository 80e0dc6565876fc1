// The test controls of this stage, each answering as listed, and the
// control mechanism itself (checking, "@N", "@frame=F", "reset").
#include "core_harness.h"
#include "testcore/fixture/digest.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/ram_map.h"
#include "testcore/test_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <unistd.h>

using namespace vcstandin;

namespace {

// Save RAM and clock are present by default because the memory, state and memory map tests need
// both; a test that needs neither passes 0.
std::vector<uint8_t> cartridge(uint32_t flags = ToyHeader::kSaveRam | ToyHeader::kRtc, Family family = Family::MegaDrive)
{
    RomRecipe recipe;
    recipe.family = family;
    recipe.header.flags = flags;
    return buildToyRom(recipe);
}

struct ControlCase {
    const char* settings;
    std::function<void(CoreHarness&)> check; // the control is set before the game is loaded
};

// Each case gets a harness of its own, so a control cannot leak into the next case. A failed
// ASSERT inside a check leaves that check only, and the loop goes on; a setting that is not
// accepted ends the whole table.
void runCases(const std::vector<ControlCase>& cases)
{
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.settings);
        CoreHarness core;
        // control() answers with the number of settings it took, or -1 when it refuses the string.
        ASSERT_GT(core.control(c.settings), 0);
        c.check(core);
    }
}

TEST(Controls, BindingAndIdentity)
{
    // Gives back the raw pointer, since a null tag and an empty tag are different answers and are
    // checked differently below.
    auto tag = [](CoreHarness& core, const char* name) { return core.entry<vcore_tag_fn>(name)(); };
    runCases({
        {"api_version=2", [](CoreHarness& core) { EXPECT_EQ(core.entry<retro_api_version_fn>("retro_api_version")(), 2u); }},
        {"api_version=0", [](CoreHarness& core) { EXPECT_EQ(core.entry<retro_api_version_fn>("retro_api_version")(), 0u); }},
        {"recording_abi=null", [&](CoreHarness& core) { EXPECT_EQ(tag(core, "retro_vimocorvisio_recording_abi"), nullptr); }},
        {"recording_abi=vimocorvisio-recording-v1",
         [&](CoreHarness& core) { EXPECT_STREQ(tag(core, "retro_vimocorvisio_recording_abi"), "vimocorvisio-recording-v1"); }},
        {"network_state_abi=empty",
         [&](CoreHarness& core) { EXPECT_STREQ(tag(core, "retro_vimocorvisio_network_state_abi"), ""); }},
        {"network_state_abi=null",
         [&](CoreHarness& core) { EXPECT_EQ(tag(core, "retro_vimocorvisio_network_state_abi"), nullptr); }},
        {"network_state_abi=other-build",
         [&](CoreHarness& core) { EXPECT_STREQ(tag(core, "retro_vimocorvisio_network_state_abi"), "other-build"); }},
        {"features_clear=0xC1",
         [](CoreHarness& core) { EXPECT_EQ(core.entry<vcore_u32_query_fn>("retro_vimocorvisio_core_features")(), 0u); }},
        {"omit_option=genesis_plus_gx_32x_add_on;omit_option=vimocorvisio_cd32x_ram_cart",
         [](CoreHarness& core) {
             // Emptied first, so that what is found afterwards was declared by this load. The
             // overscan option checked last shows that the options were in fact declared again and
             // that only the named ones are left out.
             core.declaredOptions.clear();
             ASSERT_TRUE(core.load(cartridge()));
             EXPECT_EQ(core.declaredOptions.count("genesis_plus_gx_32x_add_on"), 0u);
             EXPECT_EQ(core.declaredOptions.count("vimocorvisio_cd32x_ram_cart"), 0u);
             EXPECT_EQ(core.declaredOptions.count("genesis_plus_gx_overscan"), 1u);
         }},
        {"option_values=genesis_plus_gx_region_detect:pal|ntsc-u",
         [](CoreHarness& core) {
             // The host asks for a value that the shortened list no longer holds, so the module
             // has to fall back to one that is in it.
             core.setOption("genesis_plus_gx_region_detect", "ntsc-j");
             ASSERT_TRUE(core.load(cartridge()));
             EXPECT_EQ(core.declaredOptions["genesis_plus_gx_region_detect"], (std::vector<std::string> {"pal", "ntsc-u"}));
             core.run(1);
             EXPECT_EQ(core.ram(ram::kOptions), 3) << "the first allowed value is in force";
         }},
    });
    // The answers with no control set. The features are 0xC1, which is why clearing 0xC1 in the
    // case above leaves 0.
    CoreHarness core;
    EXPECT_STREQ(tag(core, "retro_vimocorvisio_recording_abi"), "vcstandin-recording-v1");
    EXPECT_STREQ(tag(core, "retro_vimocorvisio_network_state_abi"), "vcstandin-network-v1");
    EXPECT_EQ(core.entry<vcore_u32_query_fn>("retro_vimocorvisio_core_features")(), 0xC1u);
}

TEST(Controls, LoadingAvInfoAndEnvironment)
{
    runCases({
        {"refuse_load=1@1",
         [](CoreHarness& core) {
             // "@1" uses the control up after one refusal, so the same harness loads the same game
             // at the second try.
             EXPECT_FALSE(core.load(cartridge()));
             EXPECT_TRUE(core.load(cartridge()));
         }},
        {"content_digest=1",
         [](CoreHarness& core) {
             const std::vector<uint8_t> rom = cartridge();
             ASSERT_TRUE(core.load(rom));
             EXPECT_EQ(core.query("content_sha256"), sha256Hex(rom));
             // The control stays in force until it is reset, and the digest belongs to a load, so
             // the game is loaded again before the answer is compared.
             core.control("reset");
             ASSERT_TRUE(core.load(rom));
             EXPECT_EQ(core.query("content_sha256"), "") << "only while the control is set";
         }},
        {"av_aspect=0",
         [](CoreHarness& core) {
             ASSERT_TRUE(core.load(cartridge()));
             EXPECT_EQ(core.avInfo().geometry.aspect_ratio, 0.0f);
         }},
        {"peer_fps_delta=0.5;peer_system_hw=64",
         [](CoreHarness& core) {
             ASSERT_TRUE(core.load(cartridge()));
             // The usual 60 frames per second plus the delta of 0.5.
             EXPECT_DOUBLE_EQ(core.avInfo().timing.fps, 60.5);
             EXPECT_EQ(core.entry<vcore_int_query_fn>("retro_vimocorvisio_system_hw")(), 64);
         }},
        {"set_geometry_at=3:400:300:1.5",
         [](CoreHarness& core) {
             ASSERT_TRUE(core.load(cartridge()));
             // Frames are numbered from 0: three runs are frames 0 to 2 and still have the old
             // size, and the fourth run is frame 3, where the change is due.
             core.run(3);
             EXPECT_EQ(core.frameWidth, 320u);
             core.run(1);
             EXPECT_EQ(core.hostAv.geometry.base_width, 400u);
             EXPECT_EQ(core.frameWidth, 400u);
             EXPECT_EQ(core.frameHeight, 300u);
         }},
        {"set_geometry_at=2:320:0:1.0",
         [](CoreHarness& core) {
             ASSERT_TRUE(core.load(cartridge()));
             core.run(4);
             // The log line ends with the host's answer. It refuses a height of 0, and the module
             // then has to go on with its old size instead of taking the one it asked for.
             EXPECT_TRUE(core.logContains("SET_GEOMETRY 320x0 aspect 1 -> 0"));
             EXPECT_EQ(core.frameHeight, 224u);
         }},
        {"set_av_at=2:50:48000",
         [](CoreHarness& core) {
             ASSERT_TRUE(core.load(cartridge()));
             core.run(3);
             EXPECT_DOUBLE_EQ(core.hostAv.timing.fps, 50.0);
             // The audio holds left and right samples in turn, so half its size is the number of
             // sample pairs: 48000 / 50 = 960 for one frame.
             EXPECT_EQ(core.audio.size() / 2, 960u);
         }},
        {"set_av_at=1:241:44100",
         [](CoreHarness& core) {
             ASSERT_TRUE(core.load(cartridge()));
             core.run(2);
             EXPECT_TRUE(core.logContains("SET_SYSTEM_AV_INFO fps 241 rate 44100 -> 0"));
             // The host refuses 241 frames per second, so the old timing stays: 44100 / 60 = 735
             // pairs a frame.
             EXPECT_EQ(core.audio.size() / 2, 735u);
         }},
        {"message_at=4:hello there;message_on_load=1",
         [](CoreHarness& core) {
             ASSERT_TRUE(core.load(cartridge()));
             // Compared as a whole list, which also shows that the message due at frame 4 has not
             // come early.
             EXPECT_EQ(core.messages, (std::vector<std::string> {"VC stand-in: game loaded"}));
             core.run(5);
             EXPECT_EQ(core.messages.back(), "hello there");
         }},
        {"memory_maps=none",
         [](CoreHarness& core) {
             ASSERT_TRUE(core.load(cartridge()));
             EXPECT_EQ(core.memoryMapCalls, 0);
         }},
        {"memory_maps=count:9",
         [](CoreHarness& core) {
             ASSERT_TRUE(core.load(cartridge()));
             // The call itself is counted even when the host takes none of its descriptors, which
             // sets this case apart from the one with no call.
             EXPECT_EQ(core.memoryMapCalls, 1);
             EXPECT_TRUE(core.memoryMaps.empty()) << "more than 8 descriptors are refused";
         }},
        {"game_info_ext=skip",
         [](CoreHarness& core) {
             // The file name says bin and the third argument says sms. When the module does not
             // ask for the extended information, it can only go by the name.
             ASSERT_TRUE(core.load(cartridge(0), "game.bin", "sms"));
             EXPECT_FALSE(core.logContains("GET_GAME_INFO_EXT"));
             EXPECT_EQ(core.query("ext"), "bin");
         }},
    });
    // The memory map without controls: RAM and save RAM with published flags.
    CoreHarness core;
    ASSERT_TRUE(core.load(cartridge()));
    ASSERT_EQ(core.memoryMaps.size(), 2u);
    EXPECT_EQ(core.memoryMaps[0].start, 0xFF0000u);
    EXPECT_EQ(core.memoryMaps[0].len, 0x10000u);
    EXPECT_EQ(core.memoryMaps[0].flags, uint64_t(VCORE_MEMDESC_SYSTEM_RAM));
    // The map has to point at the same bytes that the memory call gives out, or a reader of one
    // would miss what is written through the other.
    EXPECT_EQ(core.memoryMaps[0].ptr, core.memory(VCORE_MEMORY_SYSTEM_RAM));
    EXPECT_EQ(core.memoryMaps[1].start, 0x200000u);
    EXPECT_EQ(core.memoryMaps[1].flags, uint64_t(VCORE_MEMDESC_SAVE_RAM));
    EXPECT_EQ(core.memoryMaps[0].addrspace, nullptr);
}

TEST(Controls, InvalidAvInfoRecords)
{
    // Each entry pairs a value of the control with a test of the one field it spoils. NaN needs
    // isnan because it compares unequal even to itself.
    const struct {
        const char* value;
        std::function<bool(const retro_system_av_info&)> bad;
    } cases[] = {
        {"width0", [](const retro_system_av_info& av) { return av.geometry.base_width == 0; }},
        {"width4097", [](const retro_system_av_info& av) { return av.geometry.base_width == 4097; }},
        {"height0", [](const retro_system_av_info& av) { return av.geometry.base_height == 0; }},
        {"aspectnan", [](const retro_system_av_info& av) { return std::isnan(av.geometry.aspect_ratio); }},
        {"aspect10.5", [](const retro_system_av_info& av) { return av.geometry.aspect_ratio == 10.5f; }},
        {"fps0", [](const retro_system_av_info& av) { return av.timing.fps == 0; }},
        {"fps241", [](const retro_system_av_info& av) { return av.timing.fps == 241; }},
        {"rate7999", [](const retro_system_av_info& av) { return av.timing.sample_rate == 7999; }},
    };
    for (const auto& c : cases) {
        CoreHarness core;
        ASSERT_EQ(core.control(std::string("av_invalid=") + c.value), 1);
        // Loading still succeeds; the bad values show only in the record that is asked for
        // afterwards.
        ASSERT_TRUE(core.load(cartridge()));
        EXPECT_TRUE(c.bad(core.avInfo())) << c.value;
    }
}

TEST(Controls, VfsVersionIsAskedAtSetEnvironment)
{
    // With false the harness does not bind yet. The question is asked while binding, so a control
    // set after that would come too late.
    CoreHarness core("vcstandin", false);
    ASSERT_EQ(core.control("vfs_version=4"), 1);
    core.bind();
    EXPECT_TRUE(core.logContains("environment 65581 GET_VFS_INTERFACE version 4 -> 0"));
    // A harness that binds at once shows the usual question: version 3, which the host grants,
    // while version 4 above is denied.
    CoreHarness plain;
    EXPECT_TRUE(plain.logContains("environment 65581 GET_VFS_INTERFACE version 3 -> 1"));
    EXPECT_TRUE(plain.logContains("environment 27 UNLISTED probe -> 0"));
}

TEST(Controls, Video)
{
    // A failed ASSERT in here leaves only this lambda, not the case that called it, so the checks
    // after it still run and may fail as well.
    auto loaded = [](CoreHarness& core) { ASSERT_TRUE(core.load(cartridge())); };
    runCases({
        {"dupe_every=3",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(6);
             // Frames that repeat the last picture still reach the host, as a call without data:
             // two of the six have none, and all six are counted as refreshes.
             EXPECT_EQ(core.nullFrames, 2);
             EXPECT_EQ(core.refreshes, 6);
         }},
        {"hw_frame_every=2",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(6);
             EXPECT_EQ(core.hardwareFrames, 3);
         }},
        {"skip_video=1",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(3);
             EXPECT_EQ(core.refreshes, 0);
         }},
        {"bad_width=4097",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(1);
             // The log holds what the module sent and the harness holds what the host kept, so
             // both sides of a dropped frame can be checked.
             EXPECT_TRUE(core.logContains("video_refresh frame 4097x224"));
             EXPECT_TRUE(core.frame.empty()) << "the host drops it";
         }},
        {"bad_height=0",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(1);
             EXPECT_TRUE(core.logContains("video_refresh frame 320x0"));
         }},
        {"short_pitch=1",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(1);
             // A full row is 320 pixels of 4 bytes, 1280; the pitch sent is one pixel less.
             EXPECT_TRUE(core.logContains("pitch 1276"));
         }},
        {"test_pattern=1",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(1);
             int mismatches = 0;
             for (unsigned y = 0; y < core.frameHeight; ++y) {
                 for (unsigned x = 0; x < core.frameWidth; ++x) {
                     uint32_t value;
                     // Rows are found by the pitch and not by width times 4, as the two may
                     // differ. The copy avoids reading the bytes through a pointer of another
                     // type.
                     std::memcpy(&value, core.frame.data() + size_t(y) * core.framePitch + 4 * x, 4);
                     mismatches += value != testPatternPixel(x, y) ? 1 : 0;
                 }
             }
             EXPECT_EQ(mismatches, 0) << "the top byte included";
             // A top byte other than 0 at a known place, so that a comparison which lost the top
             // byte could not pass unseen.
             EXPECT_EQ(testPatternPixel(1, 2) >> 24, 3u);
         }},
        {"test_pattern=1;pixel_format=2",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(1);
             uint16_t value;
             // Two bytes a pixel in this format: row 7, column 11.
             std::memcpy(&value, core.frame.data() + 7 * core.framePitch + 2 * 11, 2);
             const uint32_t p = testPatternPixel(11, 7);
             // Packs 8 bits a colour into 5, 6 and 5 by keeping the highest bits: red from bit 19,
             // green from bit 10 and blue from bit 3.
             EXPECT_EQ(value, uint16_t(((p >> 19) & 31) << 11 | ((p >> 10) & 63) << 5 | ((p >> 3) & 31)));
         }},
        {"pitch_pad=16",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(1);
             // 320 pixels of 4 bytes are 1280, and the padding adds 16.
             EXPECT_EQ(core.framePitch, 1296u);
         }},
        {"native_size=5000:224",
         [&](CoreHarness& core) {
             loaded(core);
             unsigned w = 0, h = 0;
             // This size is an answer of its own, apart from the size of the frames sent, and is
             // given as it was set, even above the width at which the host drops frames.
             EXPECT_TRUE(core.entry<vcore_native_video_size_fn>("retro_vimocorvisio_native_video_size")(&w, &h));
             EXPECT_EQ(w, 5000u);
             EXPECT_EQ(h, 224u);
         }},
        {"native_size=fail",
         [&](CoreHarness& core) {
             loaded(core);
             unsigned w = 0, h = 0;
             EXPECT_FALSE(core.entry<vcore_native_video_size_fn>("retro_vimocorvisio_native_video_size")(&w, &h));
         }},
        {"tall=1",
         [&](CoreHarness& core) {
             loaded(core);
             EXPECT_EQ(core.entry<vcore_rewind_video_fn>("retro_vimocorvisio_rewind_video")(0), 1);
         }},
        {"recording_video_refuse=1",
         [&](CoreHarness& core) {
             loaded(core);
             EXPECT_FALSE(core.entry<vcore_recording_video_fn>("retro_vimocorvisio_recording_video")(true));
         }},
        {"sprite_list_cycle=1",
         [&](CoreHarness& core) {
             loaded(core);
             const std::vector<uint8_t> state = core.serialize();
             // The offset of video memory in a saved state, added up from the sizes of what is
             // stored before it: 75312. A change to the layout of the state has to be followed
             // here.
             const size_t vram = 48 + 6 * 256 + 65536 + 8192;
             // The sprite table starts at 0xF800 in video memory with 8 bytes a sprite, and byte 3
             // of an entry is the link to the next one: 0xF800 + 56 + 3 = 0xF83B.
             EXPECT_EQ(state[vram + 0xF800 + 7 * 8 + 3], 1) << "sprite 7 links back to 1";
         }},
        {"firecore_6bpp=1",
         [&](CoreHarness& core) {
             RomRecipe recipe;
             recipe.family = Family::Firecore;
             ASSERT_TRUE(core.load(buildToyRom(recipe), "game.atf"));
             const std::vector<uint8_t> state = core.serialize();
             // Starts with the same 75312 bytes as the sprite case and adds the three blocks that
             // come before the registers in this family's state, 208512 in all.
             const size_t regs = 48 + 6 * 256 + 65536 + 8192 + 131072 + 2048 + 80;
             EXPECT_EQ(state[regs + 24], 0x80);
         }},
    });
}

TEST(Controls, SpriteHintAndRecordingFrameFaults)
{
    // Both outputs are switched on before the frame runs, so that the frame asked about below was
    // made with them on.
    auto prepared = [](CoreHarness& core) {
        ASSERT_TRUE(core.load(cartridge()));
        core.entry<vcore_set_bool_fn>("retro_vimocorvisio_sprite_hint_enable")(true);
        core.entry<vcore_recording_video_fn>("retro_vimocorvisio_recording_video")(true);
        core.run(1);
    };
    // Returns the pointer and fills in width and pitch; the height is not needed by the cases and
    // is dropped.
    auto hint = [](CoreHarness& core, unsigned& w, size_t& pitch) {
        unsigned h = 0;
        return core.entry<vcore_sprite_hint_fn>("retro_vimocorvisio_sprite_hint")(&w, &h, &pitch);
    };
    // One answer of the recording frame call: whether it succeeded and what it wrote. It starts
    // zeroed, so a value that was not written reads as 0 or null.
    struct Frame {
        bool ok;
        const void* data;
        unsigned w, h, format;
        int64_t pitch;
    };
    auto clean = [](CoreHarness& core) {
        Frame f {};
        f.ok = core.entry<vcore_recording_frame_fn>("retro_vimocorvisio_recording_frame")(&f.data, &f.w, &f.h, &f.pitch,
                                                                                          &f.format);
        return f;
    };
    runCases({
        {"sprite_hint=null",
         [&](CoreHarness& core) {
             prepared(core);
             unsigned w = 0;
             size_t pitch = 0;
             EXPECT_EQ(hint(core, w, pitch), nullptr);
         }},
        {"sprite_hint=badsize",
         [&](CoreHarness& core) {
             prepared(core);
             unsigned w = 0;
             size_t pitch = 0;
             EXPECT_NE(hint(core, w, pitch), nullptr);
             // One pixel more than the frame's 320.
             EXPECT_EQ(w, 321u);
         }},
        {"sprite_hint=badpitch",
         [&](CoreHarness& core) {
             prepared(core);
             unsigned w = 0;
             size_t pitch = 0;
             hint(core, w, pitch);
             EXPECT_LT(pitch, size_t(w));
         }},
        {"recording_frame=fail", [&](CoreHarness& core) { prepared(core); EXPECT_FALSE(clean(core).ok); }},
        {"recording_frame=width4097", [&](CoreHarness& core) { prepared(core); EXPECT_EQ(clean(core).w, 4097u); }},
        {"recording_frame=shortpitch", [&](CoreHarness& core) { prepared(core); EXPECT_LT(clean(core).pitch, 1280); }},
        {"recording_frame=format3", [&](CoreHarness& core) { prepared(core); EXPECT_EQ(clean(core).format, 3u); }},
        {"recording_frame=null",
         [&](CoreHarness& core) {
             prepared(core);
             // Unlike the failing case, the call reports success here, so a caller that looks only
             // at the result would go on with a null pointer.
             const Frame f = clean(core);
             EXPECT_TRUE(f.ok);
             EXPECT_EQ(f.data, nullptr);
         }},
    });
}

TEST(Controls, Audio)
{
    auto loaded = [](CoreHarness& core) { ASSERT_TRUE(core.load(cartridge())); };
    runCases({
        {"audio_single=1",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(1);
             // 44100 / 60 = 735 pairs, each sent by a call of its own and none in a batch.
             EXPECT_EQ(core.audioSingles, 735u);
             EXPECT_EQ(core.audioBatches, 0u);
         }},
        {"audio_oversize=1",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(1);
             EXPECT_EQ(core.audioBatches, 1u);
             // The size is noted even for a batch that the host ignores, so the test can tell a
             // refused batch from one that was not sent.
             EXPECT_EQ(core.lastBatchFrames, 192001u);
             EXPECT_TRUE(core.audio.empty()) << "ignored by the host";
         }},
        {"audio_overflow=1",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(1);
             EXPECT_EQ(core.audioBatches, 2u);
             // What is left is one normal frame, 735 pairs of two samples; nothing of the second
             // batch is kept, not even the part that would fit.
             EXPECT_EQ(core.audio.size(), 735u * 2) << "the overflowing batch is dropped whole";
         }},
        {"audio_silent=1",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(2);
             // The sum covers both ways of sending sound, so neither callback may have been used.
             EXPECT_EQ(core.audioBatches + core.audioSingles, 0u);
         }},
    });
}

TEST(Controls, Input)
{
    auto loaded = [](CoreHarness& core) { ASSERT_TRUE(core.load(cartridge())); };
    runCases({
        {"controllers_refuse=1@1",
         [&](CoreHarness& core) {
             loaded(core);
             auto controllers = core.entry<vcore_controllers_fn>("retro_vimocorvisio_controllers");
             // The two calls have the same arguments, so the different answers come from the
             // control being used up and not from the request.
             EXPECT_FALSE(controllers(0, 3, 3, 0));
             EXPECT_TRUE(controllers(0, 3, 3, 0));
         }},
        {"multitap_refuse=1",
         [&](CoreHarness& core) {
             loaded(core);
             auto multitap = core.entry<vcore_multitap_fn>("retro_vimocorvisio_multitap");
             EXPECT_FALSE(multitap(1, 0x1F, 0));
             // Without "@N" the control is not used up, and the second call is refused like the
             // first.
             EXPECT_FALSE(multitap(1, 0x1F, 0));
         }},
        {"input_map=F10",
         [&](CoreHarness& core) {
             loaded(core);
             // The value is read as hexadecimal without needing a 0x in front.
             EXPECT_EQ(core.entry<vcore_u32_query_fn>("retro_vimocorvisio_input_map")(), 0xF10u);
         }},
        {"lag_every=2",
         [&](CoreHarness& core) {
             loaded(core);
             auto polled = core.entry<vcore_bool_query_fn>("retro_vimocorvisio_input_polled");
             core.run(1);
             EXPECT_TRUE(polled());
             core.run(1);
             EXPECT_FALSE(polled());
             core.run(2);
             // Four frames ran and every second one did not poll, so the program's own count of
             // polled frames is 2.
             EXPECT_EQ(core.ramWord(ram::kPolledFrames), 2);
         }},
        {"pico_page_force=200",
         [&](CoreHarness& core) {
             loaded(core);
             EXPECT_EQ(core.entry<vcore_unsigned_query_fn>("retro_vimocorvisio_pico_page")(), 200u);
         }},
    });
}

TEST(Controls, StatesAndMemories)
{
    auto loaded = [](CoreHarness& core) { ASSERT_TRUE(core.load(cartridge())); };
    auto size = [](CoreHarness& core) { return core.entry<retro_serialize_size_fn>("retro_serialize_size")(); };
    runCases({
        {"serialize_refuse=1@1",
         [&](CoreHarness& core) {
             loaded(core);
             // The harness gives an empty state when the module refuses to save, and the next call
             // works because "@1" is used up.
             EXPECT_TRUE(core.serialize().empty());
             EXPECT_FALSE(core.serialize().empty());
         }},
        {"unserialize_refuse=1@2",
         [&](CoreHarness& core) {
             loaded(core);
             // One state serves all three tries, so only the control can make the difference
             // between the refusals and the success.
             const std::vector<uint8_t> state = core.serialize();
             EXPECT_FALSE(core.unserialize(state));
             EXPECT_FALSE(core.unserialize(state));
             EXPECT_TRUE(core.unserialize(state));
             EXPECT_EQ(core.counter("unserialize_refused"), 2u);
         }},
        {"state_padding=100",
         [&](CoreHarness& core) {
             loaded(core);
             // 141920 is the size without padding for this cartridge. It changes with the layout
             // of the state, and the size case further down uses it too.
             EXPECT_EQ(size(core), 141920u + 100u);
             EXPECT_TRUE(core.unserialize(core.serialize()));
         }},
        {"state_padding=100;serialize_leaves_tail=100@1",
         [&](CoreHarness& core) {
             loaded(core);
             auto serialize = core.entry<retro_serialize_fn>("retro_serialize");
             // Filled with a value that the module does not write as padding, so untouched bytes
             // can be told from zeroed ones. "@1" belongs to the second setting only; the padding
             // of 100 stays for both saves.
             std::vector<uint8_t> state(size(core), 0xAB);
             ASSERT_TRUE(serialize(state.data(), state.size()));
             EXPECT_EQ(std::vector<uint8_t>(state.end() - 100, state.end()), std::vector<uint8_t>(100, 0xAB));
             // The padding carries no meaning: a state with other bytes in its tail must still
             // load.
             EXPECT_TRUE(core.unserialize(state));
             // Used up: the tail is zeroed again.
             std::fill(state.begin(), state.end(), 0xAB);
             ASSERT_TRUE(serialize(state.data(), state.size()));
             EXPECT_EQ(std::vector<uint8_t>(state.end() - 100, state.end()), std::vector<uint8_t>(100, 0));
         }},
        {"state_size_toggle_every=2",
         [&](CoreHarness& core) {
             loaded(core);
             std::vector<size_t> sizes;
             for (int i = 0; i < 4; ++i) {
                 // The size is asked before each frame: frames 0 and 1 give the plain size, frames
                 // 2 and 3 give 16 bytes more.
                 sizes.push_back(size(core));
                 core.run(1);
             }
             EXPECT_EQ(sizes, (std::vector<size_t> {141920, 141920, 141936, 141936}));
         }},
        {"move_memory=sram",
         [&](CoreHarness& core) {
             loaded(core);
             uint8_t* before = core.memory(VCORE_MEMORY_SAVE_RAM);
             // A mark that has to travel with the memory. After the state is loaded the old
             // pointer is only compared and not read, since the memory has moved.
             before[10] = 0x42;
             EXPECT_TRUE(core.unserialize(core.serialize()));
             uint8_t* after = core.memory(VCORE_MEMORY_SAVE_RAM);
             EXPECT_NE(after, before);
             EXPECT_EQ(after[10], 0x42);
         }},
        {"move_memory=sram-lost",
         [&](CoreHarness& core) {
             loaded(core);
             // Shows that there was save memory to lose; otherwise the null at the end would prove
             // nothing.
             ASSERT_NE(core.memory(VCORE_MEMORY_SAVE_RAM), nullptr);
             EXPECT_TRUE(core.unserialize(core.serialize()));
             EXPECT_EQ(core.memory(VCORE_MEMORY_SAVE_RAM), nullptr);
         }},
        {"move_memory=ram;unserialize_refuse=1@1",
         [&](CoreHarness& core) {
             loaded(core);
             const uint8_t* before = core.memory(VCORE_MEMORY_SYSTEM_RAM);
             EXPECT_FALSE(core.unserialize(core.serialize()));
             EXPECT_NE(core.memory(VCORE_MEMORY_SYSTEM_RAM), before) << "moved although refused";
             core.run(1);
             EXPECT_EQ(core.ramWord(ram::kFrameCounter), 1) << "the machine uses the moved RAM";
         }},
        {"memory_null=rtc",
         [&](CoreHarness& core) {
             loaded(core);
             size_t bytes = 0;
             EXPECT_EQ(core.memory(VCORE_MEMORY_RTC, &bytes), nullptr);
             // The size is still reported, so a caller cannot take a size above 0 as a sign that
             // there is a pointer.
             EXPECT_EQ(bytes, 16u);
         }},
        {"sram_size=1024;rtc_size=8",
         [&](CoreHarness& core) {
             loaded(core);
             size_t save = 0, rtc = 0;
             const uint8_t* data = core.memory(VCORE_MEMORY_SAVE_RAM, &save);
             core.memory(VCORE_MEMORY_RTC, &rtc);
             EXPECT_EQ(save, 1024u);
             EXPECT_EQ(rtc, 8u);
             // Reads the last byte of the size set by the control. The value 0xFF shows that it
             // was also filled like fresh save memory.
             EXPECT_EQ(data[1023], 0xFF) << "all of it allocated";
         }},
        {"irata=1",
         [&](CoreHarness& core) {
             loaded(core);
             EXPECT_EQ(core.entry<vcore_int_query_fn>("retro_vimocorvisio_sms_irata_flash_active")(), 1);
         }},
        {"frame_digest=1",
         [&](CoreHarness& core) {
             loaded(core);
             // Taken before the first frame, so that loading it later goes back to frame 0 and
             // lets frame 1 run a second time.
             const std::vector<uint8_t> start = core.serialize();
             std::vector<std::string> expected;
             for (int frame = 1; frame <= 3; ++frame) {
                 core.run(1);
                 char line[64];
                 // The line carries the number of frames done, so the first run gives 1, and the
                 // digest is the harness's hash of the state after that frame. The cast matches
                 // what %llx expects.
                 std::snprintf(line, sizeof line, "%d frame_digest %016llx", frame,
                               static_cast<unsigned long long>(core.stateHash()));
                 expected.push_back(line);
             }
             // A replayed frame logs again, with the same digest.
             ASSERT_TRUE(core.unserialize(start));
             core.run(1);
             expected.push_back(expected.front());
             std::vector<std::string> digests;
             for (const std::string& line : core.log()) {
                 if (line.find(" frame_digest ") != std::string::npos)
                     digests.push_back(line);
             }
             // Compared as a list, so order and repeats count: the frames must be 1, 2, 3 and
             // again 1.
             EXPECT_EQ(digests, expected);
         }},
    });
}

TEST(Controls, FailuresAndHeader)
{
    auto loaded = [](CoreHarness& core) { ASSERT_TRUE(core.load(cartridge())); };
    runCases({
        {"throw_in_run=3",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(3);
             try {
                 core.run(1);
                 // Reached only if the run returns normally. The text is compared as well, so that
                 // another runtime_error does not pass for the requested one.
                 ADD_FAILURE() << "no exception";
             } catch (const std::runtime_error& error) {
                 EXPECT_STREQ(error.what(), "vcstandin: requested failure");
             }
             core.run(2); // entered again after the exception
             // Three frames before the exception and two after it: the frame that was broken off
             // did not advance the program's counter.
             EXPECT_EQ(core.ramWord(ram::kFrameCounter), 5);
         }},
        {"throw_in_run=2:100",
         [&](CoreHarness& core) {
             loaded(core);
             core.run(2);
             EXPECT_THROW(core.run(1), std::runtime_error);
             core.run(3);
             // Two frames, the broken one and three more make 6. Here the broken frame does count,
             // unlike in the case above, where the exception came before the counter moved.
             EXPECT_EQ(core.ramWord(ram::kFrameCounter), 6) << "the frame left by the exception had run its VBlank";
         }},
        {"checksum_answer=1",
         [&](CoreHarness& core) {
             const uint8_t data[4] = {};
             // Called with no game loaded; the answer comes from the control.
             EXPECT_EQ(core.entry<vcore_preserve_header_checksum_fn>("retro_vimocorvisio_preserve_header_checksum")(
                           data, 4, 0x1234),
                       1);
             EXPECT_TRUE(core.logContains("preserve_header_checksum data 4 0x1234 -> 1"));
         }},
        {"debug_caps=0:0",
         [&](CoreHarness& core) {
             loaded(core);
             // Both start at 1, so a 0 afterwards shows that the call wrote them.
             uint32_t layers = 1;
             uint64_t channels = 1;
             core.entry<vcore_debug_capabilities_fn>("retro_vimocorvisio_debug_capabilities")(&layers, &channels);
             EXPECT_EQ(layers, 0u);
             EXPECT_EQ(channels, 0u);
         }},
    });
}

TEST(ControlMechanism, CheckedBeforeAppliedCountedAndArmed)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(cartridge()));
    // The first setting alone would be valid. A string is taken whole or not at all, and the run
    // below shows that it left no trace.
    EXPECT_EQ(core.control("dupe_every=1;no_such_key=1"), -1);
    EXPECT_EQ(core.control("dupe_every=x"), -1);
    EXPECT_EQ(core.control("pixel_format=7"), -1);
    EXPECT_EQ(core.control("bogus"), -1);
    core.run(1);
    EXPECT_EQ(core.nullFrames, 0) << "nothing was applied";

    // "@frame=3" arms a setting from that frame on, while "@2" limits one to two uses. Frame 0 has
    // already run, so the skipping takes frames 1 and 2 and the repeating starts at 3.
    EXPECT_EQ(core.control("dupe_every=1@frame=3;skip_video=1@2"), 2);
    core.run(5); // frames 1-5
    // One picture from frame 0, then frames 3 to 5; a repeated frame is a refresh too.
    EXPECT_EQ(core.refreshes, 1 + 3) << "frames 1 and 2 skipped";
    EXPECT_EQ(core.nullFrames, 3) << "frames 3, 4 and 5 repeat";
    EXPECT_EQ(core.control("reset"), 1);
    core.run(1);
    // The count stays at 3 because the frame after the reset brings a picture again.
    EXPECT_EQ(core.nullFrames, 3);

    // An unknown name has an answer of its own, so a misspelt query cannot be mistaken for an
    // empty result.
    EXPECT_EQ(core.query("no_such_query"), "<unknown>");
    EXPECT_EQ(core.query("pc.scratch").substr(0, 2), "0x");
    EXPECT_NE(core.query("options").find("genesis_plus_gx_region_detect=auto\n"), std::string::npos);
    EXPECT_EQ(core.query("content_hash").size(), 16u);
}

TEST(ControlMechanism, LogAndCountersClearTogether)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(cartridge()));
    core.run(3);
    EXPECT_EQ(core.counter("retro_run"), 3u);
    EXPECT_EQ(core.counter("load_game"), 1u);
    // An unknown counter reads as 0, so a check for 0 also passes for a misspelt name; checks
    // above 0 do not have this trap.
    EXPECT_EQ(core.counter("no_such_counter"), 0u);
    core.clearLog();
    EXPECT_TRUE(core.log().empty());
    EXPECT_EQ(core.counter("retro_run"), 0u);
    core.run(1);
    const std::vector<std::string> log = core.log();
    ASSERT_FALSE(log.empty());
    // Clearing empties the log and the counters but does not touch the machine: three frames ran
    // before, so the next one is still number 3.
    EXPECT_EQ(log.front(), "3 retro_run");
}

// Read once when a copy is loaded; a copy named "_linkpeer" takes the
// peer's variable.
TEST(ControlMechanism, EnvironmentControlsAreReadWhenACopyLoads)
{
    // The process number in the file names keeps test programs that run at the same time from
    // using each other's files.
    const std::string tag = std::to_string(::getpid());
    const std::string logFile = "/tmp/vcstandin-control-log-" + tag + ".txt";
    const std::string peerCopy = "/tmp/vcstandin-test-" + tag + "_linkpeer.so";
    // A file left by an earlier run could put old lines in front of the two that are read at the
    // end.
    std::remove(logFile.c_str());
    {
        // The inner block closes both streams, so the file is completely written before it is
        // loaded.
        std::ifstream in(CoreHarness::modulePath("vcstandin"), std::ios::binary);
        std::ofstream out(peerCopy, std::ios::binary);
        out << in.rdbuf();
    }
    ::setenv("VCSTANDIN_CONTROLS", "api_version=7", 1);
    ::setenv("VCSTANDIN_PEER_CONTROLS", "api_version=9", 1);
    ::setenv("VCSTANDIN_LOG_FILE", logFile.c_str(), 1);
    // The copy needs a path and file of its own: dlopen of a library that is already loaded gives
    // back the same instance, and the two could not hold different controls. RTLD_LOCAL keeps
    // their equal symbol names apart.
    void* primary = ::dlopen(CoreHarness::modulePath("vcstandin").c_str(), RTLD_NOW | RTLD_LOCAL);
    void* peer = ::dlopen(peerCopy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::unsetenv("VCSTANDIN_CONTROLS");
    ::unsetenv("VCSTANDIN_PEER_CONTROLS");
    ::unsetenv("VCSTANDIN_LOG_FILE");
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(peer, nullptr);
    // Asked after the variables were removed, so the values must have been read during dlopen.
    // Each symbol is looked up through its own handle.
    EXPECT_EQ(reinterpret_cast<retro_api_version_fn>(::dlsym(primary, "retro_api_version"))(), 7u);
    EXPECT_EQ(reinterpret_cast<retro_api_version_fn>(::dlsym(peer, "retro_api_version"))(), 9u);
    ::dlclose(peer);
    ::dlclose(primary);
    std::remove(peerCopy.c_str());

    // Read after both libraries are closed. They share one log file, so it holds both lines in the
    // order of the calls.
    std::ifstream log(logFile);
    std::string first, second;
    std::getline(log, first);
    std::getline(log, second);
    EXPECT_EQ(first, "0 retro_api_version -> 7");
    EXPECT_EQ(second, "0 retro_api_version -> 9");
    std::remove(logFile.c_str());
}

} // namespace
