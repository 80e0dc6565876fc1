#pragma once

#include "platform/datagram_socket.h"
#include "platform/monotonic_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace rbk::test {

// Forwards between two peers on real loopback sockets: what peer A sends to
// `facingA` leaves through `facingB` towards B and back the other way. Each
// datagram may be duplicated, and each copy is lost or held for delay ±
// jitter ms on the process clock (so datagrams overtake each other), from a
// seeded stream.
class SocketRelay {
public:
    static constexpr uint32_t kLoopback = 0x7f000001;

    vc::platform::DatagramSocket facingA;
    vc::platform::DatagramSocket facingB;
    uint16_t portA = 0;
    uint16_t portB = 0;

    double loss = 0.05;
    double duplicates = 0;
    int delay = 10;
    int jitter = 5;

    explicit SocketRelay(uint32_t seed)
        : m_random(seed)
    {
        EXPECT_TRUE(facingA.open(0));
        EXPECT_TRUE(facingB.open(0));
    }

    void pump()
    {
        take(facingA, m_towardsB);
        take(facingB, m_towardsA);
        release(facingB, portB, m_towardsB);
        release(facingA, portA, m_towardsA);
    }

    // In both directions: datagrams taken, duplicated and overtaken by a
    // later one, copies sent and copies lost.
    int taken = 0;
    int duplicated = 0;
    int overtaken = 0;
    int sent = 0;
    int lost = 0;

private:
    struct Flight {
        int order = 0; // when it was taken
        std::vector<uint8_t> bytes;
    };
    using InFlight = std::multimap<int64_t, Flight>;

    void take(vc::platform::DatagramSocket& from, InFlight& flights)
    {
        uint8_t buffer[5000];
        uint32_t address = 0;
        uint16_t port = 0;
        int size = 0;
        while ((size = from.receiveFrom(&address, &port, buffer, sizeof buffer)) >= 0) {
            ++taken;
            const int copies = chance(duplicates) ? 2 : 1;
            duplicated += copies - 1;
            for (int copy = 0; copy < copies; ++copy) {
                if (chance(loss)) {
                    ++lost;
                    continue;
                }
                const int wait = delay + int(m_random() % uint32_t(2 * jitter + 1)) - jitter;
                flights.emplace(vc::platform::monotonicMilliseconds() + wait,
                    Flight { taken, std::vector<uint8_t>(buffer, buffer + size) });
            }
        }
    }
    void release(vc::platform::DatagramSocket& through, uint16_t port, InFlight& flights)
    {
        const int64_t now = vc::platform::monotonicMilliseconds();
        while (!flights.empty() && flights.begin()->first <= now) {
            const Flight& flight = flights.begin()->second;
            for (const auto& [due, other] : flights)
                if (other.order < flight.order) {
                    ++overtaken;
                    break;
                }
            sent += through.sendTo(kLoopback, port, flight.bytes.data(), int(flight.bytes.size()));
            flights.erase(flights.begin());
        }
    }
    bool chance(double p) { return double(m_random() % 1000000) < p * 1000000; }

    std::mt19937 m_random;
    InFlight m_towardsA;
    InFlight m_towardsB;
};

} // namespace rbk::test
