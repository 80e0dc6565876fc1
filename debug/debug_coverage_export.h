#pragma once

#include "debug/debug_coverage_types.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// One export of a coverage dataset to a new ".vcdl" file: the magic, the
// length of a compact JSON description, the description, then the packed
// cells. Writes on a thread of its own from a copy; an existing file is
// never overwritten, and a file already created stays after a failure.
class DebugCoverageExport {
public:
    enum State : quint32 { Running = 0, Saved = 1, Failed = 2, Aborted = 3 };

    struct Dataset {
        QString gameName;
        QByteArray contentDigest;
        QList<DebugCoverageSource> sources; // ascending id
        quint64 unknownCode = 0;
        quint64 unknownData = 0;
        quint32 instance = 0;
        std::vector<quint8> cells;
    };

    explicit DebugCoverageExport(const QString& path);
    ~DebugCoverageExport();
    DebugCoverageExport(const DebugCoverageExport&) = delete;
    DebugCoverageExport& operator=(const DebugCoverageExport&) = delete;

    void start(Dataset dataset);
    State state() const { return State(m_state.load(std::memory_order_acquire)); }
    // Empty while running; the result's text afterwards.
    QString statusText() const;
    void wait();

    // The JSON description as the file holds it.
    static QByteArray describe(const Dataset& dataset);
    // The worker's body: writes the whole file.
    State write(const Dataset& dataset);

    // Tests: called on the worker before it writes, to hold it.
    static std::function<void()> workerGate;

private:
    void run(Dataset dataset);

    const QString m_path;
    QString m_message;
    std::atomic<quint32> m_state {Running};
    std::thread m_thread;
};
