#pragma once

#include "core/debug_records.h"
#include "debug/debug_watch_entry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

// The pages a request asks for and a snapshot holds; also the kinds of the
// hardware state views and the bits of a state field's groups.
namespace DebugInspectionPage {
enum : quint32 { Memory = 1, Video = 2, Audio = 4, Hardware = 8 };
}

// What the inspector and watch windows ask of one console. Capture mask
// bits: 1 memory page and writable domains, 2 video memories, 4 audio
// state, 8 hardware state.
struct DebugInspectionRequest {
    quint64 requestId = 0;
    quint32 captureMask = 0;
    quint32 pageDomain = 2;
    quint32 pageOffset = 0;
    quint32 pageLength = 256;
    quint32 console = 0;
    bool directoryWanted = false;
    QList<DebugWatchEntry> userWatches;
    QList<DebugWatchEntry> scriptWatches;
};

// One domain of the directory: the console it belongs to and its descriptor.
struct DebugDomainEntry {
    quint32 console = 0;
    InspectDomainDescriptor domain;
};

// The current bytes of one watch; empty when it could not be read.
struct DebugWatchValue {
    quint32 watchId = 0;
    QByteArray bytes;
    bool bigEndian = false;
};

// One capture of a console's inspection state.
struct DebugInspectionSnapshot {
    quint64 requestId = 0;
    quint64 generation = 0;
    quint64 frameNumber = 0;
    quint32 captureMask = 0;
    QString errorText;
    // Shared: the record is 39 KB and the snapshot is copied between threads.
    QSharedPointer<const InspectInfoRecord> info = QSharedPointer<const InspectInfoRecord>::create();
    quint32 pageDomain = 0;
    quint32 pageOffset = 0;
    QByteArray pageBytes;
    QHash<quint32, QByteArray> domainCaptures;
    quint32 consoleIndex = 0;
    quint32 consoleCount = 1;
    QList<DebugDomainEntry> directory;
    QList<DebugWatchValue> watchValues;
    QString identityText;
    bool writesAllowed = false;
    QList<quint32> writableDomains;
};

// True when the snapshot holds a version 1 inspection record and, unless
// ignoreError, no error text.
inline bool hasInspectionData(const DebugInspectionSnapshot& snapshot, bool ignoreError = false)
{
    return (ignoreError || snapshot.errorText.isEmpty()) && snapshot.info
        && snapshot.info->version == InspectInfoRecord::kVersion;
}

// A write of 1 to 4 bytes prepared from an inspection snapshot: it holds
// only while the generation and the bytes shown are still current.
struct DebugMemoryWrite {
    quint64 generation = 0;
    quint32 console = 0;
    quint32 domain = 0;
    quint32 offset = 0;
    QByteArray expectedBytes;
    QByteArray newBytes;
};

Q_DECLARE_METATYPE(DebugInspectionRequest)
Q_DECLARE_METATYPE(DebugInspectionSnapshot)
Q_DECLARE_METATYPE(DebugMemoryWrite)
