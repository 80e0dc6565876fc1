#pragma once

#include <cstdint>

namespace vc::platform {

// A non-blocking IPv4 UDP socket bound to any local address, with address
// reuse on and lingering off. Reads and writes never wait.
class DatagramSocket {
public:
    DatagramSocket() = default;
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    // Binds once on the port (0 lets the system choose); false leaves no socket.
    bool open(uint16_t port);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // The bound port, 0 when closed.
    uint16_t localPort() const;

    // Sends one datagram to an IPv4 address and port in host order; false on
    // any error.
    bool sendTo(uint32_t address, uint16_t port, const void* data, int size);
    // Reads one waiting datagram; the size read, or -1 when nothing waits or
    // the read failed.
    int receiveFrom(uint32_t* address, uint16_t* port, void* buffer, int capacity);

private:
    int m_fd = -1;
};

} // namespace vc::platform
