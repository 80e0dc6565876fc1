#pragma once

#include "lib/rbk/rbk_types.h"

#include <array>
#include <cstddef>

// What the rollback library said of the remote players' links in one epoch:
// which are interrupted (nothing arrived for the notify time), which ended
// (the library cut them off, normally at its disconnect timeout), and the
// time-sync advice with the player it waits for. Players are library
// handles 1..32; nothing is allocated.
class RollbackLinkWatch {
public:
    // Events 1004, 1006 and 1007 of a player; spectators are not watched.
    void interrupted(int handle) { mark(m_interrupted, handle, true); }
    void resumed(int handle) { mark(m_interrupted, handle, false); }
    // True when the link had not ended before; a dropped one never ends.
    bool ended(int handle);
    // The host let the player go: its link holds nothing from now on.
    void dropped(int handle);
    // Event 1005: wait frames for the player handle (0 when none is known).
    void advise(int frames, int handle);
    bool takeAdvice(int& frames, int& handle);

    bool isInterrupted(int handle) const { return flag(m_interrupted, handle); }
    bool hasEnded(int handle) const { return flag(m_ended, handle); }
    int endedCount() const { return m_endedCount; }
    // An ended link not yet in a report.
    bool endUnreported() const { return m_reportedEnds < m_endedCount; }
    void endsReported() { m_reportedEnds = m_endedCount; }

private:
    using Flags = std::array<bool, rbk::kMaxPlayers + 1>;
    static bool valid(int handle) { return handle >= 1 && handle <= rbk::kMaxPlayers; }
    static bool flag(const Flags& flags, int handle) { return valid(handle) && flags[std::size_t(handle)]; }
    static void mark(Flags& flags, int handle, bool on)
    {
        if (valid(handle))
            flags[std::size_t(handle)] = on;
    }

    Flags m_interrupted {};
    Flags m_ended {};
    Flags m_dropped {};
    int m_endedCount = 0;
    int m_reportedEnds = 0;
    int m_adviceFrames = 0;
    int m_adviceHandle = 0;
};
