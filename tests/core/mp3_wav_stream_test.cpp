// MP3 files read as WAV files, alone and through the core's file system.
#include "core/mp3_wav_stream.h"
#include "core/virtual_files.h"

#include "support/file_bytes.h"
#include "testcore/fixture/mp3_writer.h"

#include <mpg123.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

// This counts the values of both channels: 60 s at 44100 Hz with 2 channels. At 2 bytes each they
// make 10584000 bytes of PCM.
constexpr qint64 kSixtySecondSamples = 5292000;

// The tracks are written once per suite into a static folder, and the tests read them without
// changing them. Both suite names in this file are aliases of this class, and gtest runs the suite
// setup and teardown for each, so each suite gets its own folder.
class Mp3Fixtures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder must exist before the first write(), because path() dereferences dir.
        dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir->isValid());
        write("sixty.mp3", {60.0, 44100, 2, 128000});
        // mono.mp3 has an accepted rate and breaks the stereo rule, while rate32.mp3 and
        // rate48.mp3 are stereo and differ in the rate.
        write("mono.mp3", {2.0, 44100, 1, 64000});
        write("rate32.mp3", {2.0, 32000, 2, 128000});
        write("rate48.mp3", {2.0, 48000, 2, 128000});
    }
    static void TearDownTestSuite() { dir.reset(); }

    static void write(const char* name, const vcstandin::Mp3Recipe& recipe)
    {
        std::string error;
        ASSERT_TRUE(vcstandin::writeMp3(path(name).toStdString(), recipe, error)) << error;
    }
    static QString path(const QString& name) { return dir->filePath(name); }

    // The whole track decoded by libmpg123 on its own: gapless, 16-bit stereo.
    static QByteArray decodeWhole(const QString& file)
    {
        mpg123_init();
        int error = 0;
        mpg123_handle* decoder = mpg123_new(nullptr, &error);
        // Gapless decoding trims the samples an encoder adds at both ends. Without it the result
        // would be longer than the nominal 60 seconds and could not match the stream byte for
        // byte.
        mpg123_param(decoder, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
        QByteArray pcm;
        if (mpg123_open(decoder, QFile::encodeName(file).constData()) == MPG123_OK) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(decoder, &rate, &channels, &encoding);
            // Clearing the format list and then allowing a single entry fixes the output to 16-bit
            // stereo at the file's own rate, whatever the decoder would have chosen.
            mpg123_format_none(decoder);
            mpg123_format(decoder, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
            unsigned char buffer[16384];
            size_t done = 0;
            int result = MPG123_OK;
            // A read can return a status other than OK together with bytes, so the loop also goes
            // on while done is above 0. A change of format may bring no data and is no reason to
            // stop.
            while ((result = mpg123_read(decoder, buffer, sizeof buffer, &done)) == MPG123_OK
                   || result == MPG123_NEW_FORMAT || done > 0) {
                pcm.append(reinterpret_cast<const char*>(buffer), qsizetype(done));
                // The last bytes are appended before this check, since DONE can arrive with them.
                // If the file could not be opened, the function returns an empty array, which
                // fails the caller's size check.
                if (result == MPG123_DONE)
                    break;
            }
        }
        mpg123_delete(decoder);
        return pcm;
    }

    static inline std::unique_ptr<QTemporaryDir> dir;
};

using Mp3WavStreamTest = Mp3Fixtures;

// The numbers follow from the length: 60 × 44100 × 4 = 10584000 bytes of PCM, plus 44 bytes of
// header, makes 10584044.
TEST_F(Mp3WavStreamTest, SixtySecondsGiveTheExactHeaderAndSize)
{
    Mp3WavStream stream;
    QString error;
    ASSERT_TRUE(stream.open(path("sixty.mp3"), &error, 44100)) << error.toStdString();
    EXPECT_EQ(stream.sampleRate(), 44100);
    EXPECT_EQ(stream.size(), 10584044);

    QByteArray header(44, 0);
    ASSERT_EQ(stream.read(header.data(), 44), 44);
    EXPECT_EQ(header.left(4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 10584044 - 8 = 10584036.
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 4), 10584036u);
    EXPECT_EQ(header.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 16), 16u);
    EXPECT_EQ(qFromLittleEndian<quint16>(header.constData() + 20), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(header.constData() + 22), 2);
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 24), 44100u);
    // One stereo frame takes 2 × 2 = 4 bytes, so a second takes 44100 × 4 = 176400.
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 28), 176400u);
    EXPECT_EQ(qFromLittleEndian<quint16>(header.constData() + 32), 4);
    EXPECT_EQ(qFromLittleEndian<quint16>(header.constData() + 34), 16);
    EXPECT_EQ(header.mid(36, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 40), quint32(2 * kSixtySecondSamples));

    // Ten bytes from offset 40 are the last 4 of the header and the first 6 of the sound. They
    // must equal what separate reads on either side of the border give.
    QByteArray across(10, 0);
    ASSERT_TRUE(stream.seek(40));
    ASSERT_EQ(stream.read(across.data(), 10), 10);
    EXPECT_EQ(across.left(4), header.mid(40, 4));
    QByteArray pcm(6, 0);
    ASSERT_TRUE(stream.seek(44));
    ASSERT_EQ(stream.read(pcm.data(), 6), 6);
    EXPECT_EQ(across.mid(4), pcm);

    // The end is a valid position where a read gives 0 bytes, while one byte further, or below 0,
    // cannot be reached. Invalid arguments give -1, so a caller can tell an error from the end.
    char byte = 0;
    EXPECT_TRUE(stream.seek(stream.size()));
    EXPECT_EQ(stream.read(&byte, 1), 0);
    EXPECT_FALSE(stream.seek(stream.size() + 1));
    EXPECT_FALSE(stream.seek(-1));
    EXPECT_EQ(stream.read(nullptr, 1), -1);
    EXPECT_EQ(stream.read(&byte, -1), -1);
}

