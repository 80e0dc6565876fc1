// A rollback link's receive path as a peer may drive it, past a real
// handshake. The first byte's bit 0 stamps the peer's magic number and a
// following sequence number into every datagram, so that the checks behind
// them (connect status, change bits, acknowledgements) are reached. A broken
// invariant (the report hook) or any failure but the peer-caused codes aborts.
#include "rbk_harness_link.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

using namespace rbk;

namespace {

struct End : HarnessLink {
    End()
        : HarnessLink("127.0.0.1")
    {
    }
};

void carry(End& from, End& to)
{
    while (!from.outbox.empty()) {
        const std::vector<uint8_t> datagram = from.outbox.front();
        from.outbox.pop_front();
        to.link.onMessage(datagram.data(), int(datagram.size()));
    }
}

void abortOnReport(void*, const char* text)
{
    std::fprintf(stderr, "report: %s\n", text);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    rbkSetReportHook(&abortOnReport, nullptr);
    auto peer = std::make_unique<End>();
    auto local = std::make_unique<End>();
    peer->link.synchronize();
    local->link.synchronize();
    for (int i = 0; i < 20 && !(peer->outbox.empty() && local->outbox.empty()); ++i) {
        carry(*peer, *local);
        carry(*local, *peer);
    }
    if (!local->link.isRunning())
        std::abort();
    uint16_t magic = 0;
    uint16_t sequence = 0;
    {
        // The peer's next datagram shows its magic and sequence.
        peer->link.sendInputAck();
        const std::vector<uint8_t>& last = peer->outbox.back();
        magic = uint16_t(last[0] | (last[1] << 8));
        sequence = uint16_t(last[2] | (last[3] << 8));
        carry(*peer, *local);
    }

    const bool stamp = data[0] & 1;
    size_t at = 1;
    for (int k = 0; k < 64 && at + 2 <= size; ++k) {
        const size_t length = std::min<size_t>(size_t(data[at] << 8 | data[at + 1]), size - at - 2);
        at += 2;
        std::vector<uint8_t> datagram(data + at, data + at + length);
        at += length;
        if (stamp && datagram.size() >= 4) {
            ++sequence;
            datagram[0] = uint8_t(magic);
            datagram[1] = uint8_t(magic >> 8);
            datagram[2] = uint8_t(sequence);
            datagram[3] = uint8_t(sequence >> 8);
        }
        try {
            local->link.onMessage(datagram.data(), int(datagram.size()));
            local->link.onLoop();
        } catch (const RbkException& failure) {
            if (failure.code() != VerificationFailed && failure.code() != InputSizeMismatch)
                std::abort();
            break;
        }
        UdpProtocol::Event event;
        while (local->link.getEvent(event)) {
            if (event.type == UdpProtocol::Event::Input
                && (event.input.size > GameInput::kMaxTotalBytes || event.input.frame < 0))
                std::abort();
        }
        local->outbox.clear();
    }
    rbkSetReportHook(nullptr, nullptr);
    return 0;
}
