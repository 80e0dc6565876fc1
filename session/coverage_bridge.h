#pragma once

#include "debug/debug_coverage_types.h"

#include <QString>

#include <deque>

class SessionRunLoop;

// The run loop's side of the coverage window: coverage stops while Hardcore,
// network play or a video export forbids it, and waiting commands run in
// order before the page is published.
class CoverageBridge {
public:
    explicit CoverageBridge(SessionRunLoop& loop)
        : m_loop(loop)
    {
    }

    void applyRestrictions();
    void runCoverageCommands();

private:
    bool blocked() const;
    void publish(const QString& error);

    SessionRunLoop& m_loop;
    std::deque<DebugCoverageCommand> m_batch;
};
