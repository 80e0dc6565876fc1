#pragma once

#include <QHash>
#include <QImage>
#include <QRect>

#include <cstdlib>

// The most common colour of rect (cut to the image): the background of a
// cell, whichever row colour or selection it has.
inline QRgb commonestColour(const QImage& image, const QRect& rect)
{
    const QRect inside = rect.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    return background;
}

// Pixels of rect (cut to the image) that differ clearly in grey from its
// most common colour: the ink on a cell's background.
inline int inkPixels(const QImage& image, const QRect& rect)
{
    const QRect inside = rect.intersected(image.rect());
    const QRgb background = commonestColour(image, inside);
    int ink = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 60;
    }
    return ink;
}
