// Video, audio and input callbacks called directly, as the core calls them,
// on a console without a module.
#include "core/core_callbacks.h"
#include "core/core_host.h"
#include "core/frame_image.h"
#include "core/game_file_names.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The callbacks are static, so the fixture makes its console the current one for the whole test.
// The order of the members matters: the console needs the data folder, and the scope needs the
// console, so each is built after what it uses and destroyed before it. The 32-bit pixel format
// makes one element of pixels one pixel.
class Callbacks : public ::testing::Test {
protected:
    Callbacks() { host.pixelFormat = VCORE_PIXEL_FORMAT_XRGB8888; }

    // A frame of one colour in XRGB8888 with the given pitch in pixels.
    const void* frame(unsigned height, unsigned pitchPixels, uint32_t colour)
    {
        // The returned pointer is valid until the next call, which fills the same vector again and
        // may move it.
        pixels.assign(size_t(pitchPixels) * height, colour);
        return pixels.data();
    }

    QTemporaryDir dataDir;
    CoreHost host {QStringLiteral("absent_libretro.so"), dataDir.path()};
    CurrentCoreHostScope current {&host};
    std::vector<uint32_t> pixels;
};

TEST_F(Callbacks, UnusableFramesKeepThePictureAndDropTheSpriteHint)
{
    CoreHost::videoRefreshCallback(frame(224, 320, 0x00123456), 320, 224, 1280);
    ASSERT_FALSE(host.videoFrame.isNull());
    // The cache key of a QImage changes when the image is replaced or written to. An equal key
    // later proves that the picture was left alone, which comparing pixels would not.
    const qint64 shown = host.videoFrame.cacheKey();
    // The unused top byte of the source pixel comes out as 0xFF, so the picture is opaque.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(host.videoFrame.constScanLine(5))[5], 0xFF123456u);

    // The sizes just past the limit use few bytes: 4097 pixels of 4 bytes are 16388, well inside
    // the buffer of the first frame. A pitch of 1279 is one byte short of 320 * 4. The hardware
    // frame is a marker value and not an address to read from.
    const struct {
        const char* name;
        const void* data;
        unsigned width, height;
        size_t pitch;
        bool renderVideo;
    } cases[] = {
        {"repeated frame", nullptr, 320, 224, 1280, true},
        {"hardware frame", VCORE_HW_FRAME_BUFFER_VALID, 320, 224, 1280, true},
        {"width 0", pixels.data(), 0, 224, 1280, true},
        {"width 4097", pixels.data(), 4097, 1, 4097 * 4, true},
        {"height 4097", pixels.data(), 1, 4097, 4, true},
        {"short pitch", pixels.data(), 320, 224, 1279, true},
        {"video off", pixels.data(), 320, 224, 1280, false},
    };
    for (const auto& c : cases) {
        // Set anew for each case, because the callback before it has removed the hint.
        host.spriteHintFrame = QImage(4, 4, QImage::Format_Grayscale8);
        host.renderVideo = c.renderVideo;
        CoreHost::videoRefreshCallback(c.data, c.width, c.height, c.pitch);
        EXPECT_EQ(host.videoFrame.cacheKey(), shown) << c.name;
        EXPECT_TRUE(host.spriteHintFrame.isNull()) << c.name;
    }
    host.renderVideo = true;
    host.pixelFormat = VCORE_PIXEL_FORMAT_RGB565;
    // 160 elements of 4 bytes give a row of 640 bytes, exactly 320 pixels of 2 bytes. Taken as
    // 32-bit pixels the same pitch would be too short.
    CoreHost::videoRefreshCallback(frame(224, 160, 0), 320, 224, 640);
    EXPECT_NE(host.videoFrame.cacheKey(), shown) << "a 16-bit frame needs only two bytes per pixel";
}

