/*
 * Decides whether a cartridge image was made for the Firecore hardware. The suffix comes first:
 * atf settles the answer alone, and a suffix other than atf or bin is refused. A bin image is then
 * tried against marker texts, a table of sizes and digests, and boot code at set offsets; one
 * match is enough. isFirecoreRom passes the built-in table to isFirecoreRomAmong, which does the
 * work for whichever table it is given.
 */
#include "media/firecore_rom.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

namespace {

// Applies to bin images only. The 16-byte markers at 0x100 end at 0x110, well inside 512 bytes;
// the boot code test has a larger minimum of its own.
constexpr qsizetype kMinImageSize = 512;
// A Mega Drive ROM header starts here with the system name.
constexpr qsizetype kHeaderOffset = 0x100;

// Rows need no order, as the lookup scans them all, and sizes may repeat. The digests must be in
// lower case: they are compared as text with the output of toHex(), so an upper-case row would
// never match.
constexpr FirecoreImageDigest kFirecoreRomDigests[] = {
    {65536, "55e7ab6a80fa999c8eb3ce80d476c2430c3a5c9fc70da141ee64346af9ae9a76"},
    {65536, "9e400861c3b1146190ee385ed030486e43b899adda7315c847d077a8abd2264b"},
    {65536, "9d9e64647e4f7b7285e270dfefbeec633bf64504c27518ec14cdb582a614c613"},
    {65536, "4851f1ae4a0d0af959f43ae9b7512d5f347cb2a039e5bb45d22e047fe8938ca9"},
    {65536, "2ec319238314cef6e7445b48398900b891ef9fb287c4db23aa51e9900abb06dd"},
    {113698, "8cc33556c0aae465f7b0e464c2813d3e8321cb4894240d407b5c9d17cb78f7c4"},
    {117648, "514209014e850d0edf7b1cf8567a19c6a86f6fd4927db8257223843a2ea53b1e"},
    {262144, "906cd9c9fad7a3c5df0b488d4da2e3759810a04dcf93f510c63aad44f45faa1d"},
    {87834, "ef65adb19cf40ca63a19ef5be1bb2936228691303dc43ad4daf042a31e3225f0"},
    {88070, "09a3951ac570c6767dbd3faa34585c84fd9009966c16ed538f8cad62e02f1b13"},
    {88070, "d63ec4a7f7340634a2f18dad7733d42a8cb1b530fbf0fae806b880d3c2ea7055"},
    {115358, "263d537c8d36160ee25532b82a9e1c3a8159242e5e9a1d0d0d650841dee7e993"},
    {150718, "78d4d1556883715875e2dc6835708bb373b536110c4d0c3fe99053ddb010b3bd"},
    {262144, "790f7854d4fec34b3c7de780c3f3b45eaeb2191c7994bc1c7a85061e4d5b4942"},
    {291348, "1a2fe210c5e7deafed9977aa1101283d6b5d853c382e21c5b880136a3dd5e051"},
    {79010, "22bbb99d119e585e8545ba6520396aa24dc247430576a60d58bb6ded7b83c8ea"},
    {106192, "7b728c90045074ac661e10956b6442cf30a37e76a953a243f4ed4e3f01a42617"},
    {125206, "689c2d3e49efb8dd09f23a2f3f0d123a2615790116505a539639cb5097fa0a50"},
    {262144, "f085a4267cbee4cb9496f0b814295d4324669d243d41123ea4b8f5d6da06dad8"},
    {93402, "af2d524cca42c59c4be60bbbfa5657b4b2c189d0ce79c8747f191b6540b9446c"},
    {131072, "e86bac091a84bd74c9e0bbaada5668f4d5091900a20490cec54d56f28cda5650"},
    {158044, "922e53f123ef3dd52e39afb1d2ebf91f5889e45282898fe22432167a3f2291c8"},
    {82792, "c32c3c1a6f2d281521759b3328c184cf2b1daf809ea11d1d88f995c61b4797c1"},
    {109856, "437bbea197b112890b1af3933cc923a936c313ec1f58cc5f5d13462bedee8b4e"},
    {296524, "6f153fc681ff69bc71d2a8eb48c587b20a5f37f76945cf07c4d1fe03d2d1c437"},
    {119916, "943e19fb01160814ea1a090a79093acd813ad2960be533cb85ca05bf5b86c810"},
    {81316, "c25cce008bdac00e6f92c729d9a8e9b2566dd9f31d879861bc16d605852ba5f0"},
    {120848, "7799cd65b4fb441e604c3fd38a3c7b94778a4cda7986a170c00523535e1f8972"},
    {1208218, "c6d8a0ab4c565669c21581fa0c560e44eea34ba8ecc57e40c49c958406e797ec"},
    {156588, "25b4502be64dc68d7f78810d0e593eaf60fc5ed5b7d2e02e654284691a1647bf"},
    {917504, "7455f9f62fca2cdb1684dd54c8da27da336c0d3501fb188461223fff8be44939"},
    {131072, "861653df0bdfc8b4131d69bd6af07f55c5fe054dcec895d850cdf3f1f35a3825"},
    {131072, "232974cd33421308e59295ea3241d768827b2a118b76942194f2b3b60b5c92e0"},
    {131072, "a7069cc52c34a15eb6dc7ba9cab799b69101719d0807645a6c9fb1068bb0d376"},
    {524288, "a76b9394f11575f9a8271e91185bc4787273c36068679cbfaeb4e5c9388a113d"},
    {532394, "75d546cd6377bb76fdd7814730a5c4de587d1b738c411d572cc694190a259c0b"},
    {131072, "aa0d157e5c45633b3f7d191a0c45ee45439c82a0638cdb79e0d3835bcd9ab259"},
    {131072, "fdd9bd4d43944c8063b24a1a64eea5962f15d01ae9f469b25bf4c6b59254b02c"},
};

// The size test must come first, or memcmp would read past the end of a short image. memcmp also
// lets the expected bytes contain zeros.
bool bytesAt(const QByteArray& image, qsizetype offset, const char* expected, qsizetype length)
{
    return image.size() >= offset + length && std::memcmp(image.constData() + offset, expected, size_t(length)) == 0;
}

// For plain texts only: strlen stops at the first zero byte, so byte patterns that contain zeros
// must use the overload with a length.
bool bytesAt(const QByteArray& image, qsizetype offset, const char* text)
{
    return bytesAt(image, offset, text, qsizetype(std::strlen(text)));
}

bool hasMarkerHeader(const QByteArray& image)
{
    // The padding blanks belong to the marker and must match too.
    return bytesAt(image, kHeaderOffset, "DMC RedKid      ") || bytesAt(image, kHeaderOffset, "DMC  EMDGAME (C)");
}

bool matchesKnownDigest(const QByteArray& image, const QByteArray& sha256,
                        std::span<const FirecoreImageDigest> knownImages)
{
    const auto sameSize = [&](const FirecoreImageDigest& row) { return row.size == image.size(); };
    // Hashing a whole image is the costly step, so it is skipped when no row has the image's size.
    if (std::none_of(knownImages.begin(), knownImages.end(), sameSize))
        return false;
    // A 32-byte digest from the caller is used as it stands, so it must belong to this very image.
    // An empty one leads to hashing here.
    const QByteArray digest = sha256.size() == 32 ? sha256 : QCryptographicHash::hash(image, QCryptographicHash::Sha256);
    const QByteArray hex = digest.toHex();
    // Size and digest must agree within the same row; a size from one row and a digest from
    // another do not make a match.
    return std::any_of(knownImages.begin(), knownImages.end(),
                       [&](const FirecoreImageDigest& row) { return sameSize(row) && hex == row.sha256Hex; });
}

// A 2004 FVRING header with the two boot routines that set and clear bit 7
// of a work-RAM byte and write it as a VDP register 0x98xx command.
bool hasFvringBootCode(const QByteArray& image)
{
    // These patterns contain zero bytes, so their lengths, 4 and 24, are given at each comparison.
    static constexpr char kLeaWorkRam[] = "\x41\xF9\x00\xFF";
    static constexpr char kSetRoutine[] = "\x10\x10\x00\x00\xFF\x80\x10\x80\x02\x40\x98\xFF"
                                          "\x00\x40\x98\x00\x33\xC0\x00\xC0\x00\x04\x4E\x75";
    static constexpr char kClearRoutine[] = "\x10\x10\x02\x00\x00\x7F\x10\x80\x02\x40\x98\x7F"
                                            "\x00\x40\x98\x00\x33\xC0\x00\xC0\x00\x04\x4E\x75";
    // 13294 is 0x33D6 + 24, the end of the last pattern. This test also covers the direct memcmp
    // below, which has no bounds check of its own.
    if (image.size() < 13294 || !bytesAt(image, kHeaderOffset, "SEGA GENESIS (C) 2004 FVRING    "))
        return false;
    // Two blocks of 30 bytes lie back to back, at 0x33B2 and 0x33D0: 4 bytes of prefix, 2 free
    // bytes, 24 bytes of routine. The free bytes may have any value but must be equal in both
    // blocks, so that both routines use the same address.
    return bytesAt(image, 0x33B2, kLeaWorkRam, 4) && bytesAt(image, 0x33D0, kLeaWorkRam, 4)
        && std::memcmp(image.constData() + 0x33B6, image.constData() + 0x33D4, 2) == 0
        && bytesAt(image, 0x33B8, kSetRoutine, 24) && bytesAt(image, 0x33D6, kClearRoutine, 24);
}

} // namespace

std::span<const FirecoreImageDigest> firecoreRomDigests()
{
    // The table has static storage, so the span stays valid for the whole run of the program.
    return kFirecoreRomDigests;
}

bool isFirecoreRom(const QString& suffix, const QByteArray& image, const QByteArray& sha256)
{
    return isFirecoreRomAmong(suffix, image, sha256, firecoreRomDigests());
}

bool isFirecoreRomAmong(const QString& suffix, const QByteArray& image, const QByteArray& sha256,
                        std::span<const FirecoreImageDigest> knownImages)
{
    // The suffix alone decides here: the image is not read and may be empty.
    if (suffix.compare(QLatin1String("atf"), Qt::CaseInsensitive) == 0)
        return true;
    if (suffix.compare(QLatin1String("bin"), Qt::CaseInsensitive) != 0 || image.size() < kMinImageSize)
        return false;
    // The order affects only the cost: a marker match spares the hashing.
    return hasMarkerHeader(image) || matchesKnownDigest(image, sha256, knownImages) || hasFvringBootCode(image);
}
