#pragma once

#include "debug/debug_project.h"

#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// The file calls a project operation makes; tests hand in their own.
struct DebugProjectFileAccess {
    std::function<bool(const QString& path, DebugProject& project, QString& error)> read;
    std::function<bool(const QString& path, const DebugProject& project, QString& error)> write;
    // Writes a new file at path or a numbered variant; path becomes the file made.
    std::function<bool(QString& path, const DebugProject& project, QString& error)> writeRecovery;

    // The real project files.
    static DebugProjectFileAccess files();
};

// One read or write of a debug project file on a thread of its own. The
// worker touches only path, project, error and succeeded and stores
// finished last; the GUI thread reads them only after isFinished. An
// exception in the worker leaves failureMarker as the error. Destroying the
// operation waits for the worker.
class DebugProjectOperation {
public:
    enum class Kind { Read, Write, Recovery };

    DebugProjectOperation(Kind kind, QString path, DebugProject project, quint64 gameGeneration,
                          quint64 projectRevision);
    ~DebugProjectOperation();

    DebugProjectOperation(const DebugProjectOperation&) = delete;
    DebugProjectOperation& operator=(const DebugProjectOperation&) = delete;

    // False when no thread could be started; the operation then never runs.
    bool start(DebugProjectFileAccess files);
    bool isFinished() const { return finished.load(std::memory_order_acquire); }

    static const QString failureMarker;

    const Kind kind;
    QString path;
    QString error;
    DebugProject project;
    const quint64 gameGeneration;
    const quint64 projectRevision;
    bool succeeded = false;

private:
    void run(const DebugProjectFileAccess& files);

    std::atomic<bool> finished {false};
    std::thread worker;
};
