/*
 * Records which bytes of each memory source were executed or read, two bits per byte, and counts
 * them as it goes. allocate() lays the sources out in one packed array, then
 * coverageAccessCallback() feeds events to recordAccess(), and pageBytes() and startExport() read
 * the result. m_slots is indexed by source id, and slot 0 stays unassigned. m_revision rises
 * whenever the visible data changes, and m_dirty says whether anything was recorded since the last
 * reset.
 */
#include "debug/debug_coverage_map.h"

#include "app/text_lookup.h"
#include "debug/debug_coverage_export.h"

#include <algorithm>
#include <cstring>
#include <new>

DebugCoverageSource DebugCoverageSource::fromDescriptor(const CoverageSourceDescriptor& descriptor)
{
    DebugCoverageSource source;
    source.id = descriptor.id;
    source.size = descriptor.size;
    source.execCpuMask = descriptor.execCpuMask;
    source.readCpuMask = descriptor.readCpuMask;
    source.flags = descriptor.flags;
    source.inspectDomain = descriptor.inspectDomain;
    source.inspectOffset = descriptor.inspectOffset;
    std::memcpy(source.name, descriptor.name, sizeof source.name);
    // The copied name may fill the whole array, so the last byte is forced to zero.
    source.name[sizeof source.name - 1] = 0;
    return source;
}

QString DebugCoverageSource::displayName() const
{
    return QString::fromUtf8(name, qsizetype(qstrnlen(name, sizeof name)));
}

namespace {

quint64 cellBytes(quint32 size)
{
    // Four source bytes share one cell byte, rounded up; widening first keeps the + 3 from
    // overflowing for sizes near 4 GiB.
    return (quint64(size) + 3) / 4;
}

} // namespace

DebugCoverageMap::DebugCoverageMap(const bool* hiddenFrames)
    : m_hiddenFrames(hiddenFrames)
{
}

DebugCoverageMap::~DebugCoverageMap()
{
    finishExport();
}

void DebugCoverageMap::recordAccess(const CoverageAccessEvent& event)
{
    if (!m_active || event.length == 0 || (event.kind != 1 && event.kind != 2))
        return;
    // An id outside the table is sent to slot 0, which placeDescriptors() never fills.
    Slot& slot = m_slots[event.sourceId < kSlots ? event.sourceId : 0];
    DebugCoverageSource& source = slot.source;
    const quint32 cpus = event.kind == 1 ? source.execCpuMask : source.readCpuMask;
    // An event that the source does not fully cover goes to the unknown counters with its whole
    // length, and no cell is touched. The test subtracts instead of adding so it cannot overflow:
    // for size 100, offset 98 and length 4, 100 - 98 = 2 is less than 4.
    if ((cpus & event.cpuMask) == 0 || event.offset >= source.size || source.size - event.offset < event.length) {
        (event.kind == 1 ? m_unknownCode : m_unknownData) += event.length;
        ++m_revision;
        m_dirty = true;
        return;
    }
    quint8* const cells = m_cells.data() + slot.packedOffset;
    quint64 newlySet = 0;
    quint64 both = 0;
    const quint64 end = quint64(event.offset) + event.length;
    for (quint64 i = event.offset; i < end; ++i) {
        // Kind 1 sets the low bit of the pair and kind 2 the high bit. A read of byte 5 has shift
        // 2, so it sets 2 << 2 = 8 in cells[1].
        const unsigned shift = unsigned(i % 4) * 2;
        const quint8 bit = quint8(event.kind << shift);
        quint8& cell = cells[i / 4];
        if (cell & bit)
            continue;
        // This kind's own bit is known to be clear here, so a non-zero pair means the other kind
        // got there first and the byte now counts as both.
        if ((cell >> shift) & 3)
            ++both;
        cell |= bit;
        ++newlySet;
    }
    // Repeated accesses change nothing, so the revision stays put and views need no refresh.
    if (newlySet == 0)
        return;
    (event.kind == 1 ? source.code : source.data) += newlySet;
    source.both += both;
    ++m_revision;
    m_dirty = true;
}

bool DebugCoverageMap::placeDescriptors(const QList<CoverageSourceDescriptor>& descriptors, Slots& placed,
                                        QString& error)
{
    // Slot 0 is reserved, which leaves kSlots - 1 usable ids.
    if (descriptors.isEmpty() || descriptors.size() > kSlots - 1) {
        error = translateText(QStringLiteral("Не найдены подходящие области физической памяти."));
        return false;
    }
    for (const CoverageSourceDescriptor& descriptor : descriptors) {
        // A slot that already has an id means the same id came twice. The caller passes a
        // temporary table, so a partly filled one does no harm.
        if (descriptor.id < 1 || descriptor.id >= kSlots || descriptor.size == 0 || placed[descriptor.id].source.id != 0) {
            error = translateText(QStringLiteral("Ядро вернуло неверное описание области покрытия."));
            return false;
        }
        placed[descriptor.id].source = DebugCoverageSource::fromDescriptor(descriptor);
    }
    quint64 total = 0;
    // Offsets follow ascending ids, not the order of the descriptors. Sizes 10 and 8 get offsets 0
    // and 3 and a total of 5 bytes.
    for (Slot& slot : placed) {
        if (slot.source.id == 0)
            continue;
        slot.packedOffset = total;
        total += cellBytes(slot.source.size);
        if (total > kMaxCellBytes) {
            error = translateText(QStringLiteral("Карта покрытия превышает 64 МиБ."));
            return false;
        }
    }
    return true;
}

