// The Paprium soundtrack: finding the MP3 files beside the cartridge,
// serving their frames to the core, and the stand-in playing them.
#include "core/core_host.h"
#include "core/mp3_wav_stream.h"
#include "media/paprium_music.h"
#include "support/emulation_thread.h"
#include "support/file_bytes.h"
#include "support/standin_module.h"
#include "testcore/fixture/mp3_writer.h"
#include "testcore/fixture/rom_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

// The number of a track is not the one its file name starts with: "01 Theme of Paprium.mp3"
// answers to 57 and "47 House.mp3" to 37.
constexpr int kTheme = 57; // "01 Theme of Paprium"

// Each test gets its own temporary folder standing for the one that holds the cartridge. The
// search needs only the cartridge's path, so the first three tests name a ROM file that they never
// write; the last test runs a game and writes one.
class PapriumSoundtrack : public ::testing::Test {
protected:
    QString path(const QString& name) const { return games.filePath(name); }

    // Writes a decodable file and creates its subfolder first. A failed ASSERT leaves only this
    // helper, which must return void for that; the calling test goes on and fails at its own
    // checks.
    void mp3(const QString& name, double seconds = 0.2, int rate = 44100, int channels = 2) const
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        vcstandin::Mp3Recipe recipe;
        recipe.seconds = seconds;
        recipe.sampleRate = rate;
        recipe.channels = channels;
        std::string error;
        ASSERT_TRUE(vcstandin::writeMp3(path(name).toStdString(), recipe, error)) << error;
    }

    // One byte is enough where files are found by name alone. Tests that decode a track need mp3()
    // instead.
    void touch(const QString& name) const
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        ASSERT_TRUE(writeBytes(path(name), "x"));
    }

    QTemporaryDir games;
};

TEST_F(PapriumSoundtrack, TheMusicFolderWinsOverTheGameFolderWhateverTheCase)
{
    touch(QStringLiteral("PaPrium/01 THEME OF PAPRIUM.MP3"));
    touch(QStringLiteral("01 Theme of Paprium.mp3"));
    touch(QStringLiteral("47 House.mp3"));
    touch(QStringLiteral("47 House.wav"));
    const auto paths = findPapriumTracks(path(QStringLiteral("paprium.bin")));
    EXPECT_EQ(paths[kTheme], QFileInfo(path(QStringLiteral("PaPrium/01 THEME OF PAPRIUM.MP3"))).absoluteFilePath());
    EXPECT_EQ(paths[37], QFileInfo(path(QStringLiteral("47 House.mp3"))).absoluteFilePath());
    // Four files fill two slots: the second theme file is passed over because the music folder
    // already supplied one, and the WAV does not count as a track.
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [](const QString& p) { return !p.isEmpty(); }), 2);
    EXPECT_TRUE(isPapriumTrackFile(QStringLiteral("52 WATERFRONT beat.mp3")));
    EXPECT_FALSE(isPapriumTrackFile(QStringLiteral("52 Waterfront Beat.wav")));
    // An empty cartridge path still gives a result that can be indexed, with no file for the
    // theme.
    EXPECT_TRUE(findPapriumTracks(QString())[kTheme].isEmpty());
}

