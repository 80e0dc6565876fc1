// The storybook of a Pico game from its touch-zone file and its page pack.
#include "input/pico_book.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <cmath>

namespace {

const QString kInvalidFile = QStringLiteral("Invalid Pico zone file");
const QString kUnsupportedFormat = QStringLiteral("Unsupported Pico zone format");
const QString kInvalidBounds = QStringLiteral("Invalid Pico book bounds");
const QString kInvalidGeometry = QStringLiteral("Invalid Pico zone geometry");

constexpr int kHashBytes = 32;
constexpr int kHardwarePages = 8;
// The largest quint32 value, so the cast in appendZones cannot lose part of an id.
constexpr double kMaxZoneId = 4294967295.0;

// Turns two corners into a position and a size, for both the JSON and the INI reader. {60, 760,
// 413, 1011} becomes x 60, y 760, width 353, height 251.
std::optional<QRectF> rawRectOf(const std::array<double, 4>& v)
{
    for (double number : v) {
        if (!std::isfinite(number) || number < 0)
            return std::nullopt;
    }
    // Equal or swapped corners are refused too, so an accepted rectangle has a positive width and
    // height.
    if (v[0] > 1023 || v[1] > 1023 || v[2] > 1024 || v[3] > 1024 || v[2] <= v[0] || v[3] <= v[1])
        return std::nullopt;
    return QRectF(v[0], v[1], v[2] - v[0], v[3] - v[1]);
}

// A JSON number that is a whole number within first..last.
std::optional<qint64> wholeNumber(const QJsonValue& value, double first, double last)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The limits are compared as doubles before the conversion, because converting a double that
    // does not fit the integer type is undefined.
    if (!std::isfinite(number) || number != std::floor(number) || number < first || number > last)
        return std::nullopt;
    return qint64(number);
}

// Builds a page's zones from its "rectangles"; false on a bad zone or when
// the running total passes the limit.
bool appendZones(const QJsonValue& rectangles, PicoPage& page, int& zoneTotal)
{
    // A page without a "rectangles" array is a page without zones, not an error.
    if (!rectangles.isArray())
        return true;
    for (const QJsonValue& element : rectangles.toArray()) {
        const QJsonObject zone = element.toObject();
        const std::optional<qint64> id = wholeNumber(zone.value(QLatin1String("id")), 0, kMaxZoneId);
        const std::optional<QRectF> rect = parseRawRect(zone.value(QLatin1String("bounds")));
        // The counter comes last in the test, so it counts only well-formed zones. It runs across
        // pages: zone 16384 is still accepted and the next one fails.
        if (!element.isObject() || !id || !rect || ++zoneTotal > PicoBook::kMaxZones)
            return false;
        page.zones.append(PicoZone {*rect, quint32(*id)});
    }
    return true;
}

// Fills the pages while it validates them, so a false result can leave some of them changed;
// readZoneFile then calls resetPages.
bool applyPages(const QJsonObject& object, PicoBook::Book& book)
{
    const QJsonValue pages = object.value(QLatin1String("pages"));
    const QJsonObject bookObject = object.value(QLatin1String("book")).toObject();
    if (!pages.isArray())
        return false;
    // The last page is only checked here. applyZoneFileOrder stores it later, because readPagePack
    // sets book.lastPage in between.
    if (bookObject.contains(QLatin1String("last_page"))
        && !wholeNumber(bookObject.value(QLatin1String("last_page")), 0, PicoBook::kPageCount - 1))
        return false;
    std::array<bool, PicoBook::kPageCount> seen {};
    int zoneTotal = 0;
    for (const QJsonValue& element : pages.toArray()) {
        const QJsonObject pageObject = element.toObject();
        const std::optional<qint64> index
            = wholeNumber(pageObject.value(QLatin1String("page")), 0, PicoBook::kPageCount - 1);
        // A page listed twice refuses the file. Pages may come in any order, and a page left out
        // keeps its defaults and the book's bounds.
        if (!element.isObject() || !index || seen[size_t(*index)])
            return false;
        seen[size_t(*index)] = true;
        PicoPage& page = book.pages[size_t(*index)];
        if (pageObject.contains(QLatin1String("bounds"))) {
            const std::optional<QRectF> bounds = parseRawRect(pageObject.value(QLatin1String("bounds")));
            if (!bounds)
                return false;
            page.rawRect = *bounds;
        }
        const QJsonValue hardware = pageObject.value(QLatin1String("hardware_page"));
        // Without the key a page stands for the hardware page of its own number; a present value
        // that is not a whole number within 0..7 refuses the file.
        const std::optional<qint64> hardwarePage
            = hardware.isUndefined() ? std::optional<qint64>(*index) : wholeNumber(hardware, 0, kHardwarePages - 1);
        if (!hardwarePage)
            return false;
        page.hardwarePage = int(*hardwarePage);
        if (!appendZones(pageObject.value(QLatin1String("rectangles")), page, zoneTotal))
            return false;
    }
    return true;
}