TEST_F(Callbacks, NtscWidthsGiveTheNativeWidthWhenTheCoreDoesNotSay)
{
    host.coreOptions.insert("genesis_plus_gx_blargg_ntsc_filter", "composite");
    // A frame as wide as the base gives the native width directly, 640 to 320. A narrower frame
    // must fit a whole step: 620 is 20 less and gives 312, and 600 is 40 less and gives 304. 630
    // lies between the steps, 660 is wider than its base and 700 is no known width, so they get no
    // keys.
    const struct {
        unsigned base, frameWidth;
        int nativeWidth; // 0: no keys
    } cases[] = {
        {640, 640, 320}, {602, 602, 256}, {378, 378, 160}, {637, 637, 270}, {664, 664, 334}, {665, 665, 284},
        {640, 620, 312}, {640, 600, 304}, {640, 630, 0},   {640, 660, 0},   {700, 700, 0},
    };
    for (const auto& c : cases) {
        host.avInfo.geometry.base_width = c.base;
        CoreHost::videoRefreshCallback(frame(8, c.frameWidth, 0), c.frameWidth, 8, c.frameWidth * 4);
        const QString width = host.videoFrame.text(nativeWidthTextKey());
        EXPECT_EQ(width, c.nativeWidth ? QString::number(c.nativeWidth) : QString()) << c.base << " " << c.frameWidth;
        EXPECT_EQ(host.videoFrame.text(nativeHeightTextKey()), c.nativeWidth ? QStringLiteral("8") : QString());
    }
    host.coreOptions.insert("genesis_plus_gx_blargg_ntsc_filter", "disabled");
    host.avInfo.geometry.base_width = 640;
    CoreHost::videoRefreshCallback(frame(8, 640, 0), 640, 8, 640 * 4);
    EXPECT_TRUE(host.videoFrame.text(nativeWidthTextKey()).isEmpty());
}

TEST_F(Callbacks, AudioStopsAtTheBufferLimitAndBatchesAreDroppedWhole)
{
    // Two channels, so 192001 frames need twice as many samples. One frame is 4 bytes, and the
    // limit of 192000 frames is therefore 768000 bytes.
    std::vector<int16_t> samples(2 * 192001, 7);
    EXPECT_EQ(CoreHost::audioBatchCallback(samples.data(), 192001), 192001u);
    EXPECT_TRUE(host.audioBuffer.isEmpty()) << "more than 192000 frames is ignored";
    // 191999 frames fill 767996 bytes and leave room for exactly one more. The batch of two would
    // reach 768004 and is dropped, while the single sample still fits. The return value is the
    // number of frames offered even when they are dropped.
    EXPECT_EQ(CoreHost::audioBatchCallback(samples.data(), 191999), 191999u);
    EXPECT_EQ(host.audioBuffer.size(), 767996);
    EXPECT_EQ(CoreHost::audioBatchCallback(samples.data(), 2), 2u);
    EXPECT_EQ(host.audioBuffer.size(), 767996) << "a batch passing 768000 bytes is dropped whole";
    CoreHost::audioSampleCallback(1, -1);
    EXPECT_EQ(host.audioBuffer.size(), 768000);
    CoreHost::audioSampleCallback(1, -1);
    EXPECT_EQ(host.audioBuffer.size(), 768000);
    // A null buffer is also answered with the full count.
    EXPECT_EQ(CoreHost::audioBatchCallback(nullptr, 5), 5u);

    host.audioBuffer.clear();
    host.renderAudio = false;
    CoreHost::audioSampleCallback(1, 1);
    EXPECT_EQ(CoreHost::audioBatchCallback(samples.data(), 10), 10u);
    EXPECT_TRUE(host.audioBuffer.isEmpty());
    host.renderAudio = true;
    CoreHost::audioSampleCallback(0x1234, -2);
    const int16_t* frame = reinterpret_cast<const int16_t*>(host.audioBuffer.constData());
    EXPECT_EQ(frame[0], 0x1234);
    EXPECT_EQ(frame[1], -2);
}

