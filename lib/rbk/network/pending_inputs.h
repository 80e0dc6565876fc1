#pragma once

#include "lib/rbk/game_input.h"
#include "lib/rbk/network/udp_msg.h"
#include "lib/rbk/ring_buffer.h"

#include <array>
#include <cstdint>

namespace rbk {

// The inputs sent to a peer that it has not acknowledged yet, oldest first,
// with their change stream: each input as the bits in which it differs from
// the one before it (the newest acknowledged one for the oldest).
//
// Invariant: an input's change entries depend only on it and the input pushed
// before it, so each is encoded once, when a send first takes it, and a send
// copies the stream of the oldest inputs that fit in kMaxCompressedBits.
class PendingInputs {
public:
    static constexpr int kCapacity = 63;

    int size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    bool full() const { return m_entries.full(); }
    const GameInput& front() { return m_entries.front().input; }

    void push(const GameInput& input);
    // Drops the inputs below the frame: the peer has them.
    void dropBelow(int frame);
    // Writes the change stream of the oldest inputs that fit into bits;
    // returns its length in bits. The last byte's unused bits are zero.
    int write(uint8_t* bits);

private:
    struct Entry {
        GameInput input;
        int bitCount = 0;
    };
    static constexpr int kStreamBits = 2 * wire::kMaxCompressedBits;

    bool encodeNext();
    void compact();

    RingBuffer<Entry, kCapacity + 1> m_entries;
    GameInput m_lastDropped {};
    // The stream of the first m_encoded entries, bits m_start to m_end.
    std::array<uint8_t, kStreamBits / 8> m_stream {};
    int m_encoded = 0;
    int m_start = 0;
    int m_end = 0;
};

} // namespace rbk
