#pragma once

#include "debug/debug_coverage_types.h"

#include <QMutex>

#include <atomic>
#include <deque>

// The coverage window's commands and the page answering them, between the
// GUI thread and the emulation thread. A page selection replaces one at the
// queue's tail; a stop drops the waiting selections, starts and stops
// before it; past 32 waiting commands only a stop is taken.
class CoverageChannel {
public:
    static constexpr size_t kQueueLimit = 32;

    void post(const DebugCoverageCommand& command);
    bool hasCommands() const { return m_pending.load(std::memory_order_acquire); }
    // Swaps the waiting commands into batch, which must be empty.
    void takeCommands(std::deque<DebugCoverageCommand>& batch);
    // Stores the page; true when none was waiting (announce it).
    bool publish(CoverageSnapshot&& page);
    bool take(CoverageSnapshot& out);

private:
    QMutex m_lock;
    std::deque<DebugCoverageCommand> m_queue;
    std::atomic<bool> m_pending {false};
    CoverageSnapshot m_page;
    bool m_changed = false;
};
