// Feeds arbitrary bitstreams to the qoi2 frame decoder: a small descriptor,
// the output channels and whether a previous frame is added come from the
// first bytes. Decoding may fail but must stay inside its buffers; a frame
// that decodes encodes again and decodes to the same pixels.
#include "fuzz/fuzz_input.h"
#include "media/qon_video.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    Qoi2Descriptor descriptor;
    descriptor.width = 1 + input.byte() % 48;
    descriptor.height = 1 + input.byte() % 48;
    const quint8 mode = input.byte();
    descriptor.channels = mode & 1 ? 4 : 3;
    descriptor.colorspace = mode >> 1 & 1;
    const int outputChannels = (mode >> 2) % 3 == 0 ? 0 : 3 + (mode >> 2) % 3 - 1;
    const bool withPrevious = mode & 0x20;
    const QByteArray bits = input.rest();
    const int channels = outputChannels ? outputChannels : descriptor.channels;
    const size_t bytes = size_t(descriptor.width) * descriptor.height * size_t(channels);
    std::vector<uint8_t> previous(bytes), out(bytes);
    for (size_t i = 0; i < bytes; ++i)
        previous[i] = uint8_t(i * 31);
    if (!qoi2DecodeFrame(reinterpret_cast<const uint8_t*>(bits.constData()), size_t(bits.size()), &descriptor,
                         withPrevious ? previous.data() : nullptr, out.data(), outputChannels))
        return 0;
    if (channels != descriptor.channels)
        return 0;
    std::vector<uint8_t> coded(size_t(qoi2MaxEncodedSize(descriptor)));
    size_t length = 0;
    require(qoi2EncodeFrame(out.data(), channels, descriptor, withPrevious ? previous.data() : nullptr, coded.data(),
                            coded.size(), &length));
    std::vector<uint8_t> again(bytes);
    require(qoi2DecodeFrame(coded.data(), length, &descriptor, withPrevious ? previous.data() : nullptr, again.data(),
                            channels));
    require(again == out);
    return 0;
}
