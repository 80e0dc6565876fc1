/*
 * Turns trace records into text and writes them to disk on a worker thread, either from a live
 * queue or from a list handed over at the start. enqueue() fills the open slot and closeBatch()
 * publishes it by raising m_published; the worker writes the slots in order and gives each back by
 * raising m_consumed. m_control tells the worker how the stream ends, and m_state carries the
 * result back. m_produced and m_openCount are plain fields, so enqueue(), finish() and join() must
 * not overlap on different threads.
 */
#include "core/trace_file_writer.h"

#include "core/trace_tsv_format.h"

#include <QFile>

#include <chrono>
#include <string>

namespace {

constexpr qsizetype kTextBufferSize = 131072;
constexpr auto kPollInterval = std::chrono::milliseconds(2);

std::atomic<bool> s_heldForTest {false};

// Formats one batch into the reused buffer and writes it in one call.
bool writeTraceRecords(QFile& file, std::string& text, const DebugTraceRecord* records, quint64 count)
{
    text.clear();
    for (quint64 i = 0; i < count; ++i)
        TraceTsv::appendRecordLine(text, records[i]);
    // A short write counts as a failure just like the -1 of an error, because the sizes must match
    // exactly.
    return file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

bool writeAll(QFile& file, const char* data, qint64 size)
{
    return file.write(data, size) == size;
}

} // namespace

TraceFileWriter::TraceFileWriter(bool live)
    : m_live(live)
{
}

TraceFileWriter::~TraceFileWriter()
{
    join();
}

void TraceFileWriter::holdForTest(bool held)
{
    s_heldForTest.store(held, std::memory_order_release);
}

std::unique_ptr<TraceFileWriter> TraceFileWriter::startLive(const QString& path, const QString& gameName)
{
    std::unique_ptr<TraceFileWriter> writer(new TraceFileWriter(true));
    // The slots must exist before the thread starts, since the worker reads m_bursts without a
    // lock.
    writer->m_bursts = std::make_unique<TraceBurst[]>(kSlots);
    writer->m_thread = std::thread(&TraceFileWriter::run, writer.get(), path, gameName,
                                   std::vector<DebugTraceRecord>());
    return writer;
}

std::unique_ptr<TraceFileWriter> TraceFileWriter::startExport(const QString& path, const QString& gameName,
                                                              std::vector<DebugTraceRecord> records)
{
    std::unique_ptr<TraceFileWriter> writer(new TraceFileWriter(false));
    writer->m_thread = std::thread(&TraceFileWriter::run, writer.get(), path, gameName, std::move(records));
    return writer;
}

// ---- Producer ----------------------------------------------------------------------------------------

bool TraceFileWriter::enqueue(const DebugTraceRecord& record)
{
    // A free slot is needed only when a batch begins; an open batch already owns its slot. With 64
    // batches published and none consumed, 64 - 0 equals kSlots and the record is refused. The
    // acquire pairs with the worker's release of m_consumed, so a slot is refilled only after its
    // text was written.
    if (m_openCount == 0 && m_produced - m_consumed.load(std::memory_order_acquire) == kSlots) {
        m_control.store(Overflowed, std::memory_order_release);
        return false;
    }
    TraceBurst& burst = m_bursts[m_produced % kSlots];
    burst.records[m_openCount] = record;
    if (++m_openCount == TraceBurst::kRecords)
        closeBatch();
    return true;
}

void TraceFileWriter::closeBatch()
{
    // The count must be in the slot before m_published rises: the release store makes the records
    // and the count visible together.
    m_bursts[m_produced % kSlots].count = m_openCount;
    m_openCount = 0;
    ++m_produced;
    m_published.store(m_produced, std::memory_order_release);
}

void TraceFileWriter::finish()
{
    if (!m_live || m_control.load(std::memory_order_acquire) != GoOn)
        return;
    if (m_openCount != 0)
        closeBatch();
    // Stored after the last batch is published, so a worker that reads Finish here also finds that
    // batch.
    m_control.store(Finish, std::memory_order_release);
}

void TraceFileWriter::join()
{
    finish();
    if (m_thread.joinable())
        m_thread.join();
}

// ---- Writer thread -------------------------------------------------------------------------------------

void TraceFileWriter::run(QString path, QString gameName, std::vector<DebugTraceRecord> records)
{
    quint32 result = Aborted;
    // An exception leaving a thread function would terminate the program, so it becomes the
    // Aborted result instead.
    try {
        result = write(path, gameName, records);
    } catch (...) {
        result = Aborted;
    }
    std::vector<DebugTraceRecord>().swap(records);
    // Stored last: a reader that sees a final state also sees the finished m_errorText, and the
    // records are already released.
    m_state.store(result, std::memory_order_release);
}

quint32 TraceFileWriter::write(const QString& path, const QString& gameName,
                               const std::vector<DebugTraceRecord>& records)
{
    QFile file(path);
    const auto fail = [&] {
        m_errorText = file.errorString();
        return quint32(Failed);
    };
    // A new file only: an existing one keeps its bytes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return fail();
    const std::string head = TraceTsv::header(gameName);
    if (!writeAll(file, head.data(), qint64(head.size())))
        return fail();
    std::string text;
    text.reserve(kTextBufferSize);

    quint32 ending = GoOn;
    if (m_live) {
        for (quint64 i = 0;;) {
            // Read before m_published on purpose. In the opposite order the producer could publish
            // its last batch and set Finish between the two loads, and the loop would end with
            // that batch unwritten.
            const quint32 control = m_control.load(std::memory_order_acquire);
            if (s_heldForTest.load(std::memory_order_acquire)) {
                std::this_thread::sleep_for(kPollInterval);
                continue;
            }
            // The ending is obeyed only once the queue is drained, so batches published before an
            // overflow still reach the file.
            if (i == m_published.load(std::memory_order_acquire)) {
                if (control != GoOn) {
                    ending = control;
                    break;
                }
                std::this_thread::sleep_for(kPollInterval);
                continue;
            }
            const TraceBurst& burst = m_bursts[i % kSlots];
            if (!writeTraceRecords(file, text, burst.records, burst.count))
                return fail();
            m_consumed.store(++i, std::memory_order_release);
        }
    } else {
        for (size_t first = 0; first < records.size(); first += TraceBurst::kRecords) {
            // The last block may be shorter: 1000 records are written as 512 and then 488.
            const quint64 count = qMin<quint64>(TraceBurst::kRecords, records.size() - first);
            if (!writeTraceRecords(file, text, records.data() + first, count))
                return fail();
        }
    }
    const bool overflowed = ending == Overflowed;
    const char* trailer = overflowed ? TraceTsv::kIncompleteTrailer : TraceTsv::kCompleteTrailer;
    if (!writeAll(file, trailer, qint64(std::char_traits<char>::length(trailer))) || !file.flush())
        return fail();
    // Closing can fail as well, so the error is checked once more before success is reported.
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail();
    return overflowed ? Incomplete : Complete;
}
