// Frames run on the stand-in core: the converted picture, audio, frame
// timing, hidden frames and the redraw of the present frame.
#include "standin_console.h"
#include "test_pattern_pixels.h"

#include "core/core_callbacks.h"
#include "core/frame_image.h"
#include "support/emulation_thread.h"
#include "testcore/fixture/rom_writer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Emulated time counts 2^32 units to a second, and each frame adds a whole number of them. 2^32 /
// 60 is 71582788.27, so 60 steps give 4294967280, which is 16 units short of a full second. The
// timing test therefore compares with multiples of the step and not with 2^32.
constexpr qint64 kStep60 = 71582788; // 2^32 / 60, rounded
constexpr qint64 kStep50 = 85899346; // 2^32 / 50, rounded

std::vector<uint8_t> toyRom()
{
    return vcstandin::buildToyRom(vcstandin::RomRecipe {});
}

// Finds the first log line at or after `from` that contains the text anywhere, or gives -1.
// Callers pass the result of one search as the start of the next to check an order of calls.
int indexOfLine(const std::vector<std::string>& log, const std::string& text, int from = 0)
{
    // A search that failed hands on -1. It is raised to 0 here so that it never becomes an index,
    // and the caller still has to check the earlier result itself.
    for (int i = std::max(from, 0); i < int(log.size()); ++i) {
        if (log[size_t(i)].find(text) != std::string::npos)
            return i;
    }
    return -1;
}

// Each test gets its own open module and an empty data directory. The assertion in SetUp keeps the
// test body from running when the module did not open. Assertions inside the emulation thread
// lambdas leave only the lambda, so code placed after such a lambda still runs.
class CoreFrames : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module.isOpen()); }

    StandInModule module;
    QTemporaryDir dataDir;
};

TEST_F(CoreFrames, EachPixelFormatGivesTheTestPatternInRgb32)
{
    // The order of the rows matters. Format "3" is refused, so the format of the row before it,
    // 0RGB1555, has to stay in force, and that is what the last row expects.
    const struct {
        const char* announced;
        unsigned inForce;
    } cases[] = {{"1", VCORE_PIXEL_FORMAT_XRGB8888}, {"2", VCORE_PIXEL_FORMAT_RGB565},
                 {"0", VCORE_PIXEL_FORMAT_0RGB1555}, {"3", VCORE_PIXEL_FORMAT_0RGB1555}};
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.announced);
            // The format is announced while the game loads, so the setting has to be made before
            // loadGame. The log is cleared in between, which leaves only the announcement of this
            // load to be found.
            ASSERT_GT(module.control(std::string("test_pattern=1;pixel_format=") + c.announced), 0);
            module.clearLog();
            ASSERT_TRUE(console.loadGame(toyRom()));
            const bool refused = std::string(c.announced) == "3";
            EXPECT_GE(indexOfLine(module.logLines(), std::string("SET_PIXEL_FORMAT ") + c.announced
                                                         + (refused ? " -> 0" : " -> 1")), 0);
            EXPECT_EQ(console.host.pixelFormat, c.inForce);
            console.host.runFrame(true, true);
            const QImage& frame = console.host.frameImage();
            ASSERT_EQ(frame.format(), QImage::Format_RGB32);
            ASSERT_EQ(frame.size(), QSize(320, 224));
            // The source format is passed along because the same pattern loses different amounts
            // of colour in 16 and 32 bits. A picture converted to RGB32 has to be compared with
            // what that format could carry.
            EXPECT_EQ(mismatchedPatternPixels(frame, c.inForce), 0);
            console.host.unloadGame();
        }
    });
}

TEST_F(CoreFrames, RefusedFormatKeepsThePreviousOneForTheNextGame)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_GT(module.control("test_pattern=1;pixel_format=2"), 0);
        ASSERT_TRUE(console.loadGame(toyRom()));
        console.host.unloadGame();
        // Only the format changes here. The test pattern asked for at the start has to stay on, as
        // the comparison at the end depends on it.
        ASSERT_GT(module.control("pixel_format=3"), 0);
        ASSERT_TRUE(console.loadGame(toyRom()));
        // RGB565 comes from the first game. The refusal during the second load neither resets the
        // format to a default nor stops the load, and the pixels are still read as RGB565.
        EXPECT_EQ(console.host.pixelFormat, unsigned(VCORE_PIXEL_FORMAT_RGB565));
        console.host.runFrame(true, true);
        EXPECT_EQ(mismatchedPatternPixels(console.host.frameImage(), VCORE_PIXEL_FORMAT_RGB565), 0);
    });
}

