#pragma once

#include "lib/rbk/rbk.h"
#include "platform/monotonic_clock.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace rbk::test {

// A network of transport-hook endpoints with seeded loss, delay, jitter (and
// so reordering) and duplicates, timed by the pinned library clock.
class LossyRelay {
public:
    struct Node {
        LossyRelay* relay = nullptr;
        uint32_t address = 0;
        uint16_t port = 0;
        bool cutOff = false;
        // Datagrams by arrival time, then sender.
        std::multimap<uint32_t, std::pair<Node*, std::vector<char>>> inbox;
    };

    double loss = 0.05;
    double duplicates = 0.01;
    int delay = 40;
    int jitter = 20;
    uint32_t now = 1000000;

    explicit LossyRelay(uint32_t seed)
        : m_random(seed)
    {
        vc::platform::setMonotonicMilliseconds32(now);
    }
    ~LossyRelay() { vc::platform::setMonotonicMilliseconds32(std::nullopt); }

    Node& addNode(uint32_t address, uint16_t port)
    {
        m_nodes.push_back(std::make_unique<Node>());
        Node& node = *m_nodes.back();
        node.relay = this;
        node.address = address;
        node.port = port;
        return node;
    }

    void advance(uint32_t ms)
    {
        now += ms;
        vc::platform::setMonotonicMilliseconds32(now);
    }

    static TransportHooks hooksFor(Node& node) { return TransportHooks { &node, &send, &receive }; }

private:
    static int send(void* user, uint32_t address, uint16_t port, const char* data, int size)
    {
        Node& from = *static_cast<Node*>(user);
        LossyRelay& relay = *from.relay;
        for (auto& node : relay.m_nodes) {
            if (node->address != address || node->port != port)
                continue;
            if (from.cutOff || node->cutOff)
                return size;
            const int copies = relay.chance(relay.duplicates) ? 2 : 1;
            for (int i = 0; i < copies; ++i) {
                if (relay.chance(relay.loss))
                    continue;
                const int wait = relay.delay + int(relay.m_random() % uint32_t(2 * relay.jitter + 1)) - relay.jitter;
                node->inbox.emplace(relay.now + uint32_t(wait), std::make_pair(&from, std::vector<char>(data, data + size)));
            }
        }
        return size;
    }

    static int receive(void* user, uint32_t* address, uint16_t* port, char* buffer, int capacity)
    {
        Node& node = *static_cast<Node*>(user);
        if (node.inbox.empty() || int32_t(node.inbox.begin()->first - node.relay->now) > 0)
            return 0;
        const auto first = node.inbox.begin();
        const std::vector<char>& data = first->second.second;
        *address = first->second.first->address;
        *port = first->second.first->port;
        const int size = std::min(capacity, int(data.size()));
        std::copy(data.begin(), data.begin() + size, buffer);
        node.inbox.erase(first);
        return size;
    }

    bool chance(double p) { return double(m_random() % 1000000) < p * 1000000; }

    std::mt19937 m_random;
    std::vector<std::unique_ptr<Node>> m_nodes;
};

} // namespace rbk::test
