// The picture and the sound: pixel formats, layers and backdrop, filters
// and the geometry they announce, sprite hint, clean frame, tall video,
// and the audio channels with their rates, masks and gains.
#include "core_harness.h"
#include "testcore/fixture/rom_writer.h"
#include "testcore/ram_map.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vcstandin;

namespace {

constexpr uint32_t kBand0 = 0xDCDCDC; // rows 16-17: the first uniform band
constexpr uint32_t kSprite = 0xFAC428;

// Zero for a field means the default: 320 by 224 pixels on the Mega Drive, 60 frames per second
// and 44100 Hz.
std::vector<uint8_t> romWith(Family family = Family::MegaDrive, uint8_t videoMode = 0, uint8_t timing = 0,
                             uint32_t rate = 0)
{
    RomRecipe recipe;
    recipe.family = family;
    recipe.header.videoMode = videoMode;
    recipe.header.timing = timing;
    recipe.header.sampleRate = rate;
    return buildToyRom(recipe);
}

// A pixel of the last frame as 0xRRGGBB (16-bit formats widened).
uint32_t pixel(const CoreHarness& core, unsigned x, unsigned y)
{
    const uint8_t* row = core.frame.data() + size_t(y) * core.framePitch;
    if (core.pixelFormat == VCORE_PIXEL_FORMAT_XRGB8888) {
        uint32_t value;
        // Copied bytewise, as the frame buffer is a byte array and a cast pointer would break the
        // alignment and aliasing rules.
        std::memcpy(&value, row + 4 * x, 4);
        return value & 0xFFFFFF;
    }
    uint16_t value;
    std::memcpy(&value, row + 2 * x, 2);
    // Widening only shifts and leaves the low bits zero, so a 16-bit pixel does not give back the
    // exact 24-bit colour: 0xDC is stored as 27 in five bits and comes back as 27 << 3 = 0xD8.
    // Compare with 24-bit constants only in XRGB8888, and use rawPixel16 otherwise.
    if (core.pixelFormat == VCORE_PIXEL_FORMAT_RGB565)
        return uint32_t((value >> 11) << 3) << 16 | uint32_t(((value >> 5) & 63) << 2) << 8 | uint32_t((value & 31) << 3);
    return uint32_t(((value >> 10) & 31) << 3) << 16 | uint32_t(((value >> 5) & 31) << 3) << 8 | uint32_t((value & 31) << 3);
}

uint32_t rawPixel16(const CoreHarness& core, unsigned x, unsigned y)
{
    uint16_t value;
    std::memcpy(&value, core.frame.data() + size_t(y) * core.framePitch + 2 * x, 2);
    return value;
}

TEST(Video, PixelFormatIsTheLastOneTheHostAccepted)
{
    // The band's 0xDC is 220, which gives 220 >> 3 = 27 in five bits and 220 >> 2 = 55 in the six
    // green bits of RGB565. The pitch is 320 pixels times 4 or 2 bytes. Both 3 and none end in
    // 0RGB1555, which is libretro's default format.
    const struct {
        const char* control;
        int format;
        size_t pitch;
        uint32_t band; // raw value of a band pixel
    } cases[] = {
        {nullptr, VCORE_PIXEL_FORMAT_XRGB8888, 1280, kBand0},
        {"pixel_format=2", VCORE_PIXEL_FORMAT_RGB565, 640, 27u << 11 | 55u << 5 | 27u},
        {"pixel_format=0", VCORE_PIXEL_FORMAT_0RGB1555, 640, 27u << 10 | 27u << 5 | 27u},
        {"pixel_format=3", VCORE_PIXEL_FORMAT_0RGB1555, 640, 27u << 10 | 27u << 5 | 27u},
        {"pixel_format=none", VCORE_PIXEL_FORMAT_0RGB1555, 640, 27u << 10 | 27u << 5 | 27u},
    };
    for (const auto& c : cases) {
        CoreHarness core;
        if (c.control) {
            // Given before the load, so that it is in force when the format is agreed.
            ASSERT_EQ(core.control(c.control), 1);
        }
        ASSERT_TRUE(core.load(romWith()));
        core.run(1);
        SCOPED_TRACE(c.control ? c.control : "default");
        EXPECT_EQ(core.pixelFormat, c.format);
        EXPECT_EQ(core.query("pixel_format"), std::to_string(c.format));
        EXPECT_EQ(core.framePitch, c.pitch);
        const uint32_t raw = c.format == VCORE_PIXEL_FORMAT_XRGB8888 ? pixel(core, 100, 16) : rawPixel16(core, 100, 16);
        EXPECT_EQ(raw, c.band);
    }
}

TEST(Video, FixedRowsShowFrameCounterAndPads)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romWith()));
    core.pads[0] = 0x8000;
    core.run(1);
    // The counter is drawn with its lowest bit at the right edge: after one frame bit 0 is lit at
    // x 319 and bit 1, ten pixels to the left, is dark. The pad row runs the other way round from
    // x 0, where bit 15 is lit and its neighbour at x 3 is not.
    EXPECT_EQ(pixel(core, 319, 0), 0xEBEBEBu) << "bit 0 of the frame counter (1)";
    EXPECT_EQ(pixel(core, 309, 0), 0x24242Cu) << "bit 1";
    EXPECT_EQ(pixel(core, 0, 8), 0x5ADC82u) << "bit 15 of port 0's pad word";
    EXPECT_EQ(pixel(core, 3, 8), 0x1C2C22u);
}

