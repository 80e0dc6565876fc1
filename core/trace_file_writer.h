#pragma once

#include "debug/debug_trace_types.h"

#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// One slot of the live writer's queue: up to 512 records and their count.
struct TraceBurst {
    static constexpr quint64 kRecords = 512;
    DebugTraceRecord records[kRecords];
    quint64 count = 0;
};
static_assert(sizeof(TraceBurst) == 45064);

// Writes trace records to a new TSV file on a thread of its own. A live
// writer is fed batch by batch through a lock-free queue of 64 slots by the
// emulation thread; an export writer gets its records at the start. The
// object is kept after the thread finished so that its result stays
// readable; destroying it waits for the thread.
class TraceFileWriter {
public:
    enum State : quint32 { Running = 0, Complete = 1, Incomplete = 2, Failed = 3, Aborted = 4 };
    enum Control : quint32 { GoOn = 0, Finish = 1, Overflowed = 2 };
    static constexpr quint64 kSlots = 64;

    // Both throw when the queue or the thread cannot be had.
    static std::unique_ptr<TraceFileWriter> startLive(const QString& path, const QString& gameName);
    static std::unique_ptr<TraceFileWriter> startExport(const QString& path, const QString& gameName,
                                                        std::vector<DebugTraceRecord> records);
    ~TraceFileWriter();
    TraceFileWriter(const TraceFileWriter&) = delete;
    TraceFileWriter& operator=(const TraceFileWriter&) = delete;

    bool isLive() const { return m_live; }
    quint32 state() const { return m_state.load(std::memory_order_acquire); }
    quint32 control() const { return m_control.load(std::memory_order_acquire); }
    // The file's error text; valid once state() is Failed.
    const QString& errorText() const { return m_errorText; }

    // Producer side (emulation thread). False when the queue is full: the
    // writer is then told so and takes no more.
    bool enqueue(const DebugTraceRecord& record);
    // Hands over the partly filled batch and lets the writer finish.
    void finish();
    // Waits for the thread to end (finishing a live writer first).
    void join();

    // Test seam: while held, writer threads write nothing from the queue.
    static void holdForTest(bool held);

private:
    explicit TraceFileWriter(bool live);
    void run(QString path, QString gameName, std::vector<DebugTraceRecord> records);
    quint32 write(const QString& path, const QString& gameName, const std::vector<DebugTraceRecord>& records);
    void closeBatch();

    const bool m_live;
    std::unique_ptr<TraceBurst[]> m_bursts;
    std::atomic<quint64> m_published {0};
    std::atomic<quint64> m_consumed {0};
    std::atomic<quint32> m_control {GoOn};
    std::atomic<quint32> m_state {Running};
    quint64 m_produced = 0;
    quint64 m_openCount = 0;
    QString m_errorText;
    std::thread m_thread;
};
