#pragma once

#include "lib/rbk/network/udp_protocol.h"
#include "lib/rbk/rbk.h"

#include <cstdint>
#include <deque>
#include <vector>

// A rollback link of the harness towards remoteAddress:7000 whose datagrams
// wait in outbox (the first 256) for the harness to carry; it receives
// nothing from the network itself.
struct HarnessLink {
    std::deque<std::vector<uint8_t>> outbox;
    rbk::Poll poll;
    rbk::Udp udp;
    rbk::UdpProtocol link;
    uint32_t status[rbk::ConnectStatus::kWords] {};

    explicit HarnessLink(const char* remoteAddress)
    {
        for (uint32_t& word : status)
            word = rbk::ConnectStatus::make(false, -1);
        const rbk::TransportHooks hooks { this, &send, &receive };
        rbk::rbkSetTransportHooks(&hooks);
        udp.setup(0, poll, nullptr);
        rbk::rbkSetTransportHooks(nullptr);
        link.init(&udp, poll, 0, remoteAddress, 7000, status);
    }

    static int send(void* user, uint32_t, uint16_t, const char* data, int size)
    {
        auto* harness = static_cast<HarnessLink*>(user);
        if (harness->outbox.size() < 256)
            harness->outbox.emplace_back(data, data + size);
        return size;
    }
    static int receive(void*, uint32_t*, uint16_t*, char*, int) { return 0; }
};