TEST(Video, HiddenLayersShowTheBackdrop)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romWith()));
    auto masks = core.entry<vcore_debug_masks_fn>("retro_vimocorvisio_debug_masks");
    auto backdrop = core.entry<vcore_set_u32_fn>("retro_vimocorvisio_debug_backdrop");
    core.run(1);
    // The position in RAM is the sprite's top left corner; adding 8 gives a point in the middle of
    // its 16 by 16 pixels.
    const unsigned sx = core.ramWord(ram::kX) + 8, sy = core.ramWord(ram::kY) + 8;
    EXPECT_EQ(pixel(core, sx, sy), kSprite);
    const uint32_t sky = pixel(core, 5, 40);
    // A set bit hides a layer. The second argument does the same for audio channels and stays 0
    // here.
    masks(kLayerBackground | kLayerPlaneA | kLayerPlaneB | kLayerWindow | kLayerSprites, 0);
    core.run(1);
    EXPECT_EQ(pixel(core, 5, 40), 0xFF00FFu) << "the default backdrop";
    EXPECT_EQ(pixel(core, sx, sy), 0xFF00FFu);
    EXPECT_EQ(pixel(core, 100, 16), kBand0) << "fixed rows are always drawn";
    backdrop(0x123456);
    core.run(1);
    EXPECT_EQ(pixel(core, 5, 200), 0x123456u);
    // A call replaces the earlier mask instead of adding to it, so the other four layers come back
    // and only the background stays hidden.
    masks(kLayerBackground, 0);
    core.run(1);
    EXPECT_EQ(pixel(core, 5, 40), sky) << "plane B covers the play area";
}

TEST(Video, NtscFilterWidensTheFrameAndAnnouncesTheGeometry)
{
    const struct {
        Family family;
        unsigned width, widened;
    } cases[] = {{Family::MegaDrive, 320, 640}, {Family::MasterSystem, 256, 602}, {Family::GameGear, 160, 378}};
    for (const auto& c : cases) {
        CoreHarness core;
        ASSERT_TRUE(core.load(romWith(c.family), std::string("game.") + romSuffix(c.family)));
        core.run(1);
        // Counted from here because the load may already have announced a geometry. Switching the
        // filter on must add one call and no more.
        const int calls = core.geometryCalls;
        core.setOption("genesis_plus_gx_blargg_ntsc_filter", "composite");
        core.run(1);
        EXPECT_EQ(core.geometryCalls, calls + 1);
        EXPECT_EQ(core.hostAv.geometry.base_width, c.widened);
        EXPECT_EQ(core.frameWidth, c.widened);
        EXPECT_EQ(core.avInfo().geometry.base_width, c.widened);
        unsigned w = 0, h = 0;
        EXPECT_TRUE(core.entry<vcore_native_video_size_fn>("retro_vimocorvisio_native_video_size")(&w, &h));
        EXPECT_EQ(w, c.width);
        // Makes the frame narrower than the announced width without a new announcement: 640
        // becomes 620, 602 becomes 582 and 378 becomes 358. A host therefore has to take the width
        // from the frame itself.
        ASSERT_EQ(core.control("ntsc_diff=20"), 1);
        core.run(1);
        EXPECT_EQ(core.frameWidth, c.widened - 20);
        EXPECT_EQ(core.hostAv.geometry.base_width, c.widened) << "the frame is narrower than announced";
        core.setOption("genesis_plus_gx_blargg_ntsc_filter", "disabled");
        core.run(1);
        // The difference of 20 is still set, yet the full native width is expected: it applies
        // only while the filter is on.
        EXPECT_EQ(core.frameWidth, c.width);
        EXPECT_EQ(core.hostAv.geometry.base_width, c.width);
    }
}

