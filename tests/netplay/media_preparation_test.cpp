/*
 * Runs prepareMedia on small discs, playlists, cartridges and archives written to a temporary
 * folder, and checks what would be shared: the transfer names and their order, the rewritten
 * sheets, the soundtrack files added, or the exact refusal. Byte builders make cartridge images in
 * plain, byte-swapped and interleaved form around one signature, which the soundtrack tests look
 * for. The archive test also drives NetTransferWorker, whose results arrive by signal and whose
 * preparations need a fresh token from beginPreparation.
 */
#include "media/archive_fixtures.h"
#include "media/cd_image.h"
#include "netplay/media_preparation.h"
#include "netplay/net_transfer_worker.h"
#include "netplay/soundtrack_signature.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Creates missing parent folders and replaces an existing file, so a test may write the same name
// again for each case. A failed ASSERT leaves only this function, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// fromHex skips the blanks, so this is 34 bytes; the offsets in the signature tests depend on that
// length.
const QByteArray kSignature = QByteArray::fromHex("43F900A13000" "AAAAAAAAAAAA" "0041 0100 E349 7409" "BBBBBBBB"
                                                  "020000FE8003 1280 E249");

// A plain cartridge image with the soundtrack code at an even offset (or not).
QByteArray cartridge(bool withSignature, qint64 size = 65536)
{
    // The default size is four whole 16 KiB blocks, which interleaved() needs to carry over the
    // entire image.
    QByteArray image(size, '\x4e');
    // Replaces as many bytes as it inserts, so the image keeps its size. 0x1000 is even and lies
    // past the header.
    if (withSignature)
        image.replace(0x1000, kSignature.size(), kSignature);
    return image;
}

QByteArray byteSwapped(QByteArray image)
{
    // The bound leaves the last byte of an odd-sized image in place.
    for (qint64 i = 0; i + 1 < image.size(); i += 2)
        std::swap(image[i], image[i + 1]);
    return image;
}

// The SMD form of a plain image: a 512-byte header, then 16 KiB blocks with
// the odd bytes first and the even bytes second.
QByteArray interleaved(const QByteArray& plain)
{
    QByteArray smd(512, '\0');
    // Counts whole blocks only; a shorter rest would be dropped.
    for (qint64 block = 0; block < plain.size() / 16384; ++block) {
        QByteArray stored(16384, '\0');
        for (int j = 0; j < 8192; ++j) {
            // For block 0 and j = 0, plain byte 0 goes to 8192 and plain byte 1 to 0; for j = 1,
            // bytes 2 and 3 go to 8193 and 1.
            stored[8192 + j] = plain[block * 16384 + 2 * j];
            stored[j] = plain[block * 16384 + 2 * j + 1];
        }
        smd += stored;
    }
    return smd;
}

// Keeps the manifest's order, so comparing with a list checks the order of the files as well as
// their names.
QStringList namesOf(const PreparedMedia& media)
{
    QStringList names;
    for (const MediaManifestFile& file : media.manifest.files)
        names.append(file.name);
    return names;
}

// Each test gets a fixture, and so a temporary folder, of its own. Media lives in its game
// subfolder, which leaves room beside it for files that lie outside the media root but still
// vanish with the test.
class MediaPreparationTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString at(const QString& name) const { return dir.path() + QStringLiteral("/game/") + name; }

    std::optional<PreparedMedia> prepare(const QString& name, QString* error, const QByteArray& override = {})
    {
        // No archive entry is given, so the path itself is the media. An empty override means that
        // the file's own bytes are used.
        return prepareMedia(at(name), std::nullopt, error, nullptr, override);
    }
    QString failure(const QString& name, const QByteArray& override = {})
    {
        QString error;
        EXPECT_FALSE(prepare(name, &error, override)) << name.toStdString();
        return error;
    }
};

} // namespace

