// Applies arbitrary IPS and BPS patches. The input is a flag byte, a
// big-endian 32-bit image length (up to 64 KiB), the image, then the patch.
// With flag bit 0 set, a BPS patch gets the image's CRC-32 and its own put
// into its footer, so that its commands get fuzzed past the checksums. A
// patch may be refused, but never reads or writes out of bounds, and a
// refusal always says why.
#include "fuzz_input.h"
#include "media/rom_patch.h"

#include <QtEndian>

#include <zlib.h>

#include <cstdint>

namespace {

constexpr quint32 kImageLengthMask = 0xFFFF;
constexpr qsizetype kMaxImageSize = 134217728;
constexpr qsizetype kBpsFooterSize = 12;

quint32 crc32Of(QByteArrayView bytes)
{
    return quint32(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), size_t(bytes.size())));
}

void sealBps(QByteArray& patch, const QByteArray& image)
{
    if (!patch.startsWith("BPS1") || patch.size() < 4 + kBpsFooterSize)
        return;
    char* footer = patch.data() + patch.size() - kBpsFooterSize;
    qToLittleEndian(crc32Of(image), footer);
    qToLittleEndian(crc32Of(QByteArrayView(patch).first(patch.size() - 4)), footer + 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool sealed = (input.byte() & 1) != 0;
    const QByteArray image = input.take(qsizetype(input.u32() & kImageLengthMask));
    QByteArray patch = input.rest();
    if (sealed)
        sealBps(patch, image);
    QString error;
    const QByteArray patched = applyRomPatch(image, patch, &error);
    require(patched.isEmpty() != error.isEmpty());
    require(patched.size() <= kMaxImageSize);
    return 0;
}