TEST(Video, MonochromeFilterIsGrey)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romWith()));
    core.setOption("genesis_plus_gx_blargg_ntsc_filter", "monochrome");
    core.run(1);
    // Row 18 lies just below the band of rows 16 and 17, which is grey already and would pass with
    // no filter at all. Grey means that the three colour bytes are equal.
    const uint32_t red = pixel(core, 100, 18);
    EXPECT_EQ(red >> 16, (red >> 8) & 0xFF);
    EXPECT_EQ(red >> 16, red & 0xFF);
}

TEST(Video, OverscanAddsAnEightPixelBorder)
{
    // Eight pixels are added on each side concerned: 224 + 2 * 8 = 240 lines, 320 + 2 * 8 = 336
    // columns.
    const struct {
        const char* value;
        unsigned width, height;
    } cases[] = {{"top/bottom", 320, 240}, {"left/right", 336, 224}, {"full", 336, 240}};
    for (const auto& c : cases) {
        CoreHarness core;
        core.setOption("genesis_plus_gx_overscan", c.value);
        ASSERT_TRUE(core.load(romWith()));
        core.run(1);
        EXPECT_EQ(core.frameWidth, c.width) << c.value;
        EXPECT_EQ(core.frameHeight, c.height) << c.value;
        EXPECT_EQ(core.hostAv.geometry.base_width, c.width);
    }
}

TEST(Video, SpriteHintMarksTheSpriteLayer)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romWith()));
    auto enable = core.entry<vcore_set_bool_fn>("retro_vimocorvisio_sprite_hint_enable");
    auto hint = core.entry<vcore_sprite_hint_fn>("retro_vimocorvisio_sprite_hint");
    unsigned w = 0, h = 0;
    size_t pitch = 0;
    enable(true);
    // Enabling alone gives no plane; one exists only after a frame has run with the hint on.
    EXPECT_EQ(hint(&w, &h, &pitch), nullptr) << "no frame yet";
    core.run(1);
    const uint8_t* plane = hint(&w, &h, &pitch);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 224u);
    EXPECT_EQ(pitch, 320u);
    const unsigned x = core.ramWord(ram::kX), y = core.ramWord(ram::kY);
    size_t marked = 0;
    for (unsigned row = 0; row < h; ++row)
        for (unsigned col = 0; col < w; ++col)
            marked += plane[row * pitch + col] == 255;
    // The whole plane is counted, so marks outside the sprite would show too: 16 * 16 = 256 bytes
    // of 255.
    EXPECT_EQ(marked, 256u);
    EXPECT_EQ(plane[(y + 3) * pitch + x + 3], 255);
    // The first column to the right of the sprite, which covers x to x + 15.
    EXPECT_EQ(plane[(y + 3) * pitch + x + 16], 0);
    enable(false);
    EXPECT_EQ(hint(&w, &h, &pitch), nullptr);
}