// Takes the pages of a fresh Book, whose constructor also numbers the hardware pages. The title
// and coverage are not touched.
void resetPages(PicoBook::Book& book)
{
    book.pages = PicoBook::Book().pages;
}

// 32 bytes become 64 lowercase hex digits, which name both the zone file and the pack folder.
QString digestText(const QByteArray& romHash)
{
    return QString::fromLatin1(romHash.toHex());
}

// Only a regular file is opened: a FIFO in its place would block the job
// (and the program's exit) for good.
void readZoneFileAt(const QString& path, PicoBook::Book& book, std::optional<QJsonObject>& zoneData)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a broken one. The link test lets that case go on and
    // be reported as an invalid file, while a plainly absent file leaves the status empty.
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly) || file.size() > PicoBook::kMaxZoneFileBytes) {
        book.status = kInvalidFile;
        return;
    }
    // Asking for one byte over the limit lets readZoneFile notice a file that grew after the size
    // check.
    const QByteArray bytes = file.read(PicoBook::kMaxZoneFileBytes + 1);
    PicoBook::ZoneFileReading reading = PicoBook::readZoneFile(bytes, book);
    book.status = reading.status;
    zoneData = std::move(reading.zoneData);
}

// The canonical path of a pack picture, or empty when it lies outside the
// pack, is absolute or does not exist.
QString packImagePath(const QString& packFolder, const QString& canonicalPack, const QString& image)
{
    if (image.isEmpty() || !QDir::isRelativePath(image) || canonicalPack.isEmpty())
        return {};
    // The canonical path has links and ".." resolved, so "../other.png" is compared by where it
    // really leads. The slash added to the prefix keeps a sibling folder whose name merely starts
    // with the pack's name from matching.
    const QString canonical = QFileInfo(QDir(packFolder).filePath(image)).canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(canonicalPack + QLatin1Char('/')))
        return {};
    return canonical;
}

// A pack that is absent, too large or made for another ROM is skipped without a status, and the
// book keeps what the zone file gave it.
void readPagePack(const QString& pagesFolder, const QString& digest, PicoBook::Book& book)
{
    const QString packFolder = QDir(pagesFolder).filePath(digest);
    const QFileInfo ini(QDir(packFolder).filePath(QStringLiteral("pack.ini")));
    if (!ini.isFile() || ini.size() > PicoBook::kMaxPackIniBytes)
        return;
    const QSettings pack(ini.filePath(), QSettings::IniFormat);
    // The hash inside the pack must match the folder's digest, so a pack copied under another
    // game's name is not used. A missing version reads as 0 and fails.
    if (pack.value(QStringLiteral("pack/version")).toInt() != 2
        || pack.value(QStringLiteral("pack/rom_sha256")).toString().compare(digest, Qt::CaseInsensitive) != 0)
        return;
    // The zone file has been read by now, so its title wins and the pack's only fills a gap.
    if (book.title.isEmpty())
        book.title = pack.value(QStringLiteral("pack/title")).toString();
    const std::optional<QRectF> bookRect = readRawRect(pack, QStringLiteral("book"));
    const QString canonicalPack = QFileInfo(packFolder).canonicalFilePath();
    for (int index = 0; index < PicoBook::kPageCount; ++index) {
        PicoPage& page = book.pages[size_t(index)];
        const QString group = QStringLiteral("page.%1").arg(index);
        // Later sources overwrite earlier ones: the zone file's rectangle, then the pack's book
        // rectangle, then the page's own. A rectangle that cannot be read leaves the previous one
        // in place.
        if (bookRect)
            page.rawRect = *bookRect;
        if (const std::optional<QRectF> own = readRawRect(pack, group))
            page.rawRect = *own;
        const QString image = packImagePath(packFolder, canonicalPack, pack.value(group + QLatin1String("/image")).toString());
        if (!image.isEmpty()) {
            page.imagePath = image;
            book.imagesFound = true;
        }
        // A missing key yields the page's own number and so replaces a hardware page set by the
        // zone file; applyZoneFileOrder puts that one back afterwards. A number outside 0..7
        // changes nothing.
        const int hardwarePage = pack.value(group + QLatin1String("/hardware_page"), index).toInt();
        if (hardwarePage >= 0 && hardwarePage < kHardwarePages)
            page.hardwarePage = hardwarePage;
    }
    // A missing value means the last page, and numbers outside the book are pulled in: 9 becomes
    // 6.
    book.lastPage = std::clamp(pack.value(QStringLiteral("book/last_page"), PicoBook::kPageCount - 1).toInt(), 0,
                               PicoBook::kPageCount - 1);
}

} // namespace

