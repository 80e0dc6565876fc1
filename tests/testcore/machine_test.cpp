// The toy console as a program sees it: families, the RAM map the standard
// program keeps, input, lag, reset, save memories and cartridge layouts.
#include "core_harness.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/ram_map.h"

#include <gtest/gtest.h>

using namespace vcstandin;

namespace {

// Bit masks for CoreHarness::pads, named after the console's buttons. They do not match the host
// names one to one: kC is the host's A bit and kA its Y bit.
constexpr uint16_t kB = 1u << VCORE_JOYPAD_B;
constexpr uint16_t kA = 1u << VCORE_JOYPAD_Y; // the Mega Drive "A" button
constexpr uint16_t kC = 1u << VCORE_JOYPAD_A;
constexpr uint16_t kStart = 1u << VCORE_JOYPAD_START;
constexpr uint16_t kUp = 1u << VCORE_JOYPAD_UP;
constexpr uint16_t kDown = 1u << VCORE_JOYPAD_DOWN;
constexpr uint16_t kLeft = 1u << VCORE_JOYPAD_LEFT;
constexpr uint16_t kRight = 1u << VCORE_JOYPAD_RIGHT;

// The flags land in the toy header, where they switch on features such as save RAM, the clock or
// the lag pattern; 0 gives a plain cartridge.
std::vector<uint8_t> romOf(Family family, uint32_t flags = 0)
{
    RomRecipe recipe;
    recipe.family = family;
    recipe.header.flags = flags;
    return buildToyRom(recipe);
}

// Takes the suffix from the family, so the path and the toy header name the same console.
std::string pathOf(Family family)
{
    return std::string("game.") + romSuffix(family);
}

// Expected values for one family. layers and channels are bit masks as the debug capabilities call
// returns them; startX is the column in kX before any input.
struct FamilyCase {
    Family family;
    int systemHw;
    size_t ramSize;
    unsigned width, height;
    uint32_t layers;
    uint64_t channels;
    unsigned startX;
};

TEST(Families, EachReportsItsHardware)
{
    // Channel bits 0 to 9 plus bit 36. The 32X row adds bits 34 and 35 to this, while Firecore has
    // just the low ten.
    const uint64_t md = 0x3FFull | 1ull << 36;
    const FamilyCase cases[] = {
        {Family::MegaDrive, 128, 65536, 320, 224, 0x1F, md, 160},
        {Family::MasterSystem, 32, 8192, 256, 192, 0x19, 0xFull | 0x3FFFull << 10, 160},
        {Family::GameGear, 64, 8192, 160, 144, 0x19, 0xF, 80},
        {Family::Sg1000, 1, 8192, 256, 192, 0x19, 0xF, 160},
        {Family::Pico, 130, 65536, 320, 224, 0x1F, 0xFull | 1ull << 38, 160},
        {Family::Mega32x, 128, 65536, 320, 224, 0x3F, md | 3ull << 34, 160},
        {Family::Firecore, 128, 65536, 320, 224, 0x1F, 0x3FF, 160},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(traitsOf(c.family).id);
        // A fresh core for each row, so nothing from the previous family carries over.
        CoreHarness core;
        ASSERT_TRUE(core.load(romOf(c.family), pathOf(c.family)));
        // Frames must run before the checks, because the start position and the lives are written
        // to RAM by the program itself.
        core.run(2);
        EXPECT_EQ(core.query("family"), traitsOf(c.family).id);
        EXPECT_EQ(core.entry<vcore_int_query_fn>("retro_vimocorvisio_system_hw")(), c.systemHw);
        size_t ramSize = 0;
        EXPECT_NE(core.memory(VCORE_MEMORY_SYSTEM_RAM, &ramSize), nullptr);
        EXPECT_EQ(ramSize, c.ramSize);
        EXPECT_EQ(core.hostAv.geometry.base_width, c.width);
        EXPECT_EQ(core.hostAv.geometry.base_height, c.height);
        EXPECT_EQ(core.frameWidth, c.width);
        EXPECT_EQ(core.frameHeight, c.height);
        EXPECT_DOUBLE_EQ(core.hostAv.timing.fps, 60.0);
        uint32_t layers = 0;
        uint64_t channels = 0;
        core.entry<vcore_debug_capabilities_fn>("retro_vimocorvisio_debug_capabilities")(&layers, &channels);
        EXPECT_EQ(layers, c.layers);
        EXPECT_EQ(channels, c.channels);
        // The start column is not simply half the width: it is 160 on the 256 pixel Master System
        // but 80 on the 160 pixel Game Gear.
        EXPECT_EQ(core.ramWord(ram::kX), c.startX);
        EXPECT_EQ(core.ram(ram::kLives), 3);
    }
}

TEST(Families, HeaderOverridesTheHardwareId)
{
    const struct {
        Family family;
        uint8_t systemHw;
    } cases[] = {{Family::MasterSystem, 16}, {Family::MasterSystem, 33}, {Family::GameGear, 65},
                 {Family::MegaDrive, 129},   {Family::Sg1000, 2},        {Family::Sg1000, 3}};
    for (const auto& c : cases) {
        RomRecipe recipe;
        recipe.family = c.family;
        // A value set here wins over the family's own id. The Mega Drive reports 128 when the
        // field is left alone, as in the test above, and 129 here.
        recipe.header.systemHw = c.systemHw;
        CoreHarness core;
        ASSERT_TRUE(core.load(buildToyRom(recipe), pathOf(c.family)));
        EXPECT_EQ(core.entry<vcore_int_query_fn>("retro_vimocorvisio_system_hw")(), c.systemHw);
    }
}

TEST(Families, FileTypeChoosesTheFamilyWithoutAToyHeader)
{
    // ext is the file type the host reports separately from the path. The last row shows that it
    // wins: set.zip reported as sms loads as a Master System game. A type such as bin falls back
    // to md.
    const struct {
        const char* path;
        const char* ext;
        const char* family;
    } cases[] = {{"a.sms", "sms", "sms"}, {"a.gg", "gg", "gg"},     {"a.sg", "sg", "sg"},
                 {"a.pco", "pco", "pico"}, {"a.32x", "32x", "32x"}, {"a.atf", "atf", "firecore"},
                 {"a.bin", "bin", "md"},  {"set.zip", "sms", "sms"}};
    for (const auto& c : cases) {
        RomRecipe recipe;
        // With a toy header the family would come from the cartridge and the file type would not
        // be put to the test.
        recipe.toyHeader = false;
        CoreHarness core;
        ASSERT_TRUE(core.load(buildToyRom(recipe), c.path, c.ext)) << c.path;
        EXPECT_EQ(core.query("family"), c.family) << c.path;
    }
    // Without command 66 the path's suffix is all there is.
    CoreHarness core;
    // Has to be cleared before load, which is when the core asks. The reported sms is then out of
    // reach and the zip suffix gives the md fallback.
    core.answerGameInfo = false;
    RomRecipe recipe;
    recipe.toyHeader = false;
    ASSERT_TRUE(core.load(buildToyRom(recipe), "set.zip", "sms"));
    EXPECT_EQ(core.query("family"), "md");
}

TEST(Families, PicoProfileBeforeLoadMakesAPicoGame)
{
    CoreHarness core;
    // The profile must be set before load, because the family is chosen there. The path ends in
    // .md, so the profile alone makes this a Pico game.
    core.entry<vcore_set_u32_fn>("retro_vimocorvisio_pico_profile")(0x80001000u);
    RomRecipe recipe;
    recipe.toyHeader = false;
    ASSERT_TRUE(core.load(buildToyRom(recipe), "game.md"));
    EXPECT_EQ(core.query("family"), "pico");
    uint32_t layers = 0;
    uint64_t channels = 0;
    core.entry<vcore_debug_capabilities_fn>("retro_vimocorvisio_debug_capabilities")(&layers, &channels);
    // The shift binds tighter than the &, so this tests bit 39 by itself.
    EXPECT_TRUE(channels >> 39 & 1) << "bit 12 of the profile selects channel 39";
}

TEST(Families, CartridgeSizeIsChecked)
{
    CoreHarness core;
    // 512 bytes is the smallest cartridge accepted, and 511 is one short. A refused load leaves
    // the harness usable for the next attempt.
    EXPECT_FALSE(core.load(std::vector<uint8_t>(511), "small.md"));
    EXPECT_TRUE(core.load(std::vector<uint8_t>(512), "small.md"));
    EXPECT_FALSE(core.load(std::vector<uint8_t>(), "disc.cue"));
}

// The same game logic runs as 68000 code and in Z80 form.
class ProgramLogic : public ::testing::TestWithParam<Family> {};

// The steps build on each other, so a change to any frame count shifts the values expected after
// it.
TEST_P(ProgramLogic, MovesCountsAndScoresFromInput)
{
    const Family family = GetParam();
    CoreHarness core;
    ASSERT_TRUE(core.load(romOf(family), pathOf(family)));
    const unsigned x0 = traitsOf(family).startX;
    core.run(1);
    EXPECT_EQ(core.ramWord(ram::kFrameCounter), 1);
    EXPECT_EQ(core.ram(ram::kLevel), 1);
    EXPECT_EQ(core.ramWord(ram::kY), 112);

    // Movement is one pixel per frame on each axis: ten frames take y from 112 to 122, then four
    // frames back leave 118 and x0 + 6.
    core.pads[0] = kRight | kDown;
    core.run(10);
    EXPECT_EQ(core.ramWord(ram::kX), x0 + 10);
    EXPECT_EQ(core.ramWord(ram::kY), 122);
    core.pads[0] = kLeft | kUp;
    core.run(4);
    EXPECT_EQ(core.ramWord(ram::kX), x0 + 6);
    EXPECT_EQ(core.ramWord(ram::kY), 118);

    for (int i = 0; i < 3; ++i) { // three presses of A
        core.pads[0] = kA;
        core.run(1);
        // A scores on the press, not while held, so the button must be seen released for a frame
        // before it can count again. Three presses at 10 points make 30.
        core.pads[0] = 0;
        core.run(1);
    }
    EXPECT_EQ(core.ramLong(ram::kScore), 30u);
    core.pads[0] = kC; // held: one point per frame
    core.run(5);
    EXPECT_EQ(core.ramLong(ram::kScore), 35u);
    // B also works on the rising edge: three held frames cost one life, 3 to 2.
    core.pads[0] = kB;
    core.run(3); // one rising edge only
    EXPECT_EQ(core.ram(ram::kLives), 2);
    // The two bytes of the pair must match at the end of a frame; a difference would mean that it
    // stopped partway through an update.
    EXPECT_EQ(core.ram(ram::kFramePair), core.ram(ram::kFramePair + 1));
    // The standard program polls in each frame, so both counters agree; the lag test below shows
    // them drifting apart.
    EXPECT_EQ(core.ramWord(ram::kPolledFrames), core.ramWord(ram::kFrameCounter));
}

TEST_P(ProgramLogic, PositionIsClampedToTheFrame)
{
    const Family family = GetParam();
    CoreHarness core;
    ASSERT_TRUE(core.load(romOf(family), pathOf(family)));
    core.pads[0] = kRight | kDown;
    // 400 frames at one pixel each are more than any of these screens is wide. On the Mega Drive x
    // stops at 320 - 16 = 304, and the way back takes 304 steps, so it also reaches the stop at 0.
    core.run(400);
    EXPECT_EQ(core.ramWord(ram::kX), traitsOf(family).width - 16);
    EXPECT_EQ(core.ramWord(ram::kY), traitsOf(family).height - 16);
    core.pads[0] = kLeft | kUp;
    core.run(400);
    // Without the lower clamp a step below 0 would wrap the 16-bit word to 65535.
    EXPECT_EQ(core.ramWord(ram::kX), 0);
    EXPECT_EQ(core.ramWord(ram::kY), 0);
}

TEST_P(ProgramLogic, LevelRisesEvery600Frames)
{
    const Family family = GetParam();
    CoreHarness core;
    ASSERT_TRUE(core.load(romOf(family), pathOf(family)));
    // Checked on both sides of the step: after 599 frames the level is still 1, and frame 600
    // raises it to 2.
    core.run(599);
    EXPECT_EQ(core.ram(ram::kLevel), 1);
    core.run(1);
    EXPECT_EQ(core.ram(ram::kLevel), 2);
}

// The name function labels the cases by family id. GoogleTest needs these names to be unique and
// free of punctuation, which md, sms and gg are.
INSTANTIATE_TEST_SUITE_P(Cpus, ProgramLogic, ::testing::Values(Family::MegaDrive, Family::MasterSystem, Family::GameGear),
                         [](const auto& info) { return std::string(traitsOf(info.param).id); });

// A plain TEST beside the fixture of the same name. The parameterised cases are registered under
// Cpus/ProgramLogic, so the two suites do not clash.
TEST(ProgramLogic, GameOverWritesTheScoreToSaveRam)
{
    for (Family family : {Family::MegaDrive, Family::MasterSystem}) {
        SCOPED_TRACE(traitsOf(family).id);
        CoreHarness core;
        ASSERT_TRUE(core.load(romOf(family, ToyHeader::kSaveRam), pathOf(family)));
        size_t size = 0;
        uint8_t* save = core.memory(VCORE_MEMORY_SAVE_RAM, &size);
        ASSERT_NE(save, nullptr);
        ASSERT_EQ(size, 8192u);
        // This also makes the later check of byte 0 meaningful: 0x00 there can only come from a
        // write.
        EXPECT_EQ(save[0], 0xFF) << "untouched save RAM stays erased";
        core.pads[0] = kC;
        core.run(7); // score 7
        // Four separate presses against three starting lives carry the game past its end. The
        // release in between matters because B counts once per press.
        for (int life = 0; life < 4; ++life) {
            core.pads[0] = kB;
            core.run(1);
            core.pads[0] = 0;
            core.run(1);
        }
        EXPECT_EQ(core.ram(ram::kLives), 9);
        // The score is a 32-bit value stored high byte first, so 7 gives 0 in byte 0 and 7 in byte
        // 3.
        EXPECT_EQ(save[0], 0);
        EXPECT_EQ(save[3], 7);
        // START goes down a frame earlier, so the press of A arrives with START already held. Byte
        // 4 lies just after the score and is still erased, which is why one count turns it into 0.
        core.pads[0] = kStart;
        core.run(1);
        core.pads[0] = kStart | kA;
        core.run(1);
        EXPECT_EQ(save[4], 0x00) << "START + A counts in byte 4 (0xFF + 1)";
    }
}

TEST(InputLatch, EveryPortAndPointerReachesRam)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romOf(Family::MegaDrive)));
    auto setDevice = core.entry<retro_set_controller_port_device_fn>("retro_set_controller_port_device");
    setDevice(0, VCORE_DEVICE_MD_PAD6);
    setDevice(1, VCORE_DEVICE_JUSTIFIER); // port 2 becomes the second gun
    for (unsigned p = 0; p < 8; ++p)
        core.pads[p] = uint16_t(0x0101 * (p + 1));
    // The last two fields are the off-screen flag and the trigger. Pointer 1 sets its trigger and
    // pointer 2 is off screen, giving bit 1 (0x02) and bit 2 (0x04) in the two gun bytes.
    core.pointers[1] = {1200, -300, false, true};
    core.pointers[2] = {-5, 77, true, false};
    core.run(1);
    for (unsigned p = 0; p < 8; ++p)
        EXPECT_EQ(core.ramWord(ram::kPads + 2 * p), uint16_t(0x0101 * (p + 1))) << p;
    // Each pointer takes four bytes, x then y, so pointer 1 starts at +4 and pointer 2 at +8. The
    // cast restores the sign: -300 is held as 0xFED4.
    EXPECT_EQ(int16_t(core.ramWord(ram::kPointers + 4)), 1200);
    EXPECT_EQ(int16_t(core.ramWord(ram::kPointers + 6)), -300);
    EXPECT_EQ(int16_t(core.ramWord(ram::kPointers + 8)), -5);
    EXPECT_EQ(core.ram(ram::kGunOffscreen), 0x04);
    EXPECT_EQ(core.ram(ram::kGunTrigger), 0x02);
}

