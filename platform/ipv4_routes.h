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

// The main table's IPv4 routes; empty when the netlink dump fails.
std::vector<Ipv4Route> readIpv4Routes();

} // namespace vc::platform
