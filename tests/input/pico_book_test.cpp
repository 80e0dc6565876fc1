/*
 * Writes zone files and picture packs into a temporary directory, loads them with loadPicoBook and
 * compares the resulting book. Both sources are found by the hex SHA-256 of the game: the zone
 * file carries it in its name, the pack is a directory named after it. Most tests start from a
 * valid zone file or pack and spoil one point, so that a refusal has one cause. A refused zone
 * file leaves a status text, while the pack is still used for its pictures. parseRawRect is tested
 * by itself for the limits of a rectangle.
 */
#include "input/pico_book.h"

#include "media/qt_printers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The raw 32 bytes, as the loader takes them. File and directory names use the 64 lower-case hex
// digits.
const QByteArray kHash = QCryptographicHash::hash("pico game", QCryptographicHash::Sha256);

// Takes two corners, not a size: rect(100, 800, 120, 820) is expected back as QRectF(100, 800, 20,
// 20).
QJsonArray rect(double x0, double y0, double x1, double y1)
{
    return QJsonArray {x0, y0, x1, y1};
}

// A file the loader accepts whatever valid pages it gets, even none. The tests overwrite or remove
// single keys of it. Pages without bounds of their own take those of the book.
QJsonObject zoneFile(const QJsonArray& pages)
{
    return QJsonObject {{"version", 1},
                        {"coordinate_space", "raw-pen-10bit"},
                        {"title", "Book"},
                        {"book", QJsonObject {{"bounds", rect(50, 700, 450, 1000)}}},
                        {"pages", pages}};
}

// The id is a QJsonValue so that a test can also pass 1.5 or -1, which must be refused.
QJsonObject zone(QJsonValue id, const QJsonArray& bounds = rect(100, 800, 120, 820))
{
    return QJsonObject {{"id", id}, {"bounds", bounds}};
}

class PicoBookTest : public ::testing::Test {
protected:
    // The order of the members matters: zones and pages are built from root, and pack from pages
    // and digest. The directory is removed together with the fixture.
    QTemporaryDir root;
    QString zones = QDir(root.path()).filePath(QStringLiteral("zones"));
    QString pages = QDir(root.path()).filePath(QStringLiteral("pages"));
    QString digest = QString::fromLatin1(kHash.toHex());
    QString pack = QDir(pages).filePath(digest);

    void SetUp() override
    {
        // Opening a QFile for writing does not create missing directories.
        QDir().mkpath(zones);
        QDir().mkpath(pack);
    }

