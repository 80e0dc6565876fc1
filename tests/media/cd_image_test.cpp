// Opening CUE, ISO, CHD and M3U disc images and the virtual sheet of a disc
// with MP3 tracks.
#include "media/cd_image.h"

#include "core/virtual_files.h"
#include "media/cd_header.h"
#include "media/cd_paths.h"
#include "media/cue_file_line.h"
#include "media/qt_printers.h"
#include "support/file_bytes.h"
#include "testcore/fixture/disc_writer.h"
#include "testcore/fixture/mp3_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace {

using vcstandin::CueFile;

// The track builders return byte vectors and the sheet builder returns a std::string; the two
// overloads let put() take either.
QByteArray bytesOf(const std::vector<uint8_t>& data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

QByteArray bytesOf(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

std::string text(const QString& s)
{
    return s.toStdString();
}

// Gives each test an empty temporary folder and an empty virtual file table. The table outlives a
// single CdImage, so it is cleared both before and after a test; entries left behind would upset
// the tests that expect it to be empty. The MP3 is written once for the suite and copied into the
// folders that need it.
class CdImages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        shared = std::make_unique<QTemporaryDir>();
        std::string error;
        ASSERT_TRUE(vcstandin::writeMp3(shared->filePath("music.mp3").toStdString(), {3.0, 44100, 2, 128000}, error))
            << error;
    }
    // Resetting the pointer deletes the shared folder when the suite ends, not at program exit.
    static void TearDownTestSuite() { shared.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        clearVirtualFiles();
    }
    void TearDown() override { clearVirtualFiles(); }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Creates the parent folders, so a name such as game/track01.bin needs no preparation. A
    // failed write is reported as a test failure, but the path is still returned.
    QString put(const QString& name, const QByteArray& bytes) const
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        EXPECT_TRUE(writeBytes(file, bytes)) << text(file);
        return file;
    }
    QString dataTrack(const QString& name, const vcstandin::DataTrackRecipe& recipe = {}) const
    {
        return put(name, bytesOf(vcstandin::buildDataTrack(recipe)));
    }
    // QFile::copy neither creates folders nor replaces a file, so the target folder must already
    // exist. Tests that use a subfolder put a data track there first.
    QString mp3Track(const QString& name) const
    {
        const QString file = path(name);
        QFile::copy(shared->filePath("music.mp3"), file);
        return file;
    }
    QString cue(const QString& name, const std::vector<CueFile>& files, bool crlf = false) const
    {
        return put(name, bytesOf(vcstandin::cueSheetText(files, crlf)));
    }
    // Opens with a fresh CdImage, so the message cannot depend on a disc opened earlier in the
    // test.
    static QString openError(const QString& file)
    {
        CdImage disc;
        QString error;
        EXPECT_FALSE(disc.open(file, &error)) << text(file);
        return error;
    }

    QTemporaryDir dir;
    static inline std::unique_ptr<QTemporaryDir> shared;
};