TEST_F(MediaPreparationTest, CueSheetIsRewrittenToTransferNames)
{
    writeFile(at(QStringLiteral("a.bin")), QByteArray(2352, 'a'));
    writeFile(at(QStringLiteral("sub/b.wav")), QByteArray(100, 'b'));
    // The second reference has no quotes and uses a backslash, yet must find sub/b.wav.
    writeFile(at(QStringLiteral("Disc.cue")), "FILE \"a.bin\" binary\r\n  TRACK 01 MODE1/2352\r\n"
                                              "FILE sub\\b.wav WAVE\n  TRACK 02 AUDIO\n");
    QString error;
    const auto media = prepare(QStringLiteral("Disc.cue"), &error);
    ASSERT_TRUE(media) << error.toStdString();
    // Tracks come first and the sheet that names them last, with subfolders flattened into
    // numbered names.
    EXPECT_EQ(namesOf(*media), (QStringList{"game_track01.bin", "game_track02.wav", "game.cue"}));
    EXPECT_EQ(media->manifest.entry, QStringLiteral("game.cue"));
    // Only the FILE lines are written anew, with the type in capitals and a plain line feed; the
    // TRACK line keeps its carriage return. The sheet ends with one line feed more than the
    // source.
    EXPECT_EQ(media->sharedFiles.last().data, QByteArray("FILE \"game_track01.bin\" BINARY\n  TRACK 01 MODE1/2352\r\n"
                                                          "FILE \"game_track02.wav\" WAVE\n  TRACK 02 AUDIO\n\n"));
    // A track is shared from its place on disk, while the rewritten sheet exists only as data in
    // memory.
    EXPECT_EQ(media->sharedFiles.first().path, at(QStringLiteral("a.bin")));
    EXPECT_EQ(media->root, dir.path() + QStringLiteral("/game"));
    EXPECT_TRUE(validateManifest(media->manifest));
}

// The shared sheet is read as it stands by the receiving core, 127 bytes at
// a time: every line keeps its own bytes, fits one read and names no file
// that was not shared, as the sheet of the host's own disc does.
TEST_F(MediaPreparationTest, SharedSheetLinesAreTheOnesTheCoreReads)
{
    writeFile(at(QStringLiteral("a.bin")), QByteArray(2352, 'a'));
    // This file really exists, and ../outside.bin leads to it from both the game and the client
    // folder, so following the reference would succeed and show up below.
    writeFile(dir.path() + QStringLiteral("/outside.bin"), "x");
    const QByteArray tracks = "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n";
    // 73 bytes; decoded as UTF-8 it would be 155, and the core would read
    // this FILE line as a line of its own after the first 127 bytes.
    const QByteArray hostile = "REM " + QByteArray(41, '\xff') + "FILE \"../outside.bin\" BINARY";
    writeFile(at(QStringLiteral("hostile.cue")), tracks + hostile + "\r\n");
    CdImage hostDisc;
    QString error;
    ASSERT_TRUE(hostDisc.open(at(QStringLiteral("hostile.cue")), &error)) << error.toStdString();
    const auto media = prepare(QStringLiteral("hostile.cue"), &error);
    ASSERT_TRUE(media) << error.toStdString();
    const QByteArray shared = media->sharedFiles.last().data;
    // The 0xFF bytes must come through unchanged: decoding and encoding them again would lengthen
    // the line past one read.
    EXPECT_EQ(shared, "FILE \"game_track01.bin\" BINARY\n  TRACK 01 MODE1/2352\n" + hostile + "\r\n\n");

    const QString client = dir.path() + QStringLiteral("/client/");
    writeFile(client + QStringLiteral("game.cue"), shared);
    writeFile(client + QStringLiteral("game_track01.bin"), QByteArray(2352, 'a'));
    CdImage clientDisc;
    ASSERT_TRUE(clientDisc.open(client + QStringLiteral("game.cue"), &error)) << error.toStdString();
    // A third source file would mean that the REM line had been read as a FILE reference.
    EXPECT_EQ(clientDisc.sourceFiles.size(), 2);

    const struct {
        QByteArray line;
        QString message;
    } refused[] = {
        {"REM " + QByteArray(124, 'x'), QStringLiteral("CUE line is longer than the core reads (127 bytes)")},
        {"FILEX \"../outside.bin\" BINARY", QStringLiteral("Malformed CUE FILE reference")},
        {"FILE \"\" BINARY", QStringLiteral("Malformed CUE FILE reference")},
        {"FILE t.bin\"../outside.bin\" BINARY", QStringLiteral("Malformed CUE FILE reference")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.line.toStdString());
        // The tracks before the added line are valid by themselves, so the refusal is due to that
        // line.
        writeFile(at(QStringLiteral("refused.cue")), tracks + c.line + "\n");
        EXPECT_EQ(failure(QStringLiteral("refused.cue")), c.message);
    }
}