TEST(InputLatch, EveryInputBitChangesTheHash)
{
    CoreHarness reference;
    ASSERT_TRUE(reference.load(romOf(Family::MegaDrive)));
    reference.run(1);
    // One frame without input is the baseline. The other cores also run exactly one frame from a
    // fresh load, so the input is the only thing that can change the hash.
    const uint32_t base = reference.ramLong(ram::kInputHash);
    for (unsigned port = 0; port < 8; ++port) {
        // Samples bits 0, 5, 10 and 15 on each of the eight ports, which makes 32 cores.
        for (unsigned bit = 0; bit < 16; bit += 5) {
            CoreHarness core;
            ASSERT_TRUE(core.load(romOf(Family::MegaDrive)));
            core.pads[port] = uint16_t(1u << bit);
            core.run(1);
            EXPECT_NE(core.ramLong(ram::kInputHash), base) << port << ":" << bit;
        }
    }
}

TEST(InputLatch, ThreeButtonPadDropsTheSixButtonBits)
{
    for (unsigned device : {VCORE_DEVICE_MD_PAD3, VCORE_DEVICE_MD_PAD6}) {
        CoreHarness core;
        ASSERT_TRUE(core.load(romOf(Family::MegaDrive)));
        core.entry<retro_set_controller_port_device_fn>("retro_set_controller_port_device")(0, device);
        // All twelve low bits are pressed. The three-button pad masks them with 0x01FB, losing
        // bits 2 and 9 to 11; the six-button pad passes them through.
        core.pads[0] = 0x0FFF;
        core.run(1);
        EXPECT_EQ(core.ramWord(ram::kPads), device == VCORE_DEVICE_MD_PAD3 ? 0x01FB : 0x0FFF);
    }
}

