// The rollback library on the toy game of its tests, driven through a seeded
// in-memory relay on the library's pinned clock (16 ms of clock per frame):
// per-frame library time (p50/p99) and allocations with 8 players at 40 ms
// round trip and 5 % loss, bytes per second per link at 60 frames per second,
// and the handshake time at 100 ms round trip. The toy's saved states come
// from a preallocated pool, so every allocation counted is the library's.
#include "bench/support/heap_watch.h"
#include "lib/rbk/rbk.h"
#include "platform/monotonic_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace rbk;

namespace {

// Bytes per player and frame. It must equal the size of the uint16_t the frame loops pass in; with
// 8 players a synchronized frame is 16 bytes.
constexpr int kInputSize = 2;

// A relay that allocates nothing while it runs: each node keeps a fixed ring
// of datagrams in flight, delivered in order after a fixed delay, some lost.
class LossyRelay {
public:
    // One endpoint and its inbox. head is the next slot to write and tail the next to read; equal
    // means empty, and one slot stays free to tell full from empty, so 1,023 datagrams fit. Nodes
    // are held by unique_ptr because the hooks and Flight::from keep their addresses while m_nodes
    // grows.
    struct Node {
        static constexpr int kSlots = 1024;
        struct Flight {
            uint32_t due = 0;
            const Node* from = nullptr;
            int size = 0;
            char data[4244];
        };
        LossyRelay* relay = nullptr;
        uint32_t address = 0;
        uint16_t port = 0;
        std::vector<Flight> flights = std::vector<Flight>(kSlots);
        int head = 0;
        int tail = 0;
    };

    int delay = 20;
    int jitter = 0;
    double loss = 0.05;
    double duplicates = 0;
    uint32_t now = 1000000;

    // Pins the process-wide library clock to this relay's time, so only one relay may live at a
    // time. The same seed and the same sends lose the same datagrams.
    explicit LossyRelay(uint32_t seed)
        : m_seed(seed)
    {
        m_nodes.reserve(64);
        vc::platform::setMonotonicMilliseconds32(now);
    }
    ~LossyRelay() { vc::platform::setMonotonicMilliseconds32(std::nullopt); }

    Node& addNode(uint32_t address, uint16_t port)
    {
        m_nodes.push_back(std::make_unique<Node>());
        m_nodes.back()->relay = this;
        m_nodes.back()->address = address;
        m_nodes.back()->port = port;
        return *m_nodes.back();
    }
    // Moves the relay's time and the library's clock together. If they drifted apart, the delays
    // the library sees would no longer be the configured ones.
    void advance(uint32_t ms)
    {
        now += ms;
        vc::platform::setMonotonicMilliseconds32(now);
    }
    static TransportHooks hooksFor(Node& node) { return TransportHooks { &node, &send, &receive }; }

private:
    // Puts a datagram in the ring of the node with the given address and port. It reports the full
    // size even when the datagram is dropped, so the sender learns of a loss only from the missing
    // answer, as with UDP.
    static int send(void* user, uint32_t address, uint16_t port, const char* data, int size)
    {
        Node& from = *static_cast<Node*>(user);
        LossyRelay& relay = *from.relay;
        relay.m_seed = relay.m_seed * 1103515245u + 12345u;
        // The draw lies between 0 and 99,999. A loss of 0.05 drops draws below 5,000, and a loss
        // of 0 drops none.
        if (double((relay.m_seed >> 8) % 100000) < relay.loss * 100000)
            return size;
        for (auto& node : relay.m_nodes) {
            // A full inbox drops the datagram as well, rather than overwriting one still in
            // flight.
            if (node->address != address || node->port != port || (node->head + 1) % Node::kSlots == node->tail)
                continue;
            Node::Flight& flight = node->flights[size_t(node->head)];
            // The same delay for each datagram keeps a ring sorted by due time, which is why
            // receive needs to look only at the tail.
            flight.due = relay.now + uint32_t(relay.delay);
            flight.from = &from;
            flight.size = size;
            std::memcpy(flight.data, data, size_t(size));
            node->head = (node->head + 1) % Node::kSlots;
        }
        return size;
    }
    static int receive(void* user, uint32_t* address, uint16_t* port, char* buffer, int capacity)
    {
        Node& node = *static_cast<Node*>(user);
        if (node.tail == node.head)
            return 0;
        Node::Flight& flight = node.flights[size_t(node.tail)];
        // The signed difference stays right when the 32-bit clock wraps. A datagram sent at time t
        // with a delay of 20 gives 4 at t + 16 and is held back; at t + 20 it gives 0 and is
        // delivered.
        if (int32_t(flight.due - node.relay->now) > 0)
            return 0;
        *address = flight.from->address;
        *port = flight.from->port;
        const int size = std::min(capacity, flight.size);
        std::memcpy(buffer, flight.data, size_t(size));
        node.tail = (node.tail + 1) % Node::kSlots;
        return size;
    }