TEST_F(CdImages, SheetWithAnMp3TrackIsRewrittenIntoTheVirtualFolder)
{
    dataTrack("game/track01.bin");
    mp3Track("game/track02.mp3");
    const QString sheet = put("game/game.cue",
                              "FILE \"track01.bin\" BINARY\r\n"
                              "  TRACK 01 MODE1/2048\r\n"
                              "    INDEX 01 00:00:00\r\n"
                              "FILE \"track02.mp3\" MP3\r\n"
                              "  TRACK 02 AUDIO\r\n"
                              "    PREGAP 00:02:00\r\n"
                              "    INDEX 01 00:00:00\r\n");
    CdImage disc;
    QString error;
    ASSERT_TRUE(disc.open(sheet, &error)) << text(error);
    // The rewritten sheet has its indentation and carriage returns removed, and the MP3 line now
    // names a WAV file. The other statements, PREGAP included, keep their text and order. It ends
    // with one empty line more than the source has.
    EXPECT_EQ(disc.virtualSheet,
              "FILE \"track01.bin\" BINARY\n"
              "TRACK 01 MODE1/2048\n"
              "INDEX 01 00:00:00\n"
              "FILE \"track02.wav\" WAVE\n"
              "TRACK 02 AUDIO\n"
              "PREGAP 00:02:00\n"
              "INDEX 01 00:00:00\n"
              "\n");
    // The sheet itself is entry 0 and the tracks follow in sheet order, so here track 2 is
    // sourceFiles[2] but virtualTracks[1].
    ASSERT_EQ(disc.sourceFiles.size(), 3);
    EXPECT_EQ(disc.sourceFiles[0].path, sheet);
    EXPECT_EQ(disc.sourceFiles[2].path, path("game/track02.mp3"));
    ASSERT_EQ(disc.virtualTracks.size(), 2);
    EXPECT_EQ(disc.virtualTracks[1].virtualName, "track02.wav");
    EXPECT_TRUE(disc.virtualTracks[1].mp3);
    EXPECT_EQ(disc.region, 1);
    // The digest is taken over a fixed prefix and the sheet's path, not over its contents, so an
    // edited sheet at the same path keeps its virtual folder.
    const QByteArray digest =
        QCryptographicHash::hash("VimoCorvisio-CD-path-v1:" + sheet.toUtf8(), QCryptographicHash::Sha256);
    EXPECT_EQ(disc.pathDigest, digest);
    // Opening only prepares the sheet. The path for the core is set by buildVirtualCue, which also
    // registers the virtual files, so it has to be called second.
    EXPECT_TRUE(disc.corePath.isEmpty());

    const QString data = path("data");
    ASSERT_TRUE(disc.buildVirtualCue(data, &error)) << text(error);
    // The first 8 bytes of the digest become the 16 hex digits of the folder name.
    const QString base = data + "/cd/" + QString::fromLatin1(digest.left(8).toHex());
    EXPECT_EQ(disc.corePath, base + "/game.cue");
    const VirtualFileEntry* memory = findVirtualFile(disc.corePath);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->kind, VirtualFileKind::Memory);
    EXPECT_EQ(memory->contents, disc.virtualSheet);
    // The three entries differ in kind: the sheet is served from memory, the MP3 track appears as
    // a WAV backed by the MP3 file, and the BIN is an alias.
    const VirtualFileEntry* wav = findVirtualFile(base + "/track02.wav");
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(wav->kind, VirtualFileKind::Mp3Track);
    EXPECT_EQ(wav->backingPath, path("game/track02.mp3"));
    ASSERT_NE(findVirtualFile(base + "/track01.bin"), nullptr);
    EXPECT_EQ(findVirtualFile(base + "/track01.bin")->kind, VirtualFileKind::Alias);
    EXPECT_FALSE(QFileInfo::exists(base)) << "nothing on disk";
}

TEST_F(CdImages, SheetWithoutMp3IsHandedOverAsItIs)
{
    dataTrack("track01.bin");
    // Four bytes are enough here, so opening a sheet does not depend on a complete WAV header.
    put("track02.wav", "RIFF");
    const QString sheet = cue("game.cue", {{"track01.bin"}, {"track02.wav", "wave", "AUDIO"}});
    CdImage disc;
    QString error;
    ASSERT_TRUE(disc.open(sheet, &error)) << text(error);
    EXPECT_TRUE(disc.virtualSheet.isEmpty());
    EXPECT_TRUE(disc.virtualTracks.isEmpty());
    // With no MP3 track the call still succeeds, but it points the core at the real sheet and
    // registers nothing.
    ASSERT_TRUE(disc.buildVirtualCue(path("data"), &error));
    EXPECT_EQ(disc.corePath, sheet);
    EXPECT_TRUE(virtualFiles().isEmpty());
}

TEST_F(CdImages, FileLinesWithinTheCoreLimits)
{
    dataTrack("t.bin");
    // "FILE \"" + name + "\" BINARY" is 14 bytes beside the name, 15 with CR.
    const QString fits = QString(108, 'a') + ".bin";
    // With the suffix the two names are 112 and 113 bytes long. The first gives 112 + 15 = 127
    // with the carriage return and just fits. The second gives 128 with it, but 127 without it, so
    // the same name passes in the sheet that has bare line feeds.
    const QString tooLong = QString(109, 'a') + ".bin";
    QFile::copy(path("t.bin"), path(fits));
    QFile::copy(path("t.bin"), path(tooLong));
    const QString accepted = cue("ok.cue", {{text(fits)}}, true);
    CdImage disc;
    QString error;
    EXPECT_TRUE(disc.open(accepted, &error)) << text(error);
    EXPECT_EQ(openError(cue("long.cue", {{text(tooLong)}}, true)),
              "Слишком длинная строка FILE в CUE (предел ядра — 127 байт).")
        << "the carriage return counts";
    EXPECT_TRUE(disc.open(cue("nocr.cue", {{text(tooLong)}}, false), &error)) << text(error);
}

