/*
 * Stacks the pictures of two consoles into one image and takes them apart again. Combining puts
 * the upper picture above the lower one and writes a fixed-size big-endian header with each
 * picture's size, native size and aspect. Splitting parses that header, checks it against the
 * image and cuts out the wanted part. Both directions share one block layout, so the writer and
 * the reader have to change together.
 */
#include "session/console_image_pair.h"

#include "core/frame_image.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

constexpr quint32 kLargestSide = 4096;
// Equals 4096 x 4096 pixels at four bytes each.
constexpr qint64 kLargestCombinedBytes = 67108864;
// Four 32-bit sizes and one 64-bit aspect: 16 + 8 bytes.
constexpr int kConsoleBlockBytes = 24;
constexpr double kLargestAspect = 8.0;

bool isSide(quint32 value)
{
    return value >= 1 && value <= kLargestSide;
}

void writeConsole(char* block, const QImage& image, double aspect)
{
    const QSize native = readImageNativeSize(image);
    qToBigEndian<quint32>(quint32(image.width()), block);
    qToBigEndian<quint32>(quint32(image.height()), block + 4);
    qToBigEndian<quint32>(quint32(native.width()), block + 8);
    qToBigEndian<quint32>(quint32(native.height()), block + 12);
    quint64 bits = 0;
    // The aspect travels as its raw bit pattern, so it comes back exactly.
    std::memcpy(&bits, &aspect, sizeof bits);
    qToBigEndian<quint64>(bits, block + 16);
}

// Fills console even when it returns false, so the caller reads into a temporary.
bool readConsole(const char* block, ConsoleImagePairHeader::Console& console)
{
    console.width = qFromBigEndian<quint32>(block);
    console.height = qFromBigEndian<quint32>(block + 4);
    console.nativeWidth = qFromBigEndian<quint32>(block + 8);
    console.nativeHeight = qFromBigEndian<quint32>(block + 12);
    const quint64 bits = qFromBigEndian<quint64>(block + 16);
    std::memcpy(&console.aspect, &bits, sizeof bits);
    return isSide(console.width) && isSide(console.height) && isSide(console.nativeWidth)
        && isSide(console.nativeHeight) && std::isfinite(console.aspect) && console.aspect > 0.0
        && console.aspect <= kLargestAspect;
}

// Does no bounds checks: the target must be RGB32, at least as wide as the source and have room
// below top. Where the source is narrower, the target keeps its fill.
void copyRows(QImage& target, const QImage& source, int top)
{
    const QImage rows = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    const qsizetype rowBytes = qsizetype(rows.width()) * 4;
    for (int y = 0; y < rows.height(); ++y)
        std::memcpy(target.scanLine(top + y), rows.constScanLine(y), size_t(rowBytes));
}

} // namespace

bool parseConsoleImagePairHeader(const QByteArray& bytes, ConsoleImagePairHeader& header)
{
    if (bytes.size() != ConsoleImagePairHeader::kSize)
        return false;
    ConsoleImagePairHeader parsed;
    for (int console = 0; console < 2; ++console) {
        if (!readConsole(bytes.constData() + console * kConsoleBlockBytes, parsed.consoles[console]))
            return false;
    }
    // Each height is at most 4096 by now, so the sum cannot wrap.
    if (parsed.consoles[0].height + parsed.consoles[1].height > kLargestSide)
        return false;
    // Written only after both blocks and the total height have passed; a failed parse leaves the
    // caller's header as it was.
    header = parsed;
    return true;
}

QImage combineConsoleImages(const QImage& upper, double upperAspect, const QImage& lower, double lowerAspect,
                            QByteArray& header)
{
    header.clear();
    if (upper.isNull() || lower.isNull())
        return {};
    const int width = qMax(upper.width(), lower.width());
    // Widened to 64 bits before the sum and the byte count, which could overflow an int.
    const qint64 height = qint64(upper.height()) + lower.height();
    if (qint64(width) * height * 4 > kLargestCombinedBytes)
        return {};
    QImage combined(width, int(height), QImage::Format_RGB32);
    if (combined.isNull())
        return {};
    // A new QImage is uninitialised, and the strip beside a narrower picture is not copied over.
    combined.fill(Qt::black);
    copyRows(combined, upper, 0);
    copyRows(combined, lower, upper.height());

    header.resize(ConsoleImagePairHeader::kSize);
    writeConsole(header.data(), upper, upperAspect);
    writeConsole(header.data() + kConsoleBlockBytes, lower, lowerAspect);
    return combined;
}

QImage splitCombinedImage(const QImage& image, const QByteArray& header, int console, double& aspect)
{
    // No header means a single picture: it is returned whole, and console and aspect are not
    // touched.
    if (header.isEmpty())
        return image;
    ConsoleImagePairHeader parsed;
    if ((console != 1 && console != 2) || !parseConsoleImagePairHeader(header, parsed))
        return {};
    const ConsoleImagePairHeader::Console& upper = parsed.consoles[0];
    const ConsoleImagePairHeader::Console& lower = parsed.consoles[1];
    // The image must have exactly the combined size, or the cut would miss the pictures.
    if (quint32(image.width()) != qMax(upper.width, lower.width)
        || quint32(image.height()) != upper.height + lower.height)
        return {};
    const ConsoleImagePairHeader::Console& wanted = parsed.consoles[console - 1];
    // For 320 x 224 above 256 x 192 the image is 320 x 416, and console 2 is cut from row 224 at
    // its own width of 256.
    const int top = console == 1 ? 0 : int(upper.height);
    QImage part = image.copy(0, top, int(wanted.width), int(wanted.height));
    setImageNativeSize(part, QSize(int(wanted.nativeWidth), int(wanted.nativeHeight)));
    aspect = wanted.aspect;
    return part;
}
