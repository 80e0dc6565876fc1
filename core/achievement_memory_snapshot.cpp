// The achievement memory snapshot blob: written from rcheevos' region
// record, read without any host state.
#include "core/achievement_memory.h"

#include "core/rc_libretro_abi.h"

#include <QtEndian>

#include <cstring>

namespace {

// There is no terminating zero, so users of this array must pass the length 8 themselves.
constexpr char kSnapshotMagic[8] = {'V', 'C', 'A', 'C', 'H', 'S', '0', '1'};
// 8 bytes of magic, 4 of region count and 4 of data size; the table of 8-byte entries starts right
// after.
constexpr qsizetype kSnapshotHeader = 16;
// Cannot be mistaken for a real offset, since data offsets stay below kMemoryLimit.
constexpr quint32 kNoData = 0xFFFFFFFFu;

// One region of a snapshot or of the live map.
struct RegionView {
    const quint8* data;
    quint64 size;
};

// rcheevos' walk: the address falls into the region where it is smaller
// than the size, after subtracting every earlier region's size; the copy
// goes on at offset 0 of the next regions and stops at a region without data.
template <typename RegionAt>
quint32 walkRegions(quint32 count, RegionAt regionAt, quint32 address, quint8* buffer, quint32 bytes)
{
    // With regions of 4 and 8 bytes, address 6 is past the first (6 - 4 = 2) and lands at offset 2
    // of the second. An address beyond the last region leaves i at count, so nothing is copied and
    // 0 is returned.
    quint64 offset = address;
    quint32 copied = 0;
    quint32 i = 0;
    for (; i < count; ++i) {
        const RegionView region = regionAt(i);
        if (offset < region.size)
            break;
        offset -= region.size;
    }
    // Only the first region is entered at an offset. In the same example a request for 10 bytes
    // copies min(8 - 2, 10) = 6 and returns 6, so callers must expect a short count.
    for (; i < count && copied < bytes; ++i, offset = 0) {
        const RegionView region = regionAt(i);
        if (!region.data)
            break;
        const quint64 chunk = qMin<quint64>(region.size - offset, bytes - copied);
        std::memcpy(buffer + copied, region.data + offset, size_t(chunk));
        copied += quint32(chunk);
    }
    return copied;
}

bool snapshotHeaderValid(const QByteArray& blob, quint32& count, quint32& dataSize)
{
    // The length test has to come first: it is what makes the reads at offsets 8 and 12 stay
    // inside the blob.
    if (blob.size() < kSnapshotHeader || !blob.startsWith(QByteArrayView(kSnapshotMagic, 8)))
        return false;
    count = qFromBigEndian<quint32>(blob.constData() + 8);
    dataSize = qFromBigEndian<quint32>(blob.constData() + 12);
    if (count < 1 || count > quint32(kRcLibretroMaxMemoryRegions) || dataSize > AchievementMemorySnapshot::kMemoryLimit)
        return false;
    // The length must match exactly, which also puts the whole table within the blob before the
    // loop reads it. Two regions with 100 data bytes need 16 + 16 + 100 = 132.
    if (blob.size() != kSnapshotHeader + 8 * qint64(count) + qint64(dataSize))
        return false;
    quint64 total = 0;
    quint64 expectedOffset = 0;
    for (quint32 i = 0; i < count; ++i) {
        const char* entry = blob.constData() + kSnapshotHeader + 8 * i;
        const quint32 size = qFromBigEndian<quint32>(entry);
        const quint32 offset = qFromBigEndian<quint32>(entry + 4);
        // Regions without data count towards the limit as well, because they take up address
        // space.
        total += size;
        if (size == 0 || total > quint64(AchievementMemorySnapshot::kMemoryLimit))
            return false;
        if (offset == kNoData)
            continue;
        // Data must lie in region order without gaps or overlaps, so each offset equals the sum of
        // the earlier sizes that have data. The second test keeps the region inside the data area.
        if (offset != expectedOffset || quint64(offset) + size > dataSize)
            return false;
        expectedOffset += size;
    }
    // Data bytes that no region claims make the blob invalid.
    return expectedOffset == dataSize;
}

} // namespace

namespace AchievementMemorySnapshot {

bool write(const rc_libretro_memory_regions_t& regions, QByteArray& blob)
{
    blob.clear();
    const quint32 count = regions.count;
    if (count < 1 || count > quint32(kRcLibretroMaxMemoryRegions))
        return false;
    quint64 total = 0;
    quint64 dataSize = 0;
    // The first pass only checks and adds up, so the blob is sized once and a refused record
    // leaves it empty.
    for (quint32 i = 0; i < count; ++i) {
        total += regions.size[i];
        if (regions.data[i])
            dataSize += regions.size[i];
        if (regions.size[i] == 0 || total > quint64(kMemoryLimit) || dataSize > quint64(kMemoryLimit))
            return false;
    }
    // Regions that all lack data give no snapshot.
    if (dataSize == 0)
        return false;
    blob.resize(kSnapshotHeader + 8 * qsizetype(count) + qsizetype(dataSize));
    char* at = blob.data();
    std::memcpy(at, kSnapshotMagic, 8);
    qToBigEndian(count, at + 8);
    qToBigEndian(quint32(dataSize), at + 12);
    char* data = at + kSnapshotHeader + 8 * count;
    // Grows only for regions with data, giving the offsets snapshotHeaderValid expects. Sizes 100,
    // 50 without data, and 30 get offsets 0, kNoData and 100, in a blob of 16 + 24 + 130 = 170
    // bytes.
    quint32 offset = 0;
    for (quint32 i = 0; i < count; ++i) {
        char* entry = at + kSnapshotHeader + 8 * i;
        const quint32 size = quint32(regions.size[i]);
        qToBigEndian(size, entry);
        qToBigEndian(regions.data[i] ? offset : kNoData, entry + 4);
        if (regions.data[i]) {
            std::memcpy(data + offset, regions.data[i], size);
            offset += size;
        }
    }
    return true;
}

quint32 read(const QByteArray& blob, quint32 address, quint8* buffer, quint32 count)
{
    quint32 regionCount = 0;
    quint32 dataSize = 0;
    // The whole header is checked at each read, so the lambda below can use table entries and
    // offsets without further tests.
    if (!buffer || count == 0 || !snapshotHeaderValid(blob, regionCount, dataSize))
        return 0;
    const auto* table = reinterpret_cast<const uchar*>(blob.constData()) + kSnapshotHeader;
    const quint8* data = table + 8 * regionCount;
    // The lambda holds plain pointers into the blob, which is enough because the walk ends before
    // this call returns.
    return walkRegions(
        regionCount,
        [table, data](quint32 i) {
            const quint32 offset = qFromBigEndian<quint32>(table + 8 * i + 4);
            return RegionView {offset == kNoData ? nullptr : data + offset, qFromBigEndian<quint32>(table + 8 * i)};
        },
        address, buffer, count);
}

} // namespace AchievementMemorySnapshot

quint32 readAchievementMemorySnapshot(const QByteArray& blob, quint32 address, quint8* buffer, quint32 count)
{
    return AchievementMemorySnapshot::read(blob, address, buffer, count);
}

