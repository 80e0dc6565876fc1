/*
 * Keeps held-back releases in a hash by key, with the event's time stamp and the moment it falls
 * due, and runs one single-shot timer for the earliest of them. holdRelease adds an entry,
 * continuesHeldKey takes it out and releaseDue passes on those that ran out; scheduleNext then
 * sets the timer anew.
 */
#include "ui/key_release_hold.h"

#include <algorithm>
#include <limits>

KeyReleaseHold::KeyReleaseHold(std::function<void(int key)> release, QObject* parent)
    : QObject(parent)
    , m_release(std::move(release))
{
    setObjectName(QStringLiteral("keyReleaseHold"));
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &KeyReleaseHold::releaseDue);
}

void KeyReleaseHold::setHoldMs(int milliseconds)
{
    m_holdMs = std::max(milliseconds, 0);
}

bool KeyReleaseHold::holdRelease(int key, quint64 timestamp)
{
    // An event without a time (one made by a program, not the X server) can
    // be no half of an auto-repeat pair: it goes on at once.
    if (m_holdMs == 0 || timestamp == 0)
        return false;
    // A second release of the same key replaces the first, so a key has one entry at most.
    m_pending.insert(key, {timestamp, m_clock.elapsed() + m_holdMs});
    scheduleNext();
    return true;
}

bool KeyReleaseHold::continuesHeldKey(int key, quint64 timestamp)
{
    const auto found = m_pending.constFind(key);
    if (found == m_pending.cend())
        return false;
    // After a release stamped 500, a press stamped 500 is a repeat; one stamped 530 passes the
    // release on first.
    const bool repeat = found->timestamp == timestamp;
    m_pending.erase(found);
    scheduleNext();
    if (!repeat)
        m_release(key);
    return repeat;
}

void KeyReleaseHold::clear()
{
    m_pending.clear();
    m_timer.stop();
}

void KeyReleaseHold::releaseDue()
{
    const qint64 now = m_clock.elapsed();
    QList<int> due;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it->dueMs <= now)
            due.append(it.key());
    }
    // Entries go before the callbacks run, so a callback may change the hash.
    for (const int key : std::as_const(due))
        m_pending.remove(key);
    scheduleNext();
    for (const int key : std::as_const(due))
        m_release(key);
}

void KeyReleaseHold::scheduleNext()
{
    if (m_pending.isEmpty()) {
        m_timer.stop();
        return;
    }
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Pending& pending : std::as_const(m_pending))
        next = std::min(next, pending.dueMs);
    m_timer.start(int(std::max<qint64>(next - m_clock.elapsed(), 0)));
}
