// A three-player rollback session whose two remote players are links of the
// harness that pass a real handshake; then the input's datagrams arrive from
// either of them (bit 7 of each datagram's lead byte picks which), with that
// peer's magic and a following sequence number stamped in when bit 0 is set,
// while the local player plays frames. The session must never report a broken
// invariant or fail with anything but the peer-caused codes.
#include "rbk_harness_link.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

using namespace rbk;

namespace {

using Datagram = std::vector<uint8_t>;

// The address is the sender the session sees and the key by which carry() finds the peer for an
// answer. Magic and sequence come from the last datagram carried, and the stamping continues from
// them.
struct Peer : HarnessLink {
    uint32_t address = 0;
    uint16_t magic = 0;
    uint16_t sequence = 0;

    explicit Peer(uint32_t own)
        : HarnessLink("10.0.0.1")
        , address(own)
    {
    }
};

struct Network {
    std::deque<std::pair<uint32_t, Datagram>> toSession;
    std::deque<std::pair<uint32_t, Datagram>> fromSession;
};
Network* g_network = nullptr;

int sessionSend(void*, uint32_t address, uint16_t, const char* data, int size)
{
    // Beyond 1024 waiting datagrams the rest are dropped, yet the full size is returned, so to the
    // session the send succeeded.
    if (g_network->fromSession.size() < 1024)
        g_network->fromSession.emplace_back(address, Datagram(data, data + size));
    return size;
}

int sessionReceive(void*, uint32_t* address, uint16_t* port, char* buffer, int capacity)
{
    if (g_network->toSession.empty())
        return 0;
    // This is a copy, not a reference, because pop_front destroys the element.
    const auto [from, datagram] = g_network->toSession.front();
    g_network->toSession.pop_front();
    *address = from;
    *port = 7000;
    const int size = std::min(capacity, int(datagram.size()));
    if (size > 0)
        std::memcpy(buffer, datagram.data(), size_t(size));
    return size;
}

struct Game {
    uint64_t state[2] {};
    std::array<std::array<uint8_t, 16>, 16> pool {};
    int next = 0;
    RbkSession* session = nullptr;
} g_game;

void abortOnReport(void*, const char* text)
{
    std::fprintf(stderr, "report: %s\n", text);
    std::abort();
}

void check(int result)
{
    if (result != Ok && result != PredictionThreshold && result != NotSynchronized && result != VerificationFailed
        && result != InputSizeMismatch && result != PlayerDisconnected)
        std::abort();
}

// Runs both as the session's advanceFrame callback and, called directly, for the main loop's
// frames, so both change the state by the same rule.
bool emulate(int)
{
    uint8_t values[3] {};
    int mask = 0;
    if (rbkSynchronizeInput(g_game.session, values, 3, &mask) != Ok)
        std::abort();
    // The weights make the sum depend on who sent what: from 0 with mask 0, inputs 1, 2, 3 give 1
    // + 14 + 39 = 54, but 2, 1, 3 give 48.
    g_game.state[1] = g_game.state[1] * 31 + values[0] + values[1] * 7u + values[2] * 13u + uint64_t(mask);
    ++g_game.state[0];
    if (rbkAdvanceFrame(g_game.session) != Ok)
        std::abort();
    return true;
}

SessionCallbacks callbacks()
{
    SessionCallbacks c;
    c.beginGame = [](const char*) { return true; };
    c.saveGameState = [](uint8_t** buffer, int* length, int* checksum, int) {
        // Slots are reused in turn, so a saved buffer stays intact for the next 15 saves and the
        // 16th overwrites it. The pool owns the memory, which is why freeBuffer does nothing.
        auto& slot = g_game.pool[size_t(g_game.next++ % 16)];
        std::memcpy(slot.data(), g_game.state, sizeof g_game.state);
        *buffer = slot.data();
        *length = sizeof g_game.state;
        *checksum = int(g_game.state[1]);
        return true;
    };
    c.loadGameState = [](const uint8_t* buffer, int) {
        std::memcpy(g_game.state, buffer, sizeof g_game.state);
        return true;
    };
    c.freeBuffer = [](void*) {};
    c.advanceFrame = &emulate;
    c.onEvent = [](SessionEvent*) { return true; };
    c.onUserMessage = [](const void*, int) {};
    return c;
}

// One round: the peers' waiting datagrams go to the session, rbkIdle lets it run, and its answers
// go to the peers. Their replies wait in the outboxes for the next round, so a handshake needs
// several calls.
void carry(std::array<std::unique_ptr<Peer>, 2>& peers)
{
    for (auto& peer : peers) {
        while (!peer->outbox.empty()) {
            const Datagram& last = peer->outbox.front();
            // Low byte first: 34 12 05 00 gives magic 0x1234 and sequence 5.
            peer->magic = uint16_t(last[0] | (last[1] << 8));
            peer->sequence = uint16_t(last[2] | (last[3] << 8));
            g_network->toSession.emplace_back(peer->address, last);
            peer->outbox.pop_front();
        }
    }
    check(rbkIdle(g_game.session, 0));
    while (!g_network->fromSession.empty()) {
        const auto [to, datagram] = g_network->fromSession.front();
        g_network->fromSession.pop_front();
        for (auto& peer : peers) {
            if (peer->address == to)
                peer->link.onMessage(datagram.data(), int(datagram.size()));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Network network;
    g_network = &network;
    g_game = Game {};
    rbkSetReportHook(&abortOnReport, nullptr);
    const SessionCallbacks record = callbacks();
    const TransportHooks hooks { nullptr, &sessionSend, &sessionReceive };
    // The hooks are set only around the session's start, because each Peer's constructor sets and
    // clears hooks of its own through the same call.
    rbkSetTransportHooks(&hooks);
    if (rbkStartPeerSession(&g_game.session, &record, "fuzz", 3, 1, 0, nullptr, 0) != Ok)
        std::abort();
    rbkSetTransportHooks(nullptr);
    std::array<std::unique_ptr<Peer>, 2> peers { std::make_unique<Peer>(0x0a000002), std::make_unique<Peer>(0x0a000003) };
    for (int number = 1; number <= 3; ++number) {
        SessionPlayer player;
        player.kind = number == 1 ? LocalPlayer : RemotePlayer;
        player.playerNumber = number;
        std::snprintf(player.address, sizeof player.address, "10.0.0.%d", number);
        player.port = 7000;
        PlayerHandle handle = 0;
        if (rbkAddPlayer(g_game.session, &player, &handle) != Ok)
            std::abort();
    }
    for (auto& peer : peers)
        peer->link.synchronize();
    for (int i = 0; i < 30; ++i)
        carry(peers);

    const bool stamp = data[0] & 1;
    size_t at = 1;
    for (int k = 0; k < 64 && at + 3 <= size; ++k) {
        const uint8_t lead = data[at];
        // The length is big-endian and cut to what is left: 81 01 00 with 10 bytes remaining is a
        // 10-byte datagram from the second peer, with local input 1.
        const size_t length = std::min<size_t>(size_t(data[at + 1] << 8 | data[at + 2]), size - at - 3);
        at += 3;
        Datagram datagram(data + at, data + at + length);
        at += length;
        Peer& peer = *peers[lead >> 7];
        if (stamp && datagram.size() >= 4) {
            // Counted up before use, so the first stamped datagram follows the last handshake one;
            // after 65535 comes 0.
            ++peer.sequence;
            datagram[0] = uint8_t(peer.magic);
            datagram[1] = uint8_t(peer.magic >> 8);
            datagram[2] = uint8_t(peer.sequence);
            datagram[3] = uint8_t(peer.sequence >> 8);
        }
        network.toSession.emplace_back(peer.address, datagram);
        check(rbkIdle(g_game.session, 0));
        const uint8_t input = lead & 0x7f;
        if (rbkAddLocalInput(g_game.session, 1, &input, 1) == Ok)
            emulate(0);
        // From here on the peers' links are not driven, so the session's answers are thrown away
        // before they fill the queue.
        network.fromSession.clear();
    }
    rbkCloseSession(g_game.session);
    rbkSetReportHook(nullptr, nullptr);
    // Cleared only after the session is closed, since the transport functions use the pointer
    // without a null test, and network ends with this call.
    g_network = nullptr;
    return 0;
}