// The core reads 127 bytes at a time, so the end of a longer line reaches
// it as a line of its own. It reads the sheet as it stands in the file, or
// the rewritten one when a track is MP3: only the lines it reads are
// measured, in their bytes, whatever their encoding.
TEST_F(CdImages, EveryLineTheCoreReadsWithinItsLimit)
{
    dataTrack("game/t.bin");
    mp3Track("game/m.mp3");
    put("outside.bin", "x");
    // The name is 111 bytes and its only dot comes first, so the whole of it counts as the suffix.
    // As written, the FILE line is 111 + 14 = 125 bytes and fits. Rewritten as track02 plus that
    // suffix, the name grows to 118 bytes and the line to 132, so only the sheet with an MP3 track
    // is refused.
    const QByteArray dotName = "." + QByteArray(110, 's');
    put("game/" + QString::fromLatin1(dotName), "x");
    const QByteArray tracks = "FILE \"t.bin\" BINARY\n  TRACK 01 MODE1/2352\n";
    const QByteArray mp3 = "FILE \"m.mp3\" MP3\n  TRACK 03 AUDIO\n";
    // Put behind exactly 127 bytes, this text would start the core's next read and be taken for a
    // FILE statement of its own.
    const QByteArray smuggled = "FILE \"../outside.bin\" BINARY";
    // 66 bytes of Shift-JIS, 130 once decoded as UTF-8.
    const QByteArray shiftJis = "TITLE "
        + QByteArray::fromHex("22835e83438367838b8146835c836a8362834e814583558145837783628357837a8362834f8262"
                              "826381408354834583938368836783898362834e22");
    const QString longLine = "Слишком длинная строка в CUE (предел ядра — 127 байт).";
    const QString longFileLine = "Слишком длинная строка FILE в CUE (предел ядра — 127 байт).";
    // Each line is tried in two sheets, because the rewritten sheet is trimmed and renamed and can
    // cross the limit in either direction.
    struct Case {
        const char* name;
        QByteArray line;
        QString asIs; // the error without an MP3 track, empty: accepted
        QString withMp3;
    };
    // Trimming explains most of the differences. "track" is 16 + 112 = 128 bytes as it stands and
    // 14 once trimmed, and rem128cr loses its carriage return and drops to 127. "blanks" shrinks
    // to a well-formed FILE line, so it then fails on its path instead of its length. "inflated"
    // is 4 + 60 + 28 = 92 raw bytes, but would pass 127 if each invalid byte were counted as a
    // three-byte replacement character.
    const Case cases[] = {
        {"rem127", "REM " + QByteArray(123, 'x'), {}, {}},
        {"rem127cr", "REM " + QByteArray(122, 'x') + '\r', {}, {}},
        {"rem128cr", "REM " + QByteArray(123, 'x') + '\r', longLine, {}},
        {"smuggled", "REM " + QByteArray(123, 'x') + smuggled, longLine, longLine},
        {"track", "  TRACK 02 AUDIO" + QByteArray(112, ' '), longLine, {}},
        {"blanks", QByteArray(127, ' ') + smuggled, longFileLine, "Дорожка CUE выходит за пределы папки файла CUE: ../outside.bin"},
        {"blanksInside", QByteArray(109, ' ') + "FILE \"t.bin\" BINARY", longFileLine, {}},
        {"inflated", "REM " + QByteArray(60, '\xff') + smuggled, {}, {}},
        {"shiftJis", shiftJis, {}, {}},
        {"latin1", "TITLE \"Caf\xe9\"", {}, {}},
        {"suffix", "FILE \"" + dotName + "\" BINARY", {}, longFileLine},
    };
    for (const Case& c : cases) {
        for (const bool withMp3 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withMp3 ? " with MP3" : ""));
            // The MP3 track comes last, so the line under test stands at the same place in both
            // sheets.
            const QString sheet = put("game/" + QString(c.name) + (withMp3 ? "-mp3" : "") + ".cue",
                                      tracks + c.line + '\n' + (withMp3 ? mp3 : QByteArray()));
            const QString& expected = withMp3 ? c.withMp3 : c.asIs;
            if (!expected.isEmpty()) {
                EXPECT_EQ(openError(sheet), expected);
                continue;
            }
            CdImage disc;
            QString error;
            const bool opened = disc.open(sheet, &error);
            EXPECT_TRUE(opened) << text(error);
            // FILE lines are left out because their names are rewritten. Other lines must come
            // through byte for byte apart from the trimming, even when they are not valid UTF-8,
            // as in the latin1 case.
            if (opened && withMp3 && !c.line.trimmed().startsWith("FILE")) {
                EXPECT_TRUE(disc.virtualSheet.contains("\n" + c.line.trimmed() + "\n")) << "the line's own bytes";
            }
        }
    }
}

