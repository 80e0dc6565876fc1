// Feeds arbitrary bytes to the MegaLD image reader as an image file. Any
// image may be refused, but never with a crash or without a message; an
// accepted one serves its media, sectors, audio and video within bounds.
#include "fuzz/fuzz_input.h"
#include "media/mmi_image.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScratchFile image(QStringLiteral("game.mmi"));
    const QByteArray path = image.write(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))).toUtf8();
    char error[512];
    MmiImageReader* reader = mmiOpen(path.constData(), error, sizeof error);
    if (!reader) {
        require(error[0] != '\0' && std::strlen(error) < sizeof error);
        return 0;
    }
    require(error[0] == '\0' && mmiMetadata(reader));
    for (int index = 0; const MmiMedium* medium = mmiMedium(reader, index); ++index) {
        require(medium->hasVideo && medium->hasRedbook && medium->trackCount >= 1 && medium->trackCount <= 99);
        uint8_t sector[kMmiSectorSize];
        if (medium->redbookSectors > 0)
            require(mmiReadSector(reader, index, medium->redbookSectors - 1, sector));
        uint8_t audio[64];
        require(mmiReadAudio(reader, index, 0, audio, 16) <= 16);
        const size_t stride = size_t(medium->videoWidth) * 3;
        if (uint64_t(stride) * medium->videoHeight <= 1 << 20) {
            std::vector<uint8_t> frame(stride * medium->videoHeight);
            const uint32_t last = medium->videoFrameCount - 1;
            mmiReadVideoFrame(reader, index, last < 8 ? last : 8, frame.data(), frame.size(), stride);
            mmiReadVideoFrame(reader, index, 0, frame.data(), frame.size(), stride);
        }
    }
    mmiClose(reader);
    return 0;
}
