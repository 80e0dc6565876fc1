#pragma once

// Synthetic inspection snapshots of the video processor for the graphics
// window's tests: a Mode 5 console with filled VRAM and CRAM, and the
// helpers that change its registers, state fields and memories.
#include "debug/debug_capture_types.h"
#include "debug/ui/vdp_tiles.h"
#include "debug/ui/vdp_view.h"

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QSharedPointer>

#include <cstring>

namespace video_fixture {

// The record of a snapshot, copied so that it can be changed.
inline InspectInfoRecord& editInfo(DebugInspectionSnapshot& snapshot)
{
    auto copy = QSharedPointer<InspectInfoRecord>::create(*snapshot.info);
    snapshot.info = copy;
    return *copy;
}

inline void setRegister(DebugInspectionSnapshot& snapshot, int index, quint8 value)
{
    editInfo(snapshot).videoRegisters[index] = value;
}

inline void addField(DebugInspectionSnapshot& snapshot, const char* device, const char* name, quint64 value)
{
    InspectInfoRecord& info = editInfo(snapshot);
    InspectStateField& field = info.fields[info.fieldCount++];
    field.groups = 2;
    field.value = value;
    std::strncpy(field.device, device, sizeof field.device);
    std::strncpy(field.name, name, sizeof field.name);
}

inline void putWord(QByteArray& bytes, int offset, quint16 word)
{
    bytes[offset] = char(word >> 8);
    bytes[offset + 1] = char(word & 0xFF);
}

// A deterministic byte pattern: every tile of the sheet differs.
inline QByteArray patternBytes(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    quint32 state = seed;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = char(state >> 16);
    }
    return bytes;
}

// Mode 5 CRAM word i of the fixture (a packed 9-bit colour).
inline quint16 cramWord(int index)
{
    return quint16((index * 53 + 11) & 0x1FF);
}

// The colour of a packed 9-bit word, as the user should see it.
inline QRgb nineBitColour(quint16 word)
{
    return qRgb((word & 7) * 255 / 7, ((word >> 3) & 7) * 255 / 7, ((word >> 6) & 7) * 255 / 7);
}

// A Mode 5 console in H40 with 64 x 32 planes: plane A at 0xC000, plane B at
// 0xE000, the sprite table at 0xF000 (sprite 0 alone), the given frame.
inline DebugInspectionSnapshot mode5Snapshot(quint64 frame = 100, quint32 seed = 1)
{
    DebugInspectionSnapshot snapshot;
    snapshot.requestId = 1;
    snapshot.generation = 7;
    snapshot.frameNumber = frame;
    snapshot.captureMask = DebugInspectionPage::Video;
    auto info = QSharedPointer<InspectInfoRecord>::create();
    info->version = InspectInfoRecord::kVersion;
    info->size = InspectInfoRecord::kSize;
    info->systemValues[1] = 1;
    info->systemValues[2] = 320;
    info->systemValues[3] = 224;
    std::strncpy(info->systemName, "Mega Drive", sizeof info->systemName);
    info->domainCount = 1;
    info->domains[0].id = 7; // the VDP registers
    info->domains[0].size = 24;
    info->videoRegisters[2] = 0x30;
    info->videoRegisters[4] = 0x07;
    info->videoRegisters[5] = 0x78;
    info->videoRegisters[12] = 0x81;
    info->videoRegisters[16] = 0x01;
    snapshot.info = info;
    QByteArray vram = patternBytes(0x10000, seed);
    std::memset(vram.data() + 0xF000, 0, 0x280);
    QByteArray cram(128, '\0');
    for (int i = 0; i < 64; ++i)
        putWord(cram, 2 * i, cramWord(i));
    snapshot.domainCaptures.insert(VdpDomain::Vram, vram);
    snapshot.domainCaptures.insert(VdpDomain::Cram, cram);
    return snapshot;
}

// Mode 5 sprite n of the table at 0xF000.
inline void putSprite(DebugInspectionSnapshot& snapshot, int n, int x, int y, quint16 attributes, int link,
                      int size = 0)
{
    QByteArray& vram = snapshot.domainCaptures[VdpDomain::Vram];
    const int entry = 0xF000 + 8 * n;
    putWord(vram, entry, quint16(y + 128));
    putWord(vram, entry + 2, quint16((size << 8) | link));
    putWord(vram, entry + 4, attributes);
    putWord(vram, entry + 6, quint16(x + 128));
}

// The tile sheet as the decoders draw it, 16 tiles a row.
inline QImage decoderSheet(const DebugInspectionSnapshot& snapshot, quint32 palette = 0)
{
    const VdpView view = VdpView::fromSnapshot(snapshot);
    const int count = tileCount(view);
    QImage sheet(128, (count + 15) / 16 * 8, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    TileEntry entry;
    entry.palette = palette;
    for (int t = 0; t < count; ++t) {
        entry.tile = t;
        drawTile(sheet, view, entry, t % 16 * 8, t / 16 * 8, 0);
    }
    return sheet;
}

} // namespace video_fixture
