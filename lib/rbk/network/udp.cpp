/*
 * Moves datagrams between the network and a receiver, through either installed hooks or an own
 * socket. setup makes that choice once and registers the endpoint with the poll, whose pumps then
 * call onLoop to read and deliver. It must run before send or a pump, and the receiver must
 * outlive the pumping.
 */
#include "lib/rbk/network/udp.h"

#include "lib/rbk/network/transport_hook_slot.h"
#include "lib/rbk/rbk_exception.h"

namespace rbk {

void Udp::setup(uint16_t localPort, Poll& poll, Receiver* receiver)
{
    m_receiver = receiver;
    // Copied here, so hooks changed later on the thread do not affect this endpoint.
    if (const auto hooks = installedTransportHooks())
        m_hooks = *hooks;
    if ((m_hooks.send == nullptr) != (m_hooks.receive == nullptr))
        throw RbkException("Incomplete RBK transport hooks", InvalidRequest);
    m_hooksInUse = m_hooks.send != nullptr;
    poll.registerLoop(this);
    if (!m_hooksInUse && !m_socket.open(localPort))
        throw RbkException("Socket creation or bind failed", TransportFailure);
}

void Udp::send(const uint8_t* data, int length, uint32_t address, uint16_t port)
{
    if (m_hooksInUse) {
        // A length outside the range is skipped without counting as a send error.
        if (length >= 1 && length <= wire::kMaxDatagram)
            m_hooks.send(m_hooks.user, address, port, reinterpret_cast<const char*>(data), length);
        return;
    }
    if (!m_socket.sendTo(address, port, data, length))
        ++m_sendErrors;
}

bool Udp::onLoop()
{
    // The limit keeps a busy link from holding up the other sinks: of 100 waiting datagrams, 36
    // are left for the next pump.
    for (int i = 0; i < kMaxReadsPerPump; ++i) {
        uint32_t address = 0;
        uint16_t port = 0;
        int length = 0;
        if (m_hooksInUse) {
            length = m_hooks.receive(m_hooks.user, &address, &port, reinterpret_cast<char*>(m_buffer.data()),
                wire::kMaxDatagram);
            // 0: nothing waits. Below 0 the hook dropped one that did not
            // fit; it and one too large take a read, and the next one comes.
            if (length == 0)
                break;
            if (length < 0 || length > wire::kMaxDatagram)
                continue;
        } else {
            length = m_socket.receiveFrom(&address, &port, m_buffer.data(), wire::kMaxDatagram);
            // Unlike with the hooks, a negative length ends the reading here, while 0 is an empty
            // datagram that just uses up a read.
            if (length < 0)
                break;
            if (length == 0 || length > wire::kMaxDatagram)
                continue;
        }
        // The next read overwrites the buffer, so the receiver must copy what it wants to keep.
        m_receiver->onMessage(address, port, m_buffer.data(), length);
    }
    return true;
}

} // namespace rbk