// The stream is read once from front to back and compared with a separate libmpg123 decode. The
// result then serves as the reference for reads that jump about in the same stream.
TEST_F(Mp3WavStreamTest, AnyReadEqualsTheWholeDecode)
{
    Mp3WavStream stream;
    ASSERT_TRUE(stream.open(path("sixty.mp3"), nullptr, 44100));
    QByteArray whole(int(stream.size()), 0);
    // The length asked for is far larger than the buffer, which has exactly size() bytes. This
    // works because read() cuts the request to what is left in the stream.
    ASSERT_EQ(stream.read(whole.data(), 1 << 30), stream.size()) << "front to back, cut at the end";
    const QByteArray reference = decodeWhole(path("sixty.mp3"));
    ASSERT_EQ(reference.size(), 2 * kSixtySecondSamples);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of sound.
    EXPECT_TRUE(whole.mid(44) == reference) << "the independent decode";

    struct Read {
        qint64 at;
        qint64 length;
    };
    // One cache fill in bytes, at 2 bytes per sample; the offsets below are built from it so that
    // they still hit the borders if the cache size changes.
    const qint64 fill = 2 * Mp3WavStream::kCacheSamples;
    const qint64 end = stream.size();
    // The order matters, because one stream serves the whole table and each read starts from the
    // cache and decoder position left by the one before. The jumps backwards and the odd offsets
    // are there for that reason.
    const Read reads[] = {
        {end - 1000, 1000},          // the last bytes first
        {44 + 3, 5},                 // an odd sample: the high byte of a sample first
        {44 + 5 * fill - 7, 20},     // across a fill boundary
        {44 + 2 * fill + 2, 3 * fill}, // several fills from an odd sample
        {44 + 1, fill},              // backwards again
        {end - 3, 100},              // cut at the end
        {0, 100},                    // header into PCM
        {44 + 1234567, 1},
    };
    for (const Read& r : reads) {
        QByteArray bytes(int(r.length), 0);
        ASSERT_TRUE(stream.seek(r.at));
        // The read that starts 3 bytes before the end asks for 100 and must get 3, and the
        // position then moves by 3 as well.
        const qint64 expected = std::min(r.length, end - r.at);
        ASSERT_EQ(stream.read(bytes.data(), r.length), expected) << r.at;
        EXPECT_EQ(stream.position(), r.at + expected);
        EXPECT_TRUE(bytes.left(int(expected)) == whole.mid(int(r.at), int(expected))) << "read at " << r.at;
    }
}

TEST_F(Mp3WavStreamTest, OnlyStereoAtTheRequiredRate)
{
    // A required rate of 0 accepts 44.1 and 48 kHz, while 44100 narrows the choice, and the
    // message names the rates that apply.
    const QString any = "MP3-дорожка должна быть корректной записью 44,1 или 48 кГц, стерео, не длиннее 100 минут: %1";
    const QString cd = "MP3-дорожка должна быть корректной записью 44,1 кГц, стерео, не длиннее 100 минут: %1";
    struct Case {
        const char* file;
        int requiredRate;
        bool accepted;
        QString message;
    };
    const Case cases[] = {
        {"mono.mp3", 0, false, any},        {"rate32.mp3", 0, false, any}, {"rate48.mp3", 0, true, {}},
        {"rate48.mp3", 44100, false, cd},   {"mono.mp3", 44100, false, cd}, {"sixty.mp3", 0, true, {}},
    };
    for (const Case& c : cases) {
        Mp3WavStream stream;
        // The stale text has to disappear in both outcomes: success empties it and a refusal
        // replaces it.
        QString error = "stale";
        EXPECT_EQ(stream.open(path(c.file), &error, c.requiredRate), c.accepted) << c.file << " " << c.requiredRate;
        EXPECT_EQ(error, c.accepted ? QString() : c.message.arg(path(c.file))) << c.file;
        EXPECT_EQ(stream.sampleRate(), c.accepted ? (QString(c.file) == "rate48.mp3" ? 48000 : 44100) : 0);
        char byte = 0;
        if (!c.accepted) {
            EXPECT_EQ(stream.read(&byte, 1), -1) << "a refused stream stays closed";
        }
    }
}

