/*
 * Checks received datagrams before their fields are used. wellFormed tests the length against the
 * type and, for an Input message, walks the change stream with changeStreamFrames. inputFrames
 * builds on both to give the range of frames carried. Each length test comes before the reads that
 * depend on it, so the order of the checks matters.
 */
#include "lib/rbk/network/udp_msg.h"

#include <cstdint>

namespace rbk::wire {

int changeStreamFrames(const uint8_t* bits, int bitCount, int inputSize)
{
    const int indexLimit = inputSize * 8;
    int offset = 0;
    int frames = 0;
    bool frameOpen = false; // an entry came after the last closing 0 bit
    while (offset < bitCount) {
        // The first 0 bit after an entry closes that frame; each further one is a frame without
        // changes. One entry followed by two 0 bits takes 16 bits and counts as 2 frames.
        const int closed = zeroRun(bits, offset, bitCount);
        if (closed > 0) {
            frames += closed;
            offset += closed;
            frameOpen = false;
            if (frames > kMaxInputFrames)
                return -1;
            continue;
        }
        // An entry is a 1 bit, the new value and a 12-bit number; all 14 bits must lie within the
        // count before the number is read.
        if (offset + kChangeEntryBits > bitCount)
            return -1;
        // A number past the record would address a bit outside the input: with 4 bytes, 31 is the
        // highest allowed.
        if (int(readBits(bits, offset + 2, kNibbleSize)) >= indexLimit)
            return -1;
        offset += kChangeEntryBits;
        frameOpen = true;
    }
    return frameOpen ? -1 : frames; // the last frame's closing 0 bit is missing
}

namespace {

bool inputWellFormed(const uint8_t* data, int length)
{
    if (length < kInputBits)
        return false;
    const int bitCount = read16(data + kInputBitCount);
    const int inputSize = data[kInputSize];
    if (bitCount > kMaxCompressedBits || inputSize > kMaxInputBytes)
        return false;
    // A message without frames is accepted, even with an input size of 0.
    if (bitCount == 0)
        return true;
    // The stream is rounded up to whole bytes, so 17 bits need 3; this keeps the walk below inside
    // the datagram.
    if (inputSize == 0 || (bitCount + 7) / 8 > length - kInputBits)
        return false;
    return changeStreamFrames(data + kInputBits, bitCount, inputSize) > 0;
}

} // namespace

bool wellFormed(const uint8_t* data, int length)
{
    if (length < kHeaderSize || length > kMaxDatagram)
        return false;
    switch (data[4]) {
    case SyncRequest:
        return length >= kSyncRequestVerification && length <= kSyncRequestVerification + kMaxVerificationSize;
    case SyncReply:
    case QualityReport:
        return length >= 10;
    case QualityReply:
    case InputAck:
        return length >= 9;
    case KeepAlive:
        return true;
    case UserMessage: {
        // The length field can be read only once the fixed part is known to be there.
        if (length < kUserData)
            return false;
        const int size = read16(data + kUserLength);
        return size <= kMaxUserMessage && size <= length - kUserData;
    }
    case Input:
        return inputWellFormed(data, length);
    default:
        return false;
    }
}

bool inputFrames(const uint8_t* data, int length, int* first, int* newest)
{
    if (!wellFormed(data, length) || data[4] != Input)
        return false;
    const int bitCount = read16(data + kInputBitCount);
    if (bitCount == 0)
        return false;
    // 64-bit sums keep the last frame from overflowing: start 2147483600 with 64 frames ends at
    // 2147483663 and is refused. The outputs are left untouched on failure.
    const int64_t start = int32_t(read32(data + kInputStartFrame));
    const int64_t last = start + changeStreamFrames(data + kInputBits, bitCount, data[kInputSize]) - 1;
    if (start < 0 || last > INT32_MAX)
        return false;
    *first = int(start);
    *newest = int(last);
    return true;
}

} // namespace rbk::wire
