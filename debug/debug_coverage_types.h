#pragma once

#include "core/debug_records.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

// One recorded memory source: its description and how many of its bytes
// were executed, read, and both (both is included in code and in data).
struct DebugCoverageSource {
    quint32 id = 0;
    quint32 size = 0;
    quint32 execCpuMask = 0;
    quint32 readCpuMask = 0;
    quint32 flags = 0;
    quint32 inspectDomain = 0;
    quint32 inspectOffset = 0;
    char name[48] = {};
    quint64 code = 0;
    quint64 data = 0;
    quint64 both = 0;

    static DebugCoverageSource fromDescriptor(const CoverageSourceDescriptor& descriptor);
    QString displayName() const;
};

// A request of the coverage window. Kinds: 0 select page, 1 start, 2 stop,
// 3 clear, 4 export.
struct DebugCoverageCommand {
    enum Kind : qint32 { SelectPage = 0, Start = 1, Stop = 2, Clear = 3, Export = 4 };

    qint32 kind = SelectPage;
    qint32 console = 0; // start: 0 the primary console, 1 the link peer
    quint32 cpu = 0; // start: one CPU target bit, 0 for all
    bool execution = true;
    bool reads = true;
    qint32 viewConsole = 0;
    quint32 viewSource = 0;
    quint32 viewOffset = 0;
    quint64 datasetId = 0; // clear and export: the dataset the window shows
    QString path; // export
};

// What the coverage window shows: the dataset's state and sources, the
// consoles and processors that can be recorded, and one 256-byte page.
struct CoverageSnapshot {
    bool available = false;
    bool active = false;
    bool exporting = false;
    bool memoryLinkValid = false;
    bool hasDataset = false;
    qint32 datasetConsole = 0;
    quint64 datasetId = 0;
    quint64 revision = 0;
    quint64 mapBytes = 0;
    quint64 unknownCode = 0;
    quint64 unknownData = 0;
    quint64 discontinuities = 0;
    qint32 viewConsole = 0;
    quint32 viewSource = 0;
    quint32 pageOffset = 0;
    quint32 memoryDomain = 0;
    quint32 memoryOffset = 0;
    quint32 execCpuUnion = 0;
    quint32 readCpuUnion = 0;
    QList<DebugTargetRecord> cpus;
    QList<qint32> consoles;
    QList<DebugCoverageSource> sources;
    QByteArray page; // cell values 0 never seen, 1 executed, 2 read, 3 both
    QString gameName;
    QString message;
};

Q_DECLARE_METATYPE(DebugCoverageCommand)
Q_DECLARE_METATYPE(CoverageSnapshot)
