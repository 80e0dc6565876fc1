/*
 * Turns raw core frames into 32-bit images and lets an image carry its unfiltered size as text.
 * convertCoreFrame() allocates the image and convertCoreFrameInto() fills it line by line with the
 * routine for the pixel format. Writing and reading the native size share two text keys and one
 * range of valid sides, so a size that would not be written is not accepted when read either.
 */
#include "core/frame_image.h"

#include "core/abi/vcore_abi.h"
#include "core/av_info.h"

#include <cstdint>
#include <cstring>

namespace {

const QString g_nativeWidthKey = QStringLiteral("VimoCorvisio.NativeWidth");
const QString g_nativeHeightKey = QStringLiteral("VimoCorvisio.NativeHeight");

constexpr uint32_t kOpaque = 0xFF000000u;

// The top three bits are repeated in the low end, so the full range is reached: 0 stays 0, 16
// becomes 128 | 4 = 132 and 31 becomes 255. The input must be 0..31.
uint32_t widen5(uint32_t v)
{
    return (v << 3) | (v >> 2);
}

// The same for six bits, with the top two repeated: 32 becomes 128 | 2 = 130 and 63 becomes 255.
uint32_t widen6(uint32_t v)
{
    return (v << 2) | (v >> 4);
}

// Red needs no mask, because shifting a 16-bit value right by 11 leaves just five bits. 0xF800
// becomes 0xFFFF0000.
uint32_t fromRgb565(uint16_t v)
{
    return kOpaque | widen5(v >> 11) << 16 | widen6((v >> 5) & 0x3F) << 8 | widen5(v & 0x1F);
}

// The masks drop the unused bit 15, so 0x7FFF and 0xFFFF both give 0xFFFFFFFF.
uint32_t from0Rgb1555(uint16_t v)
{
    return kOpaque | widen5((v >> 10) & 0x1F) << 16 | widen5((v >> 5) & 0x1F) << 8 | widen5(v & 0x1F);
}

// Whole lines, four pixels at a time; the source may be unaligned.
void copyXrgbLine(const unsigned char* in, uint32_t* out, unsigned width)
{
    unsigned x = 0;
    // For a width of 10 this loop handles x = 0 and x = 4, and the loop below takes the last two
    // pixels.
    for (; x + 4 <= width; x += 4) {
        uint32_t block[4];
        std::memcpy(block, in + size_t(x) * 4, sizeof block);
        out[x] = block[0] | kOpaque;
        out[x + 1] = block[1] | kOpaque;
        out[x + 2] = block[2] | kOpaque;
        out[x + 3] = block[3] | kOpaque;
    }
    for (; x < width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, in + size_t(x) * 4, sizeof pixel);
        out[x] = pixel | kOpaque;
    }
}

// The converter is a template argument, so the format is chosen once per line and not for each
// pixel.
template <uint32_t (*Widen)(uint16_t)>
void widenLine(const unsigned char* in, uint32_t* out, unsigned width)
{
    for (unsigned x = 0; x < width; ++x) {
        uint16_t pixel;
        std::memcpy(&pixel, in + size_t(x) * 2, sizeof pixel);
        out[x] = Widen(pixel);
    }
}

// 0 means no usable side, which works because valid sides start at 1. Empty text, non-decimal text
// and values above kMaxFrameSide all end there.
int parseSide(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok && value >= 1 && value <= int(kMaxFrameSide) ? value : 0;
}

// The texts of the last size are kept, so that a steady stream of filtered
// frames shares them instead of formatting them anew.
const QString& sideText(int side, int& lastSide, QString& lastText)
{
    if (side != lastSide) {
        lastSide = side;
        lastText = QString::number(side);
    }
    return lastText;
}

} // namespace

unsigned corePixelBytes(unsigned pixelFormat)
{
    return pixelFormat == VCORE_PIXEL_FORMAT_XRGB8888 ? 4 : 2;
}

QImage convertCoreFrame(const void* data, unsigned width, unsigned height, size_t pitch, unsigned pixelFormat)
{
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (!image.isNull())
        convertCoreFrameInto(image, data, pitch, pixelFormat);
    return image;
}

void convertCoreFrameInto(QImage& image, const void* data, size_t pitch, unsigned pixelFormat)
{
    const auto width = unsigned(image.width());
    const auto height = unsigned(image.height());
    const auto* source = static_cast<const unsigned char*>(data);
    // bits() detaches an image that shares its pixels, so other copies keep the old frame.
    uchar* target = image.bits();
    const qsizetype targetPitch = image.bytesPerLine();
    for (unsigned y = 0; y < height; ++y) {
        // pitch is the distance between source lines in bytes and may be larger than the pixels of
        // a line; the target has its own line length. The multiplication is done in size_t so that
        // it does not wrap at 32 bits.
        const unsigned char* in = source + size_t(y) * pitch;
        auto* out = reinterpret_cast<uint32_t*>(target + qsizetype(y) * targetPitch);
        // A format that is neither XRGB8888 nor RGB565 is read as 0RGB1555, in line with the 2
        // bytes corePixelBytes() gives for it.
        if (pixelFormat == VCORE_PIXEL_FORMAT_XRGB8888)
            copyXrgbLine(in, out, width);
        else if (pixelFormat == VCORE_PIXEL_FORMAT_RGB565)
            widenLine<fromRgb565>(in, out, width);
        else
            widenLine<from0Rgb1555>(in, out, width);
    }
}

const QString& nativeWidthTextKey()
{
    return g_nativeWidthKey;
}

const QString& nativeHeightTextKey()
{
    return g_nativeHeightKey;
}

void setImageNativeSize(QImage& image, QSize size)
{
    const auto within = [](int side) { return side >= 1 && side <= int(kMaxFrameSide); };
    if (image.isNull() || !within(size.width()) || !within(size.height()))
        return;
    // The remembered sides start at 0, which the check above does not let through, so the first
    // call formats both texts. Each thread has its own pair, so no lock is needed.
    thread_local int lastWidth = 0, lastHeight = 0;
    thread_local QString widthText, heightText;
    image.setText(g_nativeWidthKey, sideText(size.width(), lastWidth, widthText));
    image.setText(g_nativeHeightKey, sideText(size.height(), lastHeight, heightText));
}

QSize readImageNativeSize(const QImage& image)
{
    const int width = parseSide(image.text(g_nativeWidthKey));
    const int height = parseSide(image.text(g_nativeHeightKey));
    // One missing or invalid side rejects both: a width of 320 without a height gives the image's
    // own size.
    return width && height ? QSize(width, height) : image.size();
}
