// Script files: the size and encoding rules of a read, refused FIFOs and
// folders, the picture directives and their limits, and saves that never
// overwrite another program's change or lose the old file.
#include "scripting/script_file.h"
#include "scripting/script_images.h"
#include "tests/support/file_bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <chrono>
#include <csignal>
#include <future>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// googletest finds this through the namespace of QString, the global one, so it must stay outside
// the unnamed namespace below. It makes failed comparisons show readable text.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// These texts are compared whole with what the script code returns, so a changed wording there has
// to be repeated here.
const QString kUnreadable = QStringLiteral("Не удалось прочитать скрипт.");
const QString kTooLarge = QStringLiteral("Размер скрипта превышает 256 КиБ.");
const QString kNotUtf8 = QStringLiteral("Исходник скрипта должен быть текстом в UTF-8.");
const QString kBadName = QStringLiteral("Укажите имя PNG рядом со скриптом в строке -- @image имя.png.");
const QString kTooMany = QStringLiteral("Скрипт может загрузить не более 16 изображений.");
const QString kImagesTooLarge = QStringLiteral("Размер изображений превышает предел (1024 × 1024, всего 8 МиБ).");
const QString kChanged = QStringLiteral("Исходник изменился на диске. Перенесите правки перед повторным открытием.");
const QString kNotSaved = QStringLiteral("Не удалось сохранить исходник скрипта.");

QString loadFailure(const char* name)
{
    return QStringLiteral("Не удалось загрузить PNG рядом со скриптом: %1").arg(QString::fromUtf8(name));
}

// The bitwise CRC-32 that PNG chunks carry. For each bit, 0u - (crc & 1u) is all ones when the
// lowest bit is set and zero otherwise, so the polynomial is mixed in without a branch.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: 0x89 would otherwise widen to 0xFFFFFF89 and
        // disturb the upper bits.
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data; a chunk without data is thus 4 + 4 + 0 + 4 = 12 bytes.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    char crc[4];
    qToBigEndian(crc32(type + data), crc);
    return QByteArray(length, 4) + type + data + QByteArray(crc, 4);
}

// A PNG whose header claims width × height, followed by a few bytes of
// data that could never decode to that size.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // Width takes bytes 0 to 3 and height bytes 4 to 7, both big-endian. The three bytes after the
    // colour type stay zero: compression, filter and no interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", "\x78\x9c\x03\x00")
         + pngChunk("IEND", {});
}

class ScriptFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_folder.filePath(name); }

    // Returns the path so that a call can be passed straight to the function under test.
    QString writeScript(const QByteArray& source, const QString& name = QStringLiteral("t.lua")) const
    {
        // An ASSERT returns without a value and so compiles only in a void function; here EXPECT
        // has to do.
        EXPECT_TRUE(writeBytes(path(name), source));
        return path(name);
    }

    void writePng(const QString& name, int width, int height, QColor colour = Qt::red) const
    {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(colour);
        // A failed ASSERT leaves only this helper. The calling test goes on and fails later on the
        // missing picture.
        ASSERT_TRUE(image.save(path(name), "PNG"));
    }

    // Writes the source as t.lua and prepares it from disk: the true makes prepareScript read the
    // file, so the empty source passed along plays no part.
    ScriptPrepareResult prepare(const QByteArray& source) const
    {
        return prepareScript(writeScript(source), {}, true);
    }

    // A new folder for each test, removed with its contents when the fixture is destroyed.
    QTemporaryDir m_folder;
};

TEST_F(ScriptFileTest, ReadKeepsValidSourcesAndRefusesOthers)
{
    const QByteArray signature("\xEF\xBB\xBF");
    struct Case {
        const char* what;
        QByteArray bytes;
        QString error;
    };
    // The size limit is inclusive. The signature and CR LF must come back byte for byte, since a
    // save compares against these bytes. The explicit length 10 keeps the NUL and the line feed
    // behind it in the test data.
    const Case cases[] = {
        {"exactly 256 KiB", QByteArray(kScriptSourceMaxBytes, 'a'), {}},
        {"one byte more", QByteArray(kScriptSourceMaxBytes + 1, 'a'), kTooLarge},
        {"signature and CR LF", signature + "print(\"\xD0\xAF\")\r\n", {}},
        {"empty", {}, {}},
        {"NUL byte", QByteArray("print(1)\0\n", 10), kNotUtf8},
        {"cut sequence at the end", QByteArray("print(1) -- \xD0"), kNotUtf8},
        {"invalid byte", QByteArray("\xFF"), kNotUtf8},
    };
    for (const Case& entry : cases) {
        const ScriptSourceResult result = readScriptSource(writeScript(entry.bytes));
        EXPECT_EQ(result.error, entry.error) << entry.what;
        // A refused file must not hand out part of its content.
        EXPECT_EQ(result.bytes, entry.error.isEmpty() ? entry.bytes : QByteArray()) << entry.what;
    }
}