TEST(InputLatch, ControllerExtensionPaths)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romOf(Family::MegaDrive)));
    auto controllers = core.entry<vcore_controllers_fn>("retro_vimocorvisio_controllers");
    auto inputMap = core.entry<vcore_u32_query_fn>("retro_vimocorvisio_input_map");
    // The second argument marks connected ports: 0b10110101 has bits 0, 2, 4, 5 and 7 set. The map
    // lists them four bits each from the low end, then fills with F, giving 0xFFF75420.
    EXPECT_TRUE(controllers(3, 0b10110101, 0b00000001, 0));
    EXPECT_EQ(inputMap(), 0xFFF75420u) << "dense: connected ports in order, then none";
    EXPECT_EQ(core.query("controllers"), "3 0xB5 0x1 0x0");
    // The third argument marks six-button pads and names port 0 alone, so port 2 is cut down to
    // 0x01FB. Its word stays at offset 2 * 2, by port number and not by its place in the dense
    // map.
    core.pads[2] = 0x0FFF; // not six-button under the extension
    core.run(1);
    EXPECT_EQ(core.ramWord(ram::kPads + 4), 0x01FB);

    // Mouse on port 0 through the device bits: motion and buttons.
    EXPECT_TRUE(controllers(0, 1, 1, 4));
    core.pointers[0] = {-3, 9, false, false};
    core.pads[0] = 0x0003;
    core.run(1);
    // For a mouse these words hold motion rather than a position, and they are signed as well.
    EXPECT_EQ(int16_t(core.ramWord(ram::kPointers)), -3);
    EXPECT_EQ(int16_t(core.ramWord(ram::kPointers + 2)), 9);

    EXPECT_TRUE(core.entry<vcore_multitap_fn>("retro_vimocorvisio_multitap")(1, 0x1F, 0x1F));
    EXPECT_EQ(core.query("multitap"), "1 0x1F 0x1F");
}

