/*
 * Derives an overlay font from a base font, measuring it only after its size and antialiasing are
 * set.
 */
#include "video/overlay_style.h"

OverlayFont OverlayFont::withPixelSize(const QFont& base, int pixelSize)
{
    OverlayFont result;
    result.font = base;
    result.font.setPixelSize(pixelSize);
    result.font.setStyleStrategy(QFont::NoAntialias);
    result.metrics = QFontMetrics(result.font);
    result.lineHeight = result.metrics.height() + 2;
    return result;
}
