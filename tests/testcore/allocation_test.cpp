// Frames and states do not allocate: this program replaces operator new,
// which the module's allocations also go through, and counts the calls
// made while frames run and states are saved and loaded.
#include "core_harness.h"
#include "testcore/fixture/rom_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

// Set only around the stretches under test, so that building ROMs and states does not add to the
// count.
bool g_counting = false;
size_t g_allocations = 0;

void* allocate(size_t size)
{
    if (g_counting)
        ++g_allocations;
    // malloc(0) may return null, which would be taken here for a failure and thrown, so an empty
    // request asks for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t size)
{
    return allocate(size);
}

void* operator new[](size_t size)
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

// The sized forms are replaced together with the plain ones: the memory comes from malloc, so each
// form of delete has to end in free.
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace vcstandin;

TEST(Allocation, FramesAndStatesAllocateNothing)
{
    for (Family family : {Family::MegaDrive, Family::MasterSystem}) {
        RomRecipe recipe;
        recipe.family = family;
        recipe.header.flags = ToyHeader::kSaveRam | ToyHeader::kRtc;
        const std::vector<uint8_t> rom = buildToyRom(recipe);
        CoreHarness core;
        g_allocations = 0;
        g_counting = true;
        // Loading is counted first as a proof of the method. If the module's allocations did not
        // reach the operator above, a zero at the end would mean nothing.
        ASSERT_TRUE(core.load(rom, std::string("game.") + romSuffix(family)));
        g_counting = false;
        ASSERT_GT(g_allocations, 0u) << "the module's allocations are counted here";
        core.entry<vcore_set_bool_fn>("retro_vimocorvisio_sprite_hint_enable")(true);
        core.entry<vcore_recording_video_fn>("retro_vimocorvisio_recording_video")(true);
        auto size = core.entry<retro_serialize_size_fn>("retro_serialize_size");
        auto save = core.entry<retro_serialize_fn>("retro_serialize");
        auto load = core.entry<retro_unserialize_fn>("retro_unserialize");
        std::vector<uint8_t> state(size());
        for (uint64_t frame = 0; frame < 5; ++frame) { // first frames size the buffers
            scriptInput(core, frame);
            core.run(1);
        }
        // Room taken before counting starts keeps these vectors of the harness from growing while
        // the count is on.
        core.inputPorts.reserve(64);
        core.audio.reserve(4096);
        g_allocations = 0;
        g_counting = true;
        for (uint64_t frame = 5; frame < 200; ++frame) {
            scriptInput(core, frame);
            core.run(1);
            EXPECT_TRUE(save(state.data(), state.size()));
            EXPECT_TRUE(load(state.data(), state.size()));
        }
        g_counting = false;
        // Compared after counting is off, and once per family, so the text made for a failure is
        // not part of the number.
        EXPECT_EQ(g_allocations, 0u) << traitsOf(family).id;
    }
}

} // namespace
