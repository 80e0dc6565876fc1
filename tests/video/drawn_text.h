#pragma once

// Text drawn in one colour over a plain background, judged as any face
// draws it: its anti-aliasing blends the two, so most of its edge lies
// between them. What counts is that the ink lies on the blend between
// background and colour and that a solid core of it reaches the colour: a
// text in a paler or darker shade of the same hue (the hint's grey where
// the title's white belongs) lies on the same blend but stops short of it.
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

namespace drawn_text {

// The share of the colour from which a pixel counts as the colour itself.
constexpr double kFullShare = 0.85;

struct Ink {
    int pixels = 0;       // differ from the background
    int offBlend = 0;     // of those, not a blend of background and colour
    int full = 0;         // of the blends, those at the colour itself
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
            if (low < -kChannelSpread || high > 1.0 + kChannelSpread || high - low > kChannelSpread) {
                ++ink.offBlend;
                continue;
            }
            const double share = (low + high) / 2;
            ink.strongest = std::max(ink.strongest, share);
            if (share >= kFullShare)
                ++ink.full;
        }
    }
    return ink;
}

// Text in colour shows in rect: enough ink, nearly all of it a blend of
// background and colour, and at least one pixel in twenty at the colour.
inline bool showsText(const QImage& image, const QRect& rect, QRgb colour, QRgb background, int minimumInk = 20)
{
    const Ink ink = inkOf(image, rect, colour, background);
    return ink.pixels >= minimumInk && ink.offBlend * 20 <= ink.pixels && ink.full * 20 >= ink.pixels;
}

} // namespace drawn_text
