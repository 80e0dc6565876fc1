/*
 * Converts local input to the byte block one player contributes, and merges the decoded blocks of
 * all players into the one input the console runs. decodePlayerInput puts a block into pad 0 and
 * device 0 whichever port it came from; mergeFrameInputs then moves it to the port of the player's
 * role. The merge depends on its arguments alone, so peers with equal blocks, order, roles and
 * mask get equal input.
 */
#include "netplay/rollback/player_input.h"

#include <QJsonArray>
#include <QtEndian>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kMotionLimit = 255;
constexpr int kPicoButtonByte = 2;
constexpr int kPicoDirectionByte = 3;
constexpr quint8 kPicoButtonBit = 0x08;
constexpr int kFirstDeviceKind = 1;
constexpr int kLastDeviceKind = 6;
constexpr int kTopologyPorts = 3;

// Clears both bits of each opposing pair that is fully pressed.
template <typename Word>
Word cancelOpposing(Word word, int firstPair, int secondPair)
{
    // Two adjacent bits form a pair: a firstPair of 4 gives the mask 0x30. A pair with one bit
    // pressed is left alone.
    const Word first = Word(3u << firstPair);
    const Word second = Word(3u << secondPair);
    if ((word & first) == first)
        word = Word(word & ~first);
    if ((word & second) == second)
        word = Word(word & ~second);
    return word;
}

quint64 motionWord(int x, int y)
{
    // Clamping comes before the cast, since a sum over several players could leave the 16-bit
    // range. A negative value survives as two's complement: -1 is stored as 0xFFFF and
    // applyFrameInput reads -1 again.
    const quint16 clampedX = quint16(std::clamp(x, -kMotionLimit, kMotionLimit));
    const quint16 clampedY = quint16(std::clamp(y, -kMotionLimit, kMotionLimit));
    return quint64(clampedY) << 16 | clampedX;
}

} // namespace

void encodePlayerInput(const FrameInput& local, int port, int inputSize, quint8* out)
{
    // There are three device words but eight pads, so port must stay within 0..2.
    const quint64 device = local.devices[port];
    qToBigEndian(local.pads[port], out);
    qToBigEndian(quint32(device), out + 2);
    out[6] = quint8((device >> 32) & 1);
    if (inputSize != PlayerInputBytes::kPicoSize)
        return;
    // The tail is written even without a record; otherwise old buffer contents would be sent as
    // one.
    if (local.hasPico())
        std::copy(local.pico.begin(), local.pico.end(), out + PlayerInputBytes::kPlainSize);
    else
        std::fill(out + PlayerInputBytes::kPlainSize, out + PlayerInputBytes::kPicoSize, quint8(0));
}

FrameInput decodePlayerInput(const quint8* bytes, int inputSize)
{
    FrameInput input;
    input.pads[0] = qFromBigEndian<quint16>(bytes);
    // Only the lowest bit of byte 6 is taken, which keeps the word below kDeviceLimit.
    input.devices = {quint64(qFromBigEndian<quint32>(bytes + 2)) | quint64(bytes[6] & 1) << 32,
                     FrameInput::kDeviceFlag, FrameInput::kDeviceFlag};
    if (inputSize == PlayerInputBytes::kPicoSize) {
        std::copy(bytes + PlayerInputBytes::kPlainSize, bytes + PlayerInputBytes::kPicoSize, input.pico.begin());
        // An all-zero record is valid, so a player without Pico input does not throw.
        if (!isValidPicoRecord(input.pico))
            throw std::runtime_error("Invalid Pico network input");
    }
    return input;
}

FrameInput mergeFrameInputs(std::span<const RollbackPlayerInput> players, quint32 relativeMask)
{
    FrameInput merged;
    merged.devices.fill(FrameInput::kDeviceFlag);
    std::array<int, FrameInput::kDeviceCount> sumX {};
    std::array<int, FrameInput::kDeviceCount> sumY {};
    quint8 directions = 0;
    quint8 button = 0;
    for (const RollbackPlayerInput& player : players) {
        // Role 1 plays port 0 and role 8 port 7; role 0 adds nothing to the frame.
        if (player.role < 1 || player.role > FrameInput::kPadCount)
            continue;
        const int port = player.role - 1;
        const FrameInput& input = player.input;
        merged.pads[port] |= input.pads[0];
        // The last present record on port 0 wins as a whole, but its directions and one button bit
        // are gathered from all of that port's players and put back after the loop.
        if (port == 0 && input.hasPico()) {
            merged.pico = input.pico;
            directions |= input.pico[kPicoDirectionByte];
            button |= input.pico[kPicoButtonByte] & kPicoButtonBit;
        }
        if (port >= FrameInput::kDeviceCount)
            continue;
        const quint64 word = input.devices[0];
        if ((relativeMask >> port) & 1) {
            // Signed before adding: motions of 200 and 100 sum to 300, which motionWord limits to
            // 255.
            sumX[port] += qint16(word & 0xFFFF);
            sumY[port] += qint16((word >> 16) & 0xFFFF);
        } else if ((word & FrameInput::kDeviceFlag) == 0) {
            // A flagged word does not get here, so a player without a value cannot erase another's
            // position.
            merged.devices[port] = word;
        }
    }
    for (int port = 0; port < FrameInput::kDeviceCount; ++port) {
        // A relative port gets a motion word even when nobody plays it: the zero sums replace the
        // flag with "no motion".
        if ((relativeMask >> port) & 1)
            merged.devices[port] = motionWord(sumX[port], sumY[port]);
    }
    // Cancelled only after the merge, because the two opposing presses may come from different
    // players, one holding bit 4 and the other bit 5.
    for (quint16& pad : merged.pads)
        pad = cancelOpposing(pad, 4, 6);
    if (merged.hasPico()) {
        merged.pico[kPicoDirectionByte] = cancelOpposing(directions, 0, 2);
        merged.pico[kPicoButtonByte] = quint8((merged.pico[kPicoButtonByte] & ~kPicoButtonBit) | button);
    }
    return merged;
}

int inputPortForPlayer(int player, const QJsonObject& topology)
{
    // A missing adapter reads as -1 and, like any adapter but 0, leads to port 0.
    if (player < 1 || player > kTopologyPorts || topology.value("adapter").toInt(-1) != 0)
        return 0;
    const QJsonArray controllers = topology.value("controllers").toArray();
    if (controllers.size() < player)
        return 0;
    const int kind = controllers.at(player - 1).toObject().value("kind").toInt(-1);
    if (kind < kFirstDeviceKind || kind > kLastDeviceKind)
        return 0;
    const int ports = std::min(int(controllers.size()), kTopologyPorts);
    // The first connected port with the kind of the player's own controller wins. With kind 1
    // connected on ports 0 and 1, player 2 sends port 0; if no controller of that kind is
    // connected, player 2 falls back to port 1.
    for (int port = 0; port < ports; ++port) {
        const QJsonObject controller = controllers.at(port).toObject();
        if (controller.value("connected").toBool(false) && controller.value("kind").toInt(-1) == kind)
            return port;
    }
    return player - 1;
}
