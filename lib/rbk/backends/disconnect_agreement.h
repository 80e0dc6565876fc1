#pragma once

#include "lib/rbk/connect_status.h"
#include "lib/rbk/network/udp_protocol.h"

#include <cstdint>

namespace rbk {

// How the players of a mesh agree on the frame a cut-off player's inputs end
// at, and how far this side may confirm frames meanwhile.
//
// Invariant: no frame of a player is confirmed here while a view that can
// still reach this side, directly or relayed through other players, holds an
// earlier frame for that player; a disconnect frame below this side's
// confirmed frame is never applied: the link whose word named it ends instead.
//
// A view is the last connect status a link brought, kept after the link ends;
// it stops counting once no player whose words this side still takes can
// pass it on. A player is cut at the smaller of this side's last frame for it
// and the frames named for it, never lower. Words a peer could only send by
// lying end that peer's link: a word naming this side cut off, a disconnect
// frame below the confirmed frame, and a connected word that holds this side
// back without catching up with where this side stood for more than twice
// the disconnect timeout while the peer's own link runs (an honest peer that
// lost a player's datagrams cuts it within its own timeout).
class DisconnectAgreement {
public:
    // Above any reachable frame: nothing bounds the confirmed frame.
    static constexpr int kNoFrame = 251658239;

    struct Cut {
        int queue = -1;
        int frame = -1;
    };

    DisconnectAgreement(const UdpProtocol* links, const uint32_t* localStatus, int playerCount);

    // A player of this side: its words come from no link.
    void setLocal(int queue) { m_local[queue] = true; }
    // The next player to cut off, or false when the words agree with this side.
    bool nextCut(int confirmedFrame, int disconnectTimeoutMs, Cut* cut);
    // The newest frame every view that can still reach this side allows.
    int confirmableFrame() const;

private:
    struct Hold {
        bool holding = false;
        int frame = 0;
        uint32_t since = 0;
    };

    bool isLocal(int queue) const { return m_local[queue]; }
    bool takesWordsOf(int queue) const { return m_links[queue].isInitialized() && m_links[queue].isRunning(); }
    bool lies(int link, int confirmedFrame, uint32_t now, uint32_t staleLimit);
    bool holdsTooLong(int link, int queue, uint32_t now, uint32_t staleLimit);
    bool namedCut(int queue, Cut* cut) const;
    void markReachingViews(bool* reaches) const;

    const UdpProtocol* m_links;
    const uint32_t* m_localStatus;
    int m_playerCount;
    bool m_local[ConnectStatus::kWords] {};
    Hold m_holds[ConnectStatus::kWords][ConnectStatus::kWords] {};
};

} // namespace rbk
