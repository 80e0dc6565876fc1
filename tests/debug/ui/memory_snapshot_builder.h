/*
 * Composes the answers to memory page requests from the settings of one scene. A test takes a
 * MemoryScene, changes the fields it cares about and calls page for an answer with bytes or error
 * for a failed one. Each page carries a newly built info record, and its default bytes follow a
 * fixed pattern that stops at the domain's end. The fields are read at every call and never
 * advance by themselves, so a test that needs a new request id or generation must set it between
 * calls.
 */
#pragma once

// Synthetic inspection snapshots shaped like the stand-in core's: a Mega
// Drive with its big-endian 68000 RAM, the Z80 RAM, VRAM, the VDP registers,
// a read-only ROM and the read-only 300-byte I/O domain.
#include "debug/debug_capture_types.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>

#include <cstring>

namespace memory_snapshots {

inline constexpr quint32 kRam = 2;
inline constexpr quint32 kZ80Ram = 3;
inline constexpr quint32 kVram = 4;
inline constexpr quint32 kVdpRegisters = 7;
inline constexpr quint32 kRom = 8;
inline constexpr quint32 kIo = 18;
inline constexpr quint32 kRamSize = 0x10000;
// Not a multiple of 16, so the last page is short: from offset 256 only 44 bytes remain.
inline constexpr quint32 kIoSize = 300;

struct DomainShape {
    quint32 id;
    quint32 size;
    bool bigEndian;
    const char* name;
};

// The list is built once and shared by reference; a scene takes its own copy, so changing a
// scene's domains leaves this one as it is.
inline const QList<DomainShape>& standInDomains()
{
    static const QList<DomainShape> domains {
        {kRam, kRamSize, true, "68000 RAM"}, {kZ80Ram, 0x2000, false, "Z80 RAM"}, {kVram, 0x10000, true, "VRAM"},
        {kVdpRegisters, 24, false, "VDP registers"}, {kRom, 0x20000, true, "ROM"}, {kIo, kIoSize, true, "I/O"},
    };
    return domains;
}

// Writes at most capacity - 1 characters, so capacity must be at least 1 and the target's last
// byte must already be zero. A longer name is cut.
inline void putName(char* target, size_t capacity, const char* name)
{
    std::strncpy(target, name, capacity - 1);
}

inline InspectStateField stateField(quint32 groups, quint32 digits, quint64 value, const char* device,
                                    const char* name)
{
    InspectStateField field;
    field.groups = groups;
    field.digits = digits;
    field.value = value;
    putName(field.device, sizeof field.device, device);
    putName(field.name, sizeof field.name, name);
    return field;
}

// The bytes a domain holds: byte i is (i * 7 + 3) & 0xFF.
inline QByteArray domainBytes(quint32 offset, quint32 length, quint32 domainSize)
{
    QByteArray bytes;
    // Comparing at - offset with length avoids the sum offset + length, which could wrap in 32
    // bits. An offset at or past the end gives no bytes, and so does a domain of size 0.
    for (quint32 at = offset; at < domainSize && at - offset < length; ++at)
        bytes.append(char((at * 7 + 3) & 0xFF));
    return bytes;
}

// One snapshot of a scene; fields left alone stay as the stand-in sends them.
struct MemoryScene {
    quint64 requestId = 1;
    quint64 generation = 5;
    quint64 frame = 1200;
    quint32 consoleCount = 1;
    quint32 consoleIndex = 0;
    bool writesAllowed = true;
    // The VDP registers, the ROM and the I/O domain are left out, so they are refused for writing
    // even while writesAllowed is true.
    QList<quint32> writableDomains {kRam, kZ80Ram, kVram};
    QList<DomainShape> domains = standInDomains();
    QList<InspectStateField> fields {stateField(8, 4, 0x2700, "68000", "SR"), stateField(8, 0, 1200, "VDP", "Frame"),
                                     stateField(2, 2, 0x14, "VDP", "Mode")};

    QSharedPointer<InspectInfoRecord> info() const
    {
        auto record = QSharedPointer<InspectInfoRecord>::create();
        record->version = InspectInfoRecord::kVersion;
        record->size = InspectInfoRecord::kSize;
        putName(record->systemName, sizeof record->systemName, "Mega Drive");
        record->domainCount = quint32(domains.size());
        // The record's arrays have a fixed size, so a scene's domains and fields must fit them.
        for (qsizetype i = 0; i < domains.size(); ++i) {
            InspectDomainDescriptor& descriptor = record->domains[i];
            descriptor.id = domains[i].id;
            descriptor.size = domains[i].size;
            descriptor.byteOrder = domains[i].bigEndian ? 1 : 0;
            putName(descriptor.name, sizeof descriptor.name, domains[i].name);
        }
        record->fieldCount = quint32(fields.size());
        for (qsizetype i = 0; i < fields.size(); ++i)
            record->fields[i] = fields[i];
        return record;
    }

    quint32 sizeOf(quint32 id) const
    {
        for (const DomainShape& shape : domains) {
            if (shape.id == id)
                return shape.size;
        }
        // An unknown id counts as an empty domain, so page gives no default bytes for it.
        return 0;
    }

    // The answer to a request for the page at offset: 259 bytes or up to the
    // domain's end, as the stand-in reads them unless bytes are given.
    DebugInspectionSnapshot page(quint32 domain, quint32 offset, const QByteArray& bytes = {},
                                 quint32 mask = DebugInspectionPage::Memory) const
    {
        DebugInspectionSnapshot snapshot;
        snapshot.requestId = requestId;
        snapshot.generation = generation;
        snapshot.frameNumber = frame;
        snapshot.captureMask = mask;
        snapshot.info = info();
        snapshot.pageDomain = domain;
        snapshot.pageOffset = offset;
        // Only a null array asks for the pattern. An empty but non-null one, such as
        // QByteArray(""), is passed on as a page without bytes.
        snapshot.pageBytes = bytes.isNull() ? domainBytes(offset, 259, sizeOf(domain)) : bytes;
        snapshot.consoleIndex = consoleIndex;
        snapshot.consoleCount = consoleCount;
        snapshot.identityText = QStringLiteral("/games/demo.md\ndemo.md");
        snapshot.writesAllowed = writesAllowed;
        snapshot.writableDomains = writableDomains;
        return snapshot;
    }

    DebugInspectionSnapshot error(const QString& text) const
    {
        // A failed answer keeps the request id, so it can be matched to its request, but has no
        // info record and no page.
        DebugInspectionSnapshot snapshot;
        snapshot.requestId = requestId;
        snapshot.generation = generation;
        snapshot.captureMask = DebugInspectionPage::Memory;
        snapshot.errorText = text;
        snapshot.consoleIndex = consoleIndex;
        snapshot.consoleCount = consoleCount;
        return snapshot;
    }
};

} // namespace memory_snapshots
