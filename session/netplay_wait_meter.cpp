#include "session/netplay_wait_meter.h"

#include "session/frame_pacer.h"

#include <QJsonArray>

namespace {

constexpr qint64 kNanosecondsPerMs = 1000000;

} // namespace

void NetplayWaitMeter::waiting(const FramePacer& pacer, qint64 now, const quint64* ids, int count)
{
    const qint64 slip = pacer.slipAt(now);
    // A schedule started afresh (a pause, a new speed) has lost nothing yet.
    if (!m_measuring || pacer.deadline() != m_deadline) {
        heldElsewhere(pacer, now);
        return;
    }
    const qint64 added = slip - m_counted;
    if (added <= 0)
        return;
    m_counted = slip;
    for (int k = 0; k < count; ++k)
        charge(ids[k], added);
}

void NetplayWaitMeter::heldElsewhere(const FramePacer& pacer, qint64 now)
{
    m_measuring = true;
    m_deadline = pacer.deadline();
    m_counted = pacer.slipAt(now);
}

void NetplayWaitMeter::charge(quint64 id, qint64 nanoseconds)
{
    if (nanoseconds <= 0)
        return;
    for (int k = 0; k < m_count; ++k) {
        if (m_entries[size_t(k)].id == id) {
            m_entries[size_t(k)].nanoseconds += nanoseconds;
            return;
        }
    }
    // Two full epochs' players between two reports; another participant's
    // time is never charged to one of them.
    if (m_count == kEntries)
        return;
    m_entries[size_t(m_count++)] = Entry {id, nanoseconds};
}

void NetplayWaitMeter::report(QJsonObject& stats)
{
    QJsonArray lost;
    int kept = 0;
    for (int k = 0; k < m_count; ++k) {
        Entry entry = m_entries[size_t(k)];
        const qint64 ms = entry.nanoseconds / kNanosecondsPerMs;
        if (ms >= 1) {
            lost.append(QJsonObject {{QStringLiteral("id"), QString::number(entry.id)}, {QStringLiteral("ms"), ms}});
            entry.nanoseconds -= ms * kNanosecondsPerMs;
        }
        if (entry.nanoseconds > 0)
            m_entries[size_t(kept++)] = entry;
    }
    m_count = kept;
    if (!lost.isEmpty())
        stats.insert(QStringLiteral("lost"), lost);
}

qint64 NetplayWaitMeter::pendingNanoseconds(quint64 id) const
{
    for (int k = 0; k < m_count; ++k) {
        if (m_entries[size_t(k)].id == id)
            return m_entries[size_t(k)].nanoseconds;
    }
    return 0;
}

void NetplayWaitMeter::clear()
{
    m_count = 0;
    m_measuring = false;
    m_counted = 0;
}
