#pragma once

#include "core/debug_trace_ring.h"
#include "debug/debug_trace_types.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class CoreHost;

// The recent-history block the core keeps for one 68000: 128 entries of an
// event and its frame, the frame word the host writes, and head and count,
// which the core writes (and the host only zeroes).
struct TraceRecentBlock {
    struct Entry {
        TraceEvent event;
        quint64 frame = 0;
    };
    static constexpr quint32 kEntries = 128;

    Entry entries[kEntries];
    quint64 frame = 0;
    quint32 head = 0;
    quint32 count = 0;
};
static_assert(sizeof(TraceRecentBlock) == 9232);

// The 68000 exception stop: the four blocks (primary Main/Sub, peer
// Main/Sub), the history copied at the last exception and its description.
struct TraceExceptionArea {
    std::array<TraceRecentBlock, 4> blocks {};
    std::array<DebugTraceRecord, TraceRecentBlock::kEntries> index {};
    quint32 indexHead = 0;
    quint32 indexCount = 0;
    bool armed = false;
    bool seen = false;    // captured, not yet taken by the session
    bool present = false; // index holds a snapshot
    quint64 exceptionNumber = 0;
    quint64 exceptionSequence = 0;
    quint32 exceptionCpu = 0;
    quint32 exceptionVector = 0;
    quint32 exceptionAddress = 0;
    quint32 exceptionHandler = 0;
};

// The trace state of a primary console and its link peer: trace commands,
// the view data and the 68000 exception stop, whose recent-history blocks
// the core fills. Emulation thread only.
class DebugTraceBuffer {
public:
    struct BindingContext {
        DebugTraceBuffer* buffer = nullptr;
        quint32 instance = 0;
    };

    explicit DebugTraceBuffer(CoreHost& owner);
    ~DebugTraceBuffer();
    DebugTraceBuffer(const DebugTraceBuffer&) = delete;
    DebugTraceBuffer& operator=(const DebugTraceBuffer&) = delete;

    // Actions 0 refresh, 1 start, 2 stop, 3 clear, 4 export and 5
    // (exception stop on/off); false with a message when refused.
    bool applyCommand(const DebugTraceCommand& command, QString& error);
    // The view data; without a buffer only the processor fields.
    static TraceSnapshot buildSnapshot(CoreHost& owner, DebugTraceBuffer* buffer);

    bool isCapturing() const { return m_ring.isCapturing(); }
    const DebugTraceRing& ring() const { return m_ring; }
    // Forgets the history and its cached rows (the link cable switched).
    void resetHistory();
    // The history, the exception report and the recent instructions
    // forgotten; true when any of them held something.
    bool clearEverything();
    bool exceptionStopArmed() const { return m_area && m_area->armed; }
    void disarmExceptionStop();
    void captureException(quint32 instance, quint32 cpu, quint32 address, quint32 handler, quint32 vector);
    bool takeExceptionStop();

    // Frame start, discontinuities, capture end and the peer going away.
    void checkDevice();
    void markDiscontinuity(int reason);
    void stopCapture();
    void unbindPeer();

    const TraceExceptionArea* exceptionArea() const { return m_area.get(); }
    const QString& statusMessage() const { return m_statusMessage; }

    static void traceEventCallback(void* context, const void* event);
    // The user data handed to the core with the callback for a console.
    void* bindingContext(quint32 instance) { return &m_contexts[instance & 1]; }

private:
    bool armExceptionStop(QString& error);
    bool startCapture(const DebugTraceCommand& command, QString& error);
    void record(quint32 instance, const TraceEvent& event);
    void endCapture();
    void fillRows(TraceSnapshot& snapshot, bool exceptionShown);
    void decodeRows(QList<DebugTraceRow>& rows) const;
    bool rebind();
    bool bindConsole(quint32 instance, bool& ok, bool& last);
    void releaseEverywhere();
    void clearBlocks();
    quint64 currentFrameStamp() const;
    bool hiddenFrames() const;
    CoreHost* console(quint32 instance) const;
    void takeRunningGame(const TraceSnapshot& snapshot);
    QList<DebugTraceRow> exceptionRows() const;

    CoreHost& m_owner;
    std::array<BindingContext, 2> m_contexts;
    std::unique_ptr<TraceExceptionArea> m_area;
    DebugTraceRing m_ring;
    quint32 m_cpuFilter = 1;
    quint32 m_events = 127;
    quint32 m_historyMiB = 16;
    quint64 m_lastSequence = 0;
    quint64 m_frameStamp = 0;
    quint32 m_epoch = 0;
    quint64 m_captureNumber = 0;
    bool m_bound = false;
    bool m_rebindNeeded = false;
    QString m_gameName;
    QString m_capturedGamePath;
    QByteArray m_capturedDigest;
    bool m_capturedLinked = false;
    QString m_statusMessage;
    QList<TraceCpuRecord> m_capturedCpus;
    QList<DebugTraceRow> m_cachedRows;
    quint64 m_cachedException = 0;
    quint64 m_cachedSequence = ~quint64(0);
    quint64 m_cachedTotal = ~quint64(0);
    QString m_captureFilePath;
};