TEST(InputLatch, LagFramesKeepTheLatchAndSkipThePoll)
{
    RomRecipe recipe;
    recipe.header.flags = ToyHeader::kLagPattern;
    CoreHarness core;
    ASSERT_TRUE(core.load(buildToyRom(recipe)));
    auto polled = core.entry<vcore_bool_query_fn>("retro_vimocorvisio_input_polled");
    std::vector<bool> seen;
    for (int frame = 0; frame < 8; ++frame) {
        // The pad word is the frame number, so the value in RAM tells which frame was latched
        // last.
        core.pads[0] = uint16_t(frame);
        core.run(1);
        seen.push_back(polled());
        // Every fourth frame lags, here numbers 3 and 7. Frame 3 must still show the 2 from the
        // frame before and ask for no port.
        if (frame == 3) {
            EXPECT_EQ(core.ramWord(ram::kPads), 2) << "a lag frame keeps the last latched word";
            EXPECT_TRUE(core.inputPorts.empty());
        }
    }
    EXPECT_EQ(seen, (std::vector<bool> {true, true, true, false, true, true, true, false}));
    // Eight frames less two lag frames. The program's count in RAM and the core's own counter must
    // agree.
    EXPECT_EQ(core.ramWord(ram::kPolledFrames), 6);
    EXPECT_EQ(core.counter("polled_frames"), 6u);

    // Replaces the lag flag rather than adding to it.
    recipe.header.flags = ToyHeader::kNeverPolls;
    CoreHarness never;
    ASSERT_TRUE(never.load(buildToyRom(recipe)));
    never.run(5);
    EXPECT_EQ(never.ramWord(ram::kPolledFrames), 0);
}

