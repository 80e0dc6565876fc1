#pragma once

// The texts a paint routine draws, each with the font it is drawn in and
// where: what a delegate or a widget's paint code really shows, whatever
// its size hint measured.
#include <QFont>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

namespace window_fit {

struct PaintedText {
    QString text;
    QFont font;
    QPointF origin; // the start of its baseline, in device coordinates
    qreal width = 0; // its advance in its font

    qreal right() const { return origin.x() + width; }
};

// The texts paint draws on a device of size, in the order drawn.
QList<PaintedText> textsPainted(QSize size, const std::function<void(QPainter&)>& paint);

} // namespace window_fit
