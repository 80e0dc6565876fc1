/*
 * Writes ZIP and 7z archives into a temporary directory and checks the entries, bytes and error
 * texts that listArchiveRoms() and readArchiveRom() give for them. A test builds its file with
 * archive() or handMadeZip() and passes it to list() and read(), which return the result and the
 * error as one value. An entry is chosen by name, position and size together, so tests that skip
 * the listing spell out all three. Limits are tested on both sides, at the largest accepted value
 * and one above it.
 */
#include "media/rom_archive.h"

#include "archive_fixtures.h"
#include "qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which searches the namespace of the printed type.
void PrintTo(const ArchiveRomEntry& entry, std::ostream* out)
{
    *out << '{' << entry.name.toStdString() << ", " << entry.index << ", " << entry.size << '}';
}

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Since 13 is odd, the bytes run through all 256 values before they repeat: seed 1 gives 1, 14, 27
// and so on. Another seed changes the byte at every position, so two entries cannot be mistaken
// for each other.
QByteArray romBytes(qsizetype size, char seed = 1)
{
    QByteArray bytes(size, '\0');
    for (qsizetype k = 0; k < size; ++k)
        bytes[k] = char(k * 13 + seed);
    return bytes;
}

struct Listing {
    QList<ArchiveRomEntry> entries;
    QString error;
};

struct Reading {
    QByteArray bytes;
    QString error;
};

class RomArchiveTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp() keeps the test body from running without a directory.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Uses one fixed file name per format, so a second archive of the same format in a test
    // replaces the first. Finish with the old file before calling this again.
    QString archive(const QList<FixtureEntry>& entries, FixtureFormat format = FixtureFormat::Zip,
                    const ArchiveWriterOptions& options = {}) const
    {
        const QString file = path(format == FixtureFormat::Zip ? "game.zip" : "game.7z");
        QFile::remove(file);
        EXPECT_TRUE(writeArchive(file, format, entries, options));
        return file;
    }

    // The error starts as "stale", so a call that does not set it shows up when a test compares
    // the text.
    static Listing list(const QString& file)
    {
        Listing listing;
        listing.error = "stale";
        listing.entries = listArchiveRoms(file, &listing.error);
        return listing;
    }

    // Prefills the error in the same way as list().
    static Reading read(const QString& file, const ArchiveRomEntry& entry)
    {
        Reading reading;
        reading.error = "stale";
        reading.bytes = readArchiveRom(file, entry, &reading.error);
        return reading;
    }

private:
    QTemporaryDir m_dir;
};

