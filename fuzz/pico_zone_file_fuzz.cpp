// Feeds arbitrary bytes to the Pico zone-file reader. A file is either
// refused with one of its four messages and default pages, or accepted with
// every rectangle inside the raw pen space and at most 16384 zones.
#include "input/pico_book.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool insideRawSpace(const QRectF& rect)
{
    return rect.x() >= 0 && rect.y() >= 0 && rect.x() <= 1023 && rect.y() <= 1023 && rect.width() > 0
        && rect.height() > 0 && rect.right() <= 1024 && rect.bottom() <= 1024;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PicoBook::Book book;
    const PicoBook::ZoneFileReading reading
        = PicoBook::readZoneFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), book);
    check(reading.status.isEmpty() == reading.zoneData.has_value());
    check(book.zonesLoaded == reading.zoneData.has_value());
    if (reading.zoneData)
        PicoBook::applyZoneFileOrder(*reading.zoneData, book);
    qsizetype zones = 0;
    for (const PicoPage& page : book.pages) {
        check(insideRawSpace(page.rawRect));
        check(page.hardwarePage >= 0 && page.hardwarePage <= 7);
        check(reading.zoneData || page.zones.isEmpty());
        for (const PicoZone& zone : page.zones)
            check(insideRawSpace(zone.rect));
        zones += page.zones.size();
    }
    check(zones <= PicoBook::kMaxZones);
    check(book.lastPage >= 0 && book.lastPage <= 6);
    return 0;
}
