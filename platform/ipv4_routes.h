#pragma once

#include <cstdint>
#include <vector>

namespace vc::platform {

// One IPv4 route of the kernel's main table as rtnetlink reports it.
// Addresses are in host order; the priority is the route metric.
struct Ipv4Route {
    int interfaceIndex = 0;
    int prefixLength = 0;
    std::uint32_t destination = 0;
    std::uint32_t gateway = 0;
    std::uint32_t priority = 0;
    bool local = false; // a local or loopback route
};

// A dump longer than this many messages is cut off there.
constexpr int kRouteDumpMessageLimit = 4096;

// The main table's IPv4 routes; empty when the netlink dump fails. A dump cut
// off by the message limit or by the time-out keeps the routes read so far.
std::vector<Ipv4Route> readIpv4Routes();

// The routes of the rtnetlink dump that fd delivers, under the same rules;
// timeoutMs bounds the whole read.
std::vector<Ipv4Route> readRouteDump(int fd, int timeoutMs);

} // namespace vc::platform