TEST_F(CdImages, TrackCountTypesAndTheFirstDataTrack)
{
    dataTrack("t.bin");
    const QString firstDataTrack = "CUE не содержит поддерживаемую первую дорожку данных Sega CD.";
    // Builds a sheet whose first track is data and whose others are audio, with each FILE line
    // naming the same t.bin.
    auto sheetOf = [&](int count) {
        std::vector<CueFile> files(size_t(count), CueFile {"t.bin"});
        for (size_t i = 1; i < files.size(); ++i)
            files[i].track = "AUDIO";
        return files;
    };
    CdImage disc;
    QString error;
    ASSERT_TRUE(disc.open(cue("ninety-nine.cue", sheetOf(99)), &error)) << text(error);
    // The sheet plus 99 mentions of one file make 100 entries.
    EXPECT_EQ(disc.sourceFiles.size(), 100) << "duplicates kept";
    // A hundredth track is refused with the same message as a sheet that has no tracks or starts
    // with audio.
    EXPECT_EQ(openError(cue("hundred.cue", sheetOf(100))), firstDataTrack);
    EXPECT_EQ(openError(put("none.cue", "REM nothing\n")), firstDataTrack);
    EXPECT_EQ(openError(cue("audio.cue", {{"t.bin", "BINARY", "AUDIO"}})), firstDataTrack);
    // Keywords are matched in either letter case, the name may go without quotes, and the track
    // number may have a single digit.
    EXPECT_TRUE(disc.open(put("lower.cue", "file t.bin binary\n  track 1 mode2/2352\n"), &error)) << text(error);
    EXPECT_EQ(openError(cue("aiff.cue", {{"t.bin", "aiff"}})),
              "Дорожки AIFF в CUE не поддерживаются. Поддерживаются BIN, WAV, OGG и MP3.");
    EXPECT_TRUE(disc.open(cue("types.cue", {{"t.bin", "binary"}, {"t.bin", "Motorola", "AUDIO"}, {"t.bin", "ogg", "AUDIO"}}),
                          &error))
        << text(error);
}

TEST_F(CdImages, VirtualNamesAreNumberedFromTheirLines)
{
    dataTrack("t.bin");
    mp3Track("m.mp3");
    put("noext", "x");
    std::vector<CueFile> files(10, CueFile {"t.bin", "BINARY", "AUDIO"});
    // Only the first entry is a data track, which the sheet needs in order to open. The MP3 is
    // used twice to show that each mention gets a virtual name of its own.
    files[0].track = "MODE1/2048";
    files[1] = {"m.mp3", "MP3", "AUDIO"};
    files[8] = {"noext", "WAVE", "AUDIO"};
    files[9] = {"m.mp3", "mp3", "AUDIO"};
    CdImage disc;
    QString error;
    ASSERT_TRUE(disc.open(cue("ten.cue", files), &error)) << text(error);
    ASSERT_EQ(disc.virtualTracks.size(), 10);
    EXPECT_EQ(disc.virtualTracks[0].virtualName, "track01.bin");
    EXPECT_EQ(disc.virtualTracks[1].virtualName, "track02.wav");
    EXPECT_EQ(disc.virtualTracks[8].virtualName, "track09.") << "a name without a dot";
    // The number is the place of the FILE line, padded to two digits, so the tenth line gives
    // track10. The type is recognised in lower case too.
    EXPECT_EQ(disc.virtualTracks[9].virtualName, "track10.wav");
    EXPECT_TRUE(disc.virtualSheet.contains("FILE \"track10.wav\" WAVE\n"));
    EXPECT_TRUE(disc.virtualSheet.contains("FILE \"track09.\" WAVE\n"));
}

