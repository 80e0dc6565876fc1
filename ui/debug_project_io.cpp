/*
 * Runs one read, write or recovery write of a project on a worker thread. The outcome is left in
 * the operation's own members, and the finished flag is set last, so the owner may look at them
 * only after seeing that flag or joining the thread.
 */
#include "ui/debug_project_io.h"

#include "debug/debug_project_recovery.h"

#include <system_error>
#include <utility>

const QString DebugProjectOperation::failureMarker = QStringLiteral("DEBUG_PROJECT_IO_FAILED");

DebugProjectFileAccess DebugProjectFileAccess::files()
{
    DebugProjectFileAccess access;
    access.read = readDebugProject;
    access.write = writeDebugProject;
    // The path is in and out: it becomes the file really written, but only on success.
    access.writeRecovery = [](QString& path, const DebugProject& project, QString& error) {
        QString written;
        if (!writeDebugProjectRecovery(path, project, written, error))
            return false;
        path = written;
        return true;
    };
    return access;
}

DebugProjectOperation::DebugProjectOperation(Kind kind, QString path, DebugProject project, quint64 gameGeneration,
                                             quint64 projectRevision)
    : kind(kind)
    , path(std::move(path))
    , project(std::move(project))
    , gameGeneration(gameGeneration)
    , projectRevision(projectRevision)
{
}

DebugProjectOperation::~DebugProjectOperation()
{
    // Waits for the file work to end, because the thread uses this object.
    if (worker.joinable())
        worker.join();
}

bool DebugProjectOperation::start(DebugProjectFileAccess files)
{
    try {
        // To be called once per operation, as assigning to a running std::thread ends the program.
        // The thread keeps its own copy of the functions.
        worker = std::thread([this, files = std::move(files)] { run(files); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void DebugProjectOperation::run(const DebugProjectFileAccess& files)
{
    try {
        switch (kind) {
        case Kind::Read: {
            DebugProject read;
            // Reads into a local, so a failed read leaves the project untouched.
            succeeded = files.read(path, read, error);
            if (succeeded)
                project = std::move(read);
            break;
        }
        case Kind::Write:
            succeeded = files.write(path, project, error);
            break;
        case Kind::Recovery:
            succeeded = files.writeRecovery(path, project, error);
            break;
        }
    } catch (...) {
        // An exception leaving a thread function would end the program, so it becomes a failed
        // result.
        succeeded = false;
        error = failureMarker;
    }
    finished.store(true, std::memory_order_release);
}
