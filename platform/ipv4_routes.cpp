#include "platform/ipv4_routes.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace vc::platform {

namespace {

constexpr int kReceiveBufferSize = 32768;
constexpr int kDumpTimeoutMs = 2000;

class NetlinkSocket {
public:
    NetlinkSocket() : m_fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~NetlinkSocket()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

bool requestRouteDump(int fd)
{
    struct {
        nlmsghdr header;
        rtmsg route;
    } request {};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_INET;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    return sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel))
           == ssize_t(request.header.nlmsg_len);
}

std::uint32_t addressAttribute(const rtattr* attribute)
{
    if (RTA_PAYLOAD(attribute) != 4)
        return 0;
    std::uint32_t network = 0;
    std::memcpy(&network, RTA_DATA(attribute), 4);
    return ntohl(network);
}

std::uint32_t u32Attribute(const rtattr* attribute)
{
    if (RTA_PAYLOAD(attribute) != 4)
        return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, RTA_DATA(attribute), 4);
    return value;
}

// The route of one RTM_NEWROUTE message when it belongs to the main table.
bool readRoute(const nlmsghdr* message, Ipv4Route& route)
{
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return false;
    const auto* header = static_cast<const rtmsg*>(NLMSG_DATA(message));
    if (header->rtm_family != AF_INET)
        return false;
    std::uint32_t table = header->rtm_table;
    route = Ipv4Route {};
    route.prefixLength = header->rtm_dst_len;
    route.local = header->rtm_type == RTN_LOCAL || header->rtm_type == RTN_BROADCAST || header->rtm_scope == RT_SCOPE_HOST;
    int length = int(RTM_PAYLOAD(message));
    for (const rtattr* attribute = RTM_RTA(header); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        switch (attribute->rta_type) {
        case RTA_TABLE: table = u32Attribute(attribute); break;
        case RTA_DST: route.destination = addressAttribute(attribute); break;
        case RTA_GATEWAY: route.gateway = addressAttribute(attribute); break;
        case RTA_OIF: route.interfaceIndex = int(u32Attribute(attribute)); break;
        case RTA_PRIORITY: route.priority = u32Attribute(attribute); break;
        default: break;
        }
    }
    return table == RT_TABLE_MAIN && header->rtm_type != RTN_UNREACHABLE && header->rtm_type != RTN_BLACKHOLE
           && header->rtm_type != RTN_PROHIBIT;
}

// Waits until fd can be read or the deadline passes.
bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched {fd, POLLIN, 0};
        const int ready = poll(&watched, 1, int(left.count()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

std::vector<Ipv4Route> readRouteDump(int fd, int timeoutMs)
{
    std::vector<Ipv4Route> routes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<char> buffer(kReceiveBufferSize);
    int messages = 0;
    for (;;) {
        if (!waitReadable(fd, deadline))
            return routes;
        const ssize_t received = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (received <= 0)
            return {};
        int length = int(received);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_type == NLMSG_DONE)
                return routes;
            if (message->nlmsg_type == NLMSG_ERROR)
                return {};
            if (++messages > kRouteDumpMessageLimit)
                return routes;
            Ipv4Route route;
            if (message->nlmsg_type == RTM_NEWROUTE && readRoute(message, route))
                routes.push_back(route);
        }
    }
}

std::vector<Ipv4Route> readIpv4Routes()
{
    NetlinkSocket netlink;
    if (netlink.fd() < 0 || !requestRouteDump(netlink.fd()))
        return {};
    return readRouteDump(netlink.fd(), kDumpTimeoutMs);
}

} // namespace vc::platform
