/*
 * Copies what the VDP decoders need out of one snapshot and answers questions about it.
 * fromSnapshot fills a VdpView, whose mode queries then work from the stored registers, kind and
 * flags alone, while entry and activeLines go back through the borrowed snapshot pointer. VRAM
 * reads end in byteAt, which does the bounds check.
 */
#include "debug/ui/vdp_view.h"

#include <cstring>

namespace {

constexpr qsizetype kDeviceField = sizeof(InspectStateField::device);
constexpr qsizetype kNameField = sizeof(InspectStateField::name);

// A key of n bytes matches a field whose terminator stands at n after the
// same bytes, or a full field without one when the key fills it.
bool fieldEquals(const char* field, qsizetype fieldSize, QByteArrayView key)
{
    // Rejecting longer keys first keeps the comparison below inside the field.
    if (key.size() > fieldSize)
        return false;
    // An empty key may have a null data pointer, which memcmp must not be given.
    if (key.size() > 0 && std::memcmp(field, key.data(), size_t(key.size())) != 0)
        return false;
    // The size test comes first so that a full field is not indexed past its end. Key "VDP" does
    // not match "VDP2", whose byte 3 is not the terminator.
    return key.size() == fieldSize || field[key.size()] == '\0';
}

const InspectInfoRecord* validInfo(const DebugInspectionSnapshot& snapshot)
{
    return hasInspectionData(snapshot, true) ? snapshot.info.data() : nullptr;
}

} // namespace

qint32 entryValue(const DebugInspectionSnapshot& snapshot, QByteArrayView group, QByteArrayView parameter,
    qint32 fallback)
{
    const InspectInfoRecord* info = validInfo(snapshot);
    if (!info)
        return fallback;
    // The count comes from the record, so it is capped to the array's capacity.
    const quint32 count = qMin(info->fieldCount, InspectInfoRecord::kMaxFields);
    for (quint32 i = 0; i < count; ++i) {
        const InspectStateField& field = info->fields[i];
        // The first match wins. Only the low 32 bits survive, read as signed: 0xFFFFFFFF comes
        // back as -1.
        if (fieldEquals(field.device, kDeviceField, group) && fieldEquals(field.name, kNameField, parameter))
            return qint32(quint32(field.value));
    }
    return fallback;
}

qint32 vdpEntryValue(const DebugInspectionSnapshot& snapshot, QByteArrayView parameter, qint32 fallback)
{
    return entryValue(snapshot, "VDP", parameter, fallback);
}

bool domainUnchanged(const DebugInspectionSnapshot& older, const DebugInspectionSnapshot& newer, quint32 domain)
{
    return older.domainCaptures.value(domain) == newer.domainCaptures.value(domain);
}

VdpView VdpView::fromSnapshot(const DebugInspectionSnapshot& snapshot)
{
    VdpView view;
    // Set before the early return, so entry still works on a view without a valid record and
    // yields the fallback.
    view.snapshot = &snapshot;
    const InspectInfoRecord* info = validInfo(snapshot);
    if (!info)
        return view;
    view.vram = snapshot.domainCaptures.value(VdpDomain::Vram);
    view.cram = snapshot.domainCaptures.value(VdpDomain::Cram);
    // The size is that of the destination, so the record must supply at least 32 register bytes.
    std::memcpy(view.registers, info->videoRegisters, sizeof(view.registers));
    view.videoKind = info->videoKind();
    view.hardwareFlags = info->hardwareFlags();
    return view;
}

bool VdpView::firecore6bpp() const
{
    return (hardwareFlags & VdpHardware::HasFirecore) && (registers[24] & 0x80);
}

bool VdpView::interlace2() const
{
    // Both bits are needed: R12 = 4 is not enough. The video kind is not tested here, so callers
    // check for Mode 5 themselves.
    return (registers[12] & 6) == 6;
}

bool VdpView::h40() const
{
    return registers[12] & 1;
}

quint32 VdpView::tmsMode() const
{
    // The bits stay at their register positions: R0 = 2 with R1 = 0x10 gives 18.
    return (registers[0] & 2) | (registers[1] & 0x18);
}

quint32 VdpView::vramMask() const
{
    if (firecore6bpp())
        return 0x1FFFF;
    return videoKind == VdpKind::Mode5 ? 0xFFFF : 0x3FFF;
}

int VdpView::tileWidth() const
{
    return videoKind == VdpKind::Tms && (registers[1] & 0x10) ? 6 : 8;
}

int VdpView::tileHeight() const
{
    return videoKind == VdpKind::Mode5 && interlace2() ? 16 : 8;
}

QSize VdpView::tileSize() const
{
    return QSize(tileWidth(), tileHeight());
}

quint32 VdpView::tileBytes() const
{
    // 8 x 8 pixels of 6 bits are 384 bits, or 48 bytes.
    if (firecore6bpp())
        return 48;
    // TMS gets 32 as well, though its patterns are addressed in steps of 8 bytes; tileCount
    // returns 256 for it before dividing by this.
    return videoKind == VdpKind::Mode5 && interlace2() ? 64 : 32;
}

quint8 byteAt(const QByteArray& bytes, quint64 index)
{
    // Compared unsigned before narrowing, so a huge index cannot turn negative and pass.
    return index < quint64(bytes.size()) ? quint8(bytes.at(qsizetype(index))) : 0;
}

quint16 wordAt(const QByteArray& bytes, quint64 index)
{
    // Both bytes must fit: index 4 of 5 bytes gives 0, not half a word.
    if (index + 2 > quint64(bytes.size()))
        return 0;
    return quint16(byteAt(bytes, index) << 8 | byteAt(bytes, index + 1));
}

quint8 VdpView::vramByte(quint64 address) const
{
    return byteAt(vram, address);
}

quint16 VdpView::vramWord(quint64 address) const
{
    return wordAt(vram, address);
}

qint32 VdpView::entry(QByteArrayView parameter, qint32 fallback) const
{
    return snapshot ? vdpEntryValue(*snapshot, parameter, fallback) : fallback;
}

qint32 VdpView::activeLines() const
{
    // Used only when the snapshot has no such entry; an entry of 0 still wins over the record's
    // height.
    const qint32 height = snapshot && snapshot->info ? qint32(snapshot->info->activeHeight()) : 0;
    return entry("Active lines", height);
}