TEST_F(CoreFrames, RepeatedFrameKeepsThePictureAndClearsTheSpriteHint)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        // With every second frame repeated, the first run delivers a picture, the second delivers
        // NULL and the third delivers a picture again. The three runs below rely on that rhythm.
        ASSERT_GT(module.control("dupe_every=2"), 0);
        console.host.setSpriteHintEnabled(true);
        ASSERT_TRUE(console.loadGame(toyRom()));
        console.host.runFrame(true, true);
        // The cache key changes when a QImage gets new contents. An equal key after the repeated
        // frame shows that the picture was left alone, which a comparison of pixels could not tell
        // from a fresh identical one.
        const qint64 shown = console.host.frameImage().cacheKey();
        ASSERT_FALSE(console.host.frameImage().isNull());
        ASSERT_FALSE(console.host.spriteHintImage().isNull());
        EXPECT_EQ(console.host.spriteHintImage().format(), QImage::Format_Grayscale8);
        EXPECT_EQ(console.host.spriteHintImage().size(), QSize(320, 224));
        console.host.runFrame(true, true);
        EXPECT_GE(indexOfLine(module.logLines(), "video_refresh NULL"), 0);
        EXPECT_EQ(console.host.frameImage().cacheKey(), shown);
        // The picture survives a repeated frame but the hint does not. A hint belongs to the frame
        // that delivered it, so an old one must not be paired with a frame that brought none.
        EXPECT_TRUE(console.host.spriteHintImage().isNull());
        console.host.runFrame(true, true);
        EXPECT_NE(console.host.frameImage().cacheKey(), shown);
        EXPECT_FALSE(console.host.spriteHintImage().isNull());
    });
}

TEST_F(CoreFrames, SpriteHintPlanesOfTheWrongShapeAreDropped)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        console.host.setSpriteHintEnabled(true);
        ASSERT_TRUE(console.loadGame(toyRom()));
        for (const char* fault : {"sprite_hint=null", "sprite_hint=badsize", "sprite_hint=badpitch"}) {
            // A good frame comes first in each round, so a hint is known to be present. The null
            // image after the fault then means that the old hint was dropped, and not that there
            // never was one.
            console.host.runFrame(true, true);
            ASSERT_FALSE(console.host.spriteHintImage().isNull()) << fault;
            ASSERT_EQ(module.control(fault), 1);
            console.host.runFrame(true, true);
            EXPECT_TRUE(console.host.spriteHintImage().isNull()) << fault;
            // The reset takes the fault away again. Without it the good frame at the start of the
            // next round would have no hint.
            ASSERT_EQ(module.control("reset"), 1);
        }
        console.host.setSpriteHintEnabled(false);
        console.host.runFrame(true, true);
        EXPECT_TRUE(console.host.spriteHintImage().isNull());
        EXPECT_GE(indexOfLine(module.logLines(), "retro_vimocorvisio_sprite_hint_enable 0"), 0);
    });
}

TEST_F(CoreFrames, NativeSizeFromTheCoreMarksOnlyADifferentSize)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        console.host.runFrame(true, true);
        // The text key is written into the picture only when the native size differs from the
        // picture's own. Here both are 320x224, so the mark is absent and nativeVideoSize falls
        // back to the picture.
        EXPECT_TRUE(console.host.frameImage().text(nativeWidthTextKey()).isEmpty());
        EXPECT_EQ(console.host.nativeVideoSize(), QSize(320, 224));
        ASSERT_EQ(module.control("native_size=160:112"), 1);
        console.host.runFrame(true, true);
        EXPECT_EQ(console.host.nativeVideoSize(), QSize(160, 112));
        // The refused width of 5000 brings back the size of the picture, 320x224. The last good
        // answer, 160x112, is not kept.
        ASSERT_EQ(module.control("native_size=5000:112"), 1);
        console.host.runFrame(true, true);
        EXPECT_EQ(console.host.nativeVideoSize(), QSize(320, 224)) << "an answer out of range is not used";
    });
}

