// Frame input packets as a host's snapshot carries them: a packet that
// decodes is exactly what its own encoding writes, and holds only words and
// records the console takes.
#include "fuzz_input.h"
#include "netplay/rollback/frame_input.h"
#include "recording/movie_input.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray packet(reinterpret_cast<const char*>(data), qsizetype(size));
    FrameInput input;
    input.pads[0] = 0x1234;
    const FrameInput before = input;
    if (!decodeFrameInput(packet, input)) {
        require(input == before);
        return 0;
    }
    require(encodeFrameInput(input) == packet);
    require(movieInputOf(input).isValid());
    require(input.hasPico() == (packet.size() == 72));
    return 0;
}
