/*
 * Tests UDP sockets over loopback and the millisecond clock. Sockets opened on port 0 get a port
 * from the system, read back with localPort(); receiving returns -1 at once when nothing is
 * queued, so a caller has to poll. The clock test pins the 32-bit time to chosen values and
 * releases it again.
 */
#include "platform/datagram_socket.h"
#include "platform/monotonic_clock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace vc::platform {
namespace {

constexpr uint32_t kLoopback = 0x7f000001;

TEST(DatagramSocket, CarriesDatagramsBetweenTwoSocketsWithoutWaiting)
{
    DatagramSocket a;
    DatagramSocket b;
    ASSERT_TRUE(a.open(0));
    ASSERT_TRUE(b.open(0));
    ASSERT_NE(a.localPort(), 0);

    uint32_t address = 0;
    uint16_t port = 0;
    char buffer[16] {};
    EXPECT_EQ(b.receiveFrom(&address, &port, buffer, sizeof buffer), -1) << "nothing waits: no blocking";

    ASSERT_TRUE(a.sendTo(kLoopback, b.localPort(), "hello", 5));
    int received = -1;
    // Polls for about a second at most, with a pause of 1 ms, since receiveFrom() does not wait
    // for the datagram.
    for (int i = 0; i < 1000 && received < 0; ++i) {
        received = b.receiveFrom(&address, &port, buffer, sizeof buffer);
        if (received < 0)
            ::usleep(1000);
    }
    EXPECT_EQ(received, 5);
    EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
    EXPECT_EQ(address, kLoopback);
    EXPECT_EQ(port, a.localPort());
}

TEST(DatagramSocket, RefusesAPortHeldWithoutAddressReuse)
{
    // A plain socket that does not ask for address reuse. Its port is left at 0, so the system
    // picks a free one and getsockname() tells which.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&local), &length), 0);

    DatagramSocket socket;
    EXPECT_FALSE(socket.open(ntohs(local.sin_port)));
    EXPECT_FALSE(socket.isOpen());
    ::close(holder);
}

// Sockets that all asked for address reuse could be handed one ephemeral
// port between them; with 900 of them that happened a dozen times.
TEST(DatagramSocket, EphemeralPortsAreNeverShared)
{
    // All of them stay open until the end: a closed socket's port could rightly be handed out
    // again and would look like a duplicate.
    std::vector<std::unique_ptr<DatagramSocket>> sockets;
    std::set<uint16_t> ports;
    for (int i = 0; i < 900; ++i) {
        sockets.push_back(std::make_unique<DatagramSocket>());
        ASSERT_TRUE(sockets.back()->open(0)) << "socket " << i;
        EXPECT_TRUE(ports.insert(sockets.back()->localPort()).second) << "port " << sockets.back()->localPort();
    }
}

TEST(MonotonicClock, ThirtyTwoBitMillisecondsFollowTheClockUnlessPinned)
{
    const uint32_t before = uint32_t(monotonicMilliseconds());
    // Unsigned subtraction stays right across a wrap: from 0xfffffff0 to 0x10 is 32.
    EXPECT_LE(monotonicMilliseconds32() - before, 1000u);

    setMonotonicMilliseconds32(0xfffffff0u);
    EXPECT_EQ(monotonicMilliseconds32(), 0xfffffff0u);
    // Zero is a pinned time like any other; only nullopt releases the clock. The release matters,
    // as the setting would otherwise stay for later tests in the same process.
    setMonotonicMilliseconds32(0);
    EXPECT_EQ(monotonicMilliseconds32(), 0u);
    setMonotonicMilliseconds32(std::nullopt);
    EXPECT_LE(monotonicMilliseconds32() - before, 1000u);
}

} // namespace
} // namespace vc::platform
