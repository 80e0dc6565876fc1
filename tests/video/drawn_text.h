#pragma once

// Text drawn in one colour over a plain background, judged as any face
// draws it: its anti-aliasing blends the two, so a thin face may never
// reach the text's own colour. What counts is that the ink lies on the
// blend between background and colour and that its strongest pixels come
// near the colour.
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

namespace drawn_text {

struct Ink {
    int pixels = 0;      // differ from the background
    int offBlend = 0;    // of those, not a blend of background and colour
    double strongest = 0; // the highest share of the colour, 0 to 1
};

inline Ink inkOf(const QImage& image, const QRect& rect, QRgb colour, QRgb background)
{
    constexpr int kBackgroundTolerance = 6;
    constexpr double kChannelSpread = 0.15;
    const int target[] = {qRed(colour), qGreen(colour), qBlue(colour)};
    const int paper[] = {qRed(background), qGreen(background), qBlue(background)};
    Ink ink;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int seen[] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
            bool differs = false;
            double low = 2.0;
            double high = -1.0;
            for (int c = 0; c < 3; ++c) {
                differs = differs || std::abs(seen[c] - paper[c]) > kBackgroundTolerance;
                const int span = target[c] - paper[c];
                if (std::abs(span) < 16)
                    continue;
                const double share = double(seen[c] - paper[c]) / span;
                low = std::min(low, share);
                high = std::max(high, share);
            }
            if (!differs)
                continue;
            ++ink.pixels;
            if (low < -kChannelSpread || high > 1.0 + kChannelSpread || high - low > kChannelSpread)
                ++ink.offBlend;
            else
                ink.strongest = std::max(ink.strongest, (low + high) / 2);
        }
    }
    return ink;
}

// Text in colour shows in rect: enough ink, nearly all of it a blend of
// background and colour, and some of it at least halfway to the colour.
inline bool showsText(const QImage& image, const QRect& rect, QRgb colour, QRgb background, int minimumInk = 20)
{
    const Ink ink = inkOf(image, rect, colour, background);
    return ink.pixels >= minimumInk && ink.offBlend * 20 <= ink.pixels && ink.strongest >= 0.5;
}

} // namespace drawn_text
