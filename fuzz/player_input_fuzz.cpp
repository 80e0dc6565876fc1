// The per-player inputs the rollback library hands over, as any peer may
// send them: the first byte picks the input size (bit 0: the Pico form) and
// the relative ports (bits 1-3); then each player is a role byte and its
// input bytes. A decoded input encodes back to its bytes, a refused one is
// refused with the one text, and the merge of all of them is an input the
// console takes and the packet carries unchanged.
#include "fuzz_input.h"
#include "netplay/rollback/player_input.h"
#include "recording/movie_input.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int inputSize = (data[0] & 1) ? PlayerInputBytes::kPicoSize : PlayerInputBytes::kPlainSize;
    const quint32 relativeMask = (data[0] >> 1) & 7;
    FuzzInput fuzz(data + 1, size - 1);
    std::vector<RollbackPlayerInput> players;
    for (int k = 0; k < 32; ++k) {
        const int role = fuzz.byte() % 10;
        const QByteArray bytes = fuzz.take(inputSize);
        if (bytes.size() < inputSize)
            break;
        const quint8* raw = reinterpret_cast<const quint8*>(bytes.constData());
        RollbackPlayerInput player {role, {}};
        try {
            player.input = decodePlayerInput(raw, inputSize);
        } catch (const std::runtime_error& error) {
            require(inputSize == PlayerInputBytes::kPicoSize);
            require(std::strcmp(error.what(), "Invalid Pico network input") == 0);
            continue;
        }
        quint8 again[PlayerInputBytes::kPicoSize] {};
        encodePlayerInput(player.input, 0, inputSize, again);
        QByteArray expected = bytes;
        expected[6] = char(expected[6] & 1);
        require(QByteArray(reinterpret_cast<const char*>(again), inputSize) == expected);
        require(movieInputOf(player.input).isValid());
        players.push_back(player);
    }
    const FrameInput merged = mergeFrameInputs(players, relativeMask);
    require(movieInputOf(merged).isValid());
    for (int port = 0; port < FrameInput::kDeviceCount; ++port) {
        if ((relativeMask >> port) & 1) {
            const int x = qint16(merged.devices[port] & 0xFFFF);
            const int y = qint16(merged.devices[port] >> 16);
            require(merged.devices[port] < FrameInput::kDeviceFlag && x >= -255 && x <= 255 && y >= -255 && y <= 255);
        }
    }
    for (quint16 pad : merged.pads)
        require((pad & 0x30) != 0x30 && (pad & 0xC0) != 0xC0);
    FrameInput decoded;
    require(decodeFrameInput(encodeFrameInput(merged), decoded) && decoded == merged);
    return 0;
}