TEST(SoftReset, KeepsRamAndCountsResets)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romOf(Family::MegaDrive, ToyHeader::kSaveRam)));
    core.pads[0] = kB;
    core.run(3);
    // B is let go before the reset, so no new press can take another life and blur whether RAM was
    // kept.
    core.pads[0] = 0;
    ASSERT_EQ(core.ram(ram::kLives), 2);
    auto reset = core.entry<retro_reset_fn>("retro_reset");
    reset();
    core.run(2);
    reset();
    core.run(1);
    EXPECT_EQ(core.ramWord(ram::kResetCounter), 2);
    EXPECT_EQ(core.ram(ram::kLives), 2) << "work RAM survives";
    // The frame counter runs on across both resets: 3 + 2 + 1 = 6.
    EXPECT_EQ(core.ramWord(ram::kFrameCounter), 6);
    EXPECT_EQ(core.counter("reset"), 2u);
}

TEST(Cartridges, LayoutsAreNormalisedAndTheChecksumIsEchoed)
{
    RomRecipe recipe;
    const std::vector<uint8_t> plain = buildToyRom(recipe);
    std::string hash;
    // All three layouts load under the same path, so the name gives no hint of the layout. The
    // first pass records the plain image's hash and the others must match it, which shows that
    // hashing happens on the normalised bytes.
    for (RomLayout layout : {RomLayout::Plain, RomLayout::ByteSwapped, RomLayout::Interleaved}) {
        CoreHarness core;
        ASSERT_TRUE(core.load(storeRom(plain, layout), "game.bin"));
        core.run(1);
        EXPECT_EQ(core.ram(ram::kChecksumOk), 1);
        if (hash.empty())
            hash = core.query("content_hash");
        EXPECT_EQ(core.query("content_hash"), hash);
    }
    // A wrong checksum does not stop the load or the program; it is only reported in RAM.
    recipe.validChecksum = false;
    CoreHarness bad;
    ASSERT_TRUE(bad.load(buildToyRom(recipe)));
    bad.run(1);
    EXPECT_EQ(bad.ram(ram::kChecksumOk), 0);
}

