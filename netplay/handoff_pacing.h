#pragma once

#include <QtGlobal>

// Hand-offs that participants ask for, across all of them: one at a time,
// and after each a pause at least as long as it held the game (and at least
// minGapMs) before the next may start. A request that comes too early is
// kept, once, for the pause's end. So participants' requests hold the host's
// game for at most about half of its time.
class HandOffPacing {
public:
    static constexpr qint64 minGapMs = 2000;

    // Whether a hand-off may start now; when not, one is kept for later.
    bool mayStart(qint64 now);
    void started(qint64 now);
    // The game runs again after the running hand-off: the pause starts.
    void finished(qint64 now);
    // Whether a kept request may start now; it is then no longer kept.
    bool takeDue(qint64 now);
    void clear();

private:
    bool ready(qint64 now) const { return !m_running && now >= m_nextAt; }

    bool m_running = false;
    bool m_kept = false;
    qint64 m_startedAt = 0;
    qint64 m_nextAt = 0;
};