TEST_F(Mp3WavStreamTest, AtMostOneHundredMinutes)
{
    // 250,000 frames of 1152 stereo samples at 48 kHz are exactly 100 minutes.
    for (const auto& [frames, accepted] : {std::pair {250000u, true}, std::pair {250001u, false}}) {
        const QString file = path(QStringLiteral("silent%1.mp3").arg(frames));
        std::string written;
        ASSERT_TRUE(vcstandin::writeSilentMp3Frames(file.toStdString(), frames, written)) << written;
        Mp3WavStream stream;
        EXPECT_EQ(stream.open(file, nullptr, 0), accepted) << frames;
        if (accepted) {
            // 100 minutes are 6000 s, and 6000 × 2 channels gives the 12000. With 48000 Hz and 2
            // bytes per sample the sound takes 1152000000 bytes.
            EXPECT_EQ(stream.size(), 44 + 2 * qint64(12000) * 48000);
        }
        QFile::remove(file);
    }
}

TEST_F(Mp3WavStreamTest, EmptyOrOversizedFilesAreRefusedBeforeDecoding)
{
    const QString empty = path("empty.mp3");
    ASSERT_TRUE(writeBytes(empty, {}));
    const QString big = path("big.mp3");
    QFile sparse(big);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // resize() sets the length, 256 MiB and one byte, without writing data, so the file costs
    // little time and, where sparse files are supported, little space.
    ASSERT_TRUE(sparse.resize(268435457));
    sparse.close();
    for (const QString& file : {empty, big, path("missing.mp3")}) {
        Mp3WavStream stream;
        QString error;
        EXPECT_FALSE(stream.open(file, &error, 0));
        // The empty, the oversized and the missing file share this text. It differs from the one
        // for a wrong format, which shows that the refusal does not come from decoding.
        EXPECT_EQ(error, QStringLiteral("Не удалось открыть MP3-дорожку или она слишком велика: %1").arg(file));
    }
    QFile::remove(big);
}

using Mp3TrackThroughVfs = Mp3Fixtures;

// A track registered under a .wav name is opened through the core's file interface and must behave
// like a real WAV file. The second half registers a 48 kHz track, which the stream accepts when no
// rate is required, and expects a refusal here.
TEST_F(Mp3TrackThroughVfs, ServesTheTrackAsWavAtCdRateOnly)
{
    // Registrations and the last error are reached through free functions and outlive a test, so
    // both are cleared before anything is checked.
    clearVirtualFiles();
    clearCoreVfsLastError();
    retro_vfs_interface* vfs = coreVfsInterface();
    // No file or folder exists at this path, so the open can succeed through the registration
    // alone.
    const QString track = path("cd/track02.wav");
    registerVirtualFile(track, path("sixty.mp3"), true);
    retro_vfs_file_handle* f = vfs->open(track.toUtf8().constData(), 1, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vfs->size(f), 10584044);
    char riff[4] = {};
    EXPECT_EQ(vfs->read(f, riff, 4), 4);
    EXPECT_EQ(QByteArray(riff, 4), "RIFF");
    EXPECT_EQ(vfs->seek(f, 0, VCORE_VFS_SEEK_POSITION_END), 10584044);
    EXPECT_EQ(vfs->read(f, riff, 4), 0);
    EXPECT_EQ(vfs->seek(f, 1, VCORE_VFS_SEEK_POSITION_CURRENT), -1) << "past the end of a stream";
    // The refused seek must leave the position where it was.
    EXPECT_EQ(vfs->tell(f), 10584044);
    EXPECT_EQ(vfs->close(f), 0);
    EXPECT_TRUE(coreVfsLastError().isEmpty());

    // Registering the same path again replaces the earlier source, as the error below names the
    // new file.
    registerVirtualFile(track, path("rate48.mp3"), true);
    EXPECT_EQ(vfs->open(track.toUtf8().constData(), 1, 0), nullptr);
    // The message has two layers: the path the core asked for outside, and the stream's own reason
    // with the MP3 behind it inside.
    EXPECT_EQ(coreVfsLastError(),
              QStringLiteral("Не удалось открыть виртуальный файл %1: %2")
                  .arg(track, QStringLiteral("MP3-дорожка должна быть корректной записью 44,1 кГц, стерео, не длиннее 100 "
                                             "минут: %1")
                                  .arg(path("rate48.mp3"))));
    // The mapping points into this suite's temporary folder and must not outlast it.
    clearVirtualFiles();
}

} // namespace