TEST(Cartridges, ContentWithoutToyHeaderRunsTheBuiltInProgram)
{
    RomRecipe withHeader;
    RomRecipe without;
    without.toyHeader = false;
    CoreHarness a, b;
    ASSERT_TRUE(a.load(buildToyRom(withHeader)));
    // 64 KiB of zeros has no header and no code, so whatever runs here comes from the core.
    ASSERT_TRUE(b.load(std::vector<uint8_t>(65536, 0)));
    for (int frame = 0; frame < 30; ++frame) {
        // Input depends on the frame number alone, so both cores get the same presses and any
        // difference in RAM comes from the program.
        scriptInput(a, uint64_t(frame));
        scriptInput(b, uint64_t(frame));
        a.run(1);
        b.run(1);
    }
    for (uint32_t offset = 0; offset < 0x40; ++offset)
        EXPECT_EQ(a.ram(offset), b.ram(offset)) << offset;
}

TEST(Cartridges, ExceptionDemoReturnsToTheProgram)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romOf(Family::MegaDrive, ToyHeader::kExceptionDemo)));
    core.run(130);
    // An exception that cost a frame or failed to return would leave this below 130.
    EXPECT_EQ(core.ramWord(ram::kFrameCounter), 130);
    EXPECT_EQ(core.query("pc.exception_site"), "0x000400");
    EXPECT_EQ(core.query("pc.exception_handler"), "0x000480");
    EXPECT_EQ(core.query("pc.reset"), "0x000200");
    EXPECT_EQ(core.query("pc.vblank"), "0x000500");
}

