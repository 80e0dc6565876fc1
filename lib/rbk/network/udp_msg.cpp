#include "lib/rbk/network/udp_msg.h"

namespace rbk::wire {

int changeStreamFrames(const uint8_t* bits, int bitCount, int inputSize)
{
    const int indexLimit = inputSize * 8;
    int offset = 0;
    int frames = 0;
    while (offset < bitCount) {
        if (frames == kMaxInputFrames)
            return -1;
        for (;;) {
            if (offset >= bitCount)
                return -1; // the frame's closing 0 bit is missing
            if (!readBit(bits, offset++))
                break;
            if (offset + 1 + kNibbleSize > bitCount)
                return -1;
            ++offset; // the new value
            int index = 0;
            for (int i = 0; i < kNibbleSize; ++i)
                index |= int(readBit(bits, offset++)) << i;
            if (index >= indexLimit)
                return -1;
        }
        ++frames;
    }
    return frames;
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
    if (bitCount == 0)
        return true;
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

} // namespace rbk::wire
