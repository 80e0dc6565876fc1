// The recording contract of the stand-in core's consoles and the clean frames
// handed to the video exporter.
#include "core/recording_contract.h"
#include "support/emulation_thread.h"
#include "tests/core/test_pattern_pixels.h"
#include "tests/core/toy_cartridge_test.h"

#include <QCryptographicHash>
#include <QSysInfo>

namespace {

using vcstandin::Family;

// The contract as an independent reading of its definition gives it.
QByteArray expectedContract(const QByteArray& tag)
{
    // For the tag vcstandin-recording-v1 on 64-bit x86 Linux the text would be
    // "VimoCorvisio-recording-contract:vcstandin-recording-v1:linux:x86_64-little_endian-lp64".
    // The system and the ABI are part of it, so the digest differs between platforms and cannot be
    // written down as a constant.
    const QByteArray text = "VimoCorvisio-recording-contract:" + tag + ":" + QSysInfo::kernelType().toUtf8() + ":"
        + QSysInfo::buildAbi().toUtf8();
    // The result is the raw 32 bytes, not hex text, to match the host's field.
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256);
}

class RecordingContract : public ToyCartridgeTest {
protected:
    void SetUp() override
    {
        ToyCartridgeTest::SetUp();
        ASSERT_TRUE(module.isOpen());
        ASSERT_GE(module.control("reset"), 0);
    }

    StandInModule module;
};

// Follows one host through several loads. The contract has to be worked out anew each time, from
// the tag the core gives at that moment and the hardware of the loaded game.
TEST_F(RecordingContract, TheTagOrTheModuleDigestMakesTheContract)
{
    const QString md = game("toy.md", Family::MegaDrive);
    // Same family as the first game; the file extension is what differs, and loading it adds
    // "-firecore-v3" to the tag.
    const QString firecore = game("toy.atf", Family::MegaDrive);
    runOnEmulationThread([&] {
        QString error;
        {
            CoreHost host = console();
            // Loads the core without a game, which is already enough for the tag and the contract.
            ASSERT_TRUE(host.load(&error)) << error.toStdString();
            EXPECT_EQ(host.recordingAbiTag, "vcstandin-recording-v1");
            EXPECT_EQ(host.recordingContractDigest, expectedContract("vcstandin-recording-v1"));
            ASSERT_TRUE(host.loadRom(firecore, &error)) << error.toStdString();
            EXPECT_EQ(host.recordingContractDigest, expectedContract("vcstandin-recording-v1-firecore-v3"));
            // Going back to the first game has to drop the suffix again.
            ASSERT_TRUE(host.loadRom(md, &error)) << error.toStdString();
            EXPECT_EQ(host.recordingContractDigest, expectedContract("vcstandin-recording-v1"));

            // Without a tag the module digest stands, whatever the hardware.
            for (const char* control : {"recording_abi=null", "recording_abi=empty"}) {
                // The reset comes first in the same string, so the setting of the previous round
                // is gone. With a setting after it the answer has to be above 0.
                ASSERT_GT(module.control(std::string("reset;") + control), 0);
                ASSERT_TRUE(host.loadRom(firecore, &error)) << error.toStdString();
                EXPECT_EQ(host.recordingContractDigest, host.coreFileDigest) << control;
                EXPECT_TRUE(host.recordingAbiTag.isEmpty()) << control;
            }
            ASSERT_GT(module.control("reset;recording_abi=other-v9"), 0);
            // A power cycle reads the tag again as well. The firecore game is still the loaded
            // one, so its suffix follows the new tag.
            ASSERT_TRUE(host.powerCycle(&error, true)) << error.toStdString();
            EXPECT_EQ(host.recordingContractDigest, expectedContract("other-v9-firecore-v3"));
        }
        // Created after the scope above has ended, so the two hosts never exist together. For this
        // core the contract is the digest of the module file.
        CoreHost required = console("vcstandin-required");
        ASSERT_TRUE(required.loadRom(md, &error)) << error.toStdString();
        EXPECT_EQ(required.recordingContractDigest.size(), 32);
        EXPECT_EQ(required.recordingContractDigest, required.coreFileDigest);
    });
}

// The module's own digest is accepted under every tag. The older build is accepted under exactly
// one, and the digest of 32 bytes with value 1 under none, although its length is right.
TEST_F(RecordingContract, KnownCoresAreTheModuleOrTheOlderBuildUnderTheFirstTag)
{
    const QString md = game("toy.md", Family::MegaDrive);
    runOnEmulationThread([&] {
        CoreHost host = console();
        QString error;
        ASSERT_TRUE(host.loadRom(md, &error)) << error.toStdString();
        const QByteArray older = knownOlderCoreBuild();
        ASSERT_EQ(older.size(), 32);
        struct Case {
            const char* tag;
            bool olderAccepted;
        };
        // The second tag adds one character to the first, which shows that the whole tag is
        // compared and not its beginning.
        for (const Case& c : {Case {"vimocorvisio-recording-v1", true}, Case {"vimocorvisio-recording-v1x", false},
                              Case {"vcstandin-recording-v1", false}, Case {"null", false}}) {
            ASSERT_GT(module.control(std::string("reset;recording_abi=") + c.tag), 0);
            // No game is loaded after the tag changes, so the host has to be told to read it
            // again; otherwise the checks would still see the previous one.
            host.updateRecordingContract();
            EXPECT_TRUE(isKnownRecordingCore(host, host.coreFileDigest)) << c.tag;
            EXPECT_EQ(isKnownRecordingCore(host, older), c.olderAccepted) << c.tag;
            EXPECT_FALSE(isKnownRecordingCore(host, QByteArray(32, '\x01'))) << c.tag;
        }
    });
}

