#pragma once

#include "netplay/rollback/core_host_rollback_machine.h"
#include "netplay/rollback/rollback_session.h"

#include <vector>

// What the tests reach inside a rollback session: its console and role
// without a library session, its pool, its input delay and its hidden replays.
class RollbackSessionTestAccess {
public:
    static void bind(RollbackSession& session, CoreHost& host, quint64 localId)
    {
        session.m_state->machine = std::make_unique<CoreHostRollbackMachine>(host);
        session.m_state->localId = localId;
    }
    static const RollbackStatePool& pool(RollbackSession& session) { return session.m_state->pool; }
    static RollbackDelayTuner& delay(RollbackSession& session) { return session.m_state->delay; }
    static void allowAutomaticDelay(RollbackSession& session) { session.m_state->autoDelay = true; }
    static int endedLinks(RollbackSession& session) { return session.m_state->links.endedCount(); }
    // As if the library had said every link synchronised.
    static void run(RollbackSession& session) { session.m_state->running = true; }
    static void watchReplays(RollbackSession& session, std::function<void(int frame)> watcher)
    {
        session.m_state->replayWatcher = std::move(watcher);
    }
};

// The ids of the waits a session named.
inline std::vector<quint64> idsOf(const RollbackWait* waits, int count)
{
    std::vector<quint64> ids;
    for (int k = 0; k < count; ++k)
        ids.push_back(waits[k].id);
    return ids;
}
