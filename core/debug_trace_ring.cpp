/*
 * Holds trace records in a circular history and runs one file writer, used either live beside a
 * capture or for an export. start() ends the previous capture, waits for its writer and sizes the
 * storage; endBurst() stops recording but keeps the records for newest() and exportHistory(). The
 * writer is replaced only after dropWriter() has joined it.
 */
#include "core/debug_trace_ring.h"

#include "app/text_lookup.h"

DebugTraceRing::~DebugTraceRing()
{
    endBurst();
    dropWriter();
}

// Tells a live writer to finish without waiting for it; a running export is left alone.
void DebugTraceRing::endBurst()
{
    m_capturing = false;
    if (m_writer && m_writer->isLive())
        m_writer->finish();
}

// A live writer that leaves the Running state ends the capture even though m_capturing is still
// set. An export's state has no influence.
bool DebugTraceRing::isCapturing() const
{
    if (!m_capturing)
        return false;
    return !m_writer || !m_writer->isLive() || m_writer->state() == TraceFileWriter::Running;
}

void DebugTraceRing::dropWriter()
{
    if (!m_writer)
        return;
    m_writer->join();
    m_writer.reset();
}

bool DebugTraceRing::start(quint32 historyMiB, const QString& captureFilePath, const QString& gameName,
                           QString& error)
{
    error.clear();
    if (historyMiB < 1 || historyMiB > 64) {
        error = translateText(QStringLiteral("Выберите размер истории от 1 до 64 МиБ."));
        return false;
    }
    if (isWriterBusy()) {
        error = translateText(QStringLiteral("Дождитесь окончания записи файла трассы."));
        return false;
    }
    // The live writer must be told to finish before dropWriter() waits for it.
    endBurst();
    dropWriter();
    try {
        const quint64 capacity = capacityFor(historyMiB);
        if (capacity != m_storage.size()) {
            // Swapping frees the old storage before the new one is allocated, so both never exist
            // together. An unchanged size skips this.
            std::vector<DebugTraceRecord>().swap(m_storage);
            m_storage.resize(capacity);
        }
        if (!captureFilePath.isEmpty())
            m_writer = TraceFileWriter::startLive(captureFilePath, gameName);
    } catch (...) {
        m_writer.reset();
        error = translateText(QStringLiteral("Не удалось начать трассировку."));
        return false;
    }
    m_total = 0;
    m_head = 0;
    m_filePath = captureFilePath;
    m_gameName = gameName;
    m_capturing = true;
    return true;
}

// Leaves the storage, the capturing flag and the writer as they are.
void DebugTraceRing::clear()
{
    m_total = 0;
    m_head = 0;
}

QList<DebugTraceRecord> DebugTraceRing::newest(quint32 limit) const
{
    const quint64 count = qMin<quint64>(qMin<quint64>(limit, kMaxRows), available());
    QList<DebugTraceRecord> records;
    records.reserve(qsizetype(count));
    const quint64 capacity = m_storage.size();
    // Finds the oldest wanted record: capacity 100, head 10 and count 30 start at slot 80 and wrap
    // after 99. qMax avoids a division by zero before the storage exists.
    quint64 slot = (m_head + capacity - count) % qMax<quint64>(capacity, 1);
    for (quint64 i = 0; i < count; ++i) {
        records.append(m_storage[slot]);
        if (++slot == capacity)
            slot = 0;
    }
    return records;
}

bool DebugTraceRing::exportHistory(const QString& exportPath, QString& error)
{
    error.clear();
    if (isWriterBusy()) {
        error = translateText(QStringLiteral("Дождитесь окончания записи файла трассы."));
        return false;
    }
    const quint64 count = available();
    if (exportPath.isEmpty() || count == 0) {
        error = translateText(QStringLiteral("Для экспорта выберите файл и запишите события трассы."));
        return false;
    }
    // The export takes the only writer, so a capture streaming to a file ends here; one without a
    // file continues.
    if (m_writer && m_writer->isLive() && m_capturing)
        endBurst();
    dropWriter();
    try {
        // The writer gets its own copy, so new events can overwrite the ring during the export.
        std::vector<DebugTraceRecord> records;
        records.reserve(count);
        const quint64 capacity = m_storage.size();
        const quint64 first = (m_head + capacity - count) % capacity;
        for (quint64 i = 0; i < count; ++i)
            records.push_back(m_storage[(first + i) % capacity]);
        m_writer = TraceFileWriter::startExport(exportPath, m_gameName, std::move(records));
    } catch (...) {
        m_writer.reset();
        error = translateText(QStringLiteral("Не удалось начать экспорт трассы."));
        return false;
    }
    m_filePath = exportPath;
    return true;
}

QString DebugTraceRing::writerMessage() const
{
    if (!m_writer)
        return {};
    // Read once, so the comparisons below agree on one state.
    const quint32 state = m_writer->state();
    if (state == TraceFileWriter::Failed)
        return translateText(QStringLiteral("Не удалось записать трассу в файл «%1» (%2)."))
            .arg(m_filePath, m_writer->errorText());
    if (state == TraceFileWriter::Aborted)
        return translateText(QStringLiteral("Запись файла трассы прервана."));
    // An overflow is reported while the writer is still running, before it reaches its final
    // state.
    if (state == TraceFileWriter::Incomplete
        || (state == TraceFileWriter::Running && m_writer->control() == TraceFileWriter::Overflowed))
        return translateText(QStringLiteral("Очередь записи переполнена. Файл трассы содержит только начальные записи."));
    return {};
}