TEST_F(MediaPreparationTest, UnsafeAndUnsupportedMediaIsRefused)
{
    writeFile(dir.path() + QStringLiteral("/x.bin"), "outside");
    writeFile(at(QStringLiteral("t.bin")), "track");
    // The link lies inside the game folder and only its target is outside, so a check of the name
    // alone would let it pass.
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/x.bin"), at(QStringLiteral("link.bin"))));
    const auto sheet = [](const QByteArray& name, const QByteArray& type = "BINARY") {
        return "FILE \"" + name + "\" " + type + "\nTRACK 01 MODE1/2352\n";
    };
    writeFile(at(QStringLiteral("drive.cue")), sheet("C:x.bin"));
    writeFile(at(QStringLiteral("parent.cue")), sheet("../x.bin"));
    writeFile(at(QStringLiteral("absolute.cue")), sheet(dir.path().toUtf8() + "/x.bin"));
    writeFile(at(QStringLiteral("linked.cue")), sheet("link.bin"));
    // The file exists and its type is supported; the sheet is refused because its first track is
    // audio.
    writeFile(at(QStringLiteral("audio.cue")), "FILE \"t.bin\" BINARY\nTRACK 01 AUDIO\n");
    writeFile(at(QStringLiteral("empty.cue")), "REM nothing\n");
    writeFile(at(QStringLiteral("type.cue")), sheet("t.bin", "FLAC"));
    writeFile(at(QStringLiteral("malformed.cue")), "FILE t.bin\nTRACK 01 MODE1/2352\n");
    writeFile(at(QStringLiteral("five.m3u")), "drive.cue\nt.iso\nt.iso\nt.iso\nt.iso\n");
    // Five entries, one over the limit; naming the same disc again still counts.
    writeFile(at(QStringLiteral("four.m3u")), "t.iso\nt.iso\nt.iso\nt.iso\nt.iso\n");
    writeFile(at(QStringLiteral("t.iso")), "iso");
    // Comments and blank lines are no discs, so nothing is left.
    writeFile(at(QStringLiteral("comments.m3u")), "#EXTM3U\n# nothing\n\n");
    // The capitals check that the suffix is matched in either case. missing.MMI is never written
    // and gets the same message, so the suffix is checked before the file is looked for.
    writeFile(at(QStringLiteral("game.MMI")), "mmi");
    // A valid sheet, so that its case fails on the override alone.
    writeFile(at(QStringLiteral("disc.cue")), sheet("t.bin"));

    struct Case { QString name; QString error; QByteArray override; };
    // link.bin appears twice with different messages: one for a sheet that refers to it, one for
    // selecting it directly.
    const Case cases[] = {
        {QStringLiteral("drive.cue"), QStringLiteral("Unsafe media reference: C:x.bin"), {}},
        {QStringLiteral("parent.cue"), QStringLiteral("Unsafe media reference: ../x.bin"), {}},
        {QStringLiteral("absolute.cue"), QStringLiteral("Unsafe media reference: ") + dir.path() + QStringLiteral("/x.bin"), {}},
        {QStringLiteral("linked.cue"), QStringLiteral("Media symlinks cannot be shared: ") + at(QStringLiteral("link.bin")), {}},
        {QStringLiteral("audio.cue"), QStringLiteral("CUE has no supported first data track"), {}},
        {QStringLiteral("empty.cue"), QStringLiteral("CUE has no supported first data track"), {}},
        {QStringLiteral("type.cue"), QStringLiteral("Unsupported CUE track type"), {}},
        {QStringLiteral("malformed.cue"), QStringLiteral("Malformed CUE FILE reference"), {}},
        {QStringLiteral("four.m3u"), QStringLiteral("M3U supports at most four discs"), {}},
        {QStringLiteral("comments.m3u"), QStringLiteral("M3U is empty"), {}},
        {QStringLiteral("game.MMI"), QStringLiteral("MegaLD MMI images are local-only and cannot be transferred"), {}},
        {QStringLiteral("missing.MMI"), QStringLiteral("MegaLD MMI images are local-only and cannot be transferred"), {}},
        {QStringLiteral("disc.cue"), QStringLiteral("Only cartridge ROMs support a media override"), "rom"},
        {QStringLiteral("link.bin"), QStringLiteral("Selected media is missing or is a symlink"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.name, c.override), c.error) << c.name.toStdString();
}

TEST_F(MediaPreparationTest, PlaylistDiscsAreNamedFromDiscZero)
{
    writeFile(at(QStringLiteral("one.iso")), "first");
    writeFile(at(QStringLiteral("two/track.bin")), "second");
    writeFile(at(QStringLiteral("two/two.cue")), "FILE \"track.bin\" BINARY\nTRACK 1 MODE2/2352\n");
    // The byte order mark must be dropped for the first line to count as a comment, and the quotes
    // for the second disc to be found.
    writeFile(at(QStringLiteral("list.m3u")), "\xEF\xBB\xBF#EXTM3U\none.iso\n\"two/two.cue\"\n");
    QString error;
    const auto media = prepare(QStringLiteral("list.m3u"), &error);
    ASSERT_TRUE(media) << error.toStdString();
    // A disc takes its number from its place in the list, and its files stand together, tracks
    // before sheet. The playlist comes last, after the files it names.
    EXPECT_EQ(namesOf(*media), (QStringList{"disc0.iso", "disc1_track01.bin", "disc1.cue", "game.m3u"}));
    EXPECT_EQ(media->sharedFiles.last().data, QByteArray("disc0.iso\ndisc1.cue\n"));
}

TEST_F(MediaPreparationTest, IsoBesideItsCueIsSharedAsTheSheet)
{
    writeFile(at(QStringLiteral("game.iso")), "iso");
    writeFile(at(QStringLiteral("lone.iso")), "lone");
    // The sheet has the image's base name and refers to it; selecting game.iso then shares the
    // pair, while lone.iso has no sheet and goes as one file.
    writeFile(at(QStringLiteral("game.cue")), "FILE \"game.iso\" BINARY\nTRACK 01 MODE1/2048\n");
    QString error;
    const auto paired = prepare(QStringLiteral("game.iso"), &error);
    ASSERT_TRUE(paired) << error.toStdString();
    EXPECT_EQ(namesOf(*paired), (QStringList{"game_track01.iso", "game.cue"}));
    const auto lone = prepare(QStringLiteral("lone.iso"), &error);
    ASSERT_TRUE(lone) << error.toStdString();
    EXPECT_EQ(namesOf(*lone), (QStringList{"game.iso"}));
}

TEST_F(MediaPreparationTest, CartridgeSoundtrackFollowsTheSignature)
{
    // Only 1, 2 and 10 are taken as tracks; 0, 3000 and track1 are left out. They are listed in
    // text order, so 10 comes before 2.
    for (const char* name : {"1.mp3", "10.mp3", "2.mp3", "3000.mp3", "track1.mp3", "0.mp3"})
        writeFile(at(QString::fromLatin1(name)), "mp3");
    struct Case { QString rom; QByteArray bytes; QStringList names; };
    const QStringList withTracks{"game.md", "1.mp3", "10.mp3", "2.mp3"};
    const Case cases[] = {
        {QStringLiteral("plain.md"), cartridge(true), withTracks},
        {QStringLiteral("swapped.md"), byteSwapped(cartridge(true)), withTracks},
        {QStringLiteral("image.smd"), interleaved(cartridge(true)), {"game.smd", "1.mp3", "10.mp3", "2.mp3"}},
        {QStringLiteral("none.md"), cartridge(false), {"game.md"}},
        {QStringLiteral("none.smd"), interleaved(cartridge(false)), {"game.smd"}},
    };
    // The MP3 files stay beside each ROM in turn, so only the signature decides whether they are
    // shared. It must be found in byte-swapped and interleaved images too.
    for (const Case& c : cases) {
        writeFile(at(c.rom), c.bytes);
        QString error;
        const auto media = prepare(c.rom, &error);
        ASSERT_TRUE(media) << error.toStdString();
        EXPECT_EQ(namesOf(*media), c.names) << c.rom.toStdString();
    }
    QString error;
    // The file on disk has no signature but the override does, so the tracks appear only if the
    // override is what gets searched.
    const auto overridden = prepare(QStringLiteral("none.md"), &error, cartridge(true));
    ASSERT_TRUE(overridden) << error.toStdString();
    EXPECT_EQ(namesOf(*overridden), withTracks);
    EXPECT_EQ(overridden->sharedFiles.first().data, cartridge(true));
}

// Position decides as well as content: the same 34 bytes count at the even offset 0x1000 but not
// at 0x1001, inside the header, or too near the end.
TEST(SoundtrackSignature, OnlyOddAlignedRegisterBytesAfterTheHeaderCount)
{
    const auto found = [](const QByteArray& image) {
        return romHasSoundtrackSignature(reinterpret_cast<const uchar*>(image.constData()), image.size());
    };
    QByteArray odd = cartridge(false);
    odd.replace(0x1001, kSignature.size(), kSignature);
    QByteArray header = cartridge(false);
    header.replace(0x100, kSignature.size(), kSignature);
    QByteArray tail = cartridge(false, 4096);
    // The signature runs from 4052 to 4085 and fits whole, with 10 bytes to spare, yet is not
    // counted this close to the end.
    tail.replace(4096 - 44, kSignature.size(), kSignature);
    EXPECT_TRUE(found(cartridge(true)));
    EXPECT_FALSE(found(odd));
    EXPECT_FALSE(found(header));
    EXPECT_FALSE(found(tail));
    // 8 MiB + 513 bytes. The signature is in its usual place, so the size alone rules the image
    // out.
    EXPECT_FALSE(found(cartridge(true, 8389121)));
    // The cut comes long before 0x1000, so this checks that a very short image simply gives false.
    EXPECT_FALSE(found(cartridge(true).left(559)));
}

TEST_F(MediaPreparationTest, ArchiveEntryIsSharedFromMemory)
{
    const QString archive = at(QStringLiteral("pack.zip"));
    // The archive is written before any writeFile call, so its folder has to be made here.
    QDir().mkpath(QFileInfo(archive).absolutePath());
    ASSERT_TRUE(writeArchive(archive, FixtureFormat::Zip, {fileEntry("readme.txt", "x"), fileEntry("dir/Sonic.BIN", cartridge(true))}));
    writeFile(at(QStringLiteral("1.mp3")), "mp3");

    NetTransferWorker worker;
    QStringList results;
    // With no receiver object the lambda runs directly within the signal, so results is already
    // filled when prepare() returns.
    QObject::connect(&worker, &NetTransferWorker::preparedSource,
                     [&](qulonglong revision, const QString&, int index, const QByteArray& manifest, const QString& error) {
                         // The fields are revision, entry index, manifest signature and error. An
                         // empty signature leaves two blanks before the error; an empty error
                         // leaves a blank at the end.
                         results.append(QStringLiteral("%1 %2 %3 %4").arg(revision).arg(index).arg(manifestSignature(manifest), error));
                     });
    const QList<ArchiveRomEntry> entries = listArchiveRoms(archive, nullptr);
    // readme.txt is not listed as a ROM.
    ASSERT_EQ(entries.size(), 1);
    worker.prepare(archive, entries.first().index, {}, 3, worker.beginPreparation());
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(worker.hasSource());
    worker.prepare(archive, -1, {}, 4, worker.beginPreparation());
    worker.prepare(archive, 99, {}, 5, worker.beginPreparation());
    // The failed preparations have dropped the source that the first one set.
    EXPECT_FALSE(worker.hasSource());
    const Preparation stale = worker.beginPreparation();
    // Asking for a new token makes the earlier one stale; a preparation run with it reports a
    // cancellation even though its entry is valid.
    worker.beginPreparation();
    worker.prepare(archive, entries.first().index, {}, 6, stale);
    EXPECT_FALSE(worker.hasSource());
    ASSERT_EQ(results.size(), 4);
    EXPECT_TRUE(results[0].endsWith(QLatin1Char(' '))) << results[0].toStdString();
    EXPECT_EQ(results[1], QStringLiteral("4 -1  Select a ROM archive entry first"));
    EXPECT_EQ(results[2], QStringLiteral("5 99  Selected ROM entry is unavailable"));
    EXPECT_EQ(results[3], QStringLiteral("6 %1  Media preparation cancelled").arg(entries.first().index));

    QString error;
    const auto media = prepareMedia(archive, entries.first(), &error, nullptr, {});
    ASSERT_TRUE(media) << error.toStdString();
    // The suffix .BIN becomes lower case, and the entry's folder is dropped. The track is found
    // beside the archive, not in it, because the entry's bytes hold the signature.
    EXPECT_EQ(namesOf(*media), (QStringList{"game.bin", "1.mp3"}));
}
