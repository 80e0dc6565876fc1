// Cartridge recognition over arbitrary images: the first byte picks the file
// suffix, the rest is the image. The 32X, Pico and Firecore checks only
// read the image, whatever its size and layout.
#include "fuzz_input.h"
#include "media/cartridge_recognition.h"
#include "media/firecore_rom.h"

#include <cstdint>
#include <iterator>

namespace {

const char* const kSuffixes[] = {"md", "bin", "gen", "smd", "32x", "pco", "atf", ""};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QString suffix = QString::fromLatin1(kSuffixes[input.byte() % std::size(kSuffixes)]);
    const QByteArray image = input.rest();

    const bool plain32x = is32xRom(image, RomLayout::Plain);
    const bool swapped32x = is32xRom(image, RomLayout::ByteSwapped);
    const bool smd32x = is32xRom(image, RomLayout::SmdInterleaved);
    const bool cartridge32x = is32xCartridge(suffix, image);
    require(!(plain32x || swapped32x) || cartridge32x);
    require(!smd32x || !hasSmdLayoutHint(image.size()) || cartridge32x);

    const quint32 profile = picoCartridgeProfile(suffix, image);
    require(profile == 0 || (profile & kPicoGameProfile) != 0);
    require(suffix != QLatin1String("pco") || profile != 0);

    // A table row of the image's own size, so that the digest of any image
    // gets computed, also of one too short to have a digest.
    const KnownPicoCartridge sameSize[] = {{"same size", image.size(), "", 1, false, 0, false, false}};
    const quint32 among = picoCartridgeProfileAmong(suffix, image, sameSize);
    require(among == 0 || (among & kPicoGameProfile) != 0);

    isFirecoreRom(suffix, image, {});
    return 0;
}
