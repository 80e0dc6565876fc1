/*
 * Runs one background thread with a single waiting slot for cheat file writes. post fills the slot
 * and starts the thread on first use; run empties the slot, writes with the mutex released and
 * records the outcome under it. m_mutex guards the shared state, and the atomic report flag lets a
 * reader look for reports without locking.
 */
#include "cheats/cheat_file_saver.h"

#include "app/text_lookup.h"
#include "cheats/cheat_file.h"

#include <QFileInfo>

#include <utility>

CheatFileSaver::~CheatFileSaver()
{
    {
        // Set under the lock, so that the thread cannot miss the change between testing its
        // condition and going to sleep.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void CheatFileSaver::post(const QString& path, const CheatList& cheats)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending = Job {path, cheats};
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void CheatFileSaver::finish()
{
    std::unique_lock lock(m_mutex);
    // Both tests are needed: run empties the slot before it writes, so only m_writing covers the
    // time spent on disk.
    m_settled.wait(lock, [this] { return !m_pending && !m_writing; });
}

void CheatFileSaver::startOver(bool keepPrevious)
{
    const std::lock_guard lock(m_mutex);
    m_keepPrevious = keepPrevious;
    m_lastWriteFailed = false;
}

bool CheatFileSaver::lastWriteFailed() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastWriteFailed;
}

QList<CheatFileReport> CheatFileSaver::takeReports()
{
    const std::lock_guard lock(m_mutex);
    m_reportsWaiting.store(false, std::memory_order_release);
    return std::exchange(m_reports, {});
}

int CheatFileSaver::writtenFiles() const
{
    const std::lock_guard lock(m_mutex);
    return m_writtenFiles;
}

void CheatFileSaver::setWriteHook(std::function<void()> hook)
{
    const std::lock_guard lock(m_mutex);
    m_writeHook = std::move(hook);
}

void CheatFileSaver::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_stopping; });
        // A waiting job goes before the stop, so the thread ends only with an empty slot.
        if (!m_pending)
            return;
        const Job job = std::move(*m_pending);
        m_pending.reset();
        m_writing = true;
        // Copied under the lock, since other threads may change both while the write runs
        // unlocked.
        const bool keepPrevious = m_keepPrevious;
        const std::function<void()> hook = m_writeHook;
        lock.unlock();
        if (hook)
            hook();
        QString text;
        const bool written = write(job, keepPrevious, text);
        lock.lock();
        finishJob(written, keepPrevious, text);
        m_settled.notify_all();
    }
}

bool CheatFileSaver::write(const Job& job, bool keepPrevious, QString& text)
{
    const QByteArray bytes = cheatFileBytes(job.cheats);
    // Checked before the backup, so an oversized list touches no file.
    if (bytes.size() > kCheatFileMaxBytes) {
        text = translateText(QStringLiteral("Файл читов превышает 2 МиБ."));
        return false;
    }
    // Decided before the write, because afterwards the file exists either way.
    const bool backUp = keepPrevious && QFileInfo::exists(job.path);
    if (backUp && !backUpCheatFile(job.path, text))
        return false;
    if (!writeCheatFile(job.path, bytes, text))
        return false;
    if (backUp) {
        text = translateText(QStringLiteral("Файл читов не удалось прочитать при загрузке игры; "
                                            "его прежнее содержимое сохранено в %1."))
                   .arg(cheatBackupPath(job.path));
    }
    return true;
}

// Called with the lock held. A failed write left the file as it was, so the
// next one still has to keep it.
void CheatFileSaver::finishJob(bool written, bool keepPrevious, const QString& text)
{
    m_writing = false;
    m_lastWriteFailed = !written;
    if (written) {
        ++m_writtenFiles;
        // Cleared after the first success; otherwise the next write would replace the backup with
        // contents this class has just written.
        if (keepPrevious)
            m_keepPrevious = false;
    }
    if (!text.isEmpty()) {
        m_reports.append(CheatFileReport {text, !written});
        m_reportsWaiting.store(true, std::memory_order_release);
    }
}
