#pragma once

// Small inspection snapshots for the VDP decoder tests: a version 1 record
// of one video kind, with registers, state fields and domains as each test
// needs them.
#include "debug/debug_capture_types.h"
#include "debug/ui/vdp_view.h"

#include <QByteArray>
#include <QImage>

#include <cstring>
#include <initializer_list>

class VdpSnapshotBuilder {
public:
    explicit VdpSnapshotBuilder(quint32 videoKind, quint32 hardwareFlags = 0)
    {
        info.version = InspectInfoRecord::kVersion;
        info.size = InspectInfoRecord::kSize;
        info.systemValues[0] = hardwareFlags;
        info.systemValues[1] = videoKind;
    }

    VdpSnapshotBuilder& reg(int index, quint8 value)
    {
        info.videoRegisters[index] = value;
        return *this;
    }
    VdpSnapshotBuilder& active(quint32 width, quint32 height)
    {
        info.systemValues[2] = width;
        info.systemValues[3] = height;
        return *this;
    }
    // A state field after the ones already added; names are copied without
    // a terminator when they fill their field.
    VdpSnapshotBuilder& field(const QByteArray& device, const QByteArray& name, quint64 value)
    {
        InspectStateField& entry = info.fields[info.fieldCount++];
        std::memcpy(entry.device, device.constData(), size_t(qMin<qsizetype>(device.size(), sizeof entry.device)));
        std::memcpy(entry.name, name.constData(), size_t(qMin<qsizetype>(name.size(), sizeof entry.name)));
        entry.value = value;
        return *this;
    }
    VdpSnapshotBuilder& domain(quint32 id, const QByteArray& bytes)
    {
        domains.insert(id, bytes);
        return *this;
    }
    // size bytes of zeros with the given bytes from offset on.
    VdpSnapshotBuilder& domainAt(quint32 id, qsizetype size, qsizetype offset, std::initializer_list<quint8> bytes)
    {
        QByteArray& memory = domains[id];
        if (memory.size() < size)
            memory.append(QByteArray(size - memory.size(), char(0)));
        for (quint8 byte : bytes)
            memory[offset++] = char(byte);
        return *this;
    }

    DebugInspectionSnapshot build() const
    {
        DebugInspectionSnapshot snapshot;
        snapshot.captureMask = DebugInspectionPage::Video;
        snapshot.info = QSharedPointer<const InspectInfoRecord>::create(info);
        snapshot.domainCaptures = domains;
        return snapshot;
    }

    InspectInfoRecord info;
    QHash<quint32, QByteArray> domains;
};

// Big-endian words as bytes.
inline QByteArray beWords(std::initializer_list<quint16> words)
{
    QByteArray bytes;
    for (quint16 word : words) {
        bytes.append(char(word >> 8));
        bytes.append(char(word));
    }
    return bytes;
}

// A black RGB32 canvas.
inline QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(0xFF000000);
    return image;
}
