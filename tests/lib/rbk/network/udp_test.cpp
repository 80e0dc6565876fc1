/*
 * Checks how many datagrams one pump of a Udp endpoint reads and how many of them reach its
 * receiver. ScriptedHook plays both ends: it supplies the transport's receive results and counts
 * the messages delivered, so the two counts differ by what was discarded.
 */
#include "lib/rbk/network/udp.h"
#include "lib/rbk/rbk.h"

#include <gtest/gtest.h>

#include <vector>

namespace rbk::test {
namespace {

// A receive hook that returns the scripted results in turn, then data for ever.
struct ScriptedHook : Udp::Receiver {
    std::vector<int> results;
    size_t calls = 0;
    int delivered = 0;

    static int send(void*, uint32_t, uint16_t, const char*, int size) { return size; }
    static int receive(void* user, uint32_t* address, uint16_t* port, char* buffer, int)
    {
        auto& hook = *static_cast<ScriptedHook*>(user);
        const int result = hook.calls < hook.results.size() ? hook.results[hook.calls] : 10;
        ++hook.calls;
        *address = 0x0a000002;
        *port = 7000;
        // Longer results only claim a length; no bytes are written for them.
        if (result > 0 && result <= 10)
            buffer[0] = 0;
        return result;
    }
    void onMessage(uint32_t, uint16_t, const uint8_t*, int) override { ++delivered; }
};

TEST(UdpEndpoint, EachPumpReadsUpToItsLimitWhateverTheDatagramsSizes)
{
    struct Case {
        const char* name;
        std::vector<int> results;
        size_t calls;
        int delivered;
    };
    // A pump ends at the first 0 or after 64 reads. A discarded datagram uses up a read too: with
    // one -1 and then data, 64 reads deliver 63.
    const Case cases[] = {
        { "data every time", {}, 64, 64 },
        { "nothing waits", { 0 }, 1, 0 },
        { "one above the largest datagram", { 4245 }, 64, 63 },
        { "one the hook could not fit", { -1 }, 64, 63 },
        { "only ones the hook could not fit", std::vector<int>(70, -1), 64, 0 },
        { "two that did not fit, then nothing", { -1, 8193, 0 }, 3, 0 },
    };
    for (const Case& item : cases) {
        ScriptedHook hook;
        hook.results = item.results;
        const TransportHooks hooks { &hook, &ScriptedHook::send, &ScriptedHook::receive };
        rbkSetTransportHooks(&hooks);
        Poll poll;
        Udp udp;
        udp.setup(0, poll, &hook);
        // The hooks are withdrawn before the pump, so udp has to go on with those it took in
        // setup.
        rbkSetTransportHooks(nullptr);
        poll.pump();
        EXPECT_EQ(hook.calls, item.calls) << item.name;
        EXPECT_EQ(hook.delivered, item.delivered) << item.name;
    }
}

} // namespace
} // namespace rbk::test
