/*
 * Keeps snapshots in a ring indexed by frame modulo its size and hands them out in frame order. A
 * replayed frame overwrites its own entry until deliverUpTo passes it.
 */
#include "netplay/rollback/rollback_confirmed_frames.h"

#include "netplay/rollback/rollback_machine.h"

void RollbackConfirmedFrames::setTracking(bool on, int currentFrame)
{
    if (on == m_tracking)
        return;
    m_tracking = on;
    m_lastConfirmed = currentFrame - 1;
    forgetRing();
}

void RollbackConfirmedFrames::snapshot(int frame, RollbackMachine& machine)
{
    if (m_lastConfirmed >= frame)
        return;
    Entry& entry = m_ring[frame % kRingSize];
    // The slot still holds another, undelivered frame, as when 13 meets 3. All entries are dropped
    // and m_lastConfirmed becomes 11, so delivery resumes with an empty snapshot for 12.
    if (entry.frame >= 0 && entry.frame != frame) {
        for (Entry& stale : m_ring)
            stale.frame = -1;
        m_lastConfirmed = frame - 2;
    }
    entry.frame = machine.achievementSnapshot(entry.snapshot) ? frame : -1;
}

void RollbackConfirmedFrames::deliverUpTo(int last, const std::function<void(const QByteArray&)>& callback)
{
    static const QByteArray none;
    for (int frame = m_lastConfirmed + 1; frame <= last; ++frame) {
        Entry& entry = m_ring[frame % kRingSize];
        if (entry.frame == frame) {
            // Frees the slot, so a later frame landing there is not taken for an overrun.
            entry.frame = -1;
            callback(entry.snapshot);
        } else {
            callback(none);
        }
        m_lastConfirmed = frame;
    }
}

void RollbackConfirmedFrames::forgetRing()
{
    for (Entry& entry : m_ring) {
        entry.frame = -1;
        entry.snapshot.clear();
    }
}
