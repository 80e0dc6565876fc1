// Which remote player holds this side's confirmed frame back, and whose input
// that player lacks.
#include "lib/rbk/backends/peer_to_peer_backend.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace rbk {

// A remote input this side lacks is what it waits for, whatever the views
// say: a peer whose view lags because the same input is late reaches it, or
// reports it, later still. Only when every remote input up to this side's
// own frame is here does a view hold the confirmed frame.
int Peer2PeerBackend::GetConfirmedFrameBound(ConfirmedFrameBound* bound)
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
    *bound = ConfirmedFrameBound {};
    if (inputQueue < 0)
        return Ok;
    if (inputLowest < m_sync.frameCount() - 1) {
        bound->player = inputQueue + 1;
        bound->lacking = lackedInWords(inputQueue, &bound->lackingFrame) + 1;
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
                bound->player = link + 1;
                bound->lacking = queue + 1;
                bound->lackingFrame = viewLowest + 1;
            }
        }
    }
    return Ok;
}

// A peer that stands still waits for the player it has heard least far from,
// whether its input (its word for that player is below its own frame) or its
// words (its frame is held by that player's old view): the connected player
// its newest words hold the oldest frame of, a remote one before this side's
// own on a tie.
int Peer2PeerBackend::lackedInWords(int link, int* frame) const
{
    *frame = -1;
    const UdpProtocol& protocol = m_players[link];
    if (!protocol.isRunning())
        return -1;
    int lowest = INT_MAX;
    int lacking = -1;
    for (int queue = 0; queue < m_playerCount; ++queue) {
        const uint32_t word = protocol.peerConnectStatus(queue);
        if (queue == link || ConnectStatus::disconnected(word)
            || ConnectStatus::disconnected(m_localConnectStatus[queue]))
            continue;
        const int heard = ConnectStatus::lastFrame(word);
        const bool localHeld = lacking >= 0 && !m_players[lacking].isInitialized();
        if (heard < lowest || (heard == lowest && localHeld && m_players[queue].isInitialized())) {
            lowest = heard;
            lacking = queue;
        }
    }
    if (lacking >= 0)
        *frame = lowest + 1;
    return lacking;
}

} // namespace rbk
