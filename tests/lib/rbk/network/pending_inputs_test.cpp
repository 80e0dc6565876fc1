/*
 * Drives PendingInputs through 3000 random steps of pushing, dropping and writing, and compares
 * the written bits with a plain deque that holds the same inputs. A separate reader turns the
 * stream back into inputs, starting from the last input dropped, since the first one sent is coded
 * as its changes against that. The stream may stop early only where the next input would pass the
 * bit limit.
 */
#include "lib/rbk/network/pending_inputs.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace rbk::test {
namespace {

// Reads a change stream as a peer does: per frame, entries of a 1 bit, the
// new value and a 12-bit index, then a 0 bit.
std::vector<GameInput> decode(const uint8_t* bits, int bitCount, GameInput previous, int firstFrame)
{
    // Before the first drop the base is a default GameInput; it gets the full size of the pushed
    // inputs so the two compare equal.
    previous.size = GameInput::kMaxTotalBytes;
    std::vector<GameInput> inputs;
    int offset = 0;
    while (offset < bitCount) {
        while (wire::readBit(bits, offset++)) {
            const bool value = wire::readBit(bits, offset++);
            int index = 0;
            for (int n = 0; n < wire::kNibbleSize; ++n)
                index |= int(wire::readBit(bits, offset++)) << n;
            // previous carries over between frames, so a frame with no entries, a lone 0 bit,
            // repeats the input before it.
            value ? previous.set(index) : previous.clear(index);
        }
        previous.frame = firstFrame + int(inputs.size());
        inputs.push_back(previous);
    }
    return inputs;
}

int entryBits(const GameInput& current, const GameInput& previous)
{
    int changes = 0;
    for (int i = 0; i < current.size * 8; ++i)
        changes += current.value(i) != previous.value(i);
    // Three changed bits cost 3 entries of 14 bits and the closing 0 bit: 43 in all.
    return 1 + wire::kChangeEntryBits * changes;
}

// Large inputs that change many bits fill a send's bit limit after a few
// frames, so the stream is cut short, dropped from its front and moved in
// its buffer, at every bit offset.
TEST(PendingInputs, WritesTheOldestInputsThatFitAsAPeerReadsThemAfterAnyDrops)
{
    std::mt19937 random(7);
    PendingInputs pending;
    std::deque<GameInput> expected;
    GameInput lastDropped;
    GameInput current;
    int nextFrame = 0;
    // One byte beyond the limit, so the byte after a full stream can still be checked for its
    // 0xff.
    std::vector<uint8_t> bits(wire::kMaxCompressedBits / 8 + 1, 0xff);
    int cutShort = 0;
    for (int step = 0; step < 3000; ++step) {
        if (!pending.full() && random() % 3 != 0) {
            // One input in five or so draws up to 1799 flips, the others at most 19; a bit drawn
            // twice changes back.
            const int flips = int(random() % 5 == 0 ? random() % 1800 : random() % 20);
            current.size = GameInput::kMaxTotalBytes;
            for (int i = 0; i < flips; ++i) {
                const int bit = int(random() % (GameInput::kMaxTotalBytes * 8));
                current.value(bit) ? current.clear(bit) : current.set(bit);
            }
            current.frame = nextFrame++;
            pending.push(current);
            expected.push_back(current);
        }
        if (random() % 4 == 0 && !expected.empty()) {
            // Reaches from dropping nothing to dropping all: with frames 5 to 7 waiting it gives 5
            // to 8.
            const int below = expected.front().frame + int(random() % (expected.size() + 1));
            pending.dropBelow(below);
            while (!expected.empty() && expected.front().frame < below) {
                // The oldest input left is coded against this one, so the reader needs it as its
                // base.
                lastDropped = expected.front();
                expected.pop_front();
            }
        }
        std::fill(bits.begin(), bits.end(), 0xff);
        const int bitCount = pending.write(bits.data());
        ASSERT_LE(bitCount, wire::kMaxCompressedBits) << "step " << step;
        if (bitCount % 8 != 0) {
            ASSERT_EQ(bits[size_t(bitCount / 8)] >> (bitCount % 8), 0) << "unused bits, step " << step;
        }
        ASSERT_EQ(bits[size_t((bitCount + 7) / 8)], 0xff) << "written past the stream, step " << step;

        const int firstFrame = expected.empty() ? 0 : expected.front().frame;
        const std::vector<GameInput> sent = decode(bits.data(), bitCount, lastDropped, firstFrame);
        ASSERT_LE(sent.size(), expected.size()) << "step " << step;
        for (size_t i = 0; i < sent.size(); ++i)
            ASSERT_TRUE(sent[i].equal(expected[i], true)) << "step " << step << ", frame " << expected[i].frame;
        if (sent.size() < expected.size()) {
            const GameInput& previous = sent.empty() ? lastDropped : expected[sent.size() - 1];
            // The first input left out must be too large for the room that remains.
            ASSERT_GT(bitCount + entryBits(expected[sent.size()], previous), wire::kMaxCompressedBits)
                << "an input that fits was left out, step " << step;
            ++cutShort;
        }
    }
    // Without enough cut streams the check above would prove little.
    EXPECT_GT(cutShort, 100);
}

} // namespace
} // namespace rbk::test
