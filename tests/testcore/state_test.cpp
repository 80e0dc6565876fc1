// Determinism and the serialized state: repeatable runs in one and in two
// processes, presentation that never changes emulation, byte-identical
// round trips and validation before any change.
#include "core_harness.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/ram_map.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace vcstandin;

namespace {

// Also passed to testcore_replay on its command line, so that both processes run the same number
// of frames.
constexpr int kScriptFrames = 600;

std::vector<uint8_t> testRom(Family family = Family::MegaDrive, uint32_t flags = ToyHeader::kSaveRam)
{
    RomRecipe recipe;
    recipe.family = family;
    recipe.header.flags = flags;
    return buildToyRom(recipe);
}

// Builds a new core for each call, so nothing carries over between runs, and returns the hash of
// the state after the last frame. For each frame the input is set first, then perFrame may change
// options or switches, and only then does the frame run. The load is checked with EXPECT because
// ASSERT cannot be used in a function that returns a value.
uint64_t scriptedRun(const std::vector<uint8_t>& rom, const std::string& path, int frames,
                     void (*perFrame)(CoreHarness&, int) = nullptr)
{
    CoreHarness core;
    EXPECT_TRUE(core.load(rom, path));
    for (int frame = 0; frame < frames; ++frame) {
        scriptInput(core, uint64_t(frame));
        if (perFrame)
            perFrame(core, frame);
        core.run(1);
    }
    return core.stateHash();
}

// Must keep the format testcore_replay prints, 16 lower-case digits with leading zeros, because
// the two hashes are compared as text.
std::string hex(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

TEST(Determinism, ScriptedRunsGiveTheSameStateInOneProcess)
{
    for (Family family : {Family::MegaDrive, Family::MasterSystem, Family::Pico}) {
        const std::vector<uint8_t> rom = testRom(family);
        const std::string path = std::string("game.") + romSuffix(family);
        const uint64_t first = scriptedRun(rom, path, kScriptFrames);
        EXPECT_EQ(scriptedRun(rom, path, kScriptFrames), first) << traitsOf(family).id;
        // One frame fewer has to give another hash; otherwise a hash that ignored the state would
        // pass the check above.
        EXPECT_NE(scriptedRun(rom, path, kScriptFrames - 1), first);
    }
}

TEST(Determinism, AnotherProcessGivesTheSameState)
{
    const std::vector<uint8_t> rom = testRom();
    char path[] = "/tmp/vcstandin-replay-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, rom.data(), rom.size()), ssize_t(rom.size()));
    ::close(fd);
    // The program reads the ROM from the temporary file but hands "game.md" to the core, the same
    // name the run in this process uses, so the random file name cannot make a difference.
    const std::string command = std::string(VC_BIN_DIR) + "/testcore_replay " + CoreHarness::modulePath("vcstandin")
        + " " + path + " game.md " + std::to_string(kScriptFrames);
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char output[64] = {};
    const bool read = std::fgets(output, sizeof output, pipe) != nullptr;
    // pclose waits for the program to end, so the ROM file is removed only after it has been read.
    // The outcome of the read is checked after both steps, as a failing ASSERT returns at once.
    const int status = ::pclose(pipe);
    ::unlink(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(status, 0);
    // Takes the 16 digits and leaves out the newline that fgets keeps.
    EXPECT_EQ(std::string(output, 16), hex(scriptedRun(rom, "game.md", kScriptFrames)));
}

// The options both runs use: filters change the picture, and their values
// are echoed in RAM like every option in force.
void sameOptions(CoreHarness& core, int frame)
{
    // The frame numbers matter: the option values reach RAM and so the hash, which means both runs
    // have to change them at the same frames.
    if (frame == 0)
        core.setOption("genesis_plus_gx_audio_filter", "low-pass");
    if (frame == 50)
        core.setOption("genesis_plus_gx_blargg_ntsc_filter", "composite");
    if (frame == 120)
        core.setOption("genesis_plus_gx_gun_cursor", "enabled");
}

// Frames without video or audio, with every presentation switch on, leave
// the state a plain frame leaves.
TEST(Determinism, PresentationNeverChangesEmulation)
{
    const std::vector<uint8_t> rom = testRom(Family::MegaDrive, ToyHeader::kSaveRam | ToyHeader::kRtc);
    const uint64_t plain = scriptedRun(rom, "game.md", 300, &sameOptions);
    // Passed as a plain function pointer, so the lambda cannot capture anything. It calls
    // sameOptions itself to keep the options equal to those of the plain run.
    const uint64_t presented = scriptedRun(rom, "game.md", 300, [](CoreHarness& core, int frame) {
        sameOptions(core, frame);
        if (frame == 0) {
            core.entry<vcore_set_bool_fn>("retro_vimocorvisio_sprite_hint_enable")(true);
            core.entry<vcore_recording_video_fn>("retro_vimocorvisio_recording_video")(true);
            core.entry<vcore_debug_masks_fn>("retro_vimocorvisio_debug_masks")(0x1F, 0x3);
            core.entry<vcore_debug_gain_fn>("retro_vimocorvisio_debug_gain")(5, 20);
            core.entry<vcore_set_u32_fn>("retro_vimocorvisio_debug_backdrop")(0x123456);
        }
        core.avEnable = frame % 4; // none, video only, audio only, both
        if (frame % 10 == 3)
            core.entry<vcore_rewind_video_fn>("retro_vimocorvisio_rewind_video")(3);
    });
    EXPECT_EQ(presented, plain);
}

TEST(StateRoundTrip, SerializeUnserializeSerializeIsByteIdentical)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(testRom()));
    for (int frame = 0; frame < 200; ++frame) {
        scriptInput(core, uint64_t(frame));
        core.run(1);
        // Samples frames 0, 37, 74, 111, 148 and 185. The state is loaded twice so that the second
        // load meets a machine that already holds it, and the run then goes on from the loaded
        // state.
        if (frame % 37 != 0)
            continue;
        const std::vector<uint8_t> first = core.serialize();
        ASSERT_FALSE(first.empty());
        ASSERT_TRUE(core.unserialize(first));
        ASSERT_TRUE(core.unserialize(first));
        EXPECT_EQ(core.serialize(), first) << frame;
    }
}

TEST(StateRoundTrip, LoadingAStateReplaysTheSameFrames)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(testRom()));
    core.run(20);
    const std::vector<uint8_t> saved = core.serialize();
    std::vector<uint64_t> straight;
    for (int frame = 0; frame < 30; ++frame) {
        scriptInput(core, uint64_t(frame));
        core.run(1);
        straight.push_back(core.stateHash());
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, straight.back());
    EXPECT_EQ(core.query("state_hash"), hash) << "the query hashes what retro_serialize writes";
    EXPECT_EQ(core.query("frame"), "50");
    // Each attempt starts from a machine that is 30 frames past the saved point. The input script
    // begins again at 0 as in the straight run, and comparing after each frame names the first one
    // that differs.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(core.unserialize(saved));
        for (int frame = 0; frame < 30; ++frame) {
            scriptInput(core, uint64_t(frame));
            core.run(1);
            ASSERT_EQ(core.stateHash(), straight[size_t(frame)]) << attempt << ":" << frame;
        }
    }
}