TEST_F(ScriptFileTest, FifosAndFoldersAreRefusedWithoutBlocking)
{
    const QString fifo = path(QStringLiteral("pipe.lua"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("folder.lua")));
    for (const QString& entry : {fifo, path(QStringLiteral("folder.lua")), path(QStringLiteral("missing.lua"))}) {
        // The read runs on its own thread because opening a FIFO for reading can wait forever for
        // a writer. The path is copied into the lambda.
        auto read = std::async(std::launch::async, [entry] { return readScriptSource(entry); });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Needed before FAIL returns: the destructor of a future from std::async waits for its
            // thread, so a reader still stuck in open would hang the whole test run.
            QFile writer(fifo); // releases a blocked open
            writer.open(QIODevice::WriteOnly);
            FAIL() << "blocked on " << entry.toStdString();
        }
        EXPECT_EQ(read.get().error, kUnreadable) << entry.toStdString();
    }
}

TEST_F(ScriptFileTest, DirectivesAreFoundInTheirForms)
{
    writePng(QStringLiteral("x.png"), 2, 3);
    writePng(QStringLiteral("CAPS.PNG"), 1, 1);
    struct Case {
        const char* what;
        QByteArray source;
        QStringList names;
    };
    // A directive may be indented, but needs exactly one space after the dashes and a space or tab
    // before the name. Lines that miss this form are ordinary Lua and cause no error.
    const Case cases[] = {
        {"tab", "-- @image\tx.png\n", {"x.png"}},
        {"indented, spaces, trailing spaces, CR LF", "print(1)\r\n   -- @image    x.png   \r\nprint(2)\r\n", {"x.png"}},
        {"after the signature, last line without LF", "\xEF\xBB\xBF-- @image x.png", {"x.png"}},
        {"capital extension", "-- @image CAPS.PNG\n", {"CAPS.PNG"}},
        {"same name twice", "-- @image x.png\n-- @image x.png\n", {"x.png"}},
        {"name behind the word", "-- @imagex.png\n", {}},
        {"two spaces after the dashes", "--  @image x.png\n", {}},
        {"no space after the dashes", "--@image x.png\n", {}},
        {"inside code", "print('-- @image x.png')\n", {}},
        {"empty source", {}, {}},
    };
    for (const Case& entry : cases) {
        const ScriptPrepareResult result = prepare(entry.source);
        EXPECT_EQ(result.error, QString()) << entry.what;
        EXPECT_EQ(result.source, entry.source) << entry.what;
        // Sorted because the order of the keys is not part of what is tested.
        QStringList names = result.images.keys();
        names.sort();
        EXPECT_EQ(names, entry.names) << entry.what;
    }
    const QImage image = prepare("-- @image x.png\n").images.value(QStringLiteral("x.png"));
    EXPECT_EQ(image.size(), QSize(2, 3));
    // The picture was written as plain ARGB32, so preparation has to convert it.
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST_F(ScriptFileTest, DirectiveErrorsNameTheirLineAndKeepTheSource)
{
    writePng(QStringLiteral("x.png"), 1, 1);
    QByteArray seventeen;
    // Makes p0.png to p16.png, one name more than the limit, all of them present on disk.
    for (int index = 0; index < 17; ++index) {
        const QString name = QStringLiteral("p%1.png").arg(index);
        writePng(name, 1, 1);
        seventeen += "-- @image " + name.toUtf8() + "\n";
    }
    // The picture in the subfolder exists, so its case is refused for the form of the name and not
    // for a missing file.
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("a")));
    writePng(QStringLiteral("a/b.png"), 1, 1);
    struct Case {
        const char* what;
        QByteArray source;
        QString error;
        int line;
    };
    const Case cases[] = {
        {"bare directive", "print(1)\n-- @image\n", kBadName, 2},
        {"bare directive, trailing spaces", "-- @image x.png\n-- @image   \r\n", kBadName, 2},
        {"folder part", "\n\n-- @image a/b.png\n", kBadName, 3},
        {"parent with a backslash", "-- @image ..\\x.png\n", kBadName, 1},
        {"other extension", "-- @image x.jpg\n", kBadName, 1},
        {"control character", "-- @image x\x01.png\n", kBadName, 1},
        {"name over 128 bytes", "-- @image " + QByteArray(125, 'n') + ".png\n", kBadName, 1},
        {"seventeenth name", "-- @image x.png\n" + seventeen, kTooMany, 17},
        {"missing picture", "-- @image gone.png\n", loadFailure("gone.png"), 1},
    };
    for (const Case& entry : cases) {
        const ScriptPrepareResult result = prepare(entry.source);
        EXPECT_EQ(result.error, entry.error) << entry.what;
        EXPECT_EQ(result.errorLine, entry.line) << entry.what;
        EXPECT_EQ(result.source, entry.source) << entry.what;
        EXPECT_TRUE(result.images.isEmpty()) << entry.what;
        // A bad directive sets error and its line; failure is kept for a source that could not be
        // used at all.
        EXPECT_EQ(result.failure, QString()) << entry.what;
    }
    // Cutting the last directive off leaves p0.png to p15.png, and exactly 16 pictures are
    // accepted.
    EXPECT_EQ(prepare(seventeen.left(seventeen.lastIndexOf("-- @image"))).images.size(), 16);
}

