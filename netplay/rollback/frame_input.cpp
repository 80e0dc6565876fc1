/*
 * Packs a FrameInput into a fixed big-endian layout and reads it back, with or without the Pico
 * record. The packet has no type byte, so decodeFrameInput tells the two forms apart by size
 * alone.
 */
#include "netplay/rollback/frame_input.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr qsizetype kShortPacket = 40;
constexpr qsizetype kPicoPacket = kShortPacket + FrameInput::kPicoSize;
constexpr qsizetype kDigestSize = 32;
// Eight pads of 2 bytes put the device words at 16, and three words of 8 bytes end at 40, which is
// kShortPacket.
constexpr int kDeviceOffset = 2 * FrameInput::kPadCount;

bool zeroFrom(const PicoInputRecord& record, int first)
{
    return std::all_of(record.begin() + first, record.end(), [](quint8 byte) { return byte == 0; });
}

void appendWord64(QByteArray& out, quint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof bytes);
}

} // namespace

bool isValidPicoRecord(const PicoInputRecord& r)
{
    if (r[0] == 0)
        return zeroFrom(r, 1);
    if (r[0] != 1)
        return false;
    // Bytes not tested here, such as 4, 6 and 12 to 15, may hold any value.
    return (r[1] <= 7 || r[1] == 255) && r[2] < 32 && r[3] <= 15 && r[5] <= 3 && r[7] <= 3 && r[10] < 32
        && r[11] == 0 && r[16] <= 7 && r[19] <= 10 && r[20] <= 1 && zeroFrom(r, 21);
}

QByteArray encodeFrameInput(const FrameInput& input)
{
    // Can stay uninitialized because every byte is written below: 16 for the pads, 24 for the
    // devices and 32 for a present record.
    QByteArray packet(input.hasPico() ? kPicoPacket : kShortPacket, Qt::Uninitialized);
    uchar* out = reinterpret_cast<uchar*>(packet.data());
    for (int port = 0; port < FrameInput::kPadCount; ++port)
        qToBigEndian(input.pads[port], out + 2 * port);
    for (int slot = 0; slot < FrameInput::kDeviceCount; ++slot)
        qToBigEndian(input.devices[slot], out + kDeviceOffset + 8 * slot);
    if (input.hasPico())
        std::copy(input.pico.begin(), input.pico.end(), out + kShortPacket);
    return packet;
}

bool decodeFrameInput(const QByteArray& packet, FrameInput& input)
{
    if (packet.size() != kShortPacket && packet.size() != kPicoPacket)
        return false;
    const uchar* in = reinterpret_cast<const uchar*>(packet.constData());
    // Filled apart from the caller's struct, so that a refusal halfway leaves that one unchanged.
    FrameInput decoded;
    for (int port = 0; port < FrameInput::kPadCount; ++port)
        decoded.pads[port] = qFromBigEndian<quint16>(in + 2 * port);
    for (int slot = 0; slot < FrameInput::kDeviceCount; ++slot) {
        decoded.devices[slot] = qFromBigEndian<quint64>(in + kDeviceOffset + 8 * slot);
        if (decoded.devices[slot] >= FrameInput::kDeviceLimit)
            return false;
    }
    if (packet.size() == kPicoPacket) {
        std::copy(in + kShortPacket, in + kPicoPacket, decoded.pico.begin());
        // An all-zero record passes isValidPicoRecord but is refused here: absence is expressed by
        // the short form, so an input has just one encoding.
        if (!decoded.hasPico() || !isValidPicoRecord(decoded.pico))
            return false;
    }
    input = decoded;
    return true;
}

QByteArray encodeFramedFrameInput(quint64 frame, quint64 value, const FrameInput& input, const QByteArray& digest)
{
    QByteArray out;
    out.reserve(16 + kPicoPacket + kDigestSize);
    appendWord64(out, frame);
    appendWord64(out, value);
    out.append(encodeFrameInput(input));
    // A digest of another size, an empty one included, is left out without an error.
    if (digest.size() == kDigestSize)
        out.append(digest);
    return out;
}