TEST(BatteryMemories, SizesFollowTheHeader)
{
    const struct {
        Family family;
        uint32_t flags;
        uint32_t saveRamSize;
        size_t save;
        size_t rtc;
        int irata;
    } cases[] = {
        {Family::MegaDrive, 0, 0, 0, 0, 0},
        {Family::MegaDrive, ToyHeader::kSaveRam, 0, 8192, 0, 0},
        {Family::MegaDrive, ToyHeader::kSaveRam | ToyHeader::kRtc, 2048, 2048, 16, 0},
        {Family::MasterSystem, ToyHeader::kIrataFlash, 0, 32768, 0, 1},
        {Family::MegaDrive, ToyHeader::kIrataFlash, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        RomRecipe recipe;
        recipe.family = c.family;
        recipe.header.flags = c.flags;
        recipe.header.saveRamSize = c.saveRamSize;
        CoreHarness core;
        ASSERT_TRUE(core.load(buildToyRom(recipe), pathOf(c.family)));
        // Starts at 1 so that a size the core never wrote would fail the rows that expect 0.
        size_t save = 1, rtc = 1;
        const uint8_t* saveData = core.memory(VCORE_MEMORY_SAVE_RAM, &save);
        const uint8_t* rtcData = core.memory(VCORE_MEMORY_RTC, &rtc);
        EXPECT_EQ(save, c.save);
        EXPECT_EQ(rtc, c.rtc);
        // The pointer is null exactly when the size is 0, so a host can test either one.
        EXPECT_EQ(saveData == nullptr, c.save == 0);
        EXPECT_EQ(rtcData == nullptr, c.rtc == 0);
        EXPECT_EQ(core.entry<vcore_int_query_fn>("retro_vimocorvisio_sms_irata_flash_active")(), c.irata);
    }
}

TEST(BatteryMemories, RtcCountsEmulatedSeconds)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romOf(Family::MegaDrive, ToyHeader::kRtc)));
    uint8_t* rtc = core.memory(VCORE_MEMORY_RTC);
    ASSERT_NE(rtc, nullptr);
    // Two decimal digits per byte, lowest unit first. At 60 frames per second the first 60 frames
    // turn 58 into 59; the next 60 carry through 59 and 23 and raise the fourth byte from 07 to
    // 08.
    const uint8_t loaded[4] = {0x58, 0x59, 0x23, 0x07}; // as the host loaded it from the .rtc file
    // Written straight into the core's buffer after load; the clock must count on from these bytes
    // in place.
    std::copy(loaded, loaded + 4, rtc);
    core.run(60);
    EXPECT_EQ(rtc[0], 0x59);
    core.run(60);
    EXPECT_EQ(rtc[0], 0x00);
    EXPECT_EQ(rtc[1], 0x00);
    EXPECT_EQ(rtc[2], 0x00);
    EXPECT_EQ(rtc[3], 0x08);
}

