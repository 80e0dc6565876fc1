#pragma once

#include "lib/rbk/network/poll.h"
#include "lib/rbk/network/udp.h"
#include "lib/rbk/network/udp_protocol.h"
#include "lib/rbk/rbk_session.h"

#include <array>

namespace rbk {

// Watches a peer-to-peer host's game: plays the confirmed inputs the host
// pushes, in order, never predicting.
//
// Invariant: with a disconnect timeout set, a spectator that hears nothing
// of its host for that long raises its disconnected event, in its handshake
// (from its last round trip) as while it plays; so does one the host says
// it dropped.
class SpectatorBackend : public RbkSession, private Udp::Receiver {
public:
    static constexpr int kInputWindow = 64;

    // Throws RbkException 11 or 13 when the endpoint cannot be set up.
    SpectatorBackend(const SessionCallbacks& callbacks, const char* gameName, uint16_t localPort, int playerCount,
        int inputSize, const char* hostAddress, uint16_t hostPort, const void* verification, int verificationSize);

    int Idle(int timeoutMs) override;
    int AddPlayer(const SessionPlayer*, PlayerHandle*) override { return Unsupported; }
    int AddLocalInput(PlayerHandle, const void*, int) override { return Ok; }
    int SynchronizeInput(void* values, int size, int* disconnectFlags) override;
    int AdvanceFrame() override;
    int DisconnectPlayer(PlayerHandle) override { return Unsupported; }
    int GetNetworkStats(NetworkStats*, PlayerHandle) override { return Unsupported; }
    int GetConfirmedFrame(int* frame) override;
    int SetFrameDelay(PlayerHandle, int) override { return Unsupported; }
    int SetDisconnectTimeout(int timeoutMs) override;
    int SetDisconnectNotifyStart(int timeoutMs) override;
    int SendUserMessage(const void*, int, bool) override { return Unsupported; }

    uint16_t localPort() const { return m_udp.localPort(); }

private:
    void onMessage(uint32_t address, uint16_t port, const uint8_t* data, int length) override;
    void drainHostEvents();
    void checkHandshakeTimeout();
    void raise(int code, int a = 0, int b = 0, int c = 0);

    SessionCallbacks m_callbacks;
    Poll m_poll;
    Udp m_udp;
    UdpProtocol m_host;
    bool m_synchronizing = true;
    int m_disconnectTimeout = 0;
    bool m_disconnectRaised = false;
    int m_inputSize;
    int m_playerCount;
    int m_nextFrame = 0;
    std::array<GameInput, kInputWindow> m_inputs {};
};

} // namespace rbk