TEST(Video, CleanFrameLeavesTheFiltersOut)
{
    RomRecipe recipe;
    recipe.family = Family::GameGear;
    CoreHarness core;
    core.setOption("genesis_plus_gx_lcd_filter", "enabled");
    ASSERT_TRUE(core.load(buildToyRom(recipe), "game.gg"));
    auto recording = core.entry<vcore_recording_video_fn>("retro_vimocorvisio_recording_video");
    auto clean = core.entry<vcore_recording_frame_fn>("retro_vimocorvisio_recording_frame");
    const void* data = nullptr;
    // Starts at a value that is not the expected format, so an output that was left unwritten
    // would fail below.
    unsigned w = 0, h = 0, format = 9;
    int64_t pitch = 0;
    core.run(1);
    EXPECT_FALSE(clean(&data, &w, &h, &pitch, &format)) << "recording video is off";
    ASSERT_TRUE(recording(true));
    // Brings the count to three frames. Bit 0 of the counter was clear in the second and is set in
    // the third, so the ghosting has two different colours to mix at this spot.
    core.run(2);
    ASSERT_TRUE(clean(&data, &w, &h, &pitch, &format));
    EXPECT_EQ(w, 160u);
    EXPECT_EQ(h, 144u);
    EXPECT_EQ(pitch, 640);
    EXPECT_EQ(format, unsigned(VCORE_PIXEL_FORMAT_XRGB8888));
    // Frame counter bit 0 flips between frames: the LCD ghosting blends it,
    // the clean frame shows it plainly.
    uint32_t cleanPixel;
    std::memcpy(&cleanPixel, static_cast<const uint8_t*>(data) + 159 * 4, 4);
    EXPECT_EQ(cleanPixel & 0xFFFFFF, 0xEBEBEBu) << "three frames: bit 0 set";
    // The filtered picture must show neither the dark nor the light colour of the bit, which
    // leaves a blend.
    EXPECT_NE(pixel(core, 159, 0), 0x24242Cu);
    EXPECT_NE(pixel(core, 159, 0), 0xEBEBEBu);
}

TEST(Video, GunsDrawMarkersAndTheCursorOption)
{
    CoreHarness core;
    core.setOption("genesis_plus_gx_gun_cursor", "enabled");
    ASSERT_TRUE(core.load(romWith()));
    core.entry<retro_set_controller_port_device_fn>("retro_set_controller_port_device")(1, VCORE_DEVICE_MENACER);
    // Pointer coordinates are centred on the screen, so 0, 0 is pixel 320 / 2 = 160, 224 / 2 =
    // 112. The marker is checked three pixels up and to the left, at 157, 109, where the crosshair
    // does not cover it.
    core.pointers[1] = {0, 0, false, false}; // the middle of the screen
    core.run(1);
    EXPECT_EQ(pixel(core, 160, 112), 0xFFFFFFu) << "crosshair";
    EXPECT_EQ(pixel(core, 157, 109), 0xE63C3Cu) << "gun marker in the sprite layer";
}

TEST(Video, TallVideoWeavesFieldsAndShowsStaleLinesAfterALoad)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romWith(Family::MegaDrive, ToyHeader::kVideoTall)));
    EXPECT_EQ(core.hostAv.geometry.base_height, 448u);
    EXPECT_EQ(core.entry<vcore_rewind_video_fn>("retro_vimocorvisio_rewind_video")(0), 1);
    core.run(10);
    const std::vector<uint8_t> state = core.serialize();
    core.run(1);
    // A copy, because the next run overwrites core.frame.
    const std::vector<uint8_t> first = core.frame;
    core.run(1);
    const std::vector<uint8_t> second = core.frame;
    ASSERT_TRUE(core.unserialize(state));
    core.run(1);
    // Each frame draws one of two fields and keeps the other from the frame before. Frame 11 first
    // kept the field of frame 10; after the load it keeps that of frame 12, the last one shown.
    // The next frame replaces this stale field, so the picture equals second again.
    EXPECT_NE(core.frame, first) << "the kept field comes from the display, not from the state";
    core.run(1);
    EXPECT_EQ(core.frame, second) << "two frames later the picture is whole again";
}