TEST_F(ScriptFileTest, PictureLimitsAndFoldersAreKept)
{
    // At four bytes a pixel, 1024 × 1024 is 4 MiB, so the two big pictures use up the total
    // exactly and dot.png goes over it.
    writePng(QStringLiteral("big1.png"), 1024, 1024);
    writePng(QStringLiteral("big2.png"), 1024, 1024, Qt::blue);
    writePng(QStringLiteral("dot.png"), 1, 1);
    // Tiny in bytes but one pixel too wide, so only the limit on the side can refuse it.
    writePng(QStringLiteral("wide.png"), 1025, 1);
    // Decoded, this would take 30000 × 30000 × 4 bytes, about 3.6 GB. The expected answer is the
    // size error and not a load failure, so the claimed size has to be judged before the pixels.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("claims.png")), pngClaiming(30000, 30000)));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("zero.png")), pngClaiming(0, 5)));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("text.png")), "not a picture"));
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("other")));
    writePng(QStringLiteral("other/away.png"), 1, 1);
    // The first argument is the target and the second the link. This link sits beside the script
    // but leads into a subfolder, whereas near.png points to a file in the same folder.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("other/away.png")), path(QStringLiteral("away.png"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("dot.png")), path(QStringLiteral("near.png"))));
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("dir.png")));
    // A valid picture padded past 8 MiB would still decode.
    const QByteArray padded = fileBytes(path(QStringLiteral("dot.png")));
    // Brings the file to one byte over the limit.
    ASSERT_TRUE(writeBytes(path(QStringLiteral("padded.png")),
                           padded + QByteArray(kScriptImageMaxBytes + 1 - padded.size(), '\0')));
    struct Case {
        const char* what;
        QByteArray source;
        QString error;
        int images;
    };
    const Case cases[] = {
        {"two 1024 squares fill 8 MiB", "-- @image big1.png\n-- @image big2.png\n", {}, 2},
        {"one pixel more", "-- @image big1.png\n-- @image big2.png\n-- @image dot.png\n", kImagesTooLarge, 0},
        {"too wide", "-- @image wide.png\n", kImagesTooLarge, 0},
        {"header claims 30000 squared", "-- @image claims.png\n", kImagesTooLarge, 0},
        {"zero width", "-- @image zero.png\n", loadFailure("zero.png"), 0},
        {"not a PNG", "-- @image text.png\n", loadFailure("text.png"), 0},
        {"link out of the folder", "-- @image away.png\n", loadFailure("away.png"), 0},
        {"link within the folder", "-- @image near.png\n", {}, 1},
        {"a folder", "-- @image dir.png\n", loadFailure("dir.png"), 0},
        {"file over 8 MiB", "-- @image padded.png\n", loadFailure("padded.png"), 0},
    };
    for (const Case& entry : cases) {
        const ScriptPrepareResult result = prepare(entry.source);
        EXPECT_EQ(result.error, entry.error) << entry.what;
        // An error leaves no pictures, not even those that fitted before it: the case with dot.png
        // expects 0, not 2.
        EXPECT_EQ(result.images.size(), entry.images) << entry.what;
    }
}

