#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRectF>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QSettings;

// A touch zone of a storybook page in raw pen coordinates (10-bit space,
// 0..1023 on both axes).
struct PicoZone {
    QRectF rect;
    quint32 id = 0;
};

// One storybook page: where it lies in raw pen space, the console page it
// stands for, its picture and its touch zones.
struct PicoPage {
    static constexpr QRectF kDefaultRawRect {60, 760, 353, 251};

    QRectF rawRect = kDefaultRawRect;
    int hardwarePage = 0;
    QString imagePath;
    QList<PicoZone> zones;
};

namespace PicoBook {

constexpr int kPageCount = 7;
constexpr qint64 kMaxZoneFileBytes = 2 * 1024 * 1024;
constexpr qint64 kMaxPackIniBytes = 65535;
constexpr int kMaxZones = 16384;

// The cover and six pages as the zone file and the page pack describe them.
struct Book {
    Book();

    std::array<PicoPage, kPageCount> pages;
    int lastPage = kPageCount - 1;
    QString title;
    // English error text of the zone file; empty when there is none.
    QString status;
    QString coverage;
    bool zonesLoaded = false;
    bool imagesFound = false;
};

// The outcome of a zone file's bytes: status is empty and zoneData holds the
// file's object when it was accepted.
struct ZoneFileReading {
    QString status;
    std::optional<QJsonObject> zoneData;
};

// Applies a zone file's bytes to the book (title, coverage, rectangles,
// hardware pages and zones); a refused file leaves its status and the
// default pages.
ZoneFileReading readZoneFile(const QByteArray& bytes, Book& book);

// The zone file's hardware pages and last page, which win over the pack's.
void applyZoneFileOrder(const QJsonObject& zoneData, Book& book);

} // namespace PicoBook

// A raw rectangle [x_min, y_min, x_max, y_max]: finite, not negative, the
// minimum at most 1023, the maximum at most 1024 and above the minimum.
std::optional<QRectF> parseRawRect(const QJsonValue& value);
// The same from the keys raw_x_min, raw_y_min, raw_x_max and raw_y_max of an
// INI group.
std::optional<QRectF> readRawRect(const QSettings& settings, const QString& group);

// Reads the game's zone file "<digest>.pico-zones.json" from zonesFolder and
// its page pack "<digest>/pack.ini" from pagesFolder; romHash is the ROM's
// 32-byte SHA-256. Reads files only, on any thread; errors end up in the
// status. isCanceled is asked once, before any file is read.
PicoBook::Book loadPicoBook(const QString& zonesFolder, const QString& pagesFolder, const QByteArray& romHash,
                            const std::function<bool()>& isCanceled);