TEST_F(CoreFrames, NtscFilterOutputIsMarkedWithTheConsoleWidth)
{
    runOnEmulationThread([&] {
        // This test talks to a second module, separate from the one in the fixture. Settings must
        // go through `variant`, because `module` controls a different core than the one the
        // console runs.
        StandInModule variant("vcstandin-no-video-ext");
        StandInConsole console(dataDir.path(), "vcstandin-no-video-ext");
        ASSERT_TRUE(console.loadGame(toyRom()));
        ASSERT_TRUE(console.host.setNtscFilter(2, nullptr));
        console.host.runFrame(true, true); // the core reads the option and announces 640
        console.host.runFrame(true, true);
        EXPECT_EQ(console.host.frameImage().width(), 640);
        // This module does not report a native size through the video extension, so the host
        // derives it from the filtered picture: 640 wide on screen stands for 320 on the console.
        EXPECT_EQ(console.host.nativeVideoSize(), QSize(320, 224));
        ASSERT_EQ(variant.control("ntsc_diff=20"), 1);
        console.host.runFrame(true, true);
        // The announced width stays 640 while the delivered picture is 620 wide, so the native
        // width must come from the picture. It is 312 and not the plain half, 310, so the
        // conversion is more than a division by two.
        EXPECT_EQ(console.host.avInfo.geometry.base_width, 640u);
        EXPECT_EQ(console.host.frameImage().width(), 620);
        EXPECT_EQ(console.host.nativeVideoSize(), QSize(312, 224));
    });
}

TEST_F(CoreFrames, GeometryAndTimingRecordsOutsideTheLimitsLeaveTheOldOnes)
{
    const struct {
        const char* control;
        bool accepted;
    } cases[] = {
        {"set_geometry_at=0:320:0:1.5", false},   {"set_geometry_at=0:320:4097:1.5", false},
        {"set_geometry_at=0:320:224:10.5", false}, {"set_av_at=0:241:48000", false},
        {"set_geometry_at=0:300:200:1.5", true},
    };
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.control);
            ASSERT_TRUE(console.loadGame(toyRom()));
            // This is a copy by value, taken before the frame. A reference would follow the change
            // and make the comparisons below pass whatever happened.
            const retro_system_av_info before = console.host.avInfo;
            ASSERT_EQ(module.control(c.control), 1);
            // Loading a game announces settings too. Clearing the log here makes the first " SET_"
            // line the one sent from the frame under test.
            module.clearLog();
            console.host.runFrame(true, true);
            const std::vector<std::string> log = module.logLines();
            const int announcement = indexOfLine(log, " SET_");
            ASSERT_GE(announcement, 0);
            EXPECT_TRUE(log[size_t(announcement)].ends_with(c.accepted ? "-> 1" : "-> 0")) << log[size_t(announcement)];
            if (c.accepted) {
                EXPECT_EQ(console.host.avInfo.geometry.base_width, 300u);
                EXPECT_DOUBLE_EQ(console.host.aspectRatio(), 1.5);
            } else {
                EXPECT_EQ(console.host.avInfo.geometry.base_width, before.geometry.base_width);
                EXPECT_EQ(console.host.avInfo.geometry.base_height, before.geometry.base_height);
                EXPECT_EQ(console.host.avInfo.geometry.aspect_ratio, before.geometry.aspect_ratio);
                EXPECT_EQ(console.host.avInfo.timing.fps, before.timing.fps);
            }
            console.host.unloadGame();
        }
    });
}

TEST_F(CoreFrames, AspectRatioFallsBackToTheBaseSizeThenFourThirds)
{
    // The library named here is never loaded. The ratio is worked out from avInfo alone, so the
    // fields can be filled in by hand and no emulation thread is needed.
    CoreHost host(QStringLiteral("absent_libretro.so"), dataDir.path());
    // An aspect ratio of 0 means that the core gave none, so the base size decides: 320 / 224 is
    // about 1.43. With the height set to 0 below, that division is impossible and 4:3 takes over.
    host.avInfo.geometry = {320, 224, 320, 224, 0.0f};
    EXPECT_DOUBLE_EQ(host.aspectRatio(), 320.0 / 224.0);
    host.avInfo.geometry.base_height = 0;
    EXPECT_DOUBLE_EQ(host.aspectRatio(), 4.0 / 3.0);
    // A picture handed in with its own ratio takes precedence. avInfo still has a base height of 0
    // here, yet the answer is 1.25 and no longer 4:3.
    host.setVideoFrame(QImage(4, 4, QImage::Format_RGB32), 1.25);
    EXPECT_DOUBLE_EQ(host.aspectRatio(), 1.25);
    EXPECT_EQ(host.frameImage().size(), QSize(4, 4));
    EXPECT_EQ(host.inputViewport(), QRectF(0, 0, 0, 0));
}