TEST(StateRoundTrip, StateSizeFollowsTheHardware)
{
    // Sizes are written as the plain Mega Drive state plus or minus parts: Pico is 141920 - 8192 =
    // 133728, Mega32x 141920 + 65536 + 262144 + 512 = 470112. Header padding adds its own length,
    // so 1000 gives 142920.
    const struct {
        Family family;
        uint32_t flags;
        uint32_t padding;
        size_t size;
    } cases[] = {
        {Family::MegaDrive, 0, 0, 141920},
        {Family::MegaDrive, 0, 1000, 142920},
        {Family::MegaDrive, ToyHeader::kSvp, 0, 141920 + 65536},
        {Family::MasterSystem, 0, 0, 27136},
        {Family::Pico, 0, 0, 141920 - 8192},
        {Family::Mega32x, 0, 0, 141920 + 65536 + 2 * 131072 + 512},
        {Family::Firecore, 0, 0, 141920 + 65536 + 2048 - 128},
    };
    for (const auto& c : cases) {
        RomRecipe recipe;
        recipe.family = c.family;
        recipe.header.flags = c.flags;
        recipe.header.statePadding = c.padding;
        CoreHarness core;
        ASSERT_TRUE(core.load(buildToyRom(recipe), std::string("game.") + romSuffix(c.family)));
        core.run(3);
        const size_t size = core.entry<retro_serialize_size_fn>("retro_serialize_size")();
        EXPECT_EQ(size, c.size) << traitsOf(c.family).id;
        EXPECT_EQ(core.query("state_size"), std::to_string(c.size));
        const std::vector<uint8_t> state = core.serialize();
        ASSERT_EQ(state.size(), size);
        EXPECT_EQ(std::memcmp(state.data(), "VCSTOY01", 8), 0);
        // Padding takes up the last bytes of the state; with none the loop does not run.
        for (size_t i = size - c.padding; i < size; ++i)
            ASSERT_EQ(state[i], 0) << "padding is zero";
    }
}

