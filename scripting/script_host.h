#pragma once

#include <QByteArray>
#include <QString>

class CoreHost;

// Runs the user's Lua scripts on the emulation thread. The session asks it
// whether scripts run before it prepares them for a command.
class ScriptHost {
public:
    ScriptHost() = default;

    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    bool hasActiveScripts() const { return m_activeScripts > 0; }

    // Discards queued controls, advances the state generation when asked and
    // stops every script waiting in a frame advance other than the one run
    // with requestId.
    void finishFrameRequests(bool advanceGeneration, quint64 requestId);

    // False when the console's debug targets or memory domains differ from
    // those the scripts started with.
    bool checkHardwareUnchanged(const CoreHost& coreHost) const;

    // Runs the queued script event handlers within the frame budget.
    void dispatchPendingEvents();

    // Stops every running script with the reason.
    void stopAll(const QString& reason);

    // The scripts' timeline values a saved state carries, and their restore
    // from such a blob (an empty one clears them). No script keeps values
    // yet: the blob is empty and a restore has nothing to do.
    QByteArray saveTimeline() const { return {}; }
    bool restoreTimeline(const QByteArray& blob)
    {
        Q_UNUSED(blob);
        return true;
    }

    // The request id of the script movie operation in flight, 0 when none.
    quint64 pendingMovieRequestId = 0;

private:
    int m_activeScripts = 0;
};
