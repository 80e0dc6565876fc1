/*
 * Remembers why participants lost their place until the reason is taken, by peer id for roster
 * exits and by identity for given-up places.
 */
#include "netplay/place_losses.h"

void PlaceLosses::noteRosterExit(PeerId peerId, const QString& reason)
{
    m_exitReasons.insert(peerId, reason);
}

QHash<PlaceLosses::PeerId, QString> PlaceLosses::takeRosterExits(const QSet<PeerId>& roster)
{
    QHash<PeerId, QString> exits;
    for (const PeerId id : std::as_const(m_roster)) {
        // If the last roster was {2, 3} and the new one is {3}, only 2 is reported.
        if (!roster.contains(id))
            exits.insert(id, m_exitReasons.value(id));
    }
    m_roster = roster;
    m_exitReasons.clear();
    return exits;
}

void PlaceLosses::noteGivenUp(const QString& identity, const QString& reason)
{
    // A repeated identity keeps its place in the queue and only its reason is replaced. The list
    // and the hash must hold the same identities, or the eviction below would miss entries.
    if (!m_givenUp.contains(identity)) {
        if (m_givenUpOrder.size() >= kGivenUpLimit)
            m_givenUp.remove(m_givenUpOrder.takeFirst());
        m_givenUpOrder.append(identity);
    }
    m_givenUp.insert(identity, reason);
}

QString PlaceLosses::takeGivenUp(const QString& identity)
{
    if (!m_givenUp.contains(identity))
        return {};
    m_givenUpOrder.removeOne(identity);
    return m_givenUp.take(identity);
}

void PlaceLosses::clear()
{
    m_roster.clear();
    m_exitReasons.clear();
    m_givenUpOrder.clear();
    m_givenUp.clear();
}
