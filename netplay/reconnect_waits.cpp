/*
 * Judges whether a player's wait is over; a player without an entry is never over.
 */
#include "netplay/reconnect_waits.h"

bool ReconnectWaits::over(PeerId peer, qint64 now, bool gameOverrun) const
{
    return (gameOverrun && contains(peer)) || waitedOut(peer, now);
}

bool ReconnectWaits::waitedOut(PeerId peer, qint64 now) const
{
    const auto since = m_since.constFind(peer);
    return since != m_since.constEnd() && now - *since > waitMs;
}
