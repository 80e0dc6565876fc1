// Which remote player holds this side's confirmed frame back.
#include "lib/rbk/backends/peer_to_peer_backend.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace rbk {

namespace {

// A peer's view of another player's input lags this side's own by the
// round trip to that peer; a view within half the prediction window of the
// oldest input this side holds is taken for that lag.
constexpr int kViewMargin = Peer2PeerBackend::kPredictionLimit / 2;

} // namespace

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
    int viewLowest = INT_MAX;
    int viewLink = -1;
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
                viewLink = link;
            }
        }
    }
    *player = 0;
    if (inputQueue < 0)
        return Ok;
    if (viewLink >= 0 && viewLowest < std::min(localLowest, inputLowest - kViewMargin))
        *player = viewLink + 1;
    else if (inputLowest < localLowest)
        *player = inputQueue + 1;
    return Ok;
}

} // namespace rbk