TEST_F(CdImages, TrackNamesMustStayInsideTheSheetFolder)
{
    dataTrack("game/sub/t.bin");
    // The file outside really exists, so the refusals below cannot be caused by a missing file.
    dataTrack("outside.bin");
    CdImage disc;
    QString error;
    // A backslash is read as a folder separator, and the stored path has a forward slash.
    EXPECT_TRUE(disc.open(cue("game/backslash.cue", {{"sub\\t.bin"}}), &error)) << text(error);
    EXPECT_EQ(disc.sourceFiles[1].path, path("game/sub/t.bin"));
    // Leaving sub and coming back is allowed, because it is the resolved path that must stay
    // inside the folder.
    EXPECT_TRUE(disc.open(cue("game/inner.cue", {{"sub/../sub/t.bin"}}), &error)) << text(error);
    const QString absolute = path("outside.bin");
    QString backslashedAbsolute = absolute;
    backslashedAbsolute.replace('/', '\\');
    const QString outside = QStringLiteral("Дорожка CUE выходит за пределы папки файла CUE: %1");
    const QString notRelative = QStringLiteral("В CUE нужны относительные пути к дорожкам: %1");
    // Two refusals are told apart. Names that climb out of the folder get the first. Absolute
    // paths, names with a scheme and names that resolve to the sheet's folder itself get the
    // second. The members are references, so both message strings must outlive the table.
    const struct {
        QString name;
        const QString& refusal;
    } cases[] = {
        {"..\\outside.bin", outside},
        {"../outside.bin", outside},
        {"sub/../../outside.bin", outside},
        {"..", outside},
        {absolute, notRelative},
        {backslashedAbsolute, notRelative},
        {"file://t.bin", notRelative},
        {".", notRelative},
        {"sub/..", notRelative},
        {"./", notRelative},
    };
    // The message quotes the name as the sheet wrote it, with its backslashes and dots, not the
    // resolved path.
    for (const auto& c : cases)
        EXPECT_EQ(openError(cue("game/escape.cue", {{text(c.name)}})), c.refusal.arg(c.name));
}

// A core takes every line that begins with FILE for a FILE statement. A line
// that names no file as a FILE line does would reach the core with a name
// nobody checked, so it is refused; so is a name with a quote in it, which
// the core may read another way.
TEST_F(CdImages, FileLinesThatNameNoFileAreRefused)
{
    dataTrack("game/t.bin");
    dataTrack("outside.bin");
    const QString refused = QStringLiteral("Строка FILE в CUE записана неверно: %1");
    // The shown text is the whole line without its surrounding blanks and carriage return, as the
    // second case shows; letter case and inner text are kept.
    const struct {
        QByteArray line;
        QString shown;
    } cases[] = {
        {"FILE \"../outside.bin\" BINARY junk", "FILE \"../outside.bin\" BINARY junk"},
        {"  file ../outside.bin binary junk\r", "file ../outside.bin binary junk"},
        {"FILE \"../outside.bin\"", "FILE \"../outside.bin\""},
        {"FILE \"a b\".bin BINARY", "FILE \"a b\".bin BINARY"},
        {"FILE", "FILE"},
        {"FILE \"\" BINARY", "FILE \"\" BINARY"},
        {"FILE \"../outside.bin BINARY", "FILE \"../outside.bin BINARY"},
        {"FILE t.bin\"../../outside.bin\" BINARY", "FILE t.bin\"../../outside.bin\" BINARY"},
        {"FILEX t.bin BINARY", "FILEX t.bin BINARY"},
    };
    for (const auto& c : cases) {
        // The rest of the sheet is well formed and names an existing data track, so the refusal
        // can come only from the line under test.
        const QString sheet = put("game/odd.cue",
                                  c.line + "\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                  "FILE \"t.bin\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n");
        EXPECT_EQ(openError(sheet), refused.arg(c.shown)) << c.line.toStdString();
    }
    CdImage disc;
    QString error;
    EXPECT_TRUE(disc.open(put("game/words.cue", "REM FILE \"../outside.bin\" BINARY junk\n"
                                                "FILE \"t.bin\" BINARY\n  TRACK 01 MODE1/2352\n"),
                          &error))
        << "FILE inside another statement is that statement's text: " << text(error);
}

// The one reading of FILE lines that the disc opener and online play's media
// share.
TEST(CueFileLines, EachLineIsReadAsTheCoreTakesIt)
{
    using Kind = CueFileLine::Kind;
    // Name and type keep the letter case of the line, and both stay empty unless the kind is File.
    // The reader looks only at the form of a line: "../up.bin" is an ordinary File here, and
    // whether the path is allowed is decided when a disc is opened.
    const struct {
        const char* line;
        Kind kind;
        const char* name;
        const char* type;
    } cases[] = {
        {"FILE \"track 01.bin\" BINARY", Kind::File, "track 01.bin", "BINARY"},
        {"  file t.bin binary\r", Kind::File, "t.bin", "binary"},
        {"FILE\t\"../up.bin\"\tWAVE  ", Kind::File, "../up.bin", "WAVE"},
        {"FILE \"\" BINARY", Kind::Malformed, "", ""},
        {"FILE \"a b\".bin BINARY", Kind::Malformed, "", ""},
        {"FILE a\"b BINARY", Kind::Malformed, "", ""},
        {"FILE \"t.bin\"", Kind::Malformed, "", ""},
        {"FILE t.bin BINARY junk", Kind::Malformed, "", ""},
        {"FILEX t.bin BINARY", Kind::Malformed, "", ""},
        {"file", Kind::Malformed, "", ""},
        {"REM FILE \"t.bin\" BINARY", Kind::Other, "", ""},
        {"  TRACK 01 MODE1/2352", Kind::Other, "", ""},
        {"", Kind::Other, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const CueFileLine read = readCueFileLine(QString::fromUtf8(c.line));
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.name, QString::fromUtf8(c.name));
        EXPECT_EQ(read.type, QString::fromUtf8(c.type));
    }
}

