#pragma once

#include "cheats/cheat_entry.h"

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// What the user learns of one finished write: why the file kept its previous
// contents, or the note of a write that made a backup first.
struct CheatFileReport {
    QString text;
    bool failed = false;
};

// Writes cheat files on a thread of its own, so that the caller never waits
// on the disk. A list posted while an earlier one still waits replaces it:
// only the newest list reaches the file. Each write replaces the file
// atomically (writeCheatFile); a failed one leaves the previous file whole
// and is reported. Destruction finishes the write still pending.
class CheatFileSaver {
public:
    CheatFileSaver() = default;
    ~CheatFileSaver();

    CheatFileSaver(const CheatFileSaver&) = delete;
    CheatFileSaver& operator=(const CheatFileSaver&) = delete;

    // Writes cheats to path after the write in progress, unless a newer post
    // replaces it first.
    void post(const QString& path, const CheatList& cheats);
    // Returns once every posted list has been written or has failed.
    void finish();
    // Starts over for a newly loaded file, once finish has returned:
    // keepPrevious makes the writes keep the file's contents beside it
    // (".bak") until one has succeeded.
    void startOver(bool keepPrevious);

    // The last finished write failed and no later one succeeded.
    bool lastWriteFailed() const;
    // Without taking a lock: reports wait to be taken.
    bool hasReports() const { return m_reportsWaiting.load(std::memory_order_acquire); }
    // The reports of the writes finished since the last call, oldest first.
    QList<CheatFileReport> takeReports();
    // Files written since construction.
    int writtenFiles() const;

    // Test seam: runs on the writing thread before each write.
    void setWriteHook(std::function<void()> hook);

private:
    struct Job {
        QString path;
        CheatList cheats;
    };

    void run();
    // The write itself; false with the message in text.
    static bool write(const Job& job, bool keepPrevious, QString& text);
    void finishJob(bool written, bool keepPrevious, const QString& text);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_settled;
    std::optional<Job> m_pending;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_keepPrevious = false;
    bool m_lastWriteFailed = false;
    int m_writtenFiles = 0;
    QList<CheatFileReport> m_reports;
    std::atomic<bool> m_reportsWaiting {false};
    std::function<void()> m_writeHook;
    std::thread m_thread;
};
