/*
 * Keeps waiting peers in one queue per address and serves the addresses in turn. An address is in
 * the rotation exactly while its queue is non-empty, which lets take() use takeFirst without a
 * check. With peers 1 and 2 at one address and 3 at another, asked in that order, take() gives 1,
 * 3, 2.
 */
#include "netplay/wait_turns.h"

void WaitTurns::ask(quint64 peer, const QString& address)
{
    if (m_addressOf.contains(peer))
        return;
    m_addressOf.insert(peer, address);
    QList<quint64>& queue = m_waiting[address];
    if (queue.isEmpty())
        m_rotation.append(address);
    queue.append(peer);
}

void WaitTurns::withdraw(quint64 peer)
{
    const auto found = m_addressOf.constFind(peer);
    if (found == m_addressOf.constEnd())
        return;
    // Copied before the erase, which invalidates found.
    const QString address = *found;
    m_addressOf.erase(found);
    QList<quint64>& queue = m_waiting[address];
    queue.removeOne(peer);
    if (queue.isEmpty()) {
        m_waiting.remove(address);
        m_rotation.removeOne(address);
    }
}

// The address in front serves its first participant and, while it has
// more, goes to the back.
std::optional<quint64> WaitTurns::take()
{
    if (m_rotation.isEmpty())
        return std::nullopt;
    const QString address = m_rotation.takeFirst();
    QList<quint64>& queue = m_waiting[address];
    const quint64 peer = queue.takeFirst();
    m_addressOf.remove(peer);
    if (queue.isEmpty())
        m_waiting.remove(address);
    else
        m_rotation.append(address);
    return peer;
}

void WaitTurns::clear()
{
    *this = WaitTurns();
}