TEST_F(Callbacks, InputStateAnswersFromThePortsThroughTheCoreInputMap)
{
    // The bits are written straight into the ports, past the setters and their rules. Core port 0
    // already reads console port 0, and the other ports in use are mapped below.
    host.controllerPorts[0].padButtons = 1u << VCORE_JOYPAD_A | 1u << VCORE_JOYPAD_START;
    host.controllerPorts[1].connected = true;
    host.controllerPorts[1].padButtons = 1u << 1 | 1u << 2 | 1u << 8;
    host.pointerRecords[1] = {-120, 300, 0};
    host.coreInputMap[1] = 1;
    host.coreInputMap[2] = 2; // port 2 is not connected
    // A core port that is unmapped or leads to an unconnected port reports a light gun as
    // off-screen and everything else as 0. Port 1 is off-screen through its held bit 2, although
    // its record says 0. The analog device answers X for id 0 only, so id 1 gives 0 and not 300.
    // Ids and ports outside the range give 0.
    const struct {
        unsigned port, device, id;
        int16_t expected;
    } cases[] = {
        {0, VCORE_DEVICE_JOYPAD, VCORE_JOYPAD_MASK, int16_t(1 << 8 | 1 << 3)},
        {0, VCORE_DEVICE_JOYPAD, VCORE_JOYPAD_A, 1},
        {0, VCORE_DEVICE_JOYPAD, VCORE_JOYPAD_B, 0},
        {0, VCORE_DEVICE_JOYPAD, 16, 0},
        {1, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_TRIGGER, 1},
        {1, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_AUX_A, 0},
        {1, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_AUX_B, 1},
        {1, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_SCREEN_X, -120},
        {1, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_SCREEN_Y, 300},
        {1, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_IS_OFFSCREEN, 1}, // bit 2 held
        {1, VCORE_DEVICE_MOUSE, VCORE_MOUSE_X, -120},
        {1, VCORE_DEVICE_MOUSE, VCORE_MOUSE_LEFT, 1},
        {1, VCORE_DEVICE_MOUSE, VCORE_MOUSE_RIGHT, 0},
        {1, VCORE_DEVICE_MOUSE, VCORE_MOUSE_MIDDLE, 1},
        {1, VCORE_DEVICE_ANALOG, 0, -120},
        {1, VCORE_DEVICE_ANALOG, 1, 0},
        {1, 3, 0, 0},
        {2, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_IS_OFFSCREEN, 1},
        {2, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_TRIGGER, 0},
        {2, VCORE_DEVICE_JOYPAD, VCORE_JOYPAD_MASK, 0},
        {3, VCORE_DEVICE_LIGHTGUN, VCORE_LIGHTGUN_IS_OFFSCREEN, 1},
        {8, VCORE_DEVICE_JOYPAD, VCORE_JOYPAD_MASK, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CoreHost::inputStateCallback(c.port, c.device, 0, c.id), c.expected)
            << "port " << c.port << " device " << c.device << " id " << c.id;
    }
    host.controllerPorts[1].padButtons = 0;
    EXPECT_EQ(CoreHost::inputStateCallback(1, VCORE_DEVICE_LIGHTGUN, 0, VCORE_LIGHTGUN_IS_OFFSCREEN), 0);

    // Players 5-8 have no pointer device.
    host.controllerPorts[5].connected = true;
    host.controllerPorts[5].padButtons = 1u << 2;
    // Core port 4 reads console port 5, so the index of the map and the port behind it differ. The
    // same held bit is seen by the joypad but not by the light gun.
    host.coreInputMap[4] = 5;
    EXPECT_EQ(CoreHost::inputStateCallback(4, VCORE_DEVICE_LIGHTGUN, 0, VCORE_LIGHTGUN_TRIGGER), 0);
    EXPECT_EQ(CoreHost::inputStateCallback(4, VCORE_DEVICE_JOYPAD, 0, 2), 1);
}

