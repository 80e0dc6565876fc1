/*
 * Turns the time a due frame spends waiting on participants into charges against them, limited by
 * the schedule time really lost. Passes through waiting() and the closing frameStarted() collect
 * elapsed time in m_waits. Slip, read during a stand-still or handed to settle(), moves it from
 * there to m_charged, which report() drains in whole milliseconds.
 */
#include "session/netplay_wait_meter.h"

#include "session/frame_pacer.h"

#include <QJsonArray>

#include <algorithm>

namespace {

constexpr qint64 kNanosecondsPerMs = 1000000;

// Waits on one participant for the same player's input are one entry,
// which keeps the frame of the newest.
bool sameCause(const RollbackWait& a, const RollbackWait& b)
{
    return a.id == b.id && a.lacks == b.lacks && a.lacking == b.lacking && a.epoch == b.epoch;
}

} // namespace

void NetplayWaitMeter::Table::add(const RollbackWait& wait, qint64 nanoseconds)
{
    if (nanoseconds <= 0)
        return;
    for (int k = 0; k < count; ++k) {
        Entry& entry = entries[size_t(k)];
        if (sameCause(entry.wait, wait)) {
            entry.nanoseconds += nanoseconds;
            entry.wait.frame = wait.frame;
            return;
        }
    }
    // Two full epochs' players between two reports; another participant's
    // time is never put on one of them.
    if (count == kEntries)
        return;
    entries[size_t(count++)] = Entry {wait, nanoseconds};
}

void NetplayWaitMeter::waiting(const FramePacer& pacer, qint64 now, const RollbackWait* waits, int count)
{
    // The time since m_mark belongs to the previous pass's participants, so it is booked before
    // m_ids and m_mark are overwritten.
    if (m_waiting)
        addWait(now);
    m_waiting = true;
    m_mark = now;
    m_idCount = std::clamp(count, 0, kEntries);
    std::copy(waits, waits + m_idCount, m_ids.begin());
    // A stand-still past what the cadence catches up loses its time as it
    // goes on; the reports must not wait for its end.
    const qint64 certain = pacer.slipAt(now);
    // The slip is taken as a running total: readings of 5 ms and then 8 ms charge 5 and then 3.
    if (certain > m_chargedOfSlip) {
        chargeWaits(certain - m_chargedOfSlip);
        m_chargedOfSlip = certain;
    }
}

void NetplayWaitMeter::heldElsewhere()
{
    // What the schedule loses over the hold is the hold's.
    m_waiting = false;
    // m_chargedOfSlip stays, so that settle() still takes off what was charged before the hold.
    m_waits.count = 0;
}

void NetplayWaitMeter::frameStarted(qint64 now)
{
    if (m_waiting)
        addWait(now);
    m_waiting = false;
}

void NetplayWaitMeter::settle(qint64 slip, bool caughtUp)
{
    if (slip > 0) {
        chargeWaits(slip - m_chargedOfSlip);
    } else if (!caughtUp) {
        // Late, but with no loss yet: the waits stay, since a later slip may still be charged
        // against them.
        return;
    }
    m_waits.count = 0;
    m_chargedOfSlip = 0;
}

void NetplayWaitMeter::addWait(qint64 now)
{
    for (int k = 0; k < m_idCount; ++k)
        m_waits.add(m_ids[size_t(k)], now - m_mark);
}

void NetplayWaitMeter::chargeWaits(qint64 amount)
{
    if (amount <= 0)
        return;
    // The amount is not shared out: with 20 ms lost, waits of 30 and 10 ms are charged 20 and 10,
    // leaving 10 and 0 for later slip.
    for (int k = 0; k < m_waits.count; ++k) {
        Entry& wait = m_waits.entries[size_t(k)];
        const qint64 charged = std::min(wait.nanoseconds, amount);
        m_charged.add(wait.wait, charged);
        wait.nanoseconds -= charged;
    }
}

void NetplayWaitMeter::charge(quint64 id, qint64 nanoseconds)
{
    RollbackWait wait;
    wait.id = id;
    // Goes straight to m_charged, so neither the slip nor settle() limits it.
    m_charged.add(wait, nanoseconds);
}

void NetplayWaitMeter::report(QJsonObject& stats)
{
    QJsonArray lost;
    int kept = 0;
    for (int k = 0; k < m_charged.count; ++k) {
        Entry entry = m_charged.entries[size_t(k)];
        const qint64 ms = entry.nanoseconds / kNanosecondsPerMs;
        if (ms >= 1) {
            QJsonObject item {{QStringLiteral("id"), QString::number(entry.wait.id)}, {QStringLiteral("ms"), ms}};
            if (entry.wait.lacks) {
                item.insert(QStringLiteral("lacking"), QString::number(entry.wait.lacking));
                item.insert(QStringLiteral("frame"), entry.wait.frame);
                item.insert(QStringLiteral("epoch"), QString::number(entry.wait.epoch));
            }
            lost.append(item);
            entry.nanoseconds -= ms * kNanosecondsPerMs;
        }
        // 2.6 ms reports 2 and keeps 0.6 for next time; kept never passes k, so packing in place
        // overwrites no unread entry.
        if (entry.nanoseconds > 0)
            m_charged.entries[size_t(kept++)] = entry;
    }
    m_charged.count = kept;
    if (!lost.isEmpty())
        stats.insert(QStringLiteral("lost"), lost);
}

qint64 NetplayWaitMeter::pendingNanoseconds(quint64 id) const
{
    // One id can have several entries, one per cause.
    qint64 total = 0;
    for (int k = 0; k < m_charged.count; ++k) {
        if (m_charged.entries[size_t(k)].wait.id == id)
            total += m_charged.entries[size_t(k)].nanoseconds;
    }
    return total;
}

void NetplayWaitMeter::clear()
{
    // m_mark needs no reset: it is read only while m_waiting is set, and waiting() sets both.
    m_charged.count = 0;
    m_waits.count = 0;
    m_idCount = 0;
    m_waiting = false;
    m_chargedOfSlip = 0;
}