TEST_F(CoreFrames, OversizedAndOverflowingAudioBatchesAreDropped)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        console.host.runFrame(true, true);
        const qsizetype oneFrame = console.host.frameAudio().size();
        // 44100 / 60 gives 735 stereo frames, and each takes 4 bytes as two 16-bit samples, 2940
        // bytes in all.
        EXPECT_EQ(oneFrame, 735 * 4) << "44100 Hz at 60 fps";

        ASSERT_EQ(module.control("audio_oversize=1@1"), 1);
        console.host.runFrame(true, true);
        // The batch is dropped, but the core is told that all 192001 frames were taken. A smaller
        // answer could make a core send the rest again.
        EXPECT_GE(indexOfLine(module.logLines(), "audio_sample_batch 192001 -> 192001"), 0);
        EXPECT_TRUE(console.host.frameAudio().isEmpty());

        ASSERT_EQ(module.control("audio_overflow=1@1"), 1);
        module.clearLog();
        console.host.runFrame(true, true);
        // Alone, 192000 frames are exactly 768000 bytes and would fit. The 2940 bytes already held
        // would bring the total to 770940, so the batch is left out whole and the earlier sound
        // stays.
        EXPECT_GE(indexOfLine(module.logLines(), "audio_sample_batch 192000 -> 192000"), 0);
        EXPECT_EQ(console.host.frameAudio().size(), oneFrame) << "the batch passing 768000 bytes is dropped whole";

        console.host.runFrame(true, false);
        EXPECT_TRUE(console.host.frameAudio().isEmpty());
        EXPECT_TRUE(console.host.renderAudio) << "flags are back on after the frame";
    });
}

TEST_F(CoreFrames, EmulatedTimeAdvancesByTheStepOfTheFrameRateInForce)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        for (int frame = 0; frame < 60; ++frame)
            console.host.runFrame(true, true);
        EXPECT_EQ(console.host.frameCounter, 60u);
        EXPECT_EQ(console.host.emulatedTime, 60 * kStep60);

        // Frames are numbered from 0, so index 60 is the 61st frame, the next one to run. Its step
        // is still the 60 fps one, and the new rate counts from the frame after it.
        ASSERT_EQ(module.control("set_av_at=60:50:48000"), 1);
        console.host.runFrame(true, true);
        EXPECT_EQ(console.host.avInfo.timing.fps, 50.0);
        EXPECT_EQ(console.host.emulatedTime, 61 * kStep60) << "the frame that announced 50 fps ran at 60";
        console.host.runFrame(true, true);
        EXPECT_EQ(console.host.emulatedTime, 61 * kStep60 + kStep50);
        EXPECT_EQ(console.host.frameAudio().size(), 960 * 4) << "48000 Hz at 50 fps";

        // Unloading sets both counters back to 0, so the next game starts its own time line.
        // Running a frame with no game loaded then changes nothing.
        console.host.unloadGame();
        EXPECT_EQ(console.host.frameCounter, 0u);
        EXPECT_EQ(console.host.emulatedTime, 0);
        console.host.runFrame(true, true);
        EXPECT_EQ(console.host.frameCounter, 0u) << "no frame without a game";
    });
}

TEST_F(CoreFrames, SuppressionNestsAndCallsTheCoreAtTheOutermostLevelOnly)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        module.clearLog();
        console.host.endVideoSuppression();
        EXPECT_TRUE(module.logLines().empty()) << "an end without a begin does nothing";

        // Two begins and two ends reach the core as one pair. The inner end leaves the picture
        // muted, and only the outer one lifts the muting, so callers can nest without knowing of
        // each other.
        console.host.beginVideoSuppression();
        console.host.beginVideoSuppression();
        EXPECT_TRUE(console.host.presentationMuted);
        console.host.endVideoSuppression();
        EXPECT_TRUE(console.host.presentationMuted);
        console.host.endVideoSuppression();
        EXPECT_FALSE(console.host.presentationMuted);
        const std::vector<std::string> log = module.logLines();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_NE(log[0].find("rewind_video 1"), std::string::npos);
        EXPECT_NE(log[1].find("rewind_video 2"), std::string::npos);

        // Two begins are left open on purpose. Unloading has to clear the depth itself, or the
        // next game would start muted with nobody left to end the suppression.
        console.host.beginVideoSuppression();
        console.host.beginVideoSuppression();
        console.host.unloadGame();
        EXPECT_EQ(console.host.suppressionDepth, 0);
        EXPECT_FALSE(console.host.presentationMuted);
    });
}