TEST(Video, HeaderVideoModesChooseTheFrame)
{
    // Both PAL timings raise the height from 224 to 240 lines. The tall mode depends on the
    // family: it gives 240 lines on the Master System but 448 on the Mega Drive.
    const struct {
        Family family;
        uint8_t mode;
        uint8_t timing;
        unsigned width, height;
        double fps;
    } cases[] = {
        {Family::MegaDrive, ToyHeader::kVideoH32, 0, 256, 224, 60.0},
        {Family::MegaDrive, ToyHeader::kVideoWidth299, 0, 299, 224, 60.0},
        {Family::MegaDrive, ToyHeader::kVideoWidth300, 0, 300, 224, 60.0},
        {Family::MegaDrive, ToyHeader::kVideoWidth4096, 0, 4096, 224, 60.0},
        {Family::MegaDrive, 0, ToyHeader::kTimingPal50, 320, 240, 50.0},
        {Family::MegaDrive, 0, ToyHeader::kTimingPal4970, 320, 240, 49.701459},
        {Family::MegaDrive, 0, ToyHeader::kTimingNtsc5992, 320, 224, 59.922743},
        {Family::MasterSystem, ToyHeader::kVideoH32, 0, 256, 224, 60.0},
        {Family::MasterSystem, ToyHeader::kVideoTall, 0, 256, 240, 60.0},
    };
    for (const auto& c : cases) {
        CoreHarness core;
        ASSERT_TRUE(core.load(romWith(c.family, c.mode, c.timing), std::string("game.") + romSuffix(c.family)));
        core.run(1);
        EXPECT_EQ(core.frameWidth, c.width) << int(c.mode) << "/" << int(c.timing);
        EXPECT_EQ(core.frameHeight, c.height) << int(c.mode) << "/" << int(c.timing);
        EXPECT_DOUBLE_EQ(core.hostAv.timing.fps, c.fps);
    }
    // Timing 4 follows the region option.
    CoreHarness pal;
    pal.setOption("genesis_plus_gx_region_detect", "pal");
    ASSERT_TRUE(pal.load(romWith(Family::MegaDrive, 0, ToyHeader::kTimingFollowRegion)));
    EXPECT_DOUBLE_EQ(pal.hostAv.timing.fps, 50.0);
    EXPECT_EQ(pal.hostAv.geometry.base_height, 240u);
}

TEST(Video, SwitchingModeChangesTheWidthEvery300Frames)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romWith(Family::MegaDrive, ToyHeader::kVideoSwitching)));
    // Frames 1 to 300 are 320 wide, 301 to 600 are 256 wide, and frame 601 is wide again. The run
    // of 299 below thus ends on the last narrow frame, where the sprite, moved right all the time,
    // stops at 256 - 16 = 240.
    core.run(300);
    EXPECT_EQ(core.frameWidth, 320u);
    core.run(1);
    EXPECT_EQ(core.frameWidth, 256u);
    EXPECT_EQ(core.hostAv.geometry.base_width, 256u);
    core.pads[0] = 1u << VCORE_JOYPAD_RIGHT;
    core.run(299);
    EXPECT_EQ(core.ramWord(ram::kX), 240u) << "the program clamps to the narrower frame";
    core.run(1);
    EXPECT_EQ(core.frameWidth, 320u);
}

TEST(Audio, FramesPerVideoFrameFollowRateAndTiming)
{
    // The rate divided by the frame rate need not be whole: 32000 / 60 is 533.3, so a frame
    // carries 533 or 534 sample pairs and the per-frame check allows a difference of 1. The total
    // over 60 frames must still be exact, which holds only if the remainder is carried over.
    const struct {
        uint32_t rate;
        uint8_t timing;
        size_t perFrame;
    } cases[] = {{44100, 0, 735}, {48000, 0, 800}, {32000, 0, 533}, {44100, ToyHeader::kTimingPal50, 882}};
    for (const auto& c : cases) {
        CoreHarness core;
        ASSERT_TRUE(core.load(romWith(Family::MegaDrive, 0, c.timing, c.rate)));
        EXPECT_DOUBLE_EQ(core.hostAv.timing.sample_rate, c.rate);
        size_t total = 0;
        for (int i = 0; i < 60; ++i) {
            core.run(1);
            EXPECT_EQ(core.audioBatches, 1u);
            // Samples are interleaved left and right, so half their number is the count of audio
            // frames.
            total += core.audio.size() / 2;
        }
        // Reads any timing other than 0 as 50 frames per second, which fits the one such row in
        // the table.
        EXPECT_EQ(total, size_t(c.rate) * 60 / (c.timing ? 50 : 60)) << c.rate;
        EXPECT_NEAR(double(core.lastBatchFrames), double(c.perFrame), 1.0);
    }
    CoreHarness ntsc;
    ASSERT_TRUE(ntsc.load(romWith(Family::MegaDrive, 0, ToyHeader::kTimingNtsc5992)));
    size_t total = 0;
    for (int i = 0; i < 1000; ++i) {
        ntsc.run(1);
        total += ntsc.audio.size() / 2;
    }
    // 44100 * 1000 / 59.922743 is 735947.6, so 735947 is expected. Dropping the fraction in each
    // frame would give just 735000.
    EXPECT_EQ(total, size_t(44100.0 * 1000 / 59.922743));
    EXPECT_EQ(ntsc.counter("audio_frames"), total);
}

