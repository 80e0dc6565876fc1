// Applies arbitrary IPS and BPS patches: a big-endian 32-bit image length
// (up to 64 KiB), the image, then the patch. A patch may be refused, but
// never reads or writes out of bounds, and a refusal always says why.
#include "fuzz_input.h"
#include "media/rom_patch.h"

#include <cstdint>

namespace {

constexpr quint32 kImageLengthMask = 0xFFFF;
constexpr qsizetype kMaxImageSize = 134217728;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QByteArray image = input.take(qsizetype(input.u32() & kImageLengthMask));
    const QByteArray patch = input.rest();
    QString error;
    const QByteArray patched = applyRomPatch(image, patch, &error);
    require(patched.isEmpty() != error.isEmpty());
    require(patched.size() <= kMaxImageSize);
    return 0;
}
