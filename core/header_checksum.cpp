/*
 * Finds how a cartridge image stores its bytes, converts it to plain order, sums its content and
 * writes a checksum into the header. The layout from detectHeaderLayout drives both
 * normalisedImage and writeHeaderChecksum. The sum is taken over the plain image, whereas the
 * write goes to the image in its stored layout, at offsets that match the conversion.
 */
#include "core/header_checksum.h"

#include <cstring>

namespace {

constexpr qsizetype kHeaderStart = 0x100;
constexpr qsizetype kContentStart = 0x200;
constexpr qsizetype kSmdHeader = 0x200;
constexpr qsizetype kSmdBlock = 0x4000;
constexpr qsizetype kSmdHalf = kSmdBlock / 2;

bool holdsAt(const QByteArray& image, qsizetype offset, const char* text)
{
    const qsizetype length = qsizetype(std::strlen(text));
    return image.size() >= offset + length && std::memcmp(image.constData() + offset, text, size_t(length)) == 0;
}

QByteArray swappedPairs(const QByteArray& image)
{
    QByteArray out = image;
    for (qsizetype i = 0; i + 1 < out.size(); i += 2)
        std::swap(out[i], out[i + 1]);
    return out;
}

// Relies on a body of whole 16 KiB blocks, which detectHeaderLayout checks before it returns
// Interleaved. The second half of each block holds the bytes for even offsets, the first half
// those for odd ones.
QByteArray deinterleaved(const QByteArray& image)
{
    QByteArray out(image.size() - kSmdHeader, Qt::Uninitialized);
    for (qsizetype block = kSmdHeader; block < image.size(); block += kSmdBlock) {
        const char* in = image.constData() + block;
        char* target = out.data() + (block - kSmdHeader);
        for (qsizetype i = 0; i < kSmdHalf; ++i) {
            target[2 * i] = in[kSmdHalf + i];
            target[2 * i + 1] = in[i];
        }
    }
    return out;
}

// Offsets past the end are ignored, so a short image never grows.
void putByte(QByteArray& image, qsizetype offset, quint8 value)
{
    if (offset < image.size())
        image[offset] = char(value);
}

} // namespace

HeaderLayout detectHeaderLayout(const QByteArray& image)
{
    if (image.size() >= kContentStart && holdsAt(image, kHeaderStart, "SEGA"))
        return HeaderLayout::Plain;
    // These are "SEGA MEGA DRIVE " and "SEGA GENESIS" with the bytes of each pair exchanged.
    if ((holdsAt(image, kHeaderStart, "ESAGM GE ARDVI E") || holdsAt(image, kHeaderStart, "ESAGG NESESI"))
        && image.size() % 2 == 0)
        return HeaderLayout::ByteSwapped;
    // Judged by size alone, after the text checks: 0x4200 bytes leave one full block and count as
    // interleaved.
    const qsizetype body = image.size() - kSmdHeader;
    if (body > 0 && body % kSmdBlock == 0)
        return HeaderLayout::Interleaved;
    return HeaderLayout::Unknown;
}

QByteArray normalisedImage(const QByteArray& image, HeaderLayout layout)
{
    switch (layout) {
    case HeaderLayout::ByteSwapped:
        return swappedPairs(image);
    case HeaderLayout::Interleaved:
        return deinterleaved(image);
    case HeaderLayout::Plain:
    case HeaderLayout::Unknown:
        break;
    }
    return image;
}

bool contentChecksum(const QByteArray& plain, quint16* checksum)
{
    // On failure the output is left untouched. The even size lets the loop read whole pairs.
    if (plain.size() < kContentStart || !holdsAt(plain, kHeaderStart, "SEGA") || plain.size() % 2 != 0)
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(plain.constData());
    quint16 sum = 0;
    // The sum wraps at 16 bits: 0xFFFF plus 0x0002 gives 0x0001. An image of exactly 512 bytes
    // sums to 0.
    for (qsizetype i = kContentStart; i < plain.size(); i += 2)
        sum = quint16(sum + (quint16(bytes[i]) << 8 | bytes[i + 1]));
    *checksum = sum;
    return true;
}

void writeHeaderChecksum(QByteArray& image, HeaderLayout layout, quint16 checksum)
{
    const quint8 high = quint8(checksum >> 8);
    const quint8 low = quint8(checksum);
    switch (layout) {
    case HeaderLayout::Plain:
        putByte(image, 0x18E, high);
        putByte(image, 0x18F, low);
        break;
    case HeaderLayout::ByteSwapped:
        putByte(image, 0x18F, high);
        putByte(image, 0x18E, low);
        break;
    case HeaderLayout::Interleaved:
        // Plain offset 0x18E is pair 0xC7 of the first block. Its even byte lies at 0x200 + 0x2000
        // + 0xC7 = 0x22C7, and its odd byte at 0x200 + 0xC7 = 0x2C7.
        putByte(image, 0x22C7, high);
        putByte(image, 0x2C7, low);
        break;
    case HeaderLayout::Unknown:
        break;
    }
}