    uint32_t m_seed;
    std::vector<std::unique_ptr<Node>> m_nodes;
};

// One toy game and its session. The callbacks are given no player, so current must point at the
// right one before any library call that may run them.
struct Player {
    RbkSession* session = nullptr;
    int playerCount = 0;
    uint64_t state[2] {}; // frame, hash
    // Sixteen buffers of 16 bytes, the size of state, used in turn. A saved state is overwritten
    // by the sixteenth save after it, so the library must not need one longer than that.
    std::vector<std::vector<uint8_t>> pool = std::vector<std::vector<uint8_t>>(16, std::vector<uint8_t>(16));
    int nextBuffer = 0;
    int running = 0;
    uint64_t bytesSent = 0;
    LossyRelay::Node* node = nullptr;
    static inline Player* current = nullptr;

    // Plays one frame, both for the frame loops and for the library's advanceFrame callback. If
    // the inputs can't be had, it returns before touching the state or telling the library of a
    // frame.
    void emulate()
    {
        uint8_t values[kMaxInputBytes] {};
        int mask = 0;
        if (rbkSynchronizeInput(session, values, playerCount * kInputSize, &mask) != Ok)
            return;
        // Folds the bytes of all players in order, so the hash depends on every input so far. A
        // frame replayed with other inputs therefore shows in the checksum.
        for (int i = 0; i < playerCount * kInputSize; ++i)
            state[1] = (state[1] ^ values[i]) * 1099511628211ull;
        // The state is complete before the library hears of the frame, so a save made during that
        // call holds the finished frame.
        ++state[0];
        rbkAdvanceFrame(session);
    }
};

// The lambdas capture nothing and reach their game through Player::current. Saving and loading
// copy the 16 state bytes without touching the heap.
SessionCallbacks callbacks()
{
    SessionCallbacks c;
    c.beginGame = [](const char*) { return true; };
    c.saveGameState = [](uint8_t** buffer, int* length, int* checksum, int) {
        Player& p = *Player::current;
        std::vector<uint8_t>& slot = p.pool[size_t(p.nextBuffer++ % 16)];
        std::memcpy(slot.data(), p.state, sizeof p.state);
        *buffer = slot.data();
        *length = sizeof p.state;
        *checksum = int(p.state[1]);
        return true;
    };
    c.loadGameState = [](const uint8_t* buffer, int) {
        std::memcpy(Player::current->state, buffer, sizeof Player::current->state);
        return true;
    };
    // Nothing to free: the buffers belong to the player's pool and are used again.
    c.freeBuffer = [](void*) {};
    c.advanceFrame = [](int) {
        Player::current->emulate();
        return true;
    };
    // running is set once and not cleared, so allRunning tells that each session has started, not
    // that it is still connected.
    c.onEvent = [](SessionEvent* event) {
        if (event->code == EventRunning)
            Player::current->running = 1;
        return true;
    };
    return c;
}

// Writes the highest byte first. The relay compares addresses as plain numbers, so the text must
// stand for the same number that addNode was given.
std::string dotted(uint32_t address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 255, (address >> 8) & 255,
        address & 255);
    return text;
}

// A full set of sessions in one process, each with its own node on one relay. The relay is
// declared first so that it outlives the players.
struct Match {
    LossyRelay relay;
    std::vector<std::unique_ptr<Player>> players;
    SessionCallbacks record = callbacks();

    Match(int count, int oneWayDelay, double loss)
        : relay(99)
    {
        relay.delay = oneWayDelay;
        relay.jitter = 0;
        relay.loss = loss;
        relay.duplicates = 0;
        for (int p = 0; p < count; ++p) {
            players.push_back(std::make_unique<Player>());
            Player& player = *players.back();
            player.playerCount = count;
            player.node = &relay.addNode(0x0a000001 + uint32_t(p), 7000);
            Player::current = &player;
            // The hooks are set just around this player's start and cleared after it, so each
            // session talks through its own node.
            const TransportHooks hooks = LossyRelay::hooksFor(*player.node);
            rbkSetTransportHooks(&hooks);
            rbkStartPeerSession(&player.session, &record, "toy", count, kInputSize, 0, nullptr, 0);
            rbkSetTransportHooks(nullptr);
        }
        // Each session is told of all players, itself as local and the rest as remote. Numbers
        // start at 1, and the returned handle is not kept: the frame loops use p + 1 as the
        // handle.
        for (int p = 0; p < count; ++p) {
            Player::current = players[size_t(p)].get();
            for (int q = 0; q < count; ++q) {
                SessionPlayer entry;
                entry.kind = p == q ? LocalPlayer : RemotePlayer;
                entry.playerNumber = q + 1;
                std::snprintf(entry.address, sizeof entry.address, "%s", dotted(0x0a000001 + uint32_t(q)).c_str());
                entry.port = 7000;
                PlayerHandle handle = 0;
                rbkAddPlayer(players[size_t(p)]->session, &entry, &handle);
            }
        }
    }
    // Closes the sessions while the relay and its nodes still exist, since members are destroyed
    // only after this body.
    ~Match()
    {
        for (auto& player : players) {
            Player::current = player.get();
            rbkCloseSession(player->session);
        }
    }