TEST(StateValidation, RefusedStatesLeaveTheMachineUntouched)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(testRom()));
    core.run(10);
    const std::vector<uint8_t> good = core.serialize();
    core.run(10);
    // Taken ten frames after good, so a refused load that had copied even part of the older state
    // would show as a difference from this one.
    const std::vector<uint8_t> now = core.serialize();

    // Each entry spoils one thing in a copy of good. The offsets follow the state's header: magic
    // from 0, version at 8, family at 12, content hash at 16, total size at 24. The XORs change
    // the byte whatever it held.
    const struct {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
    } cases[] = {
        {"short", [](std::vector<uint8_t>& s) { s.pop_back(); }},
        {"long", [](std::vector<uint8_t>& s) { s.push_back(0); }},
        {"magic", [](std::vector<uint8_t>& s) { s[0] = 'X'; }},
        {"version", [](std::vector<uint8_t>& s) { s[8] = 2; }},
        {"family", [](std::vector<uint8_t>& s) { s[12] = 2; }},
        {"content hash", [](std::vector<uint8_t>& s) { s[16] ^= 1; }},
        {"total size", [](std::vector<uint8_t>& s) { s[24] ^= 4; }},
        {"empty", [](std::vector<uint8_t>& s) { s.clear(); }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        EXPECT_FALSE(core.unserialize(bad)) << c.what;
        EXPECT_EQ(core.serialize(), now) << c.what;
    }
    EXPECT_EQ(core.counter("unserialize_refused"), std::size(cases));
    EXPECT_TRUE(core.unserialize(good));
    EXPECT_EQ(core.counter("unserialize_ok"), 1u);
    // The valid state still loads after eight refusals and takes the machine from frame 20 back to
    // 10.
    EXPECT_EQ(core.ramWord(ram::kFrameCounter), 10);
}

TEST(StateValidation, StateOfAnotherGameIsRefused)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(testRom(Family::MegaDrive, ToyHeader::kSaveRam)));
    const std::vector<uint8_t> state = core.serialize();
    // Same family and same recipe apart from the header flags, so a check of the family alone
    // would let the state through.
    ASSERT_TRUE(core.load(testRom(Family::MegaDrive, ToyHeader::kRtc)));
    EXPECT_FALSE(core.unserialize(state));
}

TEST(StateValidation, EngineOfTheStateIsReported)
{
    CoreHarness core;
    core.setOption("genesis_plus_gx_ym2612", "nuked (ym3438)");
    ASSERT_TRUE(core.load(testRom()));
    auto backend = core.entry<vcore_int_query_fn>("retro_vimocorvisio_ym2612_backend");
    EXPECT_EQ(backend(), 2);
    const std::vector<uint8_t> state = core.serialize();
    core.setOption("genesis_plus_gx_ym2612", "mame (ym2612)");
    ASSERT_TRUE(core.load(testRom()));
    EXPECT_EQ(backend(), 0);
    ASSERT_TRUE(core.unserialize(state));
    // The engine stored in the state wins over the option, which still asks for the one reported
    // as 0.
    EXPECT_EQ(backend(), 2);
}

} // namespace