TEST_F(CoreFrames, HiddenFramesMuteMessagesAndKeepTheirPictureOnRequest)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        QStringList messages;
        console.host.notificationHandler = [&](const QString& text) { messages << text; };
        ASSERT_TRUE(console.loadGame(toyRom()));
        // The message falls on frame 0, which is run hidden. It is discarded and not held back:
        // the final check finds only the text sent later from a visible frame.
        ASSERT_EQ(module.control("message_at=0:hidden"), 1);
        module.clearLog();
        console.host.runHiddenFrame(true, 1, true, false);
        EXPECT_FALSE(console.host.presentationMuted);
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_GE(indexOfLine(module.logLines(), "rewind_video 4 ->"), 0);
        EXPECT_TRUE(console.host.frameAudio().isEmpty());

        // Frame 0 has already run hidden and the next hidden run is frame 1. Index 2 is therefore
        // the visible frame at the end, whose message must get through.
        ASSERT_EQ(module.control("message_at=2:shown"), 1);
        module.clearLog();
        console.host.runHiddenFrame(false, 0, true, true);
        EXPECT_EQ(indexOfLine(module.logLines(), "rewind_video"), -1) << "no picture to keep";
        console.host.runFrame(true, true);
        EXPECT_EQ(messages, QStringList {QStringLiteral("shown")});
    });
}

TEST_F(CoreFrames, AFailingFrameLeavesTheFlagsAsTheyWere)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        ASSERT_EQ(module.control("throw_in_run=0"), 1);
        // The exception passes through the host to the caller. Muting and the render flags have to
        // be put back on that path as well, or every later frame would stay silent and dark.
        EXPECT_THROW(console.host.runHiddenFrame(true, 0, true, false), std::runtime_error);
        EXPECT_FALSE(console.host.presentationMuted);
        EXPECT_TRUE(console.host.renderVideo);
        EXPECT_TRUE(console.host.renderAudio);
        EXPECT_EQ(CoreHost::current(), &console.host);
        ASSERT_EQ(module.control("throw_in_run=1"), 1);
        // One frame has to pass before the failure set for index 1. Both flags are passed as false
        // so that finding them true afterwards proves they were restored; with true there would be
        // no difference to see.
        console.host.runFrame(false, false);
        EXPECT_THROW(console.host.runFrame(false, false), std::runtime_error);
        EXPECT_TRUE(console.host.renderVideo);
        EXPECT_TRUE(console.host.renderAudio);
    });
}

TEST_F(CoreFrames, MemoryInfoServesTheRecordedSaveRamSize)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        vcstandin::RomRecipe recipe;
        recipe.header.flags = vcstandin::ToyHeader::kSaveRam;
        ASSERT_TRUE(console.loadGame(vcstandin::buildToyRom(recipe)));
        CoreApiTable& api = console.host.coreApi;
        CoreMemoryInfo info {};
        // The function takes no host as an argument, so it has to find the running console itself.
        // This is why it is called on the emulation thread while the console lives.
        coreMemoryInfo(VCORE_MEMORY_SAVE_RAM, &info);
        EXPECT_EQ(info.data, api.getMemoryData(VCORE_MEMORY_SAVE_RAM));
        EXPECT_EQ(info.size, api.getMemorySize(VCORE_MEMORY_SAVE_RAM));
        // The field is overwritten by hand to tell the two sources apart. Save RAM is reported
        // with the size the host recorded, while system RAM below still gets the size the core
        // gives.
        console.host.saveRamSize = 16;
        coreMemoryInfo(VCORE_MEMORY_SAVE_RAM, &info);
        EXPECT_EQ(info.size, 16u);
        coreMemoryInfo(VCORE_MEMORY_SYSTEM_RAM, &info);
        EXPECT_EQ(info.size, api.getMemorySize(VCORE_MEMORY_SYSTEM_RAM));
        // `info` still holds the system RAM answer. Null and 0 show that a missing memory type
        // overwrites the record and leaves no old pointer in it.
        coreMemoryInfo(VCORE_MEMORY_RTC, &info);
        EXPECT_EQ(info.data, nullptr) << "no RTC in this game";
        EXPECT_EQ(info.size, 0u);
    });
}