    bool allRunning() const
    {
        return std::all_of(players.begin(), players.end(), [](const auto& p) { return p->running != 0; });
    }
};

// Sorts its own copy, so the caller's samples keep their order. For 3,000 values, 0.5 picks index
// 1,500, while 1.0 would give 3,000 and is capped to 2,999, the maximum. No values give 0.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

void handshakeTime()
{
    Match match(2, 50, 0);
    uint32_t elapsed = 0;
    // Steps of 1 ms set the resolution of the result. The loop gives up after 60,000 ms, and that
    // number is then printed.
    while (!match.allRunning() && elapsed < 60000) {
        match.relay.advance(1);
        ++elapsed;
        for (auto& player : match.players) {
            Player::current = player.get();
            rbkIdle(player->session, 0);
        }
    }
    std::printf("handshake at 100 ms round trip: %u ms of library clock\n", elapsed);
}

// Runs all eight players in lockstep on one thread but measures only the first; the others are
// there to produce its traffic.
void steadyFrames()
{
    constexpr int kPlayers = 8;
    constexpr int kFrames = 3600;
    Match match(kPlayers, 20, 0.05);
    while (!match.allRunning()) {
        match.relay.advance(1);
        for (auto& player : match.players) {
            Player::current = player.get();
            rbkIdle(player->session, 0);
        }
    }
    std::vector<double> frameMicros;
    uint64_t allocations = 0;
    int measuredFrames = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        // With 16 ms per frame and 20 ms one way, a datagram is not yet due one frame after it was
        // sent and arrives on the second.
        match.relay.advance(16);
        for (size_t p = 0; p < match.players.size(); ++p) {
            Player& player = *match.players[p];
            Player::current = &player;
            // The first 600 frames are a warm-up, which leaves up to 3,000 samples from frames 600
            // to 3,599.
            const bool measured = p == 0 && frame >= 600;
            const uint64_t before = heapwatch::countedAllocations();
            heapwatch::setThreadCounting(measured);
            const auto start = std::chrono::steady_clock::now();
            rbkIdle(player.session, 0);
            // The value holds for five frames of the game and differs between players: at frame
            // 600 player 1 sends 120 and player 8 sends 960.
            const uint16_t input = uint16_t((player.state[0] / 5) * (p + 1));
            // When the library refuses the input, the game does not advance, yet the call is still
            // timed. That is why the game's own frame count is printed next to the number of
            // measured frames.
            if (rbkAddLocalInput(player.session, PlayerHandle(p + 1), &input, kInputSize) == Ok)
                player.emulate();
            const auto end = std::chrono::steady_clock::now();
            // Counting stops before the sample is stored, so growth of frameMicros is not charged
            // to the library.
            heapwatch::setThreadCounting(false);
            if (measured) {
                frameMicros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
                allocations += heapwatch::countedAllocations() - before;
                ++measuredFrames;
            }
        }
    }
    std::printf("8 players, 40 ms round trip, 5 %% loss: player 1 frame p50 %.1f us, p99 %.1f us, max %.1f us over %d "
                "frames (emulation frame count %llu)\n",
        percentile(frameMicros, 0.5), percentile(frameMicros, 0.99), percentile(frameMicros, 1.0), measuredFrames,
        static_cast<unsigned long long>(match.players[0]->state[0]));
    // Without this test, a build that can't follow allocations would print a count that means
    // nothing.
    if (heapwatch::following())
        std::printf("allocations in the library per frame (steady state): %.3f\n",
            double(allocations) / std::max(1, measuredFrames));
    else
        std::printf("allocations not followed (sanitizer build)\n");
}

// Uses two players and no loss, so the figures are for one undisturbed link. The 600 frames cover
// 9.6 s of library clock.
void linkRate()
{
    Match match(2, 20, 0.0);
    while (!match.allRunning()) {
        match.relay.advance(1);
        for (auto& player : match.players) {
            Player::current = player.get();
            rbkIdle(player->session, 0);
        }
    }
    for (int frame = 0; frame < 600; ++frame) {
        match.relay.advance(16);
        for (size_t p = 0; p < 2; ++p) {
            Player& player = *match.players[p];
            Player::current = &player;
            rbkIdle(player.session, 0);
            const uint16_t input = uint16_t((player.state[0] / 5) * (p + 1));
            if (rbkAddLocalInput(player.session, PlayerHandle(p + 1), &input, kInputSize) == Ok)
                player.emulate();
        }
    }
    NetworkStats stats;
    Player::current = match.players[0].get();
    // Player 1's session is asked about handle 2, its only remote player.
    rbkGetNetworkStats(match.players[0]->session, 2, &stats);
    std::printf("one link at 60 frames per second, 2 players, 2-byte inputs: %d KiB/s sent (the link's own rate, "
                "28 bytes of headers per datagram counted), %d inputs unacknowledged\n",
        stats.kbpsSent, stats.sendQueueLength);
}

} // namespace

// Each part makes and destroys its own Match, so each starts with fresh sessions and the clock
// pinned at the same value.
int main()
{
    handshakeTime();
    steadyFrames();
    linkRate();
    return 0;
}