TEST_F(Callbacks, MasterSystemStartOfEitherFirstPadReachesPortZero)
{
    host.controllerPorts[0].padButtons = 0;
    // Written directly, since setPadButtons keeps nothing on a port that is not connected. Port 0
    // holds no button, so each 1 below can only come from port 1.
    host.controllerPorts[1].padButtons = 1u << VCORE_JOYPAD_START;
    EXPECT_EQ(CoreHost::inputStateCallback(0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_START), 0);
    // The suffix is matched regardless of case.
    host.displayFileName = QStringLiteral("Alex Kidd.SMS");
    EXPECT_EQ(CoreHost::inputStateCallback(0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_START), 1);
    EXPECT_EQ(CoreHost::inputStateCallback(0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_MASK), 1 << VCORE_JOYPAD_START);

    // The suffix comes from where every other suffix rule reads it: the
    // shown name, else the game's path.
    struct Case {
        const char* displayName;
        const char* gamePath;
        int16_t start;
    };
    // Only the last suffix of the file name counts: .sms.md is not a Master System game, and
    // neither is a file without a suffix in a folder named x.sms. In the last case the shown name
    // wins over the path, which does end in .sms.
    for (const Case& c : {Case {"", "/games/sms.d/Alex Kidd.sms", 1}, Case {"", "/games/Alex Kidd.sms.md", 0},
                          Case {"", "/games/x.sms/Alex Kidd", 0}, Case {"Alex Kidd.md", "/games/pack.sms", 0}}) {
        host.displayFileName = QString::fromUtf8(c.displayName);
        host.gamePath = QString::fromUtf8(c.gamePath);
        EXPECT_EQ(CoreHost::inputStateCallback(0, VCORE_DEVICE_JOYPAD, 0, VCORE_JOYPAD_START), c.start)
            << c.displayName << " " << c.gamePath;
        const QString name = QString::fromUtf8(*c.displayName ? c.displayName : c.gamePath);
        EXPECT_EQ(fileSuffixOf(name).toString(), QFileInfo(name).suffix());
    }
}

TEST_F(Callbacks, WithoutACurrentConsoleCallbacksDoNothing)
{
    // Hides the fixture's console, which the checks at the end use to show that nothing reached
    // it.
    CurrentCoreHostScope none(nullptr);
    std::vector<int16_t> samples(8, 1);
    EXPECT_EQ(CoreHost::audioBatchCallback(samples.data(), 4), 4u);
    CoreHost::audioSampleCallback(1, 1);
    CoreHost::videoRefreshCallback(frame(4, 4, 0), 4, 4, 16);
    // 0 here, unlike an unconnected port of a current console, which reports off-screen.
    EXPECT_EQ(CoreHost::inputStateCallback(0, VCORE_DEVICE_LIGHTGUN, 0, VCORE_LIGHTGUN_IS_OFFSCREEN), 0);
    EXPECT_EQ(cdHeaderOpenTrack("disc.cue", 1), nullptr);
    // Starts with values that are not empty, so the checks prove that they were cleared. The
    // address is never read.
    CoreMemoryInfo info {reinterpret_cast<uint8_t*>(1), 1};
    coreMemoryInfo(0, &info);
    EXPECT_EQ(info.data, nullptr);
    EXPECT_EQ(info.size, 0u);
    EXPECT_TRUE(host.audioBuffer.isEmpty());
    EXPECT_TRUE(host.videoFrame.isNull());
}

TEST_F(Callbacks, TheCdHeaderIsSectorZeroOfTrackOne)
{
    EXPECT_EQ(cdHeaderOpenTrack("disc.cue", 1), nullptr) << "no header cached";
    // One byte short of the 512 that make a whole header.
    host.cdHeader = QByteArray(511, 'S');
    EXPECT_EQ(cdHeaderOpenTrack("disc.cue", 1), nullptr) << "only a whole header";
    host.cdHeader = QByteArray(512, 'S');
    host.cdHeader[0] = 'X';
    void* track = cdHeaderOpenTrack("disc.cue", 1);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(cdHeaderOpenTrack("disc.cue", 2), nullptr);
    // Larger than the header, so the refused read of 513 bytes would have fitted. The refusal
    // comes from the header's size, and a refused read returns 0 rather than a part of the data.
    char buffer[600] = {};
    EXPECT_EQ(cdHeaderReadSector(track, 0, buffer, 512), 512u);
    EXPECT_EQ(buffer[0], 'X');
    EXPECT_EQ(cdHeaderReadSector(track, 0, buffer, 513), 0u);
    EXPECT_EQ(cdHeaderReadSector(track, 1, buffer, 16), 0u);
    EXPECT_EQ(cdHeaderReadSector(track, 0, nullptr, 16), 0u);
    EXPECT_EQ(cdHeaderFirstTrackSector(track), 0u);
    cdHeaderCloseTrack(track);
}

} // namespace
