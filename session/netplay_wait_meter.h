#pragma once

#include "netplay/rollback/rollback_wait.h"

#include <QJsonObject>
#include <QtGlobal>

#include <array>

class FramePacer;

// The time the game falls behind its own frame schedule because a frame
// waits on participants, charged to them for the next quality report.
//
// Invariant: a participant is charged only what the frame pacer's schedule
// loses for good (its resynchronisations, FramePacer::takeSlip; a stand-
// still already past what the cadence catches up as it goes on), and of that
// at most the time frames waited on it since the schedule was last on time; waits the cadence catches up, and the time
// another hold of the game (the hand-off) takes, cost nobody anything. A
// wait on several participants counts for each; the schedule's deliberate
// hold-backs for a slower player are charged to it in full. A wait on one
// that lacks another player's input keeps whose input it lacked, and the
// frame of the last such wait, for the host to judge. Nothing charged
// is dropped until a report takes it: a report takes whole milliseconds and
// keeps the rest. Fixed capacity for 64 participants between two reports;
// nothing is allocated per frame.
class NetplayWaitMeter {
public:
    static constexpr int kEntries = 64;

    // A pass in which the frame due cannot run and waits on these.
    void waiting(const FramePacer& pacer, qint64 now, const RollbackWait* waits, int count);
    // A pass in which something else holds the game.
    void heldElsewhere();
    // The frame that waited runs.
    void frameStarted(qint64 now);
    // What the pacer did since the last call: the time it resynchronised
    // by, and whether the schedule is on time again.
    void settle(qint64 slip, bool caughtUp);
    void charge(quint64 id, qint64 nanoseconds);

    // Adds "lost": [{"id": decimal text, "ms": whole milliseconds >= 1}] for
    // every participant charged a millisecond or more, and forgets those
    // milliseconds; nothing when there is none. A wait for another's input
    // adds "lacking" (decimal text), "frame" and "epoch" (decimal text).
    void report(QJsonObject& stats);
    qint64 pendingNanoseconds(quint64 id) const;
    void clear();

private:
    struct Entry {
        RollbackWait wait;
        qint64 nanoseconds = 0;
    };
    struct Table {
        std::array<Entry, kEntries> entries {};
        int count = 0;
        void add(const RollbackWait& wait, qint64 nanoseconds);
    };

    // The wait since the last pass, on the ids of that pass (a frame waits
    // only once its deadline came).
    void addWait(qint64 now);
    // Charges each participant up to amount of its waits, and takes that
    // off them.
    void chargeWaits(qint64 amount);

    Table m_charged;
    // Waits since the schedule was last on time, not charged yet.
    Table m_waits;
    std::array<RollbackWait, kEntries> m_ids {};
    int m_idCount = 0;
    bool m_waiting = false;
    qint64 m_mark = 0;
    // What the stand-still in progress has charged of the loss it makes.
    qint64 m_chargedOfSlip = 0;
};