// The last suffix of the file name decides. A directory called roms.zip does not count, nor does a
// bare "zip" without a dot.
TEST(IsArchivePath, ZipAnd7zInAnyCase)
{
    const std::pair<const char*, bool> cases[] = {
        {"/roms/game.zip", true}, {"GAME.ZIP", true},         {"set.7z", true},       {"set.7Z", true},
        {"game.md", false},       {"game.zip.md", false},     {"zip", false},         {"/roms.zip/game.md", false},
        {"game.tar.gz", false},   {"game.zipx", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(isArchivePath(name), expected) << name;
}

// The index counts all entries of the archive, not just candidates: game.gen is 2 because the
// directory and a.txt come before it. The symlink takes index 4 although its .md name is not
// listed, which makes Sub/Game.MD number 5.
TEST_F(RomArchiveTest, CandidatesByRegularFileAndSuffix)
{
    const QString file = archive({
        directoryEntry("docs/"),
        fileEntry("docs/a.txt", "notes"),
        fileEntry("game.gen", romBytes(600)),
        fileEntry("game.md.txt", romBytes(600)),
        symlinkEntry("x.md", "game.gen"),
        fileEntry("Sub/Game.MD", romBytes(700)),
        // Mac OS metadata is an entry of its own.
        fileEntry("__MACOSX/._game.gen", romBytes(600)),
        fileEntry("last.32x", romBytes(512)),
    });
    const Listing listing = list(file);
    EXPECT_EQ(listing.error, "");
    const QList<ArchiveRomEntry> expected {
        {"game.gen", 2, 600},
        {"Sub/Game.MD", 5, 700},
        {"__MACOSX/._game.gen", 6, 600},
        {"last.32x", 7, 512},
    };
    EXPECT_EQ(listing.entries, expected);
}

// The entries come from archiveRomSuffixes() itself, so the fixed count of 11 is what notices a
// suffix added or removed. 512 bytes is the smallest size that passes.
TEST_F(RomArchiveTest, EverySuffixIsACandidateIn7zToo)
{
    QList<FixtureEntry> entries;
    for (const QString& suffix : archiveRomSuffixes())
        entries.append(fileEntry(("rom." + suffix.toUpper()).toUtf8(), romBytes(512)));
    const Listing listing = list(archive(entries, FixtureFormat::SevenZip));
    EXPECT_EQ(listing.error, "");
    EXPECT_EQ(listing.entries.size(), 11);
}

// The text file at the end is neither listed nor allowed to disturb the reading of the two ROMs
// before it.
TEST_F(RomArchiveTest, ReadsTheChosenEntryOfZipAnd7z)
{
    for (FixtureFormat format : {FixtureFormat::Zip, FixtureFormat::SevenZip}) {
        const QString file = archive({fileEntry("a.md", romBytes(4096, 1)), fileEntry("b.sms", romBytes(70000, 2)),
                                      fileEntry("c.txt", "after")},
                                     format);
        const Listing listing = list(file);
        ASSERT_EQ(listing.entries.size(), 2) << listing.error.toStdString();
        for (const ArchiveRomEntry& entry : listing.entries) {
            const Reading reading = read(file, entry);
            EXPECT_EQ(reading.error, "");
            EXPECT_EQ(reading.bytes, entry.name == "a.md" ? romBytes(4096, 1) : romBytes(70000, 2));
        }
    }
}

// The 300-byte readme.bin is a candidate by its suffix and spoils the archive for the valid
// game.md too. read() applies the same rule, so a selection made by hand does not get round it.
TEST_F(RomArchiveTest, SmallCandidateFailsTheWholeListing)
{
    const QString file = archive({fileEntry("game.md", romBytes(1024)), fileEntry("readme.bin", romBytes(300))});
    const Listing listing = list(file);
    EXPECT_TRUE(listing.entries.isEmpty());
    EXPECT_EQ(listing.error, "Размер ROM в архиве меньше 512 байт.");
    EXPECT_EQ(read(file, {"game.md", 0, 1024}).error, "Размер ROM в архиве меньше 512 байт.");
    EXPECT_EQ(read(file, {"readme.bin", 1, 300}).error, "Размер ROM в архиве меньше 512 байт.");
}

TEST_F(RomArchiveTest, ArchiveWithAMegaLdImageIsRefused)
{
    const char* message = "Откройте исходный файл MMI напрямую. MegaLD из архивов ZIP и 7z не поддерживается.";
    const QString file = archive({fileEntry("game.md", romBytes(1024)), fileEntry("side1.MMI", "x")});
    EXPECT_EQ(list(file).error, message);
    const Reading reading = read(file, {"game.md", 0, 1024});
    EXPECT_TRUE(reading.bytes.isEmpty());
    EXPECT_EQ(reading.error, message);
}

// read() has its own answer here: it reports that index 5 is not in the archive, not that the
// archive has no ROM.
TEST_F(RomArchiveTest, NoCandidatesIsAListingFailureOnly)
{
    const QString file = archive({fileEntry("readme.txt", "text"), directoryEntry("roms/")});
    EXPECT_EQ(list(file).error, "В архиве нет поддерживаемых файлов ROM.");
    EXPECT_EQ(read(file, {"game.md", 5, 1024}).error, "Выбранный ROM не найден в архиве.");
}

TEST_F(RomArchiveTest, ChangedSelectionIsRefused)
{
    const char* changed = "Выбранный файл в архиве изменился. Откройте архив заново.";
    const QString file = archive({fileEntry("game.md", romBytes(1024)), symlinkEntry("x.md", "game.md"),
                                  fileEntry("notes.txt", romBytes(1024))});
    struct Case {
        ArchiveRomEntry selection;
        const char* error;
    };
    // The entry at the chosen index must still match in exact name, including case, and in size,
    // and must be a regular file with a ROM suffix. Indexes run from 0 to 2, so 3 finds nothing
    // and gets the other message.
    const Case cases[] = {
        {{"game.md", 0, 1024}, ""},
        {{"GAME.md", 0, 1024}, changed},
        {{"game.md", 0, 1023}, changed},
        {{"x.md", 1, 0}, changed},
        {{"notes.txt", 2, 1024}, changed},
        {{"game.md", 3, 1024}, "Выбранный ROM не найден в архиве."},
    };
    for (const Case& c : cases) {
        const Reading reading = read(file, c.selection);
        EXPECT_EQ(reading.error, c.error) << c.selection.name.toStdString() << " " << c.selection.index;
        EXPECT_EQ(reading.bytes.isEmpty(), *c.error != '\0');
    }
}

// The listing is refused as well, although ZIP encryption leaves the entry names readable.
TEST_F(RomArchiveTest, EncryptedEntryIsRefused)
{
    const QString file = archive({fileEntry("game.md", romBytes(1024))}, FixtureFormat::Zip,
                                 {"zip:encryption=zipcrypt", "secret"});
    EXPECT_EQ(list(file).error, "Зашифрованные архивы не поддерживаются.");
    EXPECT_EQ(read(file, {"game.md", 0, 1024}).error, "Зашифрованные архивы не поддерживаются.");
}

// The limit counts UTF-16 units with the suffix included: 4093 + 3 = 4096 passes and one more
// letter fails. The Cyrillic name is 8189 bytes long in UTF-8 and still passes.
TEST_F(RomArchiveTest, EntryNamesAreLimitedTo4096Units)
{
    const QByteArray longest = QByteArray(4093, 'n') + ".md";
    EXPECT_EQ(list(archive({fileEntry(longest, romBytes(512))})).entries.value(0).name, QString::fromUtf8(longest));
    // Two-byte UTF-8 letters count once each.
    const QByteArray cyrillic = QString(4093, QChar(0x0436)).toUtf8() + ".md";
    EXPECT_EQ(list(archive({fileEntry(cyrillic, romBytes(512))})).error, "");
    EXPECT_EQ(list(archive({fileEntry("n" + longest, romBytes(512))})).error,
              "Архив содержит неверное или слишком длинное имя файла.");
}

TEST_F(RomArchiveTest, AtMost4096Entries)
{
    QList<FixtureEntry> entries {fileEntry("game.md", romBytes(512))};
    // Together with game.md this makes exactly 4096 entries. The text files count towards the
    // limit although they are no candidates.
    for (int k = 1; k < 4096; ++k)
        entries.append(fileEntry(QByteArray("f") + QByteArray::number(k) + ".txt", "x"));
    const QString file = archive(entries);
    EXPECT_EQ(list(file).entries.size(), 1);
    EXPECT_EQ(read(file, {"game.md", 0, 512}).error, "");

    entries.append(fileEntry("one-more.txt", "x"));
    // Writes to the same path as file above, which is why the accepted archive is checked first.
    const QString tooMany = archive(entries);
    EXPECT_EQ(list(tooMany).error, "Архив содержит более 4096 файлов.");
    EXPECT_EQ(read(tooMany, {"game.md", 0, 512}).error, "Архив содержит более 4096 файлов.");
}

TEST_F(RomArchiveTest, ArchiveFileOf512MiBAtMost)
{
    // A valid archive whose central directory lies behind a hole.
    const qint64 limit = 536870912;
    // The probe is built just to measure the parts around the gap. The real archive needs the gap
    // passed to handMadeZip() as well, because the central directory offset recorded in its tail
    // has to include it.
    const HandMadeZip probe = handMadeZip("game.md", romBytes(1024), false, 1024);
    const qint64 gap = limit - probe.head.size() - probe.tail.size();
    ASSERT_TRUE(writeHandMadeZip(path("big.zip"), handMadeZip("game.md", romBytes(1024), false, 1024, gap), gap));
    ASSERT_EQ(QFileInfo(path("big.zip")).size(), limit);
    const Listing listing = list(path("big.zip"));
    EXPECT_EQ(listing.error, "");
    ASSERT_EQ(listing.entries.size(), 1);
    EXPECT_EQ(read(path("big.zip"), listing.entries[0]).bytes, romBytes(1024));

    // One more byte in the gap puts the file one byte over the limit, with the archive otherwise
    // consistent.
    ASSERT_TRUE(
        writeHandMadeZip(path("big.zip"), handMadeZip("game.md", romBytes(1024), false, 1024, gap + 1), gap + 1));
    EXPECT_EQ(list(path("big.zip")).error, "Архив превышает допустимый размер 512 МиБ.");
}

TEST_F(RomArchiveTest, Unpacked128MiBAtMost)
{
    const qint64 limit = 128 * kMiB;
    const QString exact = archive({filledEntry("game.md", limit, 'g')});
    const Reading whole = read(exact, {"game.md", 0, limit});
    EXPECT_EQ(whole.error, "");
    EXPECT_EQ(whole.bytes.size(), limit);
    // Counting the fill byte checks the whole content, not just its length.
    EXPECT_EQ(whole.bytes.count('g'), limit);

    // A single entry over the limit has its own message, different from the one for the sum below.
    const QString oneOver = archive({filledEntry("game.md", limit + 1)});
    EXPECT_EQ(list(oneOver).error, "Файл в архиве превышает 128 МиБ или имеет неверный размер.");

    // The byte over the total lies after the selected entry.
    const QString total = archive({filledEntry("game.md", limit - 4096), filledEntry("rest.bin", 4096),
                                   fileEntry("z.txt", "1")});
    EXPECT_EQ(read(total, {"game.md", 0, limit - 4096}).error, "Общий размер распакованных данных превышает 128 МиБ.");
    EXPECT_EQ(list(total).error, "Общий размер распакованных данных превышает 128 МиБ.");
    // Without z.txt the sum equals the limit and is accepted.
    EXPECT_EQ(list(archive({filledEntry("game.md", limit - 4096), filledEntry("rest.bin", 4096)})).entries.size(), 2);
}

TEST_F(RomArchiveTest, DataBeyondTheDeclaredSizeIsCut)
{
    // The headers declare 1 KiB; the deflate stream holds 130 MiB, of which
    // no more than 128 MiB may be unpacked.
    const QByteArray bomb = QByteArray(130 * kMiB, '\0');
    // The last argument is the declared size, so a check of the headers alone would let this
    // archive through. The unpacked bytes have to be counted as they arrive.
    ASSERT_TRUE(writeHandMadeZip(path("bomb.zip"), handMadeZip("game.md", bomb, true, 1024)));
    EXPECT_EQ(list(path("bomb.zip")).error, "Архив превышает допустимый размер распакованных данных.");
    EXPECT_EQ(read(path("bomb.zip"), {"game.md", 0, 1024}).error,
              "Архив превышает допустимый размер распакованных данных.");

    // Fewer bytes than declared: libarchive reports it.
    ASSERT_TRUE(writeHandMadeZip(path("short.zip"), handMadeZip("game.md", romBytes(600), false, 1024)));
    const Reading reading = read(path("short.zip"), {"game.md", 0, 1024});
    EXPECT_TRUE(reading.bytes.isEmpty());
    EXPECT_TRUE(reading.error.startsWith("Не удалось прочитать архив")) << reading.error.toStdString();
}

TEST_F(RomArchiveTest, RefusalsBeforeTheArchiveIsRead)
{
    // No game.rar exists, yet the answer is about the format, so the suffix is checked before the
    // file is opened.
    EXPECT_EQ(list(path("game.rar")).error, "Поддерживаются только архивы ZIP и 7z.");
    EXPECT_TRUE(list(path("missing.zip")).error.startsWith("Не удалось открыть архив: "));
    QFile junk(path("junk.7z"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly) && junk.write(QByteArray(4096, 'j')) == 4096);
    // Closing flushes the buffered bytes to disk before the archive is opened by path.
    junk.close();
    EXPECT_TRUE(list(path("junk.7z"))
                    .error.startsWith("Не удалось прочитать архив (шифрование, повреждение или неподдерживаемое сжатие): "));
}

} // namespace
