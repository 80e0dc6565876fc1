#pragma once

#include "lib/rbk/network/poll.h"
#include "lib/rbk/network/udp_msg.h"
#include "lib/rbk/rbk_types.h"
#include "platform/datagram_socket.h"

#include <array>
#include <cstdint>

namespace rbk {

// The back-end's datagram endpoint: the transport hooks installed on the
// creating thread, or a UDP socket of its own. Each pump reads at most 64
// datagrams, until none waits, and hands those the library takes to the
// receiver.
class Udp : public PollSink {
public:
    class Receiver {
    public:
        virtual ~Receiver() = default;
        virtual void onMessage(uint32_t address, uint16_t port, const uint8_t* data, int length) = 0;
    };

    static constexpr int kMaxReadsPerPump = 64;

    // Throws RbkException 11 for incomplete hooks and 13 when the own socket
    // cannot be bound.
    void setup(uint16_t localPort, Poll& poll, Receiver* receiver);
    void send(const uint8_t* data, int length, uint32_t address, uint16_t port);
    bool onLoop() override;

    bool usesHooks() const { return m_hooksInUse; }
    uint16_t localPort() const { return m_socket.localPort(); }
    // Datagrams the own socket failed to send (dropped).
    int sendErrors() const { return m_sendErrors; }

private:
    vc::platform::DatagramSocket m_socket;
    TransportHooks m_hooks {};
    bool m_hooksInUse = false;
    Receiver* m_receiver = nullptr;
    int m_sendErrors = 0;
    std::array<uint8_t, wire::kMaxDatagram> m_buffer {};
};

} // namespace rbk