TEST(BatteryMemories, BuffersStayPutDuringTheGame)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romOf(Family::MegaDrive, ToyHeader::kSaveRam | ToyHeader::kRtc)));
    const uint8_t* pointers[3] = {core.memory(0), core.memory(1), core.memory(2)};
    // Taken before the 30 frames, so restoring it really rewrites memory. Hosts keep these
    // pointers for the whole game, so neither a restore nor a reset may reallocate them.
    const std::vector<uint8_t> state = core.serialize();
    core.run(30);
    ASSERT_TRUE(core.unserialize(state));
    core.entry<retro_reset_fn>("retro_reset")();
    for (unsigned id = 0; id < 3; ++id)
        EXPECT_EQ(core.memory(id), pointers[id]) << id;
}

TEST(Pico, PagesFollowSelectAndRedButton)
{
    RomRecipe recipe;
    recipe.family = Family::Pico;
    recipe.header.picoPages = 4;
    CoreHarness core;
    ASSERT_TRUE(core.load(buildToyRom(recipe), "game.pco"));
    auto input = core.entry<vcore_pico_input_fn>("retro_vimocorvisio_pico_input");
    auto page = core.entry<vcore_unsigned_query_fn>("retro_vimocorvisio_pico_page");
    // Byte 1 selects the page and byte 2 holds the buttons. Multi-byte values are low byte first:
    // 0x10, 0x02 is pen x 0x0210, and bytes 8 to 11 read back as 0x12345678.
    uint8_t record[32] = {1, 2, 0x02, 0x05, 0x10, 0x02, 0x20, 0x01, 0x78, 0x56, 0x34, 0x12};
    record[17] = 0x41;
    record[18] = 18;
    record[19] = 7;
    record[20] = 1;
    input(record, 32);
    EXPECT_EQ(core.query("pico_record"), std::string(64, '0')) << "latched only at a polled frame";
    core.run(1);
    EXPECT_EQ(page(), 2u);
    EXPECT_EQ(core.query("pico"), "profile 0x00000000 page 2 count 4");
    // 42 hex digits cover the 21 bytes filled in, 0 to 20; the rest of the record is zero.
    EXPECT_EQ(core.query("pico_record").substr(0, 42), "010202051002200178563412000000000041120701");
    EXPECT_EQ(core.ramWord(ram::kPico), 0x0210);      // pen x
    EXPECT_EQ(core.ramWord(ram::kPico + 2), 0x0120);  // pen y
    EXPECT_EQ(core.ram(ram::kPico + 4), 0x02);
    EXPECT_EQ(core.ram(ram::kPico + 5), 0x05);
    EXPECT_EQ(core.ram(ram::kPico + 6), 2);
    EXPECT_EQ(core.ram(ram::kPico + 7), 7);
    EXPECT_EQ(core.ram(ram::kPico + 8), 0x41);
    EXPECT_EQ(core.ram(ram::kPico + 9), 18);
    EXPECT_EQ(core.ramLong(ram::kPico + 10), 0x12345678u);
    EXPECT_EQ(core.ram(ram::kPico + 14), 1);
    // The same record is still in place, so the 7 must be cleared by the core and not by new
    // input.
    core.run(1);
    EXPECT_EQ(core.ram(ram::kPico + 7), 0) << "the voice word is one-shot";

    // With four pages the valid numbers are 0 to 3, so 9 leaves page 2 open.
    record[1] = 9; // beyond the book: ignored
    input(record, 32);
    core.run(1);
    EXPECT_EQ(page(), 2u);
    // 255 selects no page, which leaves turning to the red button. A real number here would set
    // the page directly.
    record[1] = 255;
    record[2] = 0x08; // red button: next page, once per press
    input(record, 32);
    // Three frames with the button held turn one page, 2 to 3.
    core.run(3);
    EXPECT_EQ(page(), 3u);
    record[2] = 0;
    input(record, 32);
    // The release has to be latched by a frame of its own; otherwise the next press would look
    // like the same one still held. That press then goes from page 3 to 0.
    core.run(1);
    record[2] = 0x08;
    input(record, 32);
    core.run(1);
    EXPECT_EQ(page(), 0u) << "wraps around the book";
}

} // namespace