bool DebugCoverageMap::allocate(const QList<CoverageSourceDescriptor>& descriptors, const QString& gameName,
                                const QByteArray& contentDigest, QString& error)
{
    // Placed in a local table first, so rejected descriptors leave the current map as it was.
    Slots placed {};
    if (!placeDescriptors(descriptors, placed, error))
        return false;
    quint64 total = 0;
    for (const Slot& slot : placed)
        total += slot.source.id ? cellBytes(slot.source.size) : 0;
    try {
        if (m_cells.size() == total) {
            std::fill(m_cells.begin(), m_cells.end(), 0);
        } else {
            // The old cells are freed before the new ones are requested, so both never take memory
            // at the same time.
            std::vector<quint8>().swap(m_cells);
            m_cells.resize(total);
        }
    } catch (const std::bad_alloc&) {
        // The old cells are already gone at this point, so the rest of the state is reset with
        // them.
        empty();
        error = translateText(QStringLiteral("Не удалось выделить память для карты покрытия."));
        return false;
    }
    m_slots = placed;
    m_gameName = gameName;
    m_contentDigest = contentDigest;
    m_unknownCode = 0;
    m_unknownData = 0;
    m_active = true;
    m_dirty = false;
    ++m_revision;
    return true;
}

// Drops the layout and the memory and stops recording until allocate() succeeds again; clear()
// only zeroes the results.
void DebugCoverageMap::empty()
{
    m_slots = {};
    std::vector<quint8>().swap(m_cells);
    m_gameName.clear();
    m_contentDigest.clear();
    ++m_revision;
    m_unknownCode = 0;
    m_unknownData = 0;
    m_active = false;
    m_dirty = false;
}

void DebugCoverageMap::clear()
{
    // Without recorded accesses the cells and counters are already zero, so the fill and the
    // revision change are skipped.
    if (!m_dirty)
        return;
    std::fill(m_cells.begin(), m_cells.end(), 0);
    for (Slot& slot : m_slots) {
        slot.source.code = 0;
        slot.source.data = 0;
        slot.source.both = 0;
    }
    ++m_revision;
    m_unknownCode = 0;
    m_unknownData = 0;
    m_dirty = false;
}

QList<DebugCoverageSource> DebugCoverageMap::sources() const
{
    QList<DebugCoverageSource> list;
    // Slot order gives ascending ids, the same order in which the cells are packed; the export
    // relies on this for its offsets.
    for (const Slot& slot : m_slots) {
        if (slot.source.id != 0)
            list.append(slot.source);
    }
    return list;
}

QByteArray DebugCoverageMap::pageBytes(quint32 sourceId, quint32 offset, quint32 count) const
{
    if (sourceId < 1 || sourceId >= kSlots)
        return {};
    const Slot& slot = m_slots[sourceId];
    if (offset >= slot.source.size)
        return {};
    // At most 256 bytes and never past the source's end: size 1000, offset 900 and count 256 give
    // 100.
    const quint32 n = qMin(qMin(count, 256u), slot.source.size - offset);
    QByteArray page(qsizetype(n), '\0');
    const quint8* const cells = m_cells.data() + slot.packedOffset;
    for (quint32 i = 0; i < n; ++i) {
        const quint64 at = quint64(offset) + i;
        // Each result byte is 0 for untouched, 1 for executed, 2 for read or 3 for both.
        page[i] = char((cells[at / 4] >> ((at % 4) * 2)) & 3);
    }
    return page;
}

bool DebugCoverageMap::startExport(const QString& path, QString& error)
{
    error.clear();
    if (isExporting()) {
        error = translateText(QStringLiteral("Дождитесь окончания экспорта покрытия."));
        return false;
    }
    if (path.isEmpty() || m_cells.empty()) {
        error = translateText(QStringLiteral("Для экспорта выберите файл и создайте карту покрытия."));
        return false;
    }
    // The previous job has left Running by now, so its destructor has at most the end of its
    // thread to wait for. Its status text goes with it.
    m_export.reset();
    try {
        auto job = std::make_unique<DebugCoverageExport>(path);
        // The cells are copied here, so recording may go on while the worker writes.
        DebugCoverageExport::Dataset dataset {m_gameName,   m_contentDigest,     sources(), m_unknownCode,
                                              m_unknownData, quint32(capture.console), m_cells};
        job->start(std::move(dataset));
        // Kept only once its thread has started; after a failure m_export stays null and
        // isExporting() is false.
        m_export = std::move(job);
    } catch (...) {
        error = translateText(QStringLiteral("Не удалось начать экспорт покрытия."));
        return false;
    }
    return true;
}

bool DebugCoverageMap::isExporting() const
{
    return m_export && m_export->state() == DebugCoverageExport::Running;
}

QString DebugCoverageMap::exportStatusText() const
{
    return m_export ? m_export->statusText() : QString();
}

void DebugCoverageMap::finishExport()
{
    if (m_export)
        m_export->wait();
}

void coverageAccessCallback(void* user, const void* event)
{
    auto* const map = static_cast<DebugCoverageMap*>(user);
    if (!map || !event || map->hiddenFrames())
        return;
    CoverageAccessEvent access;
    // Copied out because the raw pointer promises neither the alignment nor the type of the event.
    std::memcpy(&access, event, sizeof access);
    map->recordAccess(access);
}
