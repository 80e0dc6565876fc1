#pragma once

#include <QtGlobal>

// The automatic input delay (0..4 frames): each statistics update votes
// for the delay the link's ping and jitter call for; the third vote in a row
// for more raises the target by one when the last change is 5 s old, the
// fifteenth for less lowers it when the last change is 15 s old and few
// frames were re-run. The session applies the target with the next local
// input it hands over.
class RollbackDelayTuner {
public:
    static constexpr int kMaxDelay = 4;

    // The numbers one statistics update measured.
    struct Measure {
        double fps = 0;
        double pingMs = -1;
        double jitterMs = 0;
        int maxRollbackFrames = 0;
        qint64 framesAdvanced = 0;
        qint64 intervalMs = 0;
        bool anyNewSample = false;
    };

    // Forgets the votes; the target is the delay in force.
    void hold();
    void vote(const Measure& measure, qint64 nowMs);
    // The delay in force changed at nowMs.
    void changed(int delay, qint64 nowMs);

    int current() const { return m_current; }
    int target() const { return m_target; }
    int upVotes() const { return m_up; }
    int downVotes() const { return m_down; }

    // What the link's ping and jitter call for at fps, 0..4.
    static int idealDelay(double fps, double pingMs, double jitterMs);

private:
    bool changeAllowedAfter(qint64 nowMs, qint64 quietMs) const;

    int m_current = 0;
    int m_target = 0;
    int m_up = 0;
    int m_down = 0;
    qint64 m_lastChangeMs = -1;
};
