// Cheats as the host sends them: raw RAM codes made the way the RAM search
// makes them freeze the byte; other codes are kept and change nothing.
#include "core_harness.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/ram_map.h"

#include <gtest/gtest.h>

using namespace vcstandin;

namespace {

constexpr uint16_t kB = 1u << VCORE_JOYPAD_B;

// The RAM search's code for one byte: address XOR 1, data "00" + byte
// (68000 family); the address as it is (8-bit family).
std::string ramCheatCode(uint32_t address, uint8_t value, bool bigEndian)
{
    // The longer form needs 12 bytes with its end: six digits, the colon, four digits and the
    // null. Value is one byte, so its four digits start with 00.
    char text[16];
    if (bigEndian)
        std::snprintf(text, sizeof text, "%06X:%04X", address ^ 1, value);
    else
        std::snprintf(text, sizeof text, "%04X:%02X", address, value);
    return text;
}

// A press takes two frames, one held and one released, so that repeated presses reach the program
// as separate ones.
void pressB(CoreHarness& core, int times)
{
    for (int i = 0; i < times; ++i) {
        core.pads[0] = kB;
        core.run(1);
        core.pads[0] = 0;
        core.run(1);
    }
}

void setCheats(CoreHarness& core, const std::vector<std::string>& codes, bool enabled = true)
{
    // The host's order: clear the old list, send each code with its index, then invalidate once
    // after the last. An empty list therefore removes the cheats.
    core.entry<retro_cheat_reset_fn>("retro_cheat_reset")();
    for (size_t i = 0; i < codes.size(); ++i)
        core.entry<retro_cheat_set_fn>("retro_cheat_set")(unsigned(i), enabled, codes[i].c_str());
    core.entry<vcore_void_fn>("retro_vimocorvisio_invalidate_code")();
}

TEST(Cheats, RamSearchCodeFreezesTheSearchedByte)
{
    const struct {
        Family family;
        uint32_t base;
        bool bigEndian;
    } cases[] = {{Family::MegaDrive, 0xFF0000, true}, {Family::MasterSystem, 0xC000, false},
                 {Family::GameGear, 0xC000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(traitsOf(c.family).id);
        RomRecipe recipe;
        recipe.family = c.family;
        CoreHarness core;
        ASSERT_TRUE(core.load(buildToyRom(recipe), std::string("game.") + romSuffix(c.family)));
        const std::string code = ramCheatCode(c.base + ram::kLives, 5, c.bigEndian);
        setCheats(core, {code});
        core.run(1);
        EXPECT_EQ(core.ram(ram::kLives), 5);
        pressB(core, 3);
        EXPECT_EQ(core.ram(ram::kLives), 5) << "frozen against the program's writes";
        EXPECT_NE(core.query("cheats").find(code), std::string::npos);
        // The counterpart of the freeze: with the code gone, one press takes the byte from 5 to 4.
        // This shows that the three presses before did try to change it.
        setCheats(core, {});
        pressB(core, 1);
        EXPECT_EQ(core.ram(ram::kLives), 4);
    }
    // The example of the RAM search for lives: logical 0x0002 sent as FF0003.
    EXPECT_EQ(ramCheatCode(0xFF0002, 5, true), "FF0003:0005");
}

TEST(Cheats, WordAndBankedCodes)
{
    CoreHarness md;
    ASSERT_TRUE(md.load(buildToyRom(RomRecipe {})));
    setCheats(md, {"FF0008:1234"});
    md.run(2);
    // An even address with four digits sets both bytes of the word, unlike the code for a single
    // byte, which carries 00 in front.
    EXPECT_EQ(md.ramWord(ram::kScore), 0x1234);

    RomRecipe sms;
    sms.family = Family::MasterSystem;
    CoreHarness eightBit;
    ASSERT_TRUE(eightBit.load(buildToyRom(sms), "game.sms"));
    setCheats(eightBit, {"03E002:07", "E003:09"}); // bank ignored; E000-FFFF mirrors C000
    eightBit.run(2);
    // 03E002 without its bank is E002, the mirror of C002, where the lives are kept.
    EXPECT_EQ(eightBit.ram(ram::kLives), 7);
    EXPECT_EQ(eightBit.ram(ram::kLevel), 9);
}

TEST(Cheats, OtherCodesAreKeptAndChangeNothing)
{
    CoreHarness plain;
    ASSERT_TRUE(plain.load(buildToyRom(RomRecipe {})));
    plain.run(20);
    // The whole state after 20 frames without cheats. Comparing states finds a stray write at an
    // address that no single check would look at.
    const std::vector<uint8_t> expected = plain.serialize();

    CoreHarness core;
    ASSERT_TRUE(core.load(buildToyRom(RomRecipe {})));
    // In order: not hexadecimal, an address outside RAM, empty, no value, and a code that would
    // work. The last is replaced by its disabled form before a frame runs.
    setCheats(core, {"ABCD-EFGH", "123456:0001", "", "FF0003", "FF0002:0001"}, true);
    core.entry<retro_cheat_set_fn>("retro_cheat_set")(4, false, "FF0002:0001"); // the last one disabled
    core.run(20);
    EXPECT_EQ(core.serialize(), expected);
    // Five from the list and one from the single call; the empty code counts too.
    EXPECT_EQ(core.counter("cheat_set"), 6u);
    EXPECT_EQ(core.counter("invalidate_code"), 1u);
    EXPECT_TRUE(core.logContains("retro_cheat_set 0 1 ABCD-EFGH"));
    EXPECT_TRUE(core.logContains("retro_cheat_set 2 1 "));
    const std::string decoded = core.query("cheats");
    EXPECT_NE(decoded.find("0 ABCD-EFGH -> none"), std::string::npos);
    EXPECT_NE(decoded.find("4 FF0002:0001 -> byte 0x0002 = 0x01 (disabled)"), std::string::npos);
}

} // namespace