// ---- clean frames ----------------------------------------------------------------

TEST_F(RecordingContract, CleanFramesFromTheCoreAreCheckedAndCopied)
{
    const QString md = game("toy.md", Family::MegaDrive);
    runOnEmulationThread([&] {
        CoreHost host = console();
        // Switching clean frames on needs a loaded game.
        EXPECT_FALSE(host.recordingFrames().setVideo(true)) << "no game";
        QString error;
        ASSERT_TRUE(host.loadRom(md, &error)) << error.toStdString();
        EXPECT_TRUE(host.recordingFrames().frame().isNull()) << "not switched on";
        // The core turns down the first request and accepts the second. In between the switch has
        // to stay off, so a refusal leaves no half-enabled state.
        ASSERT_GT(module.control("recording_video_refuse=1@1"), 0);
        EXPECT_FALSE(host.recordingFrames().setVideo(true));
        EXPECT_FALSE(host.recordingFrames().isVideoOn());
        ASSERT_TRUE(host.recordingFrames().setVideo(true));
        // A frame has to be run after switching on before there is a picture to fetch.
        host.runFrame(true, true);
        const QImage clean = host.recordingFrames().frame();
        ASSERT_FALSE(clean.isNull());
        EXPECT_EQ(clean.format(), QImage::Format_RGB32);
        EXPECT_EQ(clean.size(), host.frameImage().size());
        // Each mode spoils the core's answer in another way and has to give a null image. No new
        // frame is run in between, so the answer is checked when frame() is called.
        for (const char* mode : {"width4097", "shortpitch", "format3", "null", "fail"}) {
            ASSERT_GT(module.control(std::string("reset;recording_frame=") + mode), 0);
            EXPECT_TRUE(host.recordingFrames().frame().isNull()) << mode;
        }
        ASSERT_GT(module.control("reset"), -1);
        // The clean frame of the known pattern, in each format the core may deliver it.
        for (unsigned format : {0u, 1u, 2u}) {
            ASSERT_GT(module.control("test_pattern=1;pixel_format=" + std::to_string(format)), 0) << format;
            // The format is set before the game is unloaded and loaded again, so each round starts
            // with the new one; the clean frames are then switched on again.
            host.unloadGame();
            ASSERT_TRUE(host.loadRom(md, &error)) << error.toStdString();
            ASSERT_TRUE(host.recordingFrames().setVideo(true));
            host.runFrame(true, true);
            const QImage frame = host.recordingFrames().frame();
            ASSERT_FALSE(frame.isNull()) << format;
            EXPECT_EQ(frame.format(), QImage::Format_RGB32) << format;
            EXPECT_EQ(frame.size(), QSize(320, 224)) << format;
            // The format goes into the comparison as well, while the image itself is RGB32 in all
            // three rounds.
            EXPECT_EQ(mismatchedPatternPixels(frame, format), 0) << format;
        }
        EXPECT_TRUE(host.recordingFrames().setVideo(false));
        EXPECT_TRUE(host.recordingFrames().frame().isNull());
    });
}

// Uses a core that supplies no clean frames. The host may then hand out the picture it shows, but
// only while no filter has altered it.
TEST_F(RecordingContract, WithoutTheCoresCleanFramesOnlyAnUnfilteredPictureServes)
{
    const QString gg = game("toy.gg", Family::GameGear);
    runOnEmulationThread([&] {
        CoreHost host = console("vcstandin-no-recvideo");
        QString error;
        ASSERT_TRUE(host.loadRom(gg, &error)) << error.toStdString();
        ASSERT_TRUE(host.recordingFrames().setVideo(true));
        host.runFrame(true, true);
        const QImage frame = host.recordingFrames().frame();
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame, host.frameImage());
        // The content is equal but the pixel memory is not shared, so a frame already handed out
        // does not depend on the host's own buffer.
        EXPECT_NE(frame.constBits(), host.frameImage().constBits()) << "a copy";

        ASSERT_TRUE(host.recordingFrames().setVideo(false));
        ASSERT_TRUE(host.setLcdFilterEnabled(true, &error)) << error.toStdString();
        // Makes sure that the filter is really on, so that the refusal below can be put down to
        // it.
        ASSERT_EQ(host.coreOptions.value("genesis_plus_gx_lcd_filter"), "enabled");
        EXPECT_FALSE(host.recordingFrames().setVideo(true));
        EXPECT_FALSE(host.recordingFrames().isVideoOn());
    });
}

} // namespace