// 150 strangers and 52 tracks make 202 entries, so 74 lie beyond the limit. Which ones they are
// depends on the order in which the file system lists them, so the expectation is worked out at
// run time instead of being written down.
TEST_F(PapriumSoundtrack, AFolderIsScannedUpToIts128thEntry)
{
    for (int i = 0; i < 150; ++i)
        touch(QStringLiteral("other %1.mp3").arg(i));
    // The name generator counts from 0, so tracks 1 to 52 are asked for as 0 to 51.
    for (int track = 1; track <= 52; ++track)
        touch(QString::fromStdString(vcstandin::papriumTrackFileName(uint32_t(track - 1))));
    std::set<QString> expected;
    // The filter decides what counts towards the 128. Hidden and system entries are counted, "."
    // and ".." are not; counting differently from the search would move the limit to another file
    // and the two sets would differ.
    QDirIterator it(games.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (int seen = 0; seen < 128 && it.hasNext(); ++seen) {
        it.next();
        if (isPapriumTrackFile(it.fileName()))
            expected.insert(it.filePath());
    }
    std::set<QString> found;
    for (const QString& p : findPapriumTracks(path(QStringLiteral("paprium.bin")))) {
        if (!p.isEmpty())
            found.insert(p);
    }
    EXPECT_EQ(found, expected);
    // Holds when at least one track lies past the limit, which shows that the search really
    // stopped early.
    EXPECT_LT(found.size(), 52u);
}

TEST_F(PapriumSoundtrack, TracksServeTheirFramesAndUnusableFilesStaySilent)
{
    mp3(QStringLiteral("01 Theme of Paprium.mp3"), 0.3, 48000);
    mp3(QStringLiteral("47 House.mp3"), 0.2, 32000);
    mp3(QStringLiteral("02 90's Acid Dub Character Select.mp3"), 0.2, 44100, 1);
    Mp3WavStream reference;
    ASSERT_TRUE(reference.open(path(QStringLiteral("01 Theme of Paprium.mp3")), nullptr, 0));
    // The stream is laid out as a WAV: 44 header bytes, then 4 bytes for each stereo frame of
    // 16-bit samples. A size of 4044 would give 1000 frames.
    const qint64 length = (reference.size() - 44) / 4;

    PapriumMusic music;
    music.open(path(QStringLiteral("game.md")));
    EXPECT_EQ(music.trackLength(kTheme), length);
    EXPECT_EQ(music.trackSampleRate(kTheme), 48000);
    // Track 37 has a file, but at 32000 Hz, and gets the same answer as -1: length 0 rather than
    // an error.
    for (int track : {37, 1, 0, 63, -1})
        EXPECT_EQ(music.trackLength(track), 0) << track;
    EXPECT_EQ(music.trackSampleRate(37), 0);

    // Room for 1000 stereo frames, two samples each.
    std::vector<int16_t> frames(2 * 1000);
    // A read that runs past the end is shortened to what is left: 1000 frames asked for, 10
    // delivered.
    EXPECT_EQ(music.readFrames(kTheme, length - 10, frames.data(), 1000), 10);
    QByteArray expected(40, '\0');
    // Ten frames are 40 bytes, and frame length - 10 starts 4 * (length - 10) bytes after the
    // header.
    ASSERT_TRUE(reference.seek(44 + 4 * (length - 10)));
    ASSERT_EQ(reference.read(expected.data(), 40), 40);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(frames.data()), 40), expected);
    // The length itself is the first position past the end, so even one frame is too many.
    EXPECT_EQ(music.readFrames(kTheme, length, frames.data(), 1), 0);
    EXPECT_EQ(music.readFrames(37, 0, frames.data(), 100), 0);

    // Negative numbers from the core answer 0 and leave the track as it was.
    EXPECT_EQ(music.readFrames(kTheme, -1, frames.data(), 10), 0);
    EXPECT_EQ(music.readFrames(kTheme, 0, frames.data(), -5), 0);
    EXPECT_EQ(music.readFrames(-3, 0, frames.data(), 10), 0);
    EXPECT_EQ(music.readFrames(kTheme, 0, frames.data(), 10), 10);
    EXPECT_EQ(music.trackLength(kTheme), length);

    // After close() the same calls stay allowed, and every slot answers like one without a file.
    music.close();
    for (int track = 0; track < PapriumMusic::kSlots; ++track) {
        EXPECT_EQ(music.trackLength(track), 0);
        EXPECT_EQ(music.readFrames(track, 0, frames.data(), 10), 0);
    }
}

// The stand-in mixes track 57 into channel 37; with every other channel
// muted and the track at the output rate, the game's audio is the PCM.
TEST_F(PapriumSoundtrack, TheStandInPlaysTheDecodedTrack)
{
    StandInModule module;
    ASSERT_TRUE(module.isOpen());
    mp3(QStringLiteral("paprium/01 Theme of Paprium.mp3"), 0.5, 44100);
    vcstandin::RomRecipe recipe;
    recipe.header.flags = vcstandin::ToyHeader::kPaprium;
    recipe.header.sampleRate = 44100;
    ASSERT_TRUE(vcstandin::writeToyRom(path(QStringLiteral("paprium.md")).toStdString(), recipe));
    QTemporaryDir data;
    // The host is created, used and destroyed inside this one call, so its whole life is spent on
    // the emulation thread. A failed ASSERT leaves the lambda only.
    runOnEmulationThread([&] {
        CoreHost host(QString::fromStdString(StandInModule::pathOf("vcstandin")), data.path());
        QString error;
        ASSERT_TRUE(host.loadRom(path(QStringLiteral("paprium.md")), &error)) << error.toStdString();
        // Sets every bit except 37. The cast comes before the shift because bit 37 does not fit
        // into a 32-bit int.
        host.setDebugMasks(0, ~(quint64(1) << 37));
        QByteArray played;
        // At 60 frames a second ten frames last about 0.17 s, well inside the 0.5 s track, so the
        // reference has enough PCM to compare with.
        for (int frame = 0; frame < 10; ++frame) {
            host.runFrame(true, true);
            played += host.frameAudio();
        }
        Mp3WavStream reference;
        ASSERT_TRUE(reference.open(path(QStringLiteral("paprium/01 Theme of Paprium.mp3")), nullptr, 0));
        QByteArray pcm(played.size(), '\0');
        ASSERT_TRUE(reference.seek(44));
        ASSERT_EQ(reference.read(pcm.data(), pcm.size()), pcm.size());
        // Without this check a silent host would pass, since two empty arrays are equal.
        ASSERT_FALSE(played.isEmpty());
        EXPECT_EQ(played, pcm);
        bool logged = false;
        for (const std::string& line : module.logLines())
            logged |= line.find("paprium_track 57 length " + std::to_string((reference.size() - 44) / 4) + " rate 44100")
                != std::string::npos;
        EXPECT_TRUE(logged);

        host.setPadButtons(0, 1u << VCORE_JOYPAD_A); // C moves to the next track, which has no file
        host.runFrame(true, true);
        bool moved = false;
        for (const std::string& line : module.logLines())
            moved |= line.find("paprium_track 58 length 0 rate 0") != std::string::npos;
        EXPECT_TRUE(moved);
        host.unloadGame();
        // The host outlives its game, so the music has to be dropped by the unload and not by the
        // destructor.
        EXPECT_EQ(host.papriumMusic.trackLength(kTheme), 0);
    });
}

} // namespace
