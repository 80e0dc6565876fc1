// Sega CD BIOS recognition, resolution, stored choices and import.
#include "core/bios_manager.h"
#include "tests/support/bios_images.h"
#include "tests/support/file_bytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using BiosManager::recogniseSegaCdImage;
using vcstandin::SegaCdBiosRecipe;

QByteArray imageOf(const SegaCdBiosRecipe& recipe)
{
    return toBytes(vcstandin::buildSegaCdBios(recipe));
}

// Turns the null result of a refused image into 0, which lies outside the region ids 1 to 3, so a
// test can compare recognition and refusal with one integer. The reason text still comes back
// through the error pointer.
int regionOf(const QByteArray& image, QString* error)
{
    const BiosManager::SegaCdRegion* region = recogniseSegaCdImage(image, error);
    return region ? region->id : 0;
}

// Each row changes one thing in an otherwise default recipe. The refused rows must all fail with
// the header text rather than the checksum text, so the built images have to be sound apart from
// that one change.
TEST(SegaCdBiosRecognition, HeaderRules)
{
    const QString header = QStringLiteral("не распознан оригинальный заголовок Sega CD или его регион");
    const auto withNames = [](const char* domestic, const char* overseas) {
        SegaCdBiosRecipe recipe;
        recipe.domesticName = domestic;
        recipe.overseasName = overseas;
        return recipe;
    };
    const auto withCounter = [](uint32_t counter) {
        SegaCdBiosRecipe recipe;
        recipe.programCounter = counter;
        return recipe;
    };
    const auto withRegion = [](char region) {
        SegaCdBiosRecipe recipe;
        recipe.region = region;
        return recipe;
    };
    // A region of 0 marks a refused row. The Wondermega 2 pair is the exception to the rule that
    // both names must match: its domestic name passes with the X'Eye name and fails with any other
    // tried here. The counter rows fix an even value from 0x200 to 0x1FFFE; 0x20000 equals the
    // image size of 131072 bytes, so it already points past the end.
    const struct {
        const char* name;
        SegaCdBiosRecipe recipe;
        int region;
    } cases[] = {
        {"Japan", withRegion('J'), 1},
        {"USA", withRegion('U'), 2},
        {"Europe", withRegion('E'), 3},
        {"no region letter", withRegion('X'), 0},
        {"Wondermega 2 with X'Eye", withNames("WONDERMEGA2 BOOT", "X EYE       BOOT"), 1},
        {"Wondermega 2 with another overseas name", withNames("WONDERMEGA2 BOOT", "SEGA-CD BOOT ROM"), 0},
        {"names differ", withNames("MEGA-CD BOOT ROM", "SEGA-CD BOOT ROM"), 0},
        {"both names blank", withNames("", ""), 0},
        {"padded names", withNames("  CDX BOOT ROM", "CDX BOOT ROM  "), 1},
        {"counter 0x200", withCounter(0x200), 1},
        {"counter 0x1FFFE", withCounter(0x1FFFE), 1},
        {"counter 0x1FFFF (odd)", withCounter(0x1FFFF), 0},
        {"counter 0x20000", withCounter(0x20000), 0},
        {"counter 0x1FE", withCounter(0x1FE), 0},
    };
    for (const auto& entry : cases) {
        // A fresh string for each row keeps the text of a refused row from leaking into the next
        // accepted one, which must leave it empty.
        QString error;
        EXPECT_EQ(regionOf(imageOf(entry.recipe), &error), entry.region) << entry.name;
        EXPECT_EQ(error, entry.region ? QString() : header) << entry.name;
    }
}

