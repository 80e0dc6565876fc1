/*
 * Lets tests run two protocol endpoints against each other in memory, with delivery and time under
 * their control. Each endpoint's sends land in its own outbox; LinkPair carries them to the other
 * side's onMessage() and moves the pinned clock only on request. InputDatagram builds an input
 * message byte by byte without the library's encoder, so that malformed ones can be made too.
 */
#pragma once

#include "lib/rbk/network/udp_protocol.h"
#include "lib/rbk/rbk.h"
#include "platform/monotonic_clock.h"

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace rbk::test {

using Datagram = std::vector<uint8_t>;

// One end of a link whose endpoint sends into an outbox the test reads.
struct LinkEnd {
    std::deque<Datagram> outbox;
    Poll poll;
    Udp udp;
    UdpProtocol link;
    uint32_t status[ConnectStatus::kWords] {};

    static int send(void* user, uint32_t, uint16_t, const char* data, int size)
    {
        static_cast<LinkEnd*>(user)->outbox.emplace_back(data, data + size);
        return size;
    }
    static int receive(void*, uint32_t*, uint16_t*, char*, int) { return 0; }

    explicit LinkEnd(const char* peerAddress)
    {
        for (uint32_t& word : status)
            word = ConnectStatus::make(false, -1);
        // Hooks are global and this end must be their user, so they are set only around
        // udp.setup() and cleared before another end is built.
        const TransportHooks hooks { this, &send, &receive };
        rbkSetTransportHooks(&hooks);
        udp.setup(0, poll, nullptr);
        rbkSetTransportHooks(nullptr);
        link.init(&udp, poll, 0, peerAddress, 7000, status);
    }

    std::vector<UdpProtocol::Event> events()
    {
        std::vector<UdpProtocol::Event> taken;
        UdpProtocol::Event event;
        // Draining empties the link's event queue, so a second call returns only what happened in
        // between.
        while (link.getEvent(event))
            taken.push_back(event);
        return taken;
    }
};

inline uint16_t magicOf(const Datagram& datagram) { return uint16_t(datagram[0] | (datagram[1] << 8)); }
inline uint16_t sequenceOf(const Datagram& datagram) { return uint16_t(datagram[2] | (datagram[3] << 8)); }

// Two link ends with a hand-carried network between them and the clock pinned.
struct LinkPair {
    uint32_t time = 100000;
    uint16_t magicA = 0;    // of a's last datagram carried to b
    uint16_t sequenceA = 0;
    // The hooks hold the address of their LinkEnd, so the ends live on the heap and stay where
    // they are.
    std::unique_ptr<LinkEnd> a = std::make_unique<LinkEnd>("127.0.0.1");
    std::unique_ptr<LinkEnd> b = std::make_unique<LinkEnd>("127.0.0.1");

    LinkPair() { vc::platform::setMonotonicMilliseconds32(time); }
    ~LinkPair() { vc::platform::setMonotonicMilliseconds32(std::nullopt); }

    void advance(uint32_t ms)
    {
        time += ms;
        vc::platform::setMonotonicMilliseconds32(time);
    }

    // Carries every queued datagram across until both outboxes are empty.
    void exchange()
    {
        // Delivering to one side can queue replies on it, so a single pass is not enough. This
        // ends only when neither side answers any more.
        while (!a->outbox.empty() || !b->outbox.empty()) {
            deliver(*a, *b);
            deliver(*b, *a);
        }
    }
    void deliver(LinkEnd& from, LinkEnd& to)
    {
        while (!from.outbox.empty()) {
            // Copied out, because pop_front() destroys the queued element before it is handed
            // over.
            const Datagram datagram = from.outbox.front();
            from.outbox.pop_front();
            if (&from == a.get()) {
                magicA = magicOf(datagram);
                sequenceA = sequenceOf(datagram);
            }
            to.link.onMessage(datagram.data(), int(datagram.size()));
        }
    }

    void handshake()
    {
        // Both sides start before anything is carried, so their first requests cross.
        a->link.synchronize();
        b->link.synchronize();
        exchange();
    }
};

// Writes an Input datagram the way a peer would, independent of the link.
struct InputDatagram {
    uint16_t magic = 0;
    uint16_t sequence = 0;
    uint32_t status[ConnectStatus::kWords] {};
    int startFrame = 0;
    int ackFrame = -1;
    bool disconnect = false;
    int inputSize = 1;
    std::vector<std::vector<int>> changedBits; // per frame: indices to toggle on
    bool dropFinalZero = false;
    int bitCountOverride = -1;

    InputDatagram()
    {
        for (uint32_t& word : status)
            word = ConnectStatus::make(false, -1);
    }

    // Bits are packed lowest first. A frame toggling index 5 becomes 1, 1, twelve index bits 1 0 1
    // 0..., and a closing 0: 15 bits in two bytes, the first being 0x17. A frame without changes
    // is a single 0.
    Datagram bytes() const
    {
        std::vector<bool> bits;
        for (const std::vector<int>& frame : changedBits) {
            for (int index : frame) {
                bits.push_back(true);
                bits.push_back(true);
                for (int n = 0; n < 12; ++n)
                    bits.push_back((index >> n) & 1);
            }
            bits.push_back(false);
        }
        // Cuts off the last frame's closing 0, which leaves the stream ending inside a frame.
        if (dropFinalZero && !bits.empty())
            bits.pop_back();
        Datagram out(144 + (bits.size() + 7) / 8, 0);
        auto put16 = [&](int at, uint32_t v) {
            out[at] = uint8_t(v);
            out[at + 1] = uint8_t(v >> 8);
        };
        auto put32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out[at + i] = uint8_t(v >> (8 * i));
        };
        put16(0, magic);
        put16(2, sequence);
        out[4] = 3;
        for (int i = 0; i < ConnectStatus::kWords; ++i)
            put32(5 + 4 * i, status[i]);
        put32(133, uint32_t(startFrame));
        // The low bit carries the disconnect flag and the frame sits above it: frame 4 gives 8, or
        // 9 with the flag.
        put32(137, (uint32_t(ackFrame) << 1) | (disconnect ? 1 : 0));
        // The override changes only the stated count, not the payload, so the two can be made to
        // disagree.
        put16(141, bitCountOverride >= 0 ? uint32_t(bitCountOverride) : uint32_t(bits.size()));
        out[143] = uint8_t(inputSize);
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i])
                out[144 + i / 8] |= uint8_t(1 << (i % 8));
        return out;
    }
};


} // namespace rbk::test
