// Which remote player holds this side's confirmed frame back.
#include "lib/rbk/backends/peer_to_peer_backend.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace rbk {

// A remote input this side lacks is what it waits for, whatever the views
// say: a peer whose view lags because the same input is late reaches it, or
// reports it, later still. Only when every remote input up to this side's
// own frame is here does a view hold the confirmed frame.
int Peer2PeerBackend::GetConfirmedFrameBound(PlayerHandle* player)
{
    int localLowest = INT_MAX;
    int inputLowest = INT_MAX;
    int inputQueue = -1;
    for (int queue = 0; queue < m_playerCount; ++queue) {
        const uint32_t status = m_localConnectStatus[queue];
        if (ConnectStatus::disconnected(status))
            continue;
        const int frame = ConnectStatus::lastFrame(status);
        if (!m_players[queue].isInitialized()) {
            localLowest = std::min(localLowest, frame);
        } else if (frame < inputLowest) {
            inputLowest = frame;
            inputQueue = queue;
        }
    }
    *player = 0;
    if (inputQueue < 0)
        return Ok;
    if (inputLowest < m_sync.frameCount() - 1) {
        *player = inputQueue + 1;
        return Ok;
    }
    int viewLowest = std::min(inputLowest, localLowest);
    for (int link = 0; m_playerCount > 2 && link < m_playerCount; ++link) {
        const UdpProtocol& protocol = m_players[link];
        if (!protocol.isInitialized() || !protocol.isRunning()
            || ConnectStatus::disconnected(m_localConnectStatus[link]))
            continue;
        for (int queue = 0; queue < m_playerCount; ++queue) {
            const uint32_t word = protocol.peerConnectStatus(queue);
            if (queue == link || ConnectStatus::disconnected(word)
                || ConnectStatus::disconnected(m_localConnectStatus[queue]))
                continue;
            if (ConnectStatus::lastFrame(word) < viewLowest) {
                viewLowest = ConnectStatus::lastFrame(word);
                *player = link + 1;
            }
        }
    }
    return Ok;
}

} // namespace rbk