namespace PicoBook {

Book::Book()
{
    for (int index = 0; index < kPageCount; ++index)
        pages[size_t(index)].hardwarePage = index;
}

ZoneFileReading readZoneFile(const QByteArray& bytes, Book& book)
{
    if (bytes.size() > kMaxZoneFileBytes)
        return {kInvalidFile, std::nullopt};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An empty object is refused as an invalid file, not as an unsupported format.
    if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().isEmpty())
        return {kInvalidFile, std::nullopt};
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    // The format is settled before anything is written to the book, so an unsupported file leaves
    // it unchanged.
    if (!version.isDouble() || version.toDouble() != 1
        || object.value(QLatin1String("coordinate_space")).toString() != QLatin1String("raw-pen-10bit"))
        return {kUnsupportedFormat, std::nullopt};
    book.title = object.value(QLatin1String("title")).toString();
    book.coverage = object.value(QLatin1String("coverage")).toString();
    const std::optional<QRectF> bounds
        = parseRawRect(object.value(QLatin1String("book")).toObject().value(QLatin1String("bounds")));
    if (!bounds)
        return {kInvalidBounds, std::nullopt};
    // The book's bounds go to the pages first, so that applyPages can replace them with a page's
    // own. They are required even if every page brings its own.
    for (PicoPage& page : book.pages)
        page.rawRect = *bounds;
    if (!applyPages(object, book)) {
        resetPages(book);
        return {kInvalidGeometry, std::nullopt};
    }
    book.zonesLoaded = true;
    // The object goes back to the caller because its page order has to be applied again after the
    // pack.
    return {QString(), object};
}

// Expects an object that readZoneFile accepted: the hardware pages are stored here without another
// range check. Only keys present in the file override, so the pack's values stand for the others.
void applyZoneFileOrder(const QJsonObject& zoneData, Book& book)
{
    const QJsonObject bookObject = zoneData.value(QLatin1String("book")).toObject();
    if (bookObject.contains(QLatin1String("last_page")))
        book.lastPage = std::clamp(bookObject.value(QLatin1String("last_page")).toInt(), 0, kPageCount - 1);
    for (const QJsonValue& element : zoneData.value(QLatin1String("pages")).toArray()) {
        const QJsonObject pageObject = element.toObject();
        const int index = pageObject.value(QLatin1String("page")).toInt(-1);
        if (index >= 0 && index < kPageCount && pageObject.contains(QLatin1String("hardware_page")))
            book.pages[size_t(index)].hardwarePage = pageObject.value(QLatin1String("hardware_page")).toInt();
    }
}

} // namespace PicoBook

std::optional<QRectF> parseRawRect(const QJsonValue& value)
{
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != 4)
        return std::nullopt;
    std::array<double, 4> numbers {};
    for (int k = 0; k < 4; ++k) {
        if (!array.at(k).isDouble())
            return std::nullopt;
        numbers[size_t(k)] = array.at(k).toDouble();
    }
    return rawRectOf(numbers);
}

std::optional<QRectF> readRawRect(const QSettings& settings, const QString& group)
{
    static const char* const kKeys[] = {"raw_x_min", "raw_y_min", "raw_x_max", "raw_y_max"};
    std::array<double, 4> numbers {};
    for (int k = 0; k < 4; ++k) {
        bool ok = false;
        // A missing key gives an empty string, which does not parse as a number, so a group with
        // only some of the four keys yields no rectangle.
        numbers[size_t(k)] = settings.value(group + QLatin1Char('/') + QLatin1String(kKeys[k])).toString().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    return rawRectOf(numbers);
}

// The order of the three steps decides who wins: the zone file first, the pack over it, then the
// zone file's hardware pages and last page once more. A hash of the wrong length or a cancellation
// returns the default book with an empty status.
PicoBook::Book loadPicoBook(const QString& zonesFolder, const QString& pagesFolder, const QByteArray& romHash,
                            const std::function<bool()>& isCanceled)
{
    PicoBook::Book book;
    if (romHash.size() != kHashBytes)
        return book;
    const QString digest = digestText(romHash);
    if (isCanceled && isCanceled())
        return book;
    std::optional<QJsonObject> zoneData;
    readZoneFileAt(QDir(zonesFolder).filePath(digest + QLatin1String(".pico-zones.json")), book, zoneData);
    readPagePack(pagesFolder, digest, book);
    if (zoneData)
        PicoBook::applyZoneFileOrder(*zoneData, book);
    return book;
}
