// The stand-in core's CD side driven with the host's real file-system table:
// a virtual sheet whose second track is an MP3 plays that track's PCM.
#include "core_harness.h"

#include "core/mp3_wav_stream.h"
#include "core/virtual_files.h"
#include "media/cd_image.h"
#include "testcore/fixture/disc_writer.h"
#include "testcore/fixture/mp3_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using DebugMasksFn = void (*)(uint32_t, uint64_t);

// Bits 32 and 33 of the 64-bit mask. The playback test passes the complement, in which these two
// bits alone are clear.
constexpr uint64_t kCddaChannels = uint64_t(3) << 32;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each test gets a new object and with it a new temporary directory, which QTemporaryDir deletes
// at the end. The virtual files and the last file-system error live outside the object, so they
// are cleared both before and after a test.
class StandInDisc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        clearVirtualFiles();
        clearCoreVfsLastError();
        QDir().mkpath(dir.filePath("game"));
        QDir().mkpath(dir.filePath("bios"));
        const std::vector<uint8_t> data = vcstandin::buildDataTrack({2048, 16, 0xA1, true, false});
        ASSERT_TRUE(writeFile(dir.filePath("game/track01.bin"), QByteArray(reinterpret_cast<const char*>(data.data()),
                                                                           qsizetype(data.size()))));
        std::string error;
        ASSERT_TRUE(vcstandin::writeMp3(dir.filePath("game/track02.mp3").toStdString(), {2.0, 44100, 2, 128000}, error))
            << error;
        bios = QByteArray(131072, 'J');
        ASSERT_TRUE(writeFile(dir.filePath("bios/japan.bin"), bios));
    }
    void TearDown() override
    {
        clearVirtualFiles();
        clearCoreVfsLastError();
    }

    // Uses EXPECT_TRUE because the ASSERT macros return without a value and so only work in void
    // functions. The path is fixed, so a second call replaces the sheet.
    QString writeSheet(const std::vector<vcstandin::CueFile>& files) const
    {
        const QString sheet = dir.filePath("game/game.cue");
        EXPECT_TRUE(writeFile(sheet, QByteArray::fromStdString(vcstandin::cueSheetText(files, true))));
        return sheet;
    }

    QTemporaryDir dir;
    QByteArray bios;
};

TEST_F(StandInDisc, PlaysTheMp3TrackOfAVirtualSheet)
{
    const QString sheet = writeSheet({{"track01.bin"}, {"track02.mp3", "MP3", "AUDIO"}});
    CdImage disc;
    QString error;
    ASSERT_TRUE(disc.open(sheet, &error)) << error.toStdString();
    ASSERT_TRUE(disc.buildVirtualCue(dir.filePath("data"), &error)) << error.toStdString();
    // If both paths were the same, the rest of the test would run on the sheet on disk and show
    // nothing about the virtual one.
    ASSERT_NE(disc.corePath, sheet);

    // Binding is put off so that the directory, the virtual BIOS file and the file-system table
    // are in place before the module can ask for them.
    CoreHarness core("vcstandin", false);
    core.systemDirectory = dir.filePath("system").toStdString();
    // SetUp() creates no "system" directory, so this BIOS path can be opened only through the
    // host's table.
    registerVirtualFile(dir.filePath("system/bios_CD_J.bin"), dir.filePath("bios/japan.bin"));
    core.vfsInterface = coreVfsInterface();
    core.bind();
    ASSERT_TRUE(core.load({}, disc.corePath.toStdString(), "cue"));
    EXPECT_EQ(core.query("disc_region"), "1");
    EXPECT_EQ(core.query("system_hw"), "132");
    EXPECT_TRUE(core.logContains("vfs_open " + disc.corePath.toStdString() + " -> 1 (vfs)"));
    const std::string wav = QFileInfo(disc.corePath).absolutePath().toStdString() + "/track02.wav";
    EXPECT_FALSE(core.logContains(wav)) << "audio tracks open when they play";

    core.entry<DebugMasksFn>("retro_vimocorvisio_debug_masks")(0, ~kCddaChannels);
    Mp3WavStream stream;
    ASSERT_TRUE(stream.open(dir.filePath("game/track02.mp3"), &error, 44100));
    // The stream starts with a 44-byte WAV header; the rest is 16-bit samples, so a size of 1044
    // would give 500 of them.
    std::vector<int16_t> expected(size_t(stream.size() - 44) / 2);
    ASSERT_TRUE(stream.seek(44));
    ASSERT_EQ(stream.read(reinterpret_cast<char*>(expected.data()), stream.size() - 44), stream.size() - 44);

    std::vector<int16_t> played;
    // The extra 4000 samples are the tail checked for silence, and they make played long enough
    // for std::equal. Audio is collected after each run() because the next one clears it.
    while (played.size() < expected.size() + 4000) {
        core.run();
        played.insert(played.end(), core.audio.begin(), core.audio.end());
    }
    EXPECT_TRUE(core.logContains("vfs_open " + wav + " -> 1 (vfs)"));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin())) << "exactly the decoded PCM";
    EXPECT_TRUE(std::all_of(played.begin() + qsizetype(expected.size()), played.end(), [](int16_t s) { return s == 0; }))
        << "silence after the track";
    EXPECT_TRUE(coreVfsLastError().isEmpty());
}

TEST_F(StandInDisc, WithoutTheHostTableFilesAreReadDirectly)
{
    QFile::copy(dir.filePath("bios/japan.bin"), dir.filePath("bios/bios_CD_J.bin"));
    const QString sheet = writeSheet({{"track01.bin"}});
    CoreHarness core("vcstandin", false);
    core.systemDirectory = dir.filePath("bios").toStdString();
    // The harness refuses a required version above 3, so asking for 4 sends the module to plain
    // file access even though a table is set. A virtual name would not be found that way, hence
    // the real copy of the BIOS above.
    ASSERT_EQ(core.control("vfs_version=4"), 1);
    core.vfsInterface = coreVfsInterface();
    core.bind();
    ASSERT_TRUE(core.load({}, sheet.toStdString(), "cue"));
    EXPECT_TRUE(core.logContains("vfs_open " + sheet.toStdString() + " -> 1 (stdio)"));
    core.unload();

    // With the BIOS gone, the same module must refuse the same sheet, which shows that the first
    // load really used that file.
    QFile::remove(dir.filePath("bios/bios_CD_J.bin"));
    EXPECT_FALSE(core.load({}, sheet.toStdString(), "cue"));
    EXPECT_TRUE(core.logContains("no Sega CD BIOS -> 0"));
}

} // namespace