TEST_F(CdImages, PathAndTrackFileChecks)
{
    // A path of exactly 255 bytes passes, 256 fail.
    const QString folder = path("p");
    QDir().mkpath(folder);
    // The room is what remains for the file name after the folder and one slash. With a folder of
    // 20 bytes it is 234, so 230 letters and ".iso" give 20 + 1 + 234 = 255, and one more letter
    // gives 256.
    const int room = 255 - int(folder.toUtf8().size()) - 1;
    const QString exact = folder + '/' + QString(room - 4, 'x') + ".iso";
    const QString over = folder + '/' + QString(room - 3, 'x') + ".iso";
    // put() takes a name relative to the temporary folder, so the folder's path and the slash
    // after it are cut off.
    put(exact.mid(dir.path().size() + 1), bytesOf(vcstandin::buildDataTrack({})));
    QString error;
    EXPECT_TRUE(checkCdFilePath(exact, &error)) << text(error);
    // This file is never created, yet the message is about length, so the length is checked before
    // the file is looked for.
    EXPECT_FALSE(checkCdFilePath(over, &error));
    EXPECT_EQ(error, QStringLiteral("Слишком длинный путь к образу или дорожке (предел ядра — 255 байт): %1").arg(over));
    EXPECT_FALSE(checkCdFilePath(path("missing.iso"), &error));
    EXPECT_EQ(error, QStringLiteral("Не найден образ или дорожка: %1").arg(path("missing.iso")));

    EXPECT_EQ(openError(cue("gone.cue", {{"gone.bin"}})), QStringLiteral("Не найден образ или дорожка: %1").arg(path("gone.bin")));
    // An empty file is found but counts as unreadable, with a message different from that of a
    // missing one.
    put("empty.bin", {});
    EXPECT_EQ(openError(cue("empty.cue", {{"empty.bin"}})),
              QStringLiteral("Не удалось прочитать образ или дорожку: %1").arg(path("empty.bin")));
    // One byte over 64 KiB.
    EXPECT_EQ(openError(put("big.cue", QByteArray(65537, ' '))), "Файл CUE слишком велик.");
    EXPECT_EQ(openError(put("game.bin", "x")), "Выберите образ Sega CD: CUE, ISO или CHD.");
}

TEST_F(CdImages, HeaderRegionAnd32xMark)
{
    struct Case {
        uint32_t sectorSize;
        uint8_t regionByte;
        bool mark32x;
        int region;
    };
    // Byte 0xA1 gives region 1 and 0x64 gives region 3. Other values, here 0x00 and 'U', give 2,
    // so a header with an unfamiliar byte still has a region; 0 is left for a header that is
    // absent or cut short.
    const Case cases[] = {
        {2048, 0xA1, false, 1}, {2048, 0x64, true, 3}, {2048, 0x00, false, 2},
        {2352, 0xA1, true, 1},  {2352, 0x64, false, 3}, {2352, 'U', false, 2},
    };
    for (const Case& c : cases) {
        const QByteArray sector = bytesOf(vcstandin::buildDataTrack({c.sectorSize, 1, c.regionByte, true, c.mark32x}));
        // 544 bytes are enough for both sector sizes, since the region byte is at 523 in a
        // 2048-byte sector and at 539 in a raw one.
        EXPECT_EQ(cdHeaderRegion(sector.left(544)), c.region) << c.sectorSize << " " << int(c.regionByte);
        EXPECT_EQ(cdHeaderIs32x(sector.left(544)), c.mark32x);
    }
    const QByteArray raw = bytesOf(vcstandin::buildDataTrack({2352, 1, 0xA1, true, false}));
    EXPECT_EQ(uint8_t(raw.at(539)), 0xA1) << "the raw region byte sits at 16 + 0x20B";
    // The first 539 bytes end right before the region byte.
    EXPECT_EQ(cdHeaderRegion(raw.left(539)), 0) << "region beyond the data";
    EXPECT_EQ(cdHeaderRegion(bytesOf(vcstandin::buildDataTrack({2048, 1, 0xA1, false, false}))), 0);
}

