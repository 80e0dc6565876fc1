#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QRgb>

// The colours every overlay box shares.
namespace OverlayPalette {
inline const QColor boxFill = QColor::fromRgba(0xDA000000);
inline const QColor accent = QColor::fromRgba(0xFF7EE0E9);
inline const QColor quiet = QColor::fromRgba(0xFF818E9F);
inline const QColor text = QColor::fromRgba(0xFFF4F9FA);
inline const QColor shadow = QColor::fromRgba(0xFF000000);
inline const QColor recordingDotOn = QColor::fromRgba(0xFFE8383E);
inline const QColor recordingDotOff = QColor::fromRgba(0xFF952B30);
inline const QColor loadingDim = QColor::fromRgba(0x94000000);
inline const QColor loadingCard = QColor::fromRgba(0xF211141B);
inline const QColor loadingLabel = QColor::fromRgba(0xFFBCC4D3);
inline const QColor occupiedSlot = QColor::fromRgba(0xFF485460);
} // namespace OverlayPalette

// The hard-edged pixel font of the status display, with its metrics.
struct OverlayFont {
    static constexpr int kPixelSize = 16;

    // The font at another pixel size, measured again.
    static OverlayFont withPixelSize(const QFont& base, int pixelSize);

    QFont font;
    QFontMetrics metrics {QFont()};
    int lineHeight = 0;
};

// The overlay layout space: W' x H' canvas units, one unit being scale
// logical pixels.
struct OverlayCanvas {
    int width = 0;
    int height = 0;
    double scale = 1.0;
};