    void writeZones(const QByteArray& bytes) const
    {
        // WriteOnly truncates, so the cases of a loop can replace each other's file. A failed
        // ASSERT leaves only this helper, not the test that called it.
        QFile file(QDir(zones).filePath(digest + QStringLiteral(".pico-zones.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void writeZones(const QJsonObject& object) const { writeZones(QJsonDocument(object).toJson()); }

    // The name may contain directories, which are created. The default bytes are no real picture:
    // the tests look at paths, not at image data.
    void writePackFile(const QString& name, const QByteArray& bytes = "picture") const
    {
        const QString path = QDir(pack).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void writePack(const QByteArray& body) const
    {
        // The digest is written in upper case although the directory name is in lower case, so the
        // comparison has to ignore case. The body must open its own section, or its keys would
        // fall into the pack section.
        writePackFile(QStringLiteral("pack.ini"),
                      "[pack]\nversion=2\nrom_sha256=" + digest.toUpper().toLatin1() + "\ntitle=Pack title\n" + body);
    }

    PicoBook::Book load() const { return loadPicoBook(zones, pages, kHash, [] { return false; }); }
};

void expectDefaultPages(const PicoBook::Book& book)
{
    for (int index = 0; index < PicoBook::kPageCount; ++index) {
        EXPECT_EQ(book.pages[size_t(index)].rawRect, QRectF(60, 760, 353, 251)) << index;
        // A page that nobody assigns stands for the hardware page of its own number.
        EXPECT_EQ(book.pages[size_t(index)].hardwarePage, index);
        EXPECT_TRUE(book.pages[size_t(index)].zones.isEmpty());
        EXPECT_TRUE(book.pages[size_t(index)].imagePath.isEmpty());
    }
}

TEST_F(PicoBookTest, WithoutFilesTheDefaultBook)
{
    const PicoBook::Book book = load();
    expectDefaultPages(book);
    // Pages count from 0, and 6 is the highest a zone file may name: page 7 is refused further
    // down.
    EXPECT_EQ(book.lastPage, 6);
    // Missing files are no error, so the status stays empty, unlike with a file that cannot be
    // used.
    EXPECT_TRUE(book.status.isEmpty());
    EXPECT_FALSE(book.zonesLoaded);
    EXPECT_FALSE(book.imagesFound);
}

TEST_F(PicoBookTest, AHashOfAnotherLengthReadsNoFile)
{
    writeZones(QByteArray("not json"));
    int probes = 0;
    // One byte short of a SHA-256. The callback counts its calls and answers false; none may
    // happen, so the length is checked before the loading work begins.
    const PicoBook::Book book = loadPicoBook(zones, pages, kHash.left(31), [&probes] { return ++probes, false; });
    EXPECT_EQ(probes, 0);
    EXPECT_TRUE(book.status.isEmpty());
    expectDefaultPages(book);
}

TEST_F(PicoBookTest, AcceptedZoneFileGivesBoundsHardwarePagesAndZones)
{
    // Page 2 uses each optional key, with the largest 32-bit id and with 0 as the limits. Page 0
    // has a string where the list of rectangles belongs, which is passed over and does not refuse
    // the file.
    QJsonObject file = zoneFile({QJsonObject {{"page", 2},
                                              {"bounds", rect(0, 0, 1024, 1024)},
                                              {"hardware_page", 7},
                                              {"rectangles", QJsonArray {zone(4294967295.0), zone(0)}}},
                                 QJsonObject {{"page", 0}, {"rectangles", "ignored"}}});
    // toObject() returns a copy, so the changed object has to be inserted again.
    QJsonObject bookObject = file.value("book").toObject();
    bookObject.insert("last_page", 3);
    file.insert("book", bookObject);
    file.insert("coverage", "partial");
    writeZones(file);
    const PicoBook::Book book = load();
    EXPECT_TRUE(book.status.isEmpty());
    EXPECT_TRUE(book.zonesLoaded);
    EXPECT_EQ(book.title, QStringLiteral("Book"));
    EXPECT_EQ(book.coverage, QStringLiteral("partial"));
    EXPECT_EQ(book.lastPage, 3);
    // Page 0 has no bounds and takes the book's: 450 - 50 = 400 wide and 1000 - 700 = 300 high.
    EXPECT_EQ(book.pages[0].rawRect, QRectF(50, 700, 400, 300));
    EXPECT_EQ(book.pages[2].rawRect, QRectF(0, 0, 1024, 1024));
    EXPECT_EQ(book.pages[2].hardwarePage, 7);
    ASSERT_EQ(book.pages[2].zones.size(), 2);
    EXPECT_EQ(book.pages[2].zones[0].id, 4294967295u);
    EXPECT_EQ(book.pages[2].zones[0].rect, QRectF(100, 800, 20, 20));
    EXPECT_EQ(book.pages[3].hardwarePage, 3);
}

TEST_F(PicoBookTest, EmptyPageListIsAccepted)
{
    writeZones(zoneFile({}));
    const PicoBook::Book book = load();
    // zonesLoaded tells that the file was accepted, not that it holds any zones.
    EXPECT_TRUE(book.zonesLoaded);
    EXPECT_TRUE(book.status.isEmpty());
}

TEST_F(PicoBookTest, RefusedZoneFilesLeaveTheirStatusAndDefaultPages)
{
    QJsonObject version2 = zoneFile({});
    version2.insert("version", 2);
    QJsonObject otherSpace = zoneFile({});
    otherSpace.insert("coordinate_space", "pixels");
    QJsonObject badBounds = zoneFile({});
    // Left and right are both 10, so the rectangle has no width.
    badBounds.insert("book", QJsonObject {{"bounds", rect(10, 10, 10, 20)}});
    QJsonArray tooMany;
    // One zone more than the limit: 16,385.
    for (int k = 0; k < PicoBook::kMaxZones + 1; ++k)
        tooMany.append(zone(k));
    const struct {
        const char* name;
        QByteArray bytes;
        const char* status;
    } cases[] = {
        {"not json", "{", "Invalid Pico zone file"},
        {"empty object", "{}", "Invalid Pico zone file"},
        {"array", "[1]", "Invalid Pico zone file"},
        {"version 2", QJsonDocument(version2).toJson(), "Unsupported Pico zone format"},
        {"coordinate space", QJsonDocument(otherSpace).toJson(), "Unsupported Pico zone format"},
        {"book bounds", QJsonDocument(badBounds).toJson(), "Invalid Pico book bounds"},
        {"page twice", QJsonDocument(zoneFile({QJsonObject {{"page", 1}}, QJsonObject {{"page", 1}}})).toJson(),
         "Invalid Pico zone geometry"},
        {"page 7", QJsonDocument(zoneFile({QJsonObject {{"page", 7}}})).toJson(), "Invalid Pico zone geometry"},
        {"hardware page 8", QJsonDocument(zoneFile({QJsonObject {{"page", 1}, {"hardware_page", 8}}})).toJson(),
         "Invalid Pico zone geometry"},
        {"zone id 1.5",
         QJsonDocument(zoneFile({QJsonObject {{"page", 1}, {"rectangles", QJsonArray {zone(1.5)}}}})).toJson(),
         "Invalid Pico zone geometry"},
        {"zone id -1",
         QJsonDocument(zoneFile({QJsonObject {{"page", 1}, {"rectangles", QJsonArray {zone(-1)}}}})).toJson(),
         "Invalid Pico zone geometry"},
        {"zone bounds", QJsonDocument(zoneFile({QJsonObject {{"page", 1}, {"rectangles", QJsonArray {zone(1, rect(1024, 0, 1024, 10))}}}})).toJson(),
         "Invalid Pico zone geometry"},
        {"16385 zones",
         QJsonDocument(zoneFile({QJsonObject {{"page", 1}, {"rectangles", tooMany}}})).toJson(QJsonDocument::Compact),
         "Invalid Pico zone geometry"},
    };
    for (const auto& c : cases) {
        writeZones(c.bytes);
        const PicoBook::Book book = load();
        EXPECT_EQ(book.status, QString::fromLatin1(c.status)) << c.name;
        EXPECT_FALSE(book.zonesLoaded) << c.name;
        // Nothing of a refused file may remain. The geometry cases have valid book bounds, and
        // still the pages go back to the default rectangle instead of the book's.
        expectDefaultPages(book);
    }
}

TEST_F(PicoBookTest, AZoneFileThatIsNoRegularFileIsRefusedWithoutBlocking)
{
    const QString path = QDir(zones).filePath(digest + QStringLiteral(".pico-zones.json"));
    // Opening a FIFO for reading normally waits for a writer, and here none ever comes. The loader
    // must notice the file type without waiting, or the test hangs.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(load().status, QStringLiteral("Invalid Pico zone file"));
    // The link cannot be created while the FIFO still has the name.
    QFile::remove(path);
    // Exists-checks follow links, so a dangling one looks like a missing file, which would give an
    // empty status. It must be refused instead.
    ASSERT_TRUE(QFile::link(QDir(zones).filePath(QStringLiteral("nowhere")), path));
    EXPECT_EQ(load().status, QStringLiteral("Invalid Pico zone file")) << "a dangling link";
}

TEST_F(PicoBookTest, ZoneLimitAndFileSizeLimit)
{
    QJsonArray most;
    for (int k = 0; k < PicoBook::kMaxZones; ++k)
        most.append(zone(k));
    // The compact form leaves room for all the zones below the size limit. The ASSERT guards the
    // subtraction that works out the padding.
    QByteArray bytes = QJsonDocument(zoneFile({QJsonObject {{"page", 1}, {"rectangles", most}}})).toJson(QJsonDocument::Compact);
    ASSERT_LE(bytes.size(), PicoBook::kMaxZoneFileBytes);
    // JSON allows spaces at the end, so they bring the file to exactly the largest size without
    // changing its content.
    writeZones(bytes + QByteArray(PicoBook::kMaxZoneFileBytes - bytes.size(), ' '));
    PicoBook::Book book = load();
    EXPECT_TRUE(book.zonesLoaded);
    EXPECT_EQ(book.pages[1].zones.size(), PicoBook::kMaxZones);

    // The same content with one more space: the size alone makes the difference.
    writeZones(bytes + QByteArray(PicoBook::kMaxZoneFileBytes + 1 - bytes.size(), ' '));
    book = load();
    EXPECT_EQ(book.status, QStringLiteral("Invalid Pico zone file"));
    EXPECT_FALSE(book.zonesLoaded);
}

TEST(PicoRawRect, Limits)
{
    // Corners may lie from 0 to 1024 inclusive, and the second must be greater on both axes. So
    // 1023 to 1024 is a valid square of side 1, while 1024 to 1024 is empty. A number given as a
    // string is not converted.
    const struct {
        QJsonValue value;
        bool valid;
    } cases[] = {
        {rect(0, 0, 1024, 1024), true},
        {rect(1023, 1023, 1024, 1024), true},
        {rect(1024, 0, 1024, 10), false},
        {rect(10, 10, 10, 20), false},
        {rect(10, 20, 20, 20), false},
        {rect(-1, 0, 10, 10), false},
        {rect(0, 0, 1025, 10), false},
        {QJsonArray {0, 0, 10}, false},
        {QJsonArray {0, "0", 10, 10}, false},
        {QJsonObject {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseRawRect(c.value).has_value(), c.valid) << QJsonDocument(QJsonArray {c.value}).toJson().constData();
}

TEST_F(PicoBookTest, PackPicturesStayInsideThePack)
{
    writePackFile(QStringLiteral("art/cover.png"));
    writePackFile(QStringLiteral("p1.png"));
    // The file must really exist. Otherwise the paths to it would be refused as missing, and the
    // test would not show that they lead outside.
    QFile outside(QDir(root.path()).filePath(QStringLiteral("outside.png")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    ASSERT_TRUE(QFile::link(outside.fileName(), QDir(pack).filePath(QStringLiteral("link.png"))));
    // Dots are allowed as long as the result stays inside: page 0 resolves to art/cover.png. Page
    // 1 climbs two levels, from pages/digest to the root where outside.png lies. The link on page
    // 3 has its name inside the pack but its target outside.
    writePack("[page.0]\nimage=art/../art/cover.png\n"
              "[page.1]\nimage=../../outside.png\n"
              "[page.2]\nimage=" + outside.fileName().toUtf8() + "\n"
              "[page.3]\nimage=link.png\n"
              "[page.4]\nimage=missing.png\n"
              "[page.5]\nimage=p1.png\n");
    const PicoBook::Book book = load();
    EXPECT_TRUE(book.imagesFound);
    EXPECT_EQ(book.title, QStringLiteral("Pack title"));
    // Compared as a canonical path, because the temporary directory may itself be reached through
    // a link.
    EXPECT_EQ(book.pages[0].imagePath, QFileInfo(QDir(pack).filePath(QStringLiteral("art/cover.png"))).canonicalFilePath());
    for (int index : {1, 2, 3, 4})
        EXPECT_TRUE(book.pages[size_t(index)].imagePath.isEmpty()) << index;
    EXPECT_FALSE(book.pages[5].imagePath.isEmpty());
}

TEST_F(PicoBookTest, PackIniSizeVersionAndDigestChecks)
{
    const QByteArray body = "[page.0]\nimage=p.png\n";
    writePackFile(QStringLiteral("p.png"));
    const QByteArray head = "[pack]\nversion=2\nrom_sha256=" + digest.toLatin1() + "\n";
    // The first two rows pad the file with a comment line. The mark and the line break take 2
    // bytes, so subtracting 2 gives exactly kMaxPackIniBytes, and subtracting 1 gives one byte too
    // many.
    const struct {
        const char* name;
        QByteArray ini;
        bool used;
    } cases[] = {
        {"65,535 bytes", head + body + "#" + QByteArray(PicoBook::kMaxPackIniBytes - head.size() - body.size() - 2, 'x') + "\n", true},
        {"65,536 bytes", head + body + "#" + QByteArray(PicoBook::kMaxPackIniBytes - head.size() - body.size() - 1, 'x') + "\n", false},
        {"version 1", "[pack]\nversion=1\nrom_sha256=" + digest.toLatin1() + "\n" + body, false},
        {"other digest", "[pack]\nversion=2\nrom_sha256=00\n" + body, false},
    };
    for (const auto& c : cases) {
        writePackFile(QStringLiteral("pack.ini"), c.ini);
        // The picture is there in all cases, so imagesFound depends on the pack.ini alone.
        EXPECT_EQ(load().imagesFound, c.used) << c.name << " " << c.ini.size();
    }
}

TEST_F(PicoBookTest, PackAndZoneFilePrecedence)
{
    writePackFile(QStringLiteral("p.png"));
    // Page 3 has a hardware page out of range and a coordinate that is no number. Both are dropped
    // singly: it keeps hardware page 3 and takes the pack's book rectangle.
    writePack("[book]\nraw_x_min=0\nraw_y_min=0\nraw_x_max=500\nraw_y_max=400\nlast_page=4\n"
              "[page.2]\nraw_x_min=10\nraw_y_min=20\nraw_x_max=110\nraw_y_max=220\nhardware_page=3\n"
              "[page.3]\nhardware_page=9\nraw_x_min=x\nraw_y_min=0\nraw_x_max=10\nraw_y_max=10\n");
    QJsonObject file = zoneFile({QJsonObject {{"page", 2}, {"hardware_page", 5}, {"bounds", rect(1, 1, 2, 2)}}});
    // Without a title in the zone file the pack's is used.
    file.remove("title");
    writeZones(file);
    const PicoBook::Book book = load();
    EXPECT_TRUE(book.zonesLoaded);
    EXPECT_EQ(book.title, QStringLiteral("Pack title"));
    // The sources win on different points. The zone file decides the hardware page, 5 over 3. The
    // pack decides the rectangle: 110 - 10 = 100 by 220 - 20 = 200, not the zone file's 1 by 1.
    EXPECT_EQ(book.pages[2].hardwarePage, 5);
    EXPECT_EQ(book.pages[2].rawRect, QRectF(10, 20, 100, 200));
    EXPECT_EQ(book.pages[3].hardwarePage, 3);
    EXPECT_EQ(book.pages[3].rawRect, QRectF(0, 0, 500, 400));
    // The zone file names no last page, so the pack's 4 applies.
    EXPECT_EQ(book.lastPage, 4);
}

TEST_F(PicoBookTest, UnsupportedZoneFileStillTakesPackPictures)
{
    writePackFile(QStringLiteral("p.png"));
    writePack("[page.1]\nimage=p.png\n");
    QJsonObject file = zoneFile({});
    file.insert("version", 2);
    writeZones(file);
    const PicoBook::Book book = load();
    // The status reports the refused zone file even though the pack was used.
    EXPECT_EQ(book.status, QStringLiteral("Unsupported Pico zone format"));
    EXPECT_FALSE(book.pages[1].imagePath.isEmpty());
}

} // namespace
