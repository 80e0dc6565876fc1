/*
 * Searches a cartridge image for a fixed byte pattern with gaps, trying up to three layouts. The
 * plain and byte-swapped readings work on the caller's buffer through byteAt; the SMD layout is
 * first rebuilt into a copy and then searched as plain. Sizes are checked before each search,
 * because the search itself relies on them.
 */
#include "netplay/soundtrack_signature.h"

#include <QByteArray>

#include <cstring>

namespace {

constexpr qint64 kMaxPlainImage = 8388608;
constexpr qint64 kMaxImage = kMaxPlainImage + 512;
constexpr qint64 kMinImage = 560;
constexpr qint64 kSmdBlock = 16384;

struct PatternPart {
    int offset;
    const char* bytes;
    int length;
};

// Offsets count from the start of a match. Bytes 6..11 and 20..23 lie between the parts and are
// not compared, so they may hold anything.
constexpr PatternPart kPattern[] = {
    {0, "\x43\xF9\x00\xA1\x30\x00", 6},
    {12, "\x00\x41\x01\x00\xE3\x49\x74\x09", 8},
    {24, "\x02\x00\x00\xFE\x80\x03\x12\x80\xE2\x49", 10},
};

// Byte i of the image, read straight or with each 16-bit word swapped.
uchar byteAt(const uchar* image, qint64 i, bool swapped)
{
    return image[swapped ? (i ^ 1) : i];
}

bool matchesAt(const uchar* image, qint64 start, bool swapped)
{
    for (const PatternPart& part : kPattern) {
        for (int k = 0; k < part.length; ++k) {
            if (byteAt(image, start + part.offset + k, swapped) != uchar(part.bytes[k]))
                return false;
        }
    }
    return true;
}

bool searchImage(const uchar* image, qint64 length, bool swapped)
{
    // An odd last byte is dropped, so that i ^ 1 in byteAt stays inside the image: length 561 is
    // searched as 560.
    const qint64 even = length & ~qint64(1);
    // The byte tested first is the pattern's fourth, so odd p means an even start; p = 513 gives
    // start 510.
    for (qint64 p = 513; p < even; p += 2) {
        if (byteAt(image, p, swapped) != 0xA1)
            continue;
        const qint64 start = p - 3;
        // The pattern's last compared byte is at start + 33, so this bound keeps matchesAt within
        // the image.
        if (start <= even - 46 && matchesAt(image, start, swapped))
            return true;
    }
    return false;
}

QByteArray deinterleaveSmd(const uchar* bytes, qint64 length)
{
    QByteArray image(length - 512, Qt::Uninitialized);
    for (qint64 block = 0; block < (length - 512) / kSmdBlock; ++block) {
        const uchar* stored = bytes + 512 + block * kSmdBlock;
        char* out = image.data() + block * kSmdBlock;
        for (qint64 j = 0; j < kSmdBlock / 2; ++j) {
            // Even output bytes come from the block's second half and odd ones from its first:
            // stored[8192] becomes out[0], stored[0] becomes out[1].
            out[2 * j] = char(stored[kSmdBlock / 2 + j]);
            out[2 * j + 1] = char(stored[j]);
        }
    }
    return image;
}

} // namespace

bool romHasSoundtrackSignature(const uchar* bytes, qint64 length)
{
    if (!bytes || length > kMaxImage)
        return false;
    if (length >= kMinImage && length <= kMaxPlainImage
        && (searchImage(bytes, length, false) || searchImage(bytes, length, true)))
        return true;
    // Without a match as a plain image, an SMD image is searched de-interleaved.
    if (length > 16895 && (length - 512) % kSmdBlock == 0) {
        const QByteArray image = deinterleaveSmd(bytes, length);
        const auto* plain = reinterpret_cast<const uchar*>(image.constData());
        return image.size() >= kMinImage && image.size() <= kMaxPlainImage && searchImage(plain, image.size(), false);
    }
    return false;
}