TEST_F(CdImages, IsoAndChdImages)
{
    CdImage disc;
    QString error;
    const QString iso = dataTrack("game.iso", {2048, 16, 0x64, true, true});
    ASSERT_TRUE(disc.open(iso, &error)) << text(error);
    EXPECT_EQ(disc.region, 3);
    EXPECT_TRUE(disc.is32xDisc);
    EXPECT_EQ(disc.sourceFiles.size(), 1);
    // An ISO needs no virtual sheet, so the core gets the image's own path.
    ASSERT_TRUE(disc.buildVirtualCue(path("data"), &error));
    EXPECT_EQ(disc.corePath, iso);

    dataTrack("plain.iso", {2048, 16, 0xA1, false, false});
    // A bare ISO must have the Sega CD header, unlike the data track of a sheet further down. The
    // message gives the file name without its folder.
    EXPECT_EQ(openError(path("plain.iso")), "Файл не похож на образ Sega CD: plain.iso");
    const QString chd = put("game.chd", bytesOf(vcstandin::buildChdStub()));
    ASSERT_TRUE(disc.open(chd, &error)) << text(error);
    // The same object held a 32X disc of region 3 before, so this also shows that a successful
    // open replaces the earlier values.
    EXPECT_EQ(disc.region, 0);
    EXPECT_FALSE(disc.is32xDisc);
    // A CHD file starts with MComprHD, and this one differs in the eighth byte alone.
    put("bad.chd", "MComprHX and more");
    EXPECT_EQ(openError(path("bad.chd")), "Файл не похож на образ Sega CD: bad.chd");

    // An ISO with a same-named sheet beside it opens the sheet.
    dataTrack("pair.iso");
    // Region byte 0x64 stands in the sheet's track, so the region 3 expected below has to come
    // from the sheet.
    dataTrack("track01.bin", {2048, 16, 0x64, true, false});
    cue("pair.cue", {{"track01.bin"}});
    ASSERT_TRUE(disc.open(path("pair.iso"), &error)) << text(error);
    EXPECT_EQ(disc.imagePath, path("pair.cue"));
    EXPECT_EQ(disc.region, 3);
    EXPECT_EQ(disc.sourceFiles.size(), 2);

    // A sheet whose data track has no Sega CD header still opens.
    dataTrack("nohdr.bin", {2048, 16, 0xA1, false, false});
    ASSERT_TRUE(disc.open(cue("nohdr.cue", {{"nohdr.bin"}}), &error)) << text(error);
    EXPECT_EQ(disc.region, 0);

    // A failed open leaves the record as it was.
    EXPECT_FALSE(disc.open(path("plain.iso"), &error));
    EXPECT_EQ(disc.imagePath, path("nohdr.cue"));
}

