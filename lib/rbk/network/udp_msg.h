#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

// The rollback link's datagram layout: a 5-byte header (magic, sequence,
// type) and a body per type, packed, little-endian.
namespace rbk::wire {

enum MessageType : uint8_t {
    SyncRequest = 1,
    SyncReply = 2,
    Input = 3,
    QualityReport = 4,
    QualityReply = 5,
    KeepAlive = 6,
    InputAck = 7,
    UserMessage = 8,
};

constexpr int kHeaderSize = 5;
constexpr int kMaxDatagram = 4244;
constexpr int kMaxVerificationSize = 256;
constexpr int kMaxUserMessage = 512;
constexpr int kMaxCompressedBits = 32768;
constexpr int kMaxInputFrames = 64;
constexpr int kMaxInputBytes = 224;
constexpr int kNibbleSize = 12;
constexpr int kChangeEntryBits = 2 + kNibbleSize;

// Offsets from the start of the datagram.
constexpr int kSyncRandom = 5;
constexpr int kSyncRequestVerification = 12;
constexpr int kSyncReplyFailed = 9;
constexpr int kSyncReplySize = 10;
constexpr int kInputStatus = 5;
constexpr int kInputStartFrame = 133;
constexpr int kInputAckWord = 137;
constexpr int kInputBitCount = 141;
constexpr int kInputSize = 143;
constexpr int kInputBits = 144;
constexpr int kQualityAdvantage = 5;
constexpr int kQualityPing = 6;
constexpr int kQualityReportSize = 10;
constexpr int kQualityPong = 5;
constexpr int kQualityReplySize = 9;
constexpr int kInputAckFrame = 5;
constexpr int kInputAckSize = 9;
constexpr int kUserLength = 5;
constexpr int kUserRelay = 7;
constexpr int kUserData = 8;

inline uint16_t read16(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t read32(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void write16(uint8_t* p, uint16_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void write32(uint8_t* p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The signed 31-bit frame in bits 1..31 of an Input message's ack word.
inline int ackFrameOfInput(uint32_t word) { return static_cast<int32_t>(word) >> 1; }
inline bool disconnectRequested(uint32_t word) { return (word & 1) != 0; }
inline uint32_t inputAckWord(int ackFrame, bool disconnect)
{
    return (static_cast<uint32_t>(ackFrame) << 1) | (disconnect ? 1u : 0u);
}
// The signed 31-bit frame in bits 0..30 of an InputAck message.
inline int ackFrameOfInputAck(uint32_t word) { return static_cast<int32_t>(word << 1) >> 1; }
inline uint32_t inputAckMessageWord(int ackFrame) { return static_cast<uint32_t>(ackFrame) & 0x7fffffffu; }

inline bool readBit(const uint8_t* bits, int offset) { return (bits[offset / 8] >> (offset % 8)) & 1; }
inline void writeBit(uint8_t* bits, int offset, bool value)
{
    if (value)
        bits[offset / 8] |= uint8_t(1 << (offset % 8));
    else
        bits[offset / 8] &= uint8_t(~(1 << (offset % 8)));
}

// The count bits (at most 25) from offset, the first lowest; reads only the
// bytes that hold them.
inline unsigned readBits(const uint8_t* bits, int offset, int count)
{
    unsigned value = 0;
    for (int taken = 0; taken < count;) {
        const int at = offset + taken;
        const int fromByte = std::min(8 - at % 8, count - taken);
        value |= ((unsigned(bits[at / 8]) >> (at % 8)) & ((1u << fromByte) - 1)) << taken;
        taken += fromByte;
    }
    return value;
}

// How many 0 bits follow from offset, up to end.
inline int zeroRun(const uint8_t* bits, int offset, int end)
{
    for (int at = offset; at < end; at += 8 - at % 8) {
        const unsigned rest = unsigned(bits[at / 8]) >> (at % 8);
        if (rest != 0)
            return std::min(at + std::countr_zero(rest), end) - offset;
    }
    return end - offset;
}

// Whether a datagram passes the size and layout checks of its type; for an
// Input message the change stream must parse exactly (at most 64 frames,
// whole entries, indices within the record, the last frame's 0 bit ending at
// the bit count).
bool wellFormed(const uint8_t* data, int length);

// Counts the frames of an Input message's change stream; -1 when it does not
// parse exactly.
int changeStreamFrames(const uint8_t* bits, int bitCount, int inputSize);

// The first and the newest frame a well-formed Input message carries; false
// for any other datagram and for an Input message without frames.
bool inputFrames(const uint8_t* data, int length, int* first, int* newest);

} // namespace rbk::wire
