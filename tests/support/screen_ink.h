#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QTableWidget>
#include <QWidget>

#include <cstdlib>
#include <optional>

// A rectangle of widget's own coordinates on the screen.
inline QRect onScreen(const QWidget& widget, const QRect& rect)
{
    return QRect(widget.mapToGlobal(rect.topLeft()), rect.size());
}

inline QRect onScreen(const QWidget& widget) { return onScreen(widget, widget.rect()); }

// The cell of table at row and column on the screen.
inline QRect cellOnScreen(const QTableWidget& table, int row, int column)
{
    return onScreen(*table.viewport(), table.visualItemRect(table.item(row, column)));
}

// Pixels of rect that are exactly colour.
inline int pixelsOf(const QImage& image, const QRect& rect, QRgb colour)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += image.pixel(x, y) == colour ? 1 : 0;
    return count;
}

// Pixels of rect (cut to the image) within tolerance of colour in each channel.
inline int pixelsNear(const QImage& image, const QRect& rect, QRgb colour, int tolerance = 8)
{
    int count = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qAbs(qRed(pixel) - qRed(colour)) <= tolerance && qAbs(qGreen(pixel) - qGreen(colour)) <= tolerance
                && qAbs(qBlue(pixel) - qBlue(colour)) <= tolerance;
        }
    }
    return count;
}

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

// Pixels of rect (cut to the image) that differ in grey by more than
// threshold from background, by default its most common colour: the ink on
// a cell's background.
inline int inkPixels(const QImage& image, const QRect& rect, int threshold = 60,
                     std::optional<QRgb> background = std::nullopt)
{
    const QRect inside = rect.intersected(image.rect());
    const int paper = qGray(background ? *background : commonestColour(image, inside));
    int ink = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += std::abs(qGray(image.pixel(x, y)) - paper) > threshold;
    }
    return ink;
}