TEST(SegaCdBiosRecognition, SizeChecksumAndKnownDigests)
{
    QString error;
    // One byte short of the 131072 the message asks for; everything that remains is a valid image,
    // so only the length can cause the refusal.
    EXPECT_EQ(regionOf(segaCdBiosImage('J').left(131071), &error), 0);
    EXPECT_EQ(error, QStringLiteral("ожидается образ BIOS размером 131072 байта"));

    QByteArray changed = segaCdBiosImage('U');
    // Flips a single bit far behind the header, so the header rules still pass and the checksum is
    // what refuses the image.
    changed[0x4000] = char(changed.at(0x4000) ^ 0x01);
    EXPECT_EQ(regionOf(changed, &error), 0);
    EXPECT_EQ(error, QStringLiteral("контрольная сумма содержимого BIOS не совпадает"));

    // A known dump needs no header: its digest names the region.
    QByteArray broken = segaCdBiosImage('J', 7);
    // The replacement is exactly 16 characters long, so the image keeps its size and the refusal
    // that follows cannot be about the length.
    broken.replace(0x100, 16, "NOT A GENESIS   ");
    EXPECT_EQ(regionOf(broken, &error), 0);
    // The image was built for 'J', which is region 1, but its digest is registered for region 3.
    // Getting 3 back therefore proves that the digest decided and not the header.
    BiosManager::addKnownBiosDigest(BiosManager::BiosTable::SegaCd, 3, BiosManager::sha256Hex(broken));
    // A marker value shows that recognition by digest does not write to the error string at all,
    // not even to clear it.
    error = QStringLiteral("untouched");
    EXPECT_EQ(regionOf(broken, &error), 3);
    EXPECT_EQ(error, QStringLiteral("untouched"));

    // A PAC-S image is refused before its digest or header counts.
    const QByteArray pacs = segaCdBiosImage('J', 8);
    // The digest goes into both tables. If the Sega CD table were asked first, the image would
    // come back as region 1, so the refusal below fixes the order of the two checks.
    BiosManager::addKnownBiosDigest(BiosManager::BiosTable::MegaLd, 1, BiosManager::sha256Hex(pacs));
    BiosManager::addKnownBiosDigest(BiosManager::BiosTable::SegaCd, 1, BiosManager::sha256Hex(pacs));
    EXPECT_TRUE(BiosManager::isMegaLdBiosImage(pacs));
    EXPECT_EQ(regionOf(pacs, &error), 0);
    EXPECT_EQ(error, QStringLiteral("это BIOS MegaLD PAC-S, а не Sega CD"));
}

// Gives each test its own data folder, deleted when the fixture goes. The bios folder below it is
// not created here, so a test that writes nothing first runs without one.
class SegaCdBiosFolder : public ::testing::Test {
protected:
    QString data() const { return m_data.path(); }
    QString bios() const { return QDir(m_data.path()).filePath(QStringLiteral("bios")); }
    QString biosFile(const QString& name) const { return QDir(bios()).filePath(name); }
    // An empty choice asks for the automatic search; a non-empty one names the only file that may
    // be used.
    QString resolve(int region, QString* error, const QString& choice = QString()) const
    {
        return BiosManager::resolveSegaCdBios(bios(), region, error, choice);
    }

private:
    QTemporaryDir m_data;
};

