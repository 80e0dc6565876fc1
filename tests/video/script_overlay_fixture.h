#pragma once

// The geometry and pictures the scripts' overlay tests paint with.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>

namespace script_overlay_fixture {

const QSize kNative(320, 224);
const QSize kDevice(1280, 800);
// A 4:3 picture in the device, so that native pixels are not square.
const QRectF kTarget(166.0, 20.0, 948.0, 760.0);
const QRectF kViewport(0.1, 0.05, 0.8, 0.9);

// A native frame whose every pixel differs from its neighbours.
inline QImage gradientFrame()
{
    QImage frame(kNative, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x)
            frame.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x + y) % 256));
    }
    return frame;
}

// An 8 x 6 translucent magenta image with one opaque green pixel.
inline QImage overlaySprite()
{
    QImage sprite(8, 6, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(QColor(255, 0, 255, 200));
    sprite.setPixel(3, 2, qRgb(0, 255, 0));
    return sprite;
}

} // namespace script_overlay_fixture
