/*
 * Reads the native picture size a frame carries as text and falls back to the frame's own size
 * unless both numbers parse.
 */
#include "video/image_native_size.h"

namespace {

const QString kNativeWidthKey = QStringLiteral("VimoCorvisio.NativeWidth");
const QString kNativeHeightKey = QStringLiteral("VimoCorvisio.NativeHeight");

constexpr int kLargestNativeSide = 4096;

// A plain decimal number in 1..4096: digits only, no sign, no spaces.
int parseNativeSide(const QString& text)
{
    // Nine digits at most keep the sum below within int, since 999999999 fits. Zero doubles as the
    // failure result, so a text of "0" is rejected by the caller's test too.
    if (text.isEmpty() || text.size() > 9)
        return 0;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return value <= kLargestNativeSide ? value : 0;
}

} // namespace

const QString& nativeWidthKey()
{
    return kNativeWidthKey;
}

const QString& nativeHeightKey()
{
    return kNativeHeightKey;
}

QSize imageNativeSize(const QImage& frame)
{
    const int width = parseNativeSide(frame.text(kNativeWidthKey));
    const int height = parseNativeSide(frame.text(kNativeHeightKey));
    if (width > 0 && height > 0)
        return QSize(width, height);
    return frame.size();
}
