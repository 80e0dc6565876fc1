#pragma once

#include <QtGlobal>

// The RAM search of the cheats dialog: snapshots of the game memory and the
// candidates that survived the searches so far. Lives on the emulation
// thread; a game change starts it afresh.
class CheatSearch {
public:
    // Drops both snapshots and all candidates.
    void reset() { m_candidateCount = 0; }

    qint64 candidateCount() const { return m_candidateCount; }

private:
    qint64 m_candidateCount = 0;
};
