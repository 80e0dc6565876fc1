#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <cstring>

// The 64-byte event the core hands to the trace callback and keeps in its
// recent-history blocks; little-endian, copied unchanged.
struct TraceEvent {
    qint64 mclk = 0;
    qint64 localTicks = 0;
    quint32 cpu = 0;
    quint32 kind = 0; // 1 exec, 2 VDP write, 3/4 DMA start/end, 5 IRQ, 6 disc, 7 link edge, 8 bank, 9 discontinuity
    quint32 device = 0;
    quint32 address = 0;
    quint32 value = 0;
    quint32 aux = 0;
    quint32 flags = 0;
    quint8 instructionBytes[16] = {};
    quint8 instructionLength = 0;
    quint8 width = 0;
    quint16 unused = 0;
};
static_assert(sizeof(TraceEvent) == 64);

// One stamped event: the unit of the trace history.
struct DebugTraceRecord {
    quint64 sequence = 0;
    quint64 frame = 0;
    quint32 instance = 0; // 0 primary console, 1 link peer
    quint32 epoch = 0;
    TraceEvent event;
};
static_assert(sizeof(DebugTraceRecord) == 88);

// A request of the trace window. Actions: 0 refresh, 1 start, 2 stop,
// 3 clear, 4 export, 5 exception stop on (enabled) or off.
struct DebugTraceCommand {
    enum Action : quint32 { Refresh = 0, Start = 1, Stop = 2, Clear = 3, Export = 4, ExceptionStop = 5 };
    quint32 action = Refresh;
    bool enabled = false;
    quint32 cpuFilter = 1;
    quint32 events = 127;
    quint32 historyMiB = 16;
    QString captureFilePath;
    QString exportFilePath;
};

// One row of the trace table: the record with its decoded instruction.
struct DebugTraceRow {
    DebugTraceRecord record;
    QString text;
    quint32 length = 0;
};

// A processor as the trace view lists it: the core's 56-byte target record
// with its id replaced by instance * 256 + CPU bit.
struct TraceCpuRecord {
    quint8 bytes[56] = {};

    quint32 id() const
    {
        quint32 value = 0;
        std::memcpy(&value, bytes, 4);
        return value;
    }
    quint32 capabilities() const
    {
        quint32 value = 0;
        std::memcpy(&value, bytes + 12, 4);
        return value;
    }
};

// What the trace window shows: capabilities, the capture and exception-stop
// state, counters and the newest rows.
struct TraceSnapshot {
    bool available = false;
    bool capturing = false;
    bool writerBusy = false;
    bool historyMatchesGame = false;
    bool exceptionStopSupported = false;
    bool exceptionStopArmed = false;
    quint64 exceptionNumber = 0;
    quint64 exceptionSequence = 0;
    quint32 exceptionCpu = 0;
    quint32 exceptionVector = 0;
    quint32 exceptionAddress = 0;
    quint32 exceptionHandler = 0;
    quint64 captureNumber = 0;
    quint64 recordCount = 0;
    quint64 droppedCount = 0;
    quint32 capacity = 0;
    quint32 epoch = 0;
    quint32 supportedEvents = 0;
    QList<TraceCpuRecord> cpus;
    QList<TraceCpuRecord> capturedCpus;
    QList<DebugTraceRow> rows;
    QString message;
    QString filePath;
    QString gameName;
};

Q_DECLARE_METATYPE(DebugTraceCommand)
Q_DECLARE_METATYPE(TraceSnapshot)