TEST_F(CoreFrames, RedrawLeavesTheGameWhereItWas)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        console.host.controllerPorts[0].padButtons = 1u << VCORE_JOYPAD_RIGHT;
        for (int frame = 0; frame < 5; ++frame)
            console.host.runFrame(true, true);
        CoreApiTable& api = console.host.coreApi;
        // This constructor copies the bytes, so `ram` is a snapshot. The check after the redraw
        // reads the live memory again and compares it with this copy.
        const QByteArray ram(static_cast<const char*>(api.getMemoryData(VCORE_MEMORY_SYSTEM_RAM)),
                             qsizetype(api.getMemorySize(VCORE_MEMORY_SYSTEM_RAM)));
        const quint64 frames = console.host.frameCounter;
        const qint64 time = console.host.emulatedTime;
        module.clearLog();

        ASSERT_TRUE(console.host.redrawCurrentFrame());
        EXPECT_EQ(console.host.frameCounter, frames);
        EXPECT_EQ(console.host.emulatedTime, time);
        EXPECT_EQ(QByteArray(static_cast<const char*>(api.getMemoryData(VCORE_MEMORY_SYSTEM_RAM)), ram.size()), ram);
        EXPECT_FALSE(console.host.presentationMuted);

        const std::vector<std::string> log = module.logLines();
        // The trailing space keeps the search from stopping at retro_serialize_size. Each later
        // search starts at the previous hit, so a line from before that step is not mistaken for
        // it.
        const int serialize = indexOfLine(log, "retro_serialize ");
        const int begin = indexOfLine(log, "rewind_video 1 ->", serialize);
        const int run = indexOfLine(log, "retro_run", begin);
        // The redraw saves the state, runs one frame with video suppressed, and then restores the
        // state. Command 3 has to come after the run and before the restore, while the core still
        // has the new frame, and the suppression ends last.
        const int keep = indexOfLine(log, "rewind_video 3 ->", run);
        const int restore = indexOfLine(log, "retro_unserialize", keep);
        const int end = indexOfLine(log, "rewind_video 2 ->", restore);
        EXPECT_GE(serialize, 0);
        EXPECT_GT(begin, serialize);
        EXPECT_GT(run, begin);
        EXPECT_GT(keep, run);
        EXPECT_GT(restore, keep);
        EXPECT_GT(end, restore);
        EXPECT_NE(log[size_t(restore)].find("-> 1"), std::string::npos);

        console.host.unloadGame();
        EXPECT_FALSE(console.host.redrawCurrentFrame()) << "nothing to redraw without a game";
    });
}

TEST_F(CoreFrames, TallVideoComesFromTheCoreOrElseThePictureHeight)
{
    runOnEmulationThread([&] {
        StandInConsole console(dataDir.path());
        ASSERT_TRUE(console.loadGame(toyRom()));
        EXPECT_FALSE(console.host.hasTallVideo());
        ASSERT_EQ(module.control("tall=1"), 1);
        // No frame runs between the setting and this check, so the answer is asked of the core
        // each time and not remembered from the last picture.
        EXPECT_TRUE(console.host.hasTallVideo());
    });
    runOnEmulationThread([&] {
        StandInModule noVideoExtensions("vcstandin-no-video-ext");
        StandInConsole console(dataDir.path(), "vcstandin-no-video-ext");
        vcstandin::RomRecipe recipe;
        recipe.header.videoMode = vcstandin::ToyHeader::kVideoTall;
        ASSERT_TRUE(console.loadGame(vcstandin::buildToyRom(recipe)));
        // Without the video extension the only evidence is the height of the picture. Before the
        // first frame there is none, so the answer is false; then 448 lines, twice 224, count as
        // tall.
        EXPECT_FALSE(console.host.hasTallVideo()) << "no picture yet";
        console.host.runFrame(true, true);
        EXPECT_EQ(console.host.frameImage().height(), 448);
        EXPECT_TRUE(console.host.hasTallVideo());
    });
}

} // namespace
