#pragma once

#include "lib/rbk/backends/disconnect_agreement.h"
#include "lib/rbk/network/poll.h"
#include "lib/rbk/network/udp.h"
#include "lib/rbk/network/udp_protocol.h"
#include "lib/rbk/rbk_session.h"
#include "lib/rbk/sync.h"

#include <memory>
#include <vector>

namespace rbk {

// The session every player runs: a link per remote player and spectator,
// the input queues and saved states, confirmation of frames, pushing
// confirmed inputs to spectators, disconnections and time sync. With three
// players or more, the disconnect agreement decides who is cut off at which
// frame and how far frames are confirmed.
//
// Invariant: once one link of the session left its handshake (runs, or was
// dropped), every other link leaves its own within twice the disconnect
// timeout, and within the timeout of its last round trip; a link that does
// not is dropped. A link is in its handshake until a message of the peer's
// running side came in. A spectator counts as running only once a message of its
// running side came in, so the game waits for it to take frames and no
// frame is pushed that it could not yet take.
class Peer2PeerBackend : public RbkSession, private Udp::Receiver {
public:
    static constexpr int kPredictionLimit = 8;
    static constexpr int kRecommendationInterval = 240;
    static constexpr int kDefaultDisconnectTimeout = 5000;
    static constexpr int kDefaultDisconnectNotifyStart = 750;

    // Throws RbkException 11 or 13 when the endpoint cannot be set up.
    Peer2PeerBackend(const SessionCallbacks& callbacks, const char* gameName, uint16_t localPort, int playerCount,
        int inputSize, const void* verification, int verificationSize);
    ~Peer2PeerBackend() override;

    int Idle(int timeoutMs) override;
    int AddPlayer(const SessionPlayer* player, PlayerHandle* handle) override;
    int AddLocalInput(PlayerHandle player, const void* values, int size) override;
    int SynchronizeInput(void* values, int size, int* disconnectFlags) override;
    int AdvanceFrame() override;
    int DisconnectPlayer(PlayerHandle player) override;
    int GetNetworkStats(NetworkStats* stats, PlayerHandle player) override;
    int GetConfirmedFrame(int* frame) override;
    int SetFrameDelay(PlayerHandle player, int frames) override;
    int SetDisconnectTimeout(int timeoutMs) override;
    int SetDisconnectNotifyStart(int timeoutMs) override;
    int SendUserMessage(const void* data, int size, bool relayToSpectators) override;
    int GetConfirmedFrameBound(ConfirmedFrameBound* bound) override;

    uint16_t localPort() const { return m_udp.localPort(); }
    const DisconnectAgreement& agreement() const { return m_agreement; }
    // Player links ended for a datagram no honest peer sends.
    int linksThatBrokeTheProtocol() const;
    // Player links whose words about other players this side no longer takes
    // for such a datagram.
    int linksWhoseWordsAboutOthersAreIgnored() const;

private:
    void onMessage(uint32_t address, uint16_t port, const uint8_t* data, int length) override;
    void drainLinkEvents();
    void onProtocolEvent(const UdpProtocol::Event& event, PlayerHandle handle);
    void onPeerEvent(const UdpProtocol::Event& event, int queue);
    void onSpectatorEvent(const UdpProtocol::Event& event, int index);
    void takeRemoteInput(const UdpProtocol::Event& event, int queue);
    int confirmedFrameOfTwo();
    void settleDisconnects();
    int confirmedFrameOfMany();
    void sendToPlayers(const GameInput& input);
    void sendNewsAtPredictionLimit();
    // This side's status words on every running player link, now.
    void sendStatusToPlayers();
    void pushToSpectators(int confirmedFrame);
    void recommendWait();
    // The queue the link's newest words show it waits for, and the first
    // frame of it they lack; -1 when none.
    int lackedInWords(int link, int* frame) const;
    void disconnectQueue(int queue, int frame);
    int disconnectSpectator(int index);
    void checkInitialSync();
    void dropStalledHandshakes();
    static bool spectatorRunning(const UdpProtocol& link) { return link.isRunning() && link.heardSinceHandshake(); }
    void raise(int code, int a = 0, int b = 0, int c = 0);
    bool validQueue(PlayerHandle player) const { return player >= 1 && player <= m_playerCount; }

    SessionCallbacks m_callbacks;
    uint32_t m_localConnectStatus[ConnectStatus::kWords] {};
    Poll m_poll;
    Sync m_sync;
    Udp m_udp;
    std::unique_ptr<UdpProtocol[]> m_players;
    DisconnectAgreement m_agreement;
    std::unique_ptr<UdpProtocol[]> m_spectators; // none until the first spectator
    std::vector<uint8_t> m_verification;
    int m_spectatorCount = 0;
    int m_inputSize;
    bool m_synchronizing = true;
    int m_playerCount;
    int m_nextRecommendedSleep = 0;
    int m_nextSpectatorFrame = 0;
    // A peer's frame came in since this side last sent its status words.
    bool m_statusNews = false;
    int m_disconnectTimeout = kDefaultDisconnectTimeout;
    int m_disconnectNotifyStart = kDefaultDisconnectNotifyStart;
};

} // namespace rbk