TEST_F(CdImages, M3uListsOfUpToFourDiscs)
{
    for (const char* name : {"a.iso", "b.iso", "c.iso", "d.iso", "e.iso"})
        dataTrack(QString("discs/") + name);
    // The list mixes the accepted forms: a byte order mark, both line endings, an empty line,
    // quotes with blanks around them, a backslash and an absolute path. The line for e.iso is
    // commented out, which keeps the count at four.
    const QByteArray list = "\xEF\xBB\xBF# Disc list\r\n"
                            "\r\n"
                            "discs/a.iso\r\n"
                            "  \"discs/b.iso\"  \n"
                            "#discs/e.iso\n"
                            "discs\\c.iso\n"
                            + path("discs/d.iso").toUtf8() + "\n";
    QList<CdImage> discs;
    QString error;
    // The upper-case suffix must be recognised as a list too.
    ASSERT_TRUE(openCdImageList(put("game.M3U", list), discs, &error)) << text(error);
    ASSERT_EQ(discs.size(), 4);
    EXPECT_EQ(discs[1].imagePath, path("discs/b.iso"));
    EXPECT_EQ(discs[2].imagePath, path("discs/c.iso"));
    EXPECT_EQ(discs[3].imagePath, path("discs/d.iso")) << "absolute entries are allowed in lists";

    EXPECT_FALSE(openCdImageList(put("five.m3u", list + "discs/e.iso\n"), discs, &error));
    EXPECT_EQ(error, "Ядро поддерживает до четырёх дисков в M3U.");
    EXPECT_EQ(discs.size(), 4) << "the discs opened before stay";
    EXPECT_FALSE(openCdImageList(put("bad.m3u", "discs/a.iso\nmissing.iso\n"), discs, &error));
    EXPECT_EQ(error, QStringLiteral("Не найден образ или дорожка: %1").arg(path("missing.iso")));
    // On failure the caller's list holds the discs opened from this file before the bad entry:
    // a.iso here, and the first four in the case above. Callers must go by the result, not by the
    // size.
    EXPECT_EQ(discs.size(), 1);
    // An entry has to be a disc image, so a list inside a list is refused as a wrong file type.
    EXPECT_FALSE(openCdImageList(put("nested.m3u", "game.M3U\n"), discs, &error));
    EXPECT_EQ(error, "Выберите образ Sega CD: CUE, ISO или CHD.");
    EXPECT_FALSE(openCdImageList(put("empty.m3u", "# nothing\n\n"), discs, &error));
    EXPECT_EQ(error, "Список дисков M3U пуст.");
    // Every byte is a comment sign, so without the size limit the error would be that the list is
    // empty.
    EXPECT_FALSE(openCdImageList(put("huge.m3u", QByteArray(65537, '#')), discs, &error));
    EXPECT_EQ(error, "Не удалось прочитать список дисков M3U.");
    EXPECT_FALSE(openCdImageList(path("absent.m3u"), discs, &error));
    EXPECT_EQ(error, "Не удалось прочитать список дисков M3U.");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // The kind of file must be dealt with before such an open, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.m3u")).constData(), 0600), 0);
    EXPECT_FALSE(openCdImageList(path("pipe.m3u"), discs, &error)) << "a FIFO is refused, not waited on";
    EXPECT_EQ(error, "Не удалось прочитать список дисков M3U.");

    // A path that is not an M3U goes through the same function and gives a list of one disc.
    ASSERT_TRUE(openCdImageList(path("discs/a.iso"), discs, &error));
    EXPECT_EQ(discs.size(), 1);
}

TEST_F(CdImages, ChangedTracksAreNoticed)
{
    dataTrack("track01.bin");
    mp3Track("track02.mp3");
    CdImage disc;
    QString error;
    ASSERT_TRUE(disc.open(cue("game.cue", {{"track01.bin"}, {"track02.mp3", "MP3", "AUDIO"}}), &error));
    // The result is true while the source files still match what was recorded at opening, and
    // false with a message once one differs.
    EXPECT_TRUE(disc.imageChanged(&error)) << text(error);
    QFile track(path("track02.mp3"));
    ASSERT_TRUE(track.open(QIODevice::ReadWrite));
    // Only the modification time is changed, not the contents. Ten seconds is a step that even a
    // file system with coarse timestamps can store.
    ASSERT_TRUE(track.setFileTime(disc.sourceFiles[2].modified.addSecs(10), QFileDevice::FileModificationTime));
    track.close();
    EXPECT_FALSE(disc.imageChanged(&error));
    EXPECT_EQ(error, QStringLiteral("Образ или дорожка изменились. Откройте игру заново: %1").arg(path("track02.mp3")));
    // A file that has disappeared counts as changed as well.
    QFile::remove(path("track02.mp3"));
    EXPECT_FALSE(disc.imageChanged(&error));
}

TEST_F(CdImages, DataFolderTooLongForTheVirtualSheet)
{
    dataTrack("track01.bin");
    mp3Track("track02.mp3");
    CdImage disc;
    QString error;
    ASSERT_TRUE(disc.open(cue("game.cue", {{"track01.bin"}, {"track02.mp3", "MP3", "AUDIO"}}), &error));
    // "<data>/cd/<16 hex>/game.cue" adds 29 bytes to the data folder.
    auto dataFolder = [&](int corePathBytes) {
        const QString root = dir.path() + '/';
        return root + QString(corePathBytes - 29 - int(root.toUtf8().size()), 'd');
    };
    ASSERT_TRUE(disc.buildVirtualCue(dataFolder(239), &error)) << text(error);
    EXPECT_EQ(disc.corePath.toUtf8().size(), 239);
    // The successful call registered its files, so the table must be emptied before the check that
    // the refused call adds none.
    clearVirtualFiles();
    EXPECT_FALSE(disc.buildVirtualCue(dataFolder(240), &error));
    EXPECT_EQ(error, "Слишком длинный путь к каталогу данных для образа с MP3.");
    // The path is set even when the call fails, so a filled corePath does not mean that the
    // virtual files exist.
    EXPECT_EQ(disc.corePath.toUtf8().size(), 240);
    EXPECT_TRUE(virtualFiles().isEmpty());
}

} // namespace
