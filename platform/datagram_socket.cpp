/*
 * Wraps one non-blocking IPv4 UDP socket whose descriptor is -1 while closed. Addresses and ports
 * are in host byte order at the interface and converted at the system calls. Sending and receiving
 * report failure at once instead of waiting, so a caller has to poll or retry.
 */
#include "platform/datagram_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vc::platform {

DatagramSocket::~DatagramSocket()
{
    close();
}

bool DatagramSocket::open(uint16_t port)
{
    // Opening again drops the earlier socket first, so a failed open leaves the object closed, not
    // on its old port.
    close();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int reuse = 1;
    const linger noLinger { 0, 0 };
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    const int flags = ::fcntl(fd, F_GETFL, 0);
    // Address reuse only for a chosen port: on Linux, sockets that all ask for
    // reuse may be handed the same ephemeral port, and one would then take the
    // other's datagrams.
    const bool ready = (port == 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0)
        && ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger) == 0 && flags >= 0
        && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0
        && ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    // The chain above stops at its first failure, and fd is not yet in m_fd, so it has to be
    // closed here or it would leak.
    if (!ready) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void DatagramSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// After open(0) this tells which port the system picked; 0 means closed or that the query failed.
uint16_t DatagramSocket::localPort() const
{
    sockaddr_in local {};
    socklen_t length = sizeof local;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

bool DatagramSocket::sendTo(uint32_t address, uint16_t port, const void* data, int size)
{
    if (m_fd < 0 || size < 0)
        return false;
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(address);
    peer.sin_port = htons(port);
    const ssize_t sent = ::sendto(m_fd, data, size_t(size), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&peer),
        sizeof peer);
    // False also covers a full send buffer, as the socket does not block. An empty datagram with
    // size 0 counts as sent.
    return sent == size;
}

int DatagramSocket::receiveFrom(uint32_t* address, uint16_t* port, void* buffer, int capacity)
{
    if (m_fd < 0 || capacity <= 0)
        return -1;
    sockaddr_in peer {};
    socklen_t length = sizeof peer;
    // MSG_TRUNC makes Linux return the datagram's real length even when the buffer held only part
    // of it.
    const ssize_t received = ::recvfrom(m_fd, buffer, size_t(capacity), MSG_TRUNC,
        reinterpret_cast<sockaddr*>(&peer), &length);
    // Having nothing to read ends here too, just like an error; address and port are then left
    // untouched.
    if (received < 0)
        return -1;
    *address = ntohl(peer.sin_addr.s_addr);
    *port = ntohs(peer.sin_port);
    // An oversized datagram gives capacity + 1: 2000 bytes into a buffer of 1500 returns 1501,
    // with only 1500 bytes written. Callers must compare with capacity before using the result as
    // a length; 0 is an empty datagram.
    return received > capacity ? capacity + 1 : int(received);
}

} // namespace vc::platform