// The steps build on one another in the same folder: files written for an earlier check stay and
// influence the later ones, so the blocks cannot be reordered freely.
TEST_F(SegaCdBiosFolder, ResolutionOrderAndNotes)
{
    QString error;
    EXPECT_TRUE(resolve(1, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Для региона «Япония» не найден BIOS: %1.").arg(biosFile("bios_CD_J.bin")));
    // The two values just outside the valid range of 1 to 3. They get their own text instead of
    // the one about a missing file.
    for (int region : {0, 4}) {
        EXPECT_TRUE(resolve(region, &error).isEmpty());
        EXPECT_EQ(error, QStringLiteral("Неизвестный регион Sega CD: %1.").arg(region));
    }

    // Any name below the folder, first by path case-insensitively.
    ASSERT_TRUE(writeSegaCdBios(biosFile("B/usa.bin"), 'U', 1));
    // In plain byte order 'B' (0x42) sorts before 'a' (0x61), and B/usa.bin was also written
    // first. Only a comparison that ignores case puts a/usa.bin in front.
    ASSERT_TRUE(writeSegaCdBios(biosFile("a/usa.bin"), 'U', 2));
    EXPECT_EQ(resolve(2, &error), QFileInfo(biosFile("a/usa.bin")).absoluteFilePath());
    EXPECT_TRUE(error.isEmpty());

    // A standard file of another region: the note, unless the region has an image elsewhere.
    ASSERT_TRUE(writeSegaCdBios(biosFile("bios_CD_J.bin"), 'E'));
    // The file has the Japanese standard name but holds a European image. Region 1 gets no path,
    // only the note, while region 3 below finds the same file by its content.
    EXPECT_TRUE(resolve(1, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("BIOS %1 относится к региону «Европа», ожидается «Япония».").arg(biosFile("bios_CD_J.bin")));
    EXPECT_EQ(resolve(3, &error), QFileInfo(biosFile("bios_CD_J.bin")).absoluteFilePath());
    ASSERT_TRUE(writeSegaCdBios(biosFile("japan/jp.bin"), 'J'));
    EXPECT_EQ(resolve(1, &error), QFileInfo(biosFile("japan/jp.bin")).absoluteFilePath());

    // An unrecognised standard file names its reason.
    ASSERT_TRUE(writeBytes(biosFile("bios_CD_E.bin"), QByteArray(131072, '\0')));
    // This file still holds the European image from above. Left in place, it would satisfy region
    // 3 and the broken standard file would never be reported.
    QFile::remove(biosFile("bios_CD_J.bin"));
    EXPECT_TRUE(resolve(3, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("BIOS %1 недействителен: не распознан оригинальный заголовок Sega CD или его регион.")
                         .arg(biosFile("bios_CD_E.bin")));
}

TEST_F(SegaCdBiosFolder, ExplicitChoiceHasNoFallback)
{
    // A valid standard file for region 2 lies ready, so a fallback from a bad choice would return
    // a path and fail the checks in the loop.
    ASSERT_TRUE(writeSegaCdBios(biosFile("bios_CD_U.bin"), 'U'));
    ASSERT_TRUE(writeSegaCdBios(biosFile("mine/usa.bin"), 'U', 3));
    ASSERT_TRUE(writeSegaCdBios(biosFile("mine/jp.bin"), 'J'));
    QString error;
    // A relative choice is resolved against the bios folder, and the absolute form on the next
    // line leads to the same file.
    EXPECT_EQ(resolve(2, &error, QStringLiteral("mine/usa.bin")), QFileInfo(biosFile("mine/usa.bin")).absoluteFilePath());
    EXPECT_EQ(resolve(2, &error, biosFile("mine/usa.bin")), QFileInfo(biosFile("mine/usa.bin")).absoluteFilePath());
    // One choice does not exist, the other is a good image of region 1 asked for as region 2. Both
    // get the same text with the absolute path.
    for (const char* choice : {"gone.bin", "mine/jp.bin"}) {
        EXPECT_TRUE(resolve(2, &error, QString::fromLatin1(choice)).isEmpty()) << choice;
        EXPECT_EQ(error, QStringLiteral("Выбранный BIOS недоступен или не соответствует региону: %1")
                             .arg(QFileInfo(biosFile(QString::fromLatin1(choice))).absoluteFilePath()));
    }
    EXPECT_EQ(BiosManager::segaCdStatusText(bios(), 2),
              QStringLiteral("BIOS Sega CD для региона «США» установлен: %1").arg(biosFile("bios_CD_U.bin")));
}

TEST_F(SegaCdBiosFolder, StoredChoices)
{
    ASSERT_TRUE(writeSegaCdBios(biosFile("usa.bin"), 'U'));
    const QString settingsPath = QDir(data()).filePath(QStringLiteral("settings.ini"));
    // The existing key and the comment line are there for the byte comparison below: a refused
    // save must not rewrite the file, not even with equal settings.
    ASSERT_TRUE(writeBytes(settingsPath, "[bios]\nsegaCd1=keep.bin\n; a comment\n"));
    const QByteArray before = fileBytes(settingsPath);
    QString error = QStringLiteral("untouched");
    // Region 4 is refused without a text, unlike the next call, where the region is valid but the
    // image belongs to region 2.
    EXPECT_FALSE(BiosManager::saveSegaCdChoice(data(), 4, QStringLiteral("usa.bin"), &error));
    EXPECT_EQ(error, QStringLiteral("untouched"));
    EXPECT_FALSE(BiosManager::saveSegaCdChoice(data(), 1, QStringLiteral("usa.bin"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Выбранный BIOS недоступен")));
    EXPECT_EQ(fileBytes(settingsPath), before);

    EXPECT_TRUE(BiosManager::saveSegaCdChoice(data(), 2, QStringLiteral("usa.bin"), &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(BiosManager::segaCdChoice(data(), 2), QStringLiteral("usa.bin"));
    // The stored text is returned without a look at the disk: keep.bin was never created. Saving
    // region 2 has also left region 1's key alone.
    EXPECT_EQ(BiosManager::segaCdChoice(data(), 1), QStringLiteral("keep.bin"));
    EXPECT_TRUE(BiosManager::hasSegaCdBios(data(), 2));
    // An empty choice removes the key instead of storing an empty value, which brings the region
    // back to the automatic search.
    EXPECT_TRUE(BiosManager::saveSegaCdChoice(data(), 1, QString(), &error));
    EXPECT_FALSE(QSettings(settingsPath, QSettings::IniFormat).contains(QStringLiteral("bios/segaCd1")));
}

TEST_F(SegaCdBiosFolder, TouchedFileIsVerifiedAgain)
{
    const QString path = biosFile("bios_CD_J.bin");
    ASSERT_TRUE(writeSegaCdBios(path, 'J'));
    QString error;
    // This first success is what a cached result could later be taken from; the rest of the test
    // makes sure that it is not reused for changed bytes.
    EXPECT_EQ(resolve(1, &error), path);
    QByteArray broken = segaCdBiosImage('J');
    // One changed byte outside the header breaks the checksum and leaves the size and the region
    // letter as they were.
    broken[0x300] = char(broken.at(0x300) + 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Read before the write, so the stamp set below is 10 seconds later than the one the first
    // resolve saw, however coarse the file system's times are.
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    ASSERT_EQ(file.write(broken), broken.size());
    file.close();
    // Same size; only the times tell the change (a later modification time).
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Set only after the write was closed, since flushing the data could move the time again. Qt
    // needs the file open to change its times.
    ASSERT_TRUE(file.setFileTime(modified.addSecs(10), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(resolve(1, &error).isEmpty());
    EXPECT_TRUE(error.endsWith(QStringLiteral("контрольная сумма содержимого BIOS не совпадает.")));
}

TEST_F(SegaCdBiosFolder, ManyImagesOutgrowTheCache)
{
    // The names are padded to three digits so that path order equals number order, and the region
    // letters rotate. Index 4 gives 4 % 3 = 1, the letter 'U', hence region 2 in the check below.
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_TRUE(writeSegaCdBios(biosFile(QStringLiteral("many/%1.bin").arg(i, 3, 10, QLatin1Char('0'))), "JUE"[i % 3], i));
    const QList<BiosManager::SegaCdBiosCandidate> first = BiosManager::listSegaCdImages(bios());
    ASSERT_EQ(first.size(), 300);
    EXPECT_EQ(first.front().text, QStringLiteral("000.bin \u00B7 BR 000-0000-0"));
    EXPECT_EQ(first.at(4).region, 2);
    // The second listing must be as complete and in the same order as the first, whatever the
    // cache still holds of the 300 images.
    const QList<BiosManager::SegaCdBiosCandidate> again = BiosManager::listSegaCdImages(bios());
    ASSERT_EQ(again.size(), 300);
    EXPECT_EQ(again.back().path, first.back().path);
}

// Adds a second temporary folder as the import source, so files found in the data folder
// afterwards can only have been put there by the test or by the import.
class SegaCdBiosImport : public SegaCdBiosFolder {
protected:
    QString source() const { return QDir(m_source.path()).filePath(QStringLiteral("dumps")); }
    QString sourceFile(const QString& name) const { return QDir(source()).filePath(name); }
    QStringList import(QString* error) const { return BiosManager::importSegaCdBios(source(), data(), error); }

private:
    QTemporaryDir m_source;
};

TEST_F(SegaCdBiosImport, RegionsTakeTheirStandardNames)
{
    ASSERT_TRUE(writeSegaCdBios(sourceFile("1.bin"), 'J'));
    ASSERT_TRUE(writeSegaCdBios(sourceFile("2.bin"), 'U'));
    ASSERT_TRUE(writeSegaCdBios(sourceFile("sub/3.bin"), 'E'));
    QString error;
    const QString label = QStringLiteral(" \u00B7 BR 000-0000-0");
    // The returned labels carry the source file names, although the copies are stored under the
    // standard names of their regions.
    EXPECT_EQ(import(&error), QStringList({"1.bin" + label, "2.bin" + label, "3.bin" + label}));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(fileBytes(biosFile("bios_CD_J.bin")), segaCdBiosImage('J'));
    EXPECT_EQ(fileBytes(biosFile("bios_CD_U.bin")), segaCdBiosImage('U'));
    EXPECT_EQ(fileBytes(biosFile("bios_CD_E.bin")), segaCdBiosImage('E'));
    // Hidden files are counted as well, so a temporary file left behind by the copying would make
    // the number larger than 3.
    EXPECT_EQ(QDir(bios()).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // Nothing new the second time, also from the BIOS folder itself.
    EXPECT_TRUE(import(&error).isEmpty());
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(BiosManager::importSegaCdBios(bios(), data(), &error).isEmpty());
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(SegaCdBiosImport, FurtherImagesOfARegionKeepOrHashTheirNames)
{
    // Region 1 already has an image under a name of its own, so none of the imported ones takes
    // bios_CD_J.bin.
    ASSERT_TRUE(writeSegaCdBios(biosFile("jp.bin"), 'J', 1));
    ASSERT_TRUE(writeSegaCdBios(sourceFile("a/jp.bin"), 'J', 2));
    ASSERT_TRUE(writeSegaCdBios(sourceFile("b/other.bin"), 'J', 3));
    ASSERT_TRUE(writeSegaCdBios(sourceFile("c/other.bin"), 'J', 3)); // a twin: skipped silently
    ASSERT_TRUE(writeSegaCdBios(sourceFile("d/other.bin"), 'J', 4));
    QString error;
    // Four source files give three imports: images 2, 3 and 4, with the second copy of image 3
    // left out and no error for it.
    EXPECT_EQ(import(&error).size(), 3);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QByteArray second = segaCdBiosImage('J', 2);
    // The name jp.bin is taken by different bytes, so the first 12 hex digits of the new image's
    // SHA-256 are added before the extension.
    const QString hashed = biosFile("jp-" + QString::fromLatin1(BiosManager::sha256Hex(second).left(12)) + ".bin");
    EXPECT_EQ(fileBytes(hashed), second);
    EXPECT_EQ(fileBytes(biosFile("other.bin")), segaCdBiosImage('J', 3));
    const QByteArray fourth = segaCdBiosImage('J', 4);
    EXPECT_EQ(fileBytes(biosFile("other-" + QString::fromLatin1(BiosManager::sha256Hex(fourth).left(12)) + ".bin")),
              fourth);
    EXPECT_EQ(fileBytes(biosFile("jp.bin")), segaCdBiosImage('J', 1));
}

TEST_F(SegaCdBiosImport, ProblemsAreReportedAndNothingIsReplaced)
{
    ASSERT_TRUE(QDir().mkpath(bios()));
    // A dangling link does not count as existing in a plain existence check, and writing through
    // it would create nowhere.bin. The import has to see the link itself and leave it as it is.
    ASSERT_TRUE(QFile::link(biosFile("nowhere.bin"), biosFile("bios_CD_U.bin")));
    ASSERT_TRUE(writeSegaCdBios(sourceFile("usa.bin"), 'U'));
    QString error;
    EXPECT_TRUE(import(&error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Существующий файл сохранён без замены. %1").arg(biosFile("bios_CD_U.bin")));
    EXPECT_TRUE(QFileInfo(biosFile("bios_CD_U.bin")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(biosFile("nowhere.bin")));

    QTemporaryDir empty;
    // The file has the right size but cannot be recognised, so the folder counts as one with no
    // suitable image.
    ASSERT_TRUE(writeBytes(QDir(empty.path()).filePath("blank.bin"), QByteArray(131072, '\0')));
    EXPECT_TRUE(BiosManager::importSegaCdBios(empty.path(), data(), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("В каталоге %1 не найдено подходящих образов BIOS Sega CD размером 131072 байта.")
                         .arg(empty.path()));

    // The parent exists but this entry was never created, which separates the text for a missing
    // folder from the one for a folder without images.
    const QString missing = QDir(empty.path()).filePath("missing");
    EXPECT_TRUE(BiosManager::importSegaCdBios(missing, data(), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("Каталог BIOS не найден: %1").arg(missing));
}

} // namespace
