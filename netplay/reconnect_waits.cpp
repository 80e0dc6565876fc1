#include "netplay/reconnect_waits.h"

bool ReconnectWaits::over(PeerId peer, qint64 now, bool gameOverrun) const
{
    const auto since = m_since.constFind(peer);
    return since != m_since.constEnd() && (gameOverrun || now - *since > waitMs);
}
