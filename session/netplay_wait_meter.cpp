#include "session/netplay_wait_meter.h"

#include "session/frame_pacer.h"

#include <QJsonArray>

#include <algorithm>

namespace {

constexpr qint64 kNanosecondsPerMs = 1000000;

} // namespace

void NetplayWaitMeter::Table::add(quint64 id, qint64 nanoseconds)
{
    if (nanoseconds <= 0)
        return;
    for (int k = 0; k < count; ++k) {
        if (entries[size_t(k)].id == id) {
            entries[size_t(k)].nanoseconds += nanoseconds;
            return;
        }
    }
    // Two full epochs' players between two reports; another participant's
    // time is never put on one of them.
    if (count == kEntries)
        return;
    entries[size_t(count++)] = Entry {id, nanoseconds};
}

void NetplayWaitMeter::waiting(const FramePacer& pacer, qint64 now, const quint64* ids, int count)
{
    if (m_waiting)
        addWait(now);
    m_waiting = true;
    m_mark = now;
    m_idCount = std::clamp(count, 0, kEntries);
    std::copy(ids, ids + m_idCount, m_ids.begin());
    // A stand-still past what the cadence catches up loses its time as it
    // goes on; the reports must not wait for its end.
    const qint64 certain = pacer.slipAt(now);
    if (certain > m_chargedOfSlip) {
        chargeWaits(certain - m_chargedOfSlip);
        m_chargedOfSlip = certain;
    }
}

void NetplayWaitMeter::heldElsewhere()
{
    // What the schedule loses over the hold is the hold's.
    m_waiting = false;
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
    for (int k = 0; k < m_waits.count; ++k) {
        Entry& wait = m_waits.entries[size_t(k)];
        const qint64 charged = std::min(wait.nanoseconds, amount);
        m_charged.add(wait.id, charged);
        wait.nanoseconds -= charged;
    }
}

void NetplayWaitMeter::charge(quint64 id, qint64 nanoseconds)
{
    m_charged.add(id, nanoseconds);
}

void NetplayWaitMeter::report(QJsonObject& stats)
{
    QJsonArray lost;
    int kept = 0;
    for (int k = 0; k < m_charged.count; ++k) {
        Entry entry = m_charged.entries[size_t(k)];
        const qint64 ms = entry.nanoseconds / kNanosecondsPerMs;
        if (ms >= 1) {
            lost.append(QJsonObject {{QStringLiteral("id"), QString::number(entry.id)}, {QStringLiteral("ms"), ms}});
            entry.nanoseconds -= ms * kNanosecondsPerMs;
        }
        if (entry.nanoseconds > 0)
            m_charged.entries[size_t(kept++)] = entry;
    }
    m_charged.count = kept;
    if (!lost.isEmpty())
        stats.insert(QStringLiteral("lost"), lost);
}

qint64 NetplayWaitMeter::pendingNanoseconds(quint64 id) const
{
    for (int k = 0; k < m_charged.count; ++k) {
        if (m_charged.entries[size_t(k)].id == id)
            return m_charged.entries[size_t(k)].nanoseconds;
    }
    return 0;
}

void NetplayWaitMeter::clear()
{
    m_charged.count = 0;
    m_waits.count = 0;
    m_idCount = 0;
    m_waiting = false;
    m_chargedOfSlip = 0;
}