TEST(Audio, PsgToneOneIs440HzAndMasksAndGainsSilence)
{
    CoreHarness core;
    ASSERT_TRUE(core.load(romWith()));
    auto masks = core.entry<vcore_debug_masks_fn>("retro_vimocorvisio_debug_masks");
    auto gain = core.entry<vcore_debug_gain_fn>("retro_vimocorvisio_debug_gain");
    masks(0, ~uint64_t(1)); // everything but channel 0
    int crossings = 0;
    int16_t previous = 0;
    for (int i = 0; i < 60; ++i) {
        core.run(1);
        for (size_t s = 0; s < core.audio.size(); s += 2) {
            if ((core.audio[s] >= 0) != (previous >= 0))
                ++crossings;
            previous = core.audio[s];
        }
    }
    // Sixty frames are one second, and a 440 Hz tone changes sign twice per period, which makes
    // 880. The margin of 2 covers the start and the end. previous lives outside the frame loop so
    // that a change between two frames is counted as well.
    EXPECT_NEAR(crossings, 880, 2);
    masks(0, ~uint64_t(0));
    core.run(1);
    EXPECT_EQ(std::count(core.audio.begin(), core.audio.end(), 0), std::ptrdiff_t(core.audio.size()));
    // Lifts the mask first, so that the silence checked next comes from the gains alone.
    masks(0, 0);
    for (unsigned c = 0; c < 40; ++c)
        gain(c, 0);
    core.run(1);
    EXPECT_EQ(std::count(core.audio.begin(), core.audio.end(), 0), std::ptrdiff_t(core.audio.size()));
    // The other channels still have gain 0, so the sound that returns is that of channel 0.
    gain(0, 250); // clamped to 100
    core.run(1);
    EXPECT_NE(std::count(core.audio.begin(), core.audio.end(), 0), std::ptrdiff_t(core.audio.size()));
}

TEST(Audio, ChannelsFollowHardwareAndSwitches)
{
    // Gives the channels as a bit mask, bit n for channel n; the layers are fetched only because
    // the call returns both.
    auto channelsOf = [](CoreHarness& core) {
        uint32_t layers = 0;
        uint64_t channels = 0;
        core.entry<vcore_debug_capabilities_fn>("retro_vimocorvisio_debug_capabilities")(&layers, &channels);
        return channels;
    };
    RomRecipe firecore;
    firecore.family = Family::Firecore;
    CoreHarness core;
    ASSERT_TRUE(core.load(buildToyRom(firecore), "game.atf"));
    EXPECT_FALSE(channelsOf(core) >> 36 & 1);
    // Adds channel 36 at once: the capabilities are read again without running a frame in between.
    core.entry<vcore_set_bool_fn>("retro_vimocorvisio_set_firecore_dmc_pcm")(true);
    EXPECT_TRUE(channelsOf(core) >> 36 & 1);
    EXPECT_TRUE(core.logContains("retro_vimocorvisio_set_firecore_dmc_pcm 1"));

    RomRecipe sms;
    sms.family = Family::MasterSystem;
    CoreHarness eightBit;
    eightBit.setOption("genesis_plus_gx_ym2413", "disabled");
    ASSERT_TRUE(eightBit.load(buildToyRom(sms), "game.sms"));
    // With the YM2413 disabled only channels 0 to 3 remain.
    EXPECT_EQ(channelsOf(eightBit), 0xFu);

    CoreHarness attached;
    attached.setOption("genesis_plus_gx_32x_add_on", "connected");
    ASSERT_TRUE(attached.load(buildToyRom(RomRecipe {})));
    EXPECT_TRUE(channelsOf(attached) >> 34 & 1);
    EXPECT_EQ(attached.entry<vcore_u32_query_fn>("retro_vimocorvisio_core_features")(), 0xC3u);
    // One frame has to run before the options echo in RAM is read.
    attached.run(1);
    EXPECT_EQ(attached.ram(ram::kOptions + 13), 1) << "32X active in the options echo";
}

} // namespace
