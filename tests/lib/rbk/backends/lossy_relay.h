#pragma once

#include "lib/rbk/rbk.h"
#include "platform/monotonic_clock.h"

#include <algorithm>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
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
        // Destinations this node's datagrams do not reach.
        std::set<uint32_t> blockedTo;
        // The draws of each link from this node, by destination address.
        std::map<uint32_t, std::mt19937> linkRandom;
        // When set, rewrites each datagram this node sends, by destination address.
        std::function<void(uint32_t, std::vector<char>&)> rewrite;
        // Datagrams on their way here, a heap by arrival time, then the order
        // they were sent in.
        struct InFlight {
            uint32_t arrival = 0;
            uint64_t order = 0;
            Node* from = nullptr;
            int buffer = 0; // in the relay's buffers
        };
        std::vector<InFlight> inbox;
    };

    double loss = 0.05;
    double duplicates = 0.01;
    int delay = 40;
    int jitter = 20;
    uint32_t now = 1000000;
    // When each node that is not cut off last sent to each address (lost or
    // not), by (from, to).
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> lastSent;
    // Each link draws from its own seeded stream, so that traffic on one link
    // does not change the fate of datagrams on another.
    bool randomPerLink = false;

    explicit LossyRelay(uint32_t seed)
        : m_random(seed)
        , m_seed(seed)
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
            if (from.cutOff)
                return size; // gone: it sends nothing
            relay.lastSent[{ from.address, address }] = relay.now;
            if (node->cutOff || from.blockedTo.count(address))
                return size;
            std::vector<char>& bytes = relay.m_rewritten;
            bytes.assign(data, data + size);
            if (from.rewrite)
                from.rewrite(address, bytes);
            std::mt19937& random = relay.randomFor(from, address);
            const int copies = chance(random, relay.duplicates) ? 2 : 1;
            for (int i = 0; i < copies; ++i) {
                if (chance(random, relay.loss))
                    continue;
                const int wait = relay.delay + int(random() % uint32_t(2 * relay.jitter + 1)) - relay.jitter;
                relay.post(*node, relay.now + uint32_t(wait), from, bytes);
            }
        }
        return size;
    }

    static int receive(void* user, uint32_t* address, uint16_t* port, char* buffer, int capacity)
    {
        Node& node = *static_cast<Node*>(user);
        if (node.inbox.empty() || int32_t(node.inbox.front().arrival - node.relay->now) > 0)
            return 0;
        std::pop_heap(node.inbox.begin(), node.inbox.end(), later);
        const Node::InFlight first = node.inbox.back();
        node.inbox.pop_back();
        const std::vector<char>& data = node.relay->m_buffers[size_t(first.buffer)];
        *address = first.from->address;
        *port = first.from->port;
        const int size = std::min(capacity, int(data.size()));
        std::copy(data.begin(), data.begin() + size, buffer);
        node.relay->m_freeBuffers.push_back(first.buffer);
        return size;
    }

    // The heap's order: the datagram that arrives first, and of those the one
    // sent first, on top.
    static bool later(const Node::InFlight& a, const Node::InFlight& b)
    {
        return a.arrival != b.arrival ? a.arrival > b.arrival : a.order > b.order;
    }

    // Buffers of delivered datagrams are used again, so that a run allocates
    // only while its traffic grows.
    void post(Node& to, uint32_t arrival, Node& from, const std::vector<char>& bytes)
    {
        if (m_freeBuffers.empty()) {
            m_freeBuffers.push_back(int(m_buffers.size()));
            m_buffers.emplace_back();
        }
        const int buffer = m_freeBuffers.back();
        m_freeBuffers.pop_back();
        m_buffers[size_t(buffer)].assign(bytes.begin(), bytes.end());
        to.inbox.push_back(Node::InFlight { arrival, m_sent++, &from, buffer });
        std::push_heap(to.inbox.begin(), to.inbox.end(), later);
    }

    static bool chance(std::mt19937& random, double p) { return double(random() % 1000000) < p * 1000000; }

    std::mt19937& randomFor(Node& from, uint32_t to)
    {
        if (!randomPerLink)
            return m_random;
        const auto found = from.linkRandom.find(to);
        if (found != from.linkRandom.end())
            return found->second;
        return from.linkRandom.emplace(to, std::mt19937(m_seed ^ (from.address * 2654435761u) ^ (to * 40503u))).first->second;
    }

    std::mt19937 m_random;
    uint32_t m_seed;
    uint64_t m_sent = 0;
    std::vector<char> m_rewritten;
    std::vector<std::vector<char>> m_buffers;
    std::vector<int> m_freeBuffers;
    std::vector<std::unique_ptr<Node>> m_nodes;
};

} // namespace rbk::test
