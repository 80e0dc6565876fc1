// The rtnetlink route dump read from a socket pair that the test fills.
#include "platform/ipv4_routes.h"

#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using vc::platform::Ipv4Route;
using vc::platform::kRouteDumpMessageLimit;
using vc::platform::readRouteDump;

void appendMessage(std::vector<char>& bytes, const void* message, std::size_t size)
{
    const auto* begin = static_cast<const char*>(message);
    bytes.insert(bytes.end(), begin, begin + size);
}

// One main-table route through the interface of that index.
void appendRoute(std::vector<char>& bytes, int interfaceIndex)
{
    struct {
        nlmsghdr header;
        rtmsg route;
        rtattr attribute;
        std::uint32_t value;
    } message {};
    // Proves there is no padding between the parts: 16 + 12 + 4 + 4 = 36 bytes, so sizeof(message)
    // can serve as the netlink length and the next message follows directly.
    static_assert(sizeof(message) == NLMSG_LENGTH(sizeof(rtmsg)) + RTA_LENGTH(4));
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = RTM_NEWROUTE;
    message.route.rtm_family = AF_INET;
    message.route.rtm_table = RT_TABLE_MAIN;
    message.route.rtm_type = RTN_UNICAST;
    message.attribute.rta_len = RTA_LENGTH(4);
    message.attribute.rta_type = RTA_OIF;
    message.value = std::uint32_t(interfaceIndex);
    appendMessage(bytes, &message, sizeof(message));
}

// An NLMSG_ERROR message carries an nlmsgerr body of 20 bytes, so its length is 36; the other
// types end after the 16-byte header. The resize adds that body as zeros, and adds nothing when
// there is no body.
void appendEnd(std::vector<char>& bytes, std::uint16_t type)
{
    nlmsghdr header {};
    header.nlmsg_len = NLMSG_LENGTH(type == NLMSG_ERROR ? sizeof(nlmsgerr) : 0);
    header.nlmsg_type = type;
    appendMessage(bytes, &header, sizeof(header));
    bytes.resize(bytes.size() + header.nlmsg_len - sizeof(header));
}

// A datagram socket pair: the dump is read from the first end.
class DumpSource {
public:
    DumpSource()
    {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, m_ends), 0);
        // The test sends everything before it reads, on one thread. The queued datagrams must
        // therefore fit in the socket's buffer, or the blocking send would never return.
        const int size = 1 << 20;
        setsockopt(m_ends[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    }
    ~DumpSource()
    {
        close(m_ends[0]);
        close(m_ends[1]);
    }
    // The destructor closes both descriptors, so a copy would close them a second time.
    DumpSource(const DumpSource&) = delete;
    DumpSource& operator=(const DumpSource&) = delete;
    int readEnd() const { return m_ends[0]; }

    // Routes 1..count in datagrams of at most 900 messages, then the end message.
    void send(int count, int end)
    {
        std::vector<char> bytes;
        for (int k = 1; k <= count; ++k) {
            appendRoute(bytes, k);
            // 900 messages of 36 bytes make a datagram of 32400 bytes. A count of 1000 goes out as
            // 900 and then 100.
            if (k % 900 == 0 || k == count)
                flush(bytes);
        }
        // With 0 nothing follows the routes and the write end stays open, so the reader can only
        // stop by its own limit or time-out.
        if (end != 0) {
            appendEnd(bytes, std::uint16_t(end));
            flush(bytes);
        }
    }

private:
    void flush(std::vector<char>& bytes)
    {
        EXPECT_EQ(::send(m_ends[1], bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        bytes.clear();
    }

    int m_ends[2] = {-1, -1};
};

TEST(RouteDump, KeepsTheRoutesReadWhenItIsCutOff)
{
    struct Case {
        const char* name;
        int routes;
        int end; // the message after the routes; 0 for none
        std::size_t kept;
        bool waits; // ends by the time-out
    };
    // An error message discards the routes already read, while the message limit and the time-out
    // keep them.
    const Case cases[] = {
        {"complete", 3, NLMSG_DONE, 3, false},
        {"an error", 3, NLMSG_ERROR, 0, false},
        {"over the message limit", kRouteDumpMessageLimit + 1, 0, std::size_t(kRouteDumpMessageLimit), false},
        {"no end from the kernel", 3, 0, 3, true},
    };
    for (const Case& item : cases) {
        // A new pair for each case, so that datagrams left unread by one case can't reach the
        // next.
        DumpSource source;
        source.send(item.routes, item.end);
        const auto started = std::chrono::steady_clock::now();
        const std::vector<Ipv4Route> routes = readRouteDump(source.readEnd(), 300);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(routes.size(), item.kept) << item.name;
        if (!routes.empty()) {
            EXPECT_EQ(routes.front().interfaceIndex, 1) << item.name;
            // Indexes run from 1 in sending order, so the last one equals the number kept only if
            // the first routes were kept, in order.
            EXPECT_EQ(routes.back().interfaceIndex, int(item.kept)) << item.name;
        }
        // The threshold lies a little under the 300 ms time-out passed above. The cases that don't
        // wait must also finish below it.
        EXPECT_EQ(took >= std::chrono::milliseconds(250), item.waits) << item.name;
        EXPECT_LT(took, std::chrono::seconds(5)) << item.name;
    }
}

} // namespace
