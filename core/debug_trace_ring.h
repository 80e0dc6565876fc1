#pragma once

#include "core/trace_file_writer.h"
#include "debug/debug_trace_types.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// The trace history: a fixed ring of the newest records, sized in MiB, and
// the writer that streams a capture to a file or exports the ring.
// Emulation thread only; the writer runs on its own thread.
class DebugTraceRing {
public:
    static constexpr quint32 kMaxRows = 256;

    DebugTraceRing() = default;
    ~DebugTraceRing();
    DebugTraceRing(const DebugTraceRing&) = delete;
    DebugTraceRing& operator=(const DebugTraceRing&) = delete;

    // Allocates nothing: copies the record and hands it to a live writer.
    void append(const DebugTraceRecord& record)
    {
        if (!m_capturing || (m_writer && m_writer->isLive() && m_writer->state() != TraceFileWriter::Running))
            return;
        m_storage[m_head] = record;
        ++m_total;
        if (++m_head == m_storage.size())
            m_head = 0;
        if (m_writer && m_writer->isLive() && !m_writer->enqueue(record))
            m_capturing = false; // the queue is full: the record stays here only
    }
    void endBurst();
    bool isCapturing() const;
    bool start(quint32 historyMiB, const QString& captureFilePath, const QString& gameName, QString& error);
    // Forgets the records; capturing, the writer and the storage stay.
    void clear();
    bool exportHistory(const QString& exportPath, QString& error);

    quint64 total() const { return m_total; }
    quint64 capacity() const { return m_storage.size(); }
    quint64 available() const { return qMin<quint64>(m_total, m_storage.size()); }
    // The newest min(limit, 256, available) records, oldest first.
    QList<DebugTraceRecord> newest(quint32 limit) const;
    bool isWriterBusy() const { return m_writer && m_writer->state() == TraceFileWriter::Running; }
    QString writerMessage() const;
    const QString& filePath() const { return m_filePath; }
    const QString& gameName() const { return m_gameName; }

    static quint64 capacityFor(quint32 historyMiB) { return quint64(historyMiB) * 1048576 / sizeof(DebugTraceRecord); }

private:
    void dropWriter();

    std::vector<DebugTraceRecord> m_storage;
    std::unique_ptr<TraceFileWriter> m_writer;
    QString m_gameName;
    QString m_filePath;
    quint64 m_total = 0;
    quint64 m_head = 0;
    bool m_capturing = false;
};