TEST_F(ScriptFileTest, PreparationUsesTheGivenSourceOrRereadsTheFile)
{
    writePng(QStringLiteral("x.png"), 1, 1);
    // The file and the edited text differ, so the returned source shows which of them was used.
    const QString script = writeScript("print('disk')\n");
    const QByteArray edited = "-- @image x.png\nprint('edited')\n";
    const ScriptPrepareResult given = prepareScript(script, edited, false);
    EXPECT_EQ(given.source, edited);
    EXPECT_EQ(given.images.size(), 1);
    // With true the file wins and the text passed in is ignored.
    EXPECT_EQ(prepareScript(script, edited, true).source, QByteArray("print('disk')\n"));

    // Text passed in is held to the same size limit as a file, and is not returned when it exceeds
    // it.
    const ScriptPrepareResult oversized = prepareScript(script, QByteArray(kScriptSourceMaxBytes + 1, 'a'), false);
    EXPECT_EQ(oversized.failure, kTooLarge);
    EXPECT_TRUE(oversized.source.isEmpty());
    // The explicit length makes this one NUL byte; the literal alone would give an empty source.
    writeScript(QByteArray("\0", 1));
    const ScriptPrepareResult unreadable = prepareScript(script, {}, true);
    EXPECT_EQ(unreadable.failure, kNotUtf8);
    EXPECT_TRUE(unreadable.source.isEmpty());
}

TEST_F(ScriptFileTest, SavingKeepsLineEndsAndTheSignature)
{
    const QByteArray original = "\xEF\xBB\xBFprint(1)\r\nprint(2)\r\n";
    const QString script = writeScript(original);
    const ScriptSourceResult read = readScriptSource(script);
    ASSERT_EQ(read.bytes, original);
    const QByteArray edited = "\xEF\xBB\xBFprint(1)\r\nprint(3)\r\n";
    // The third argument is what the caller believes is on disk; the save goes ahead only when the
    // file still holds it.
    EXPECT_EQ(saveScriptSource(script, edited, read.bytes), QString());
    EXPECT_EQ(fileBytes(script), edited);
    // The expected content is now the text just saved. Passing the bytes first read would be
    // refused as an outside change.
    EXPECT_EQ(saveScriptSource(script, original, edited), QString());
    EXPECT_EQ(fileBytes(script), original);
}

TEST_F(ScriptFileTest, AnOutsideChangeIsNeverOverwritten)
{
    const QString script = writeScript("print(1)\n");
    const QByteArray expected = readScriptSource(script).bytes;
    const QByteArray theirs = "print('other program')\n";
    ASSERT_TRUE(writeBytes(script, theirs));
    EXPECT_EQ(saveScriptSource(script, "print(2)\n", expected), kChanged);
    EXPECT_EQ(fileBytes(script), theirs);
    ASSERT_TRUE(QFile::remove(script));
    // A deleted file counts as changed too, and the save must not bring it back.
    EXPECT_EQ(saveScriptSource(script, "print(2)\n", expected), kChanged);
    EXPECT_FALSE(QFile::exists(script));
}

TEST_F(ScriptFileTest, AFailedWriteLeavesTheOldFile)
{
    const QByteArray old = "print('old')\n";
    const QString script = writeScript(old);
    // Far above the 4096-byte limit set below, yet under the 256 KiB allowed for a script, so only
    // the write itself can fail.
    const QByteArray edited(200000, '-');
    // Permission bits do not hold back a superuser, so this part would fail when run as root.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(QFile::encodeName(m_folder.path()).constData(), 0555), 0);
        // EXPECT, not ASSERT: the test must go on to restore the folder mode, without which the
        // folder could not be cleaned up.
        EXPECT_EQ(saveScriptSource(script, edited, old), kNotSaved);
        ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
        EXPECT_EQ(fileBytes(script), old);
    }
    // A file size limit makes the write fail also for a superuser.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for the whole process and
    // could also hit the output of the test run.
    const QString error = saveScriptSource(script, edited, old);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(error, kNotSaved);
    EXPECT_EQ(fileBytes(script), old);
    // Nothing else may be left in the folder, such as a half-written temporary file.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.lua")});
}

TEST_F(ScriptFileTest, JobsReportTheirResultThroughAFuture)
{
    const QString script = writeScript("print(1)\n");
    // The lambda holds its own copy of the path, so the job does not depend on this function's
    // variables.
    QFuture<ScriptSourceResult> future = runScriptFileJob([script] { return readScriptSource(script); });
    future.waitForFinished();
    ASSERT_EQ(future.resultCount(), 1);
    EXPECT_EQ(future.result().bytes, QByteArray("print(1)\n"));
}

} // namespace
