#include "lib/rbk/network/pending_inputs.h"

#include "lib/rbk/rbk_exception.h"

#include <bit>
#include <cstring>

namespace rbk {

namespace {

// The bits in which an input differs from the one before it.
int changedBits(const GameInput& current, const GameInput& reference)
{
    int changes = 0;
    for (int byte = 0; byte < current.size; ++byte)
        changes += std::popcount(unsigned(current.bits[byte] ^ reference.bits[byte]));
    return changes;
}

// Writes an entry for each changed bit, lowest first (its new value and its
// number), then the input's closing 0 bit.
void writeChanges(const GameInput& current, const GameInput& reference, uint8_t* bits, int& offset)
{
    for (int byte = 0; byte < current.size; ++byte) {
        for (unsigned diff = current.bits[byte] ^ reference.bits[byte]; diff != 0; diff &= diff - 1) {
            const int bit = byte * 8 + std::countr_zero(diff);
            wire::writeBit(bits, offset++, true);
            wire::writeBit(bits, offset++, current.value(bit));
            for (int n = 0; n < wire::kNibbleSize; ++n)
                wire::writeBit(bits, offset++, (bit >> n) & 1);
        }
    }
    wire::writeBit(bits, offset++, false);
}

// Copies count bits from bit `from` of in to the start of out, which may be in
// itself below them; zeroes the unused bits of out's last byte.
void copyBits(uint8_t* out, const uint8_t* in, int from, int count)
{
    const int bytes = (count + 7) / 8;
    if (bytes == 0)
        return;
    const uint8_t* source = in + from / 8;
    const int shift = from % 8;
    if (shift == 0) {
        std::memmove(out, source, size_t(bytes));
    } else {
        const int sourceBytes = (shift + count + 7) / 8;
        for (int i = 0; i < bytes; ++i) {
            const unsigned high = i + 1 < sourceBytes ? unsigned(source[i + 1]) << (8 - shift) : 0;
            out[i] = uint8_t((source[i] >> shift) | high);
        }
    }
    if (count % 8 != 0)
        out[bytes - 1] &= uint8_t((1u << (count % 8)) - 1);
}

} // namespace

void PendingInputs::push(const GameInput& input)
{
    m_entries.push(Entry { input, 0 });
}

void PendingInputs::dropBelow(int frame)
{
    while (!m_entries.empty() && m_entries.front().input.frame < frame) {
        if (m_encoded > 0) {
            m_start += m_entries.front().bitCount;
            --m_encoded;
        }
        m_lastDropped = m_entries.front().input;
        m_entries.pop();
    }
    if (m_encoded == 0)
        m_start = m_end = 0;
}

int PendingInputs::write(uint8_t* bits)
{
    RBK_ASSERT(m_entries.empty() || m_lastDropped.frame == GameInput::NullFrame
        || m_lastDropped.frame + 1 == m_entries.front().input.frame);
    while (m_encoded < m_entries.size() && encodeNext()) {
    }
    copyBits(bits, m_stream.data(), m_start, m_end - m_start);
    return m_end - m_start;
}

// Encodes the oldest input not yet encoded, unless the stream would then grow
// past what a send takes.
bool PendingInputs::encodeNext()
{
    Entry& next = m_entries.item(m_encoded);
    const GameInput& reference = m_encoded == 0 ? m_lastDropped : m_entries.item(m_encoded - 1).input;
    const int length = 1 + wire::kChangeEntryBits * changedBits(next.input, reference);
    if (m_end - m_start + length > wire::kMaxCompressedBits)
        return false;
    if (m_end + length > kStreamBits)
        compact();
    writeChanges(next.input, reference, m_stream.data(), m_end);
    next.bitCount = length;
    ++m_encoded;
    return true;
}

// Moves the stream to the start of the buffer, which holds twice the most a
// send takes, so that this happens at most once for each kMaxCompressedBits
// the stream grows by.
void PendingInputs::compact()
{
    copyBits(m_stream.data(), m_stream.data(), m_start, m_end - m_start);
    m_end -= m_start;
    m_start = 0;
}

} // namespace rbk
