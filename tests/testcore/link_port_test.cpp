// The module's link port against a partner handle the test holds: one sync
// per line once the deadline is reached, the partner's latch in RAM, and
// the link audio and Game Gear blocks with their failure controls.
#include "core_harness.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/link_port.h"
#include "testcore/ram_map.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vcstandin;

namespace {

using LinkIoFn = void* (*)();
using ConnectFn = void (*)(void*, vcore_link_sync_t, void*);
using DeadlineFn = void (*)(uint32_t);
using SizeFn = size_t (*)();
using SaveFn = bool (*)(void*, size_t);
using LoadFn = bool (*)(const void*, size_t);

// Partner must stay alive while connected, because connect hands over raw pointers to both the
// handle and the object itself.
struct Partner {
    // The second field is the latch. The first test expects this same 0x0602 to turn up in RAM.
    LinkHandle handle {0x4C4E4B50, 0x0602, 0};
    std::vector<uint32_t> syncTimes;
    // Static so that it fits a plain callback pointer; the Partner comes back through the user
    // argument given to connect.
    static void sync(void* user, uint32_t time) { static_cast<Partner*>(user)->syncTimes.push_back(time); }
};

std::vector<uint8_t> rom(Family family)
{
    RomRecipe recipe;
    recipe.family = family;
    return buildToyRom(recipe);
}

TEST(LinkPort, SyncsOncePerLineFromTheDeadlineAndReadsThePartnersLatch)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(rom(Family::MegaDrive), "game.md"));
    Partner partner;
    ASSERT_NE(core.entry<LinkIoFn>("retro_vimocorvisio_link_io")(), nullptr);
    core.entry<ConnectFn>("retro_vimocorvisio_link_connect")(&partner.handle, &Partner::sync, &partner);

    core.entry<DeadlineFn>("retro_vimocorvisio_link_deadline")(LinkPort::kLineTime * 100);
    core.run(1);
    ASSERT_EQ(partner.syncTimes.size(), 262u - 100u);
    for (size_t i = 0; i < partner.syncTimes.size(); ++i)
        EXPECT_EQ(partner.syncTimes[i], uint32_t(100 + i) * LinkPort::kLineTime);
    EXPECT_EQ(core.counter("link_syncs"), 162u);

    // Without this the 162 times from the first frame would still be there and the emptiness check
    // would fail.
    partner.syncTimes.clear();
    core.entry<DeadlineFn>("retro_vimocorvisio_link_deadline")(LinkPort::kNoDeadline);
    core.run(1);
    EXPECT_TRUE(partner.syncTimes.empty()) << "no deadline: the console runs its frame through";
    EXPECT_EQ(core.ramLong(ram::kLink + 4), 0x0602u) << "the partner's latch as the program reads it";

    // Disconnecting comes before the deadline of 0. Any time has reached that deadline, so a
    // partner still attached would be called and the list would not stay empty.
    core.entry<ConnectFn>("retro_vimocorvisio_link_connect")(nullptr, nullptr, nullptr);
    core.entry<DeadlineFn>("retro_vimocorvisio_link_deadline")(0);
    core.run(1);
    EXPECT_TRUE(partner.syncTimes.empty()) << "disconnected";
}

TEST(LinkPort, BlocksRoundTripAndFailOnRequest)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(rom(Family::GameGear), "game.gg"));
    Partner partner;
    core.entry<ConnectFn>("retro_vimocorvisio_link_connect")(&partner.handle, &Partner::sync, &partner);
    core.entry<DeadlineFn>("retro_vimocorvisio_link_deadline")(LinkPort::kNoDeadline);
    // The blocks are filled by running a frame, even with no deadline set; before this there would
    // be nothing to tell apart from zeros.
    core.run(1);

    struct Block {
        const char* prefix;
        const char* control;
        const char* query;
    };
    // Both blocks follow one protocol: a name prefix with _size, _save and _load, a control that
    // forces failures, and a query that prints the content as two hex digits per byte.
    for (const Block& block : {Block {"link_audio", "link_audio_fail", "link.audio"},
                               Block {"gg_link_state", "gg_link_fail", "link.gg_state"}}) {
        const std::string name = std::string("retro_vimocorvisio_") + block.prefix;
        const size_t size = core.entry<SizeFn>((name + "_size").c_str())();
        ASSERT_GT(size, 0u) << name;
        std::vector<uint8_t> saved(size);
        ASSERT_TRUE(core.entry<SaveFn>((name + "_save").c_str())(saved.data(), size));
        const std::string before = core.query(block.query);
        // The later steps rest on this: loading zeros only proves something if the block was not
        // zero before.
        EXPECT_NE(before, std::string(size * 2, '0')) << name << " holds what the partner sent";
        std::vector<uint8_t> zeros(size, 0);
        ASSERT_TRUE(core.entry<LoadFn>((name + "_load").c_str())(zeros.data(), size));
        EXPECT_EQ(core.query(block.query), std::string(size * 2, '0'));
        ASSERT_TRUE(core.entry<LoadFn>((name + "_load").c_str())(saved.data(), size));
        EXPECT_EQ(core.query(block.query), before);
        // The buffer holds just size bytes, so the load has to refuse from the length alone,
        // before it reads.
        EXPECT_FALSE(core.entry<LoadFn>((name + "_load").c_str())(saved.data(), size + 1));

        // control returns how many settings it took: 1 here, 3 for the list joined by semicolons
        // below.
        ASSERT_EQ(core.control(std::string(block.control) + "=save"), 1);
        EXPECT_FALSE(core.entry<SaveFn>((name + "_save").c_str())(saved.data(), size));
        ASSERT_EQ(core.control(std::string(block.control) + "=load"), 1);
        // Zeros are offered rather than the saved bytes, so a load that wrote before refusing
        // would show in the next query.
        EXPECT_FALSE(core.entry<LoadFn>((name + "_load").c_str())(zeros.data(), size));
        EXPECT_EQ(core.query(block.query), before) << "a refused load changes nothing";
    }
    // The sizes are overridden after the loop, since the loop sizes its buffers from these same
    // functions.
    ASSERT_EQ(core.control("link_audio_size=0;gg_link_state_size=5000;link_latch_value=0x400"), 3);
    EXPECT_EQ(core.entry<SizeFn>("retro_vimocorvisio_link_audio_size")(), 0u);
    EXPECT_EQ(core.entry<SizeFn>("retro_vimocorvisio_gg_link_state_size")(), 5000u);
    EXPECT_EQ(core.entry<uint32_t (*)()>("retro_vimocorvisio_link_latch")(), 0x400u);
}

// The latch follows ((frame + line) & 3) | mode << 8, and a restored latch
// sets the mode.
TEST(LinkPort, RestoredLatchSetsTheMode)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(rom(Family::MegaDrive), "game.md"));
    // The mode is the part above the low byte, so 0x601 restores mode 6. It is set before the
    // first frame so that the frame runs with it.
    core.entry<void (*)(uint32_t)>("retro_vimocorvisio_link_restore_latch")(0x601);
    core.run(1);
    const uint32_t latch = core.entry<uint32_t (*)()>("retro_vimocorvisio_link_latch")();
    EXPECT_EQ(latch >> 8, 6u);
    // The last of the 262 lines is 261, and (0 + 261) & 3 is 1.
    EXPECT_EQ(latch & 3, 261u & 3) << "frame 0, last line";
}

} // namespace
