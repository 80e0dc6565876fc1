#pragma once

#include <QJsonObject>
#include <QtGlobal>

#include <array>

class FramePacer;

// The time the game falls behind its own frame schedule because a frame
// waits on participants, charged to them for the next quality report.
//
// Invariant: a participant is charged only what the frame pacer's schedule
// loses for good while a frame waits on it (FramePacer::slipAt: a wait the
// cadence still catches up costs nothing), counted from the loss the frame
// already had when its wait began or when another hold of the game (the
// hand-off) ended, and the schedule's deliberate hold-backs for a slower
// player; a wait on several participants charges each. Nothing charged is
// dropped until a report takes it: a report takes whole milliseconds and
// keeps the rest. Fixed capacity for 64 participants between two reports;
// nothing is allocated per frame.
class NetplayWaitMeter {
public:
    static constexpr int kEntries = 64;

    // A pass in which the frame due now cannot run and waits on ids.
    void waiting(const FramePacer& pacer, qint64 now, const quint64* ids, int count);
    // A pass in which something else holds the game: what the schedule
    // loses meanwhile is none of the participants'.
    void heldElsewhere(const FramePacer& pacer, qint64 now);
    // The frame that waited runs.
    void frameStarted() { m_measuring = false; }
    void charge(quint64 id, qint64 nanoseconds);

    // Adds "lost": [{"id": decimal text, "ms": whole milliseconds >= 1}] for
    // every participant charged a millisecond or more, and forgets those
    // milliseconds; nothing when there is none.
    void report(QJsonObject& stats);
    qint64 pendingNanoseconds(quint64 id) const;
    void clear();

private:
    struct Entry {
        quint64 id = 0;
        qint64 nanoseconds = 0;
    };

    std::array<Entry, kEntries> m_entries {};
    int m_count = 0;
    bool m_measuring = false;
    // The deadline of the frame measured.
    qint64 m_deadline = 0;
    // What the schedule had lost in the frame measured, charged or not.
    qint64 m_counted = 0;
};
