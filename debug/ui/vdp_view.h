#pragma once

#include "debug/debug_capture_types.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <QtGlobal>

// The VDP decoders: pure functions of one inspection snapshot, run on the GUI
// thread. Every byte read from a memory domain is checked against the
// domain's length; a read beyond it yields 0 unless a decoder says otherwise.

// Bits of InspectInfoRecord::hardwareFlags() the decoders test.
namespace VdpHardware {
enum : quint32 {
    SpriteZoomOff = 1u << 0, // Mode 4 and TMS sprites are never magnified
    StrictTmsMasks = 1u << 3, // Graphics II table addresses honour the R3/R4 mask bits
    Has32x = 1u << 5, // the 32X palette and frame buffers exist
    HasFirecore = 1u << 7, // the Firecore extensions exist (R24 is meaningful)
};
}

// Inspection domains the decoders read.
namespace VdpDomain {
enum : quint32 { Vram = 4, Cram = 5, Frame32x0 = 14, Frame32x1 = 15, Palette32x = 16 };
}

// InspectInfoRecord::videoKind() values; anything else decodes nothing.
namespace VdpKind {
enum : quint32 { Mode5 = 1, Mode4 = 2, Tms = 3, FirecoreBitmap = 4 };
}

// The low 32 bits of the first state field (of the first min(fieldCount,
// 384)) whose device and name equal the keys exactly; fallback without one
// or without a valid inspection record. A null or empty name key matches
// only an empty name.
qint32 entryValue(const DebugInspectionSnapshot& snapshot, QByteArrayView group, QByteArrayView parameter,
    qint32 fallback);

// entryValue with the group "VDP".
qint32 vdpEntryValue(const DebugInspectionSnapshot& snapshot, QByteArrayView parameter, qint32 fallback);

// True when both snapshots hold the same bytes for the domain (absent counts
// as empty).
bool domainUnchanged(const DebugInspectionSnapshot& older, const DebugInspectionSnapshot& newer, quint32 domain);

// The byte at index, 0 beyond the array.
quint8 byteAt(const QByteArray& bytes, quint64 index);
// The big-endian word at index, 0 when it does not fit.
quint16 wordAt(const QByteArray& bytes, quint64 index);

// What the decoders read of one snapshot. It borrows the snapshot, which must
// outlive it. Without a version 1 inspection record everything stays empty
// and zero, so that nothing decodes.
struct VdpView {
    const DebugInspectionSnapshot* snapshot = nullptr;
    QByteArray vram; // domain 4
    QByteArray cram; // domain 5
    quint8 registers[32] = {};
    quint32 videoKind = 0;
    quint32 hardwareFlags = 0;

    static VdpView fromSnapshot(const DebugInspectionSnapshot& snapshot);

    // Firecore extensions on and R24 bit 7: tiles of 6 bits per pixel.
    bool firecore6bpp() const;
    // Mode 5 interlace mode 2 ((R12 & 6) == 6): 8 x 16-pixel tiles.
    bool interlace2() const;
    // R12 bit 0: 40 cells wide.
    bool h40() const;
    // (R0 & 2) | (R1 & 0x18): 0 Graphics I, 2 Graphics II, 8 Multicolor,
    // 10 Multicolor + Graphics II, 16 Text, 18 Text + Graphics II.
    quint32 tmsMode() const;
    // 0x1FFFF with firecore6bpp, else 0xFFFF for Mode 5, else 0x3FFF.
    quint32 vramMask() const;
    int tileWidth() const;
    int tileHeight() const;
    QSize tileSize() const;
    // Bytes of one tile pattern: 48, 64 or 32.
    quint32 tileBytes() const;

    // The VRAM byte at address, 0 beyond the domain.
    quint8 vramByte(quint64 address) const;
    // The big-endian VRAM word at address, 0 when it does not fit.
    quint16 vramWord(quint64 address) const;
    // vdpEntryValue of the snapshot (fallback without one).
    qint32 entry(QByteArrayView parameter, qint32 fallback) const;
    // The "Active lines" entry, else the record's active height (0 without one).
    qint32 activeLines() const;
};
