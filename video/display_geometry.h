#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <QtGlobal>

// How the picture fills the view.
enum AspectMode : qint32 {
    AspectConsole = 0,      // the display aspect published with the frame
    AspectSquarePixels = 1, // native width / native height
    AspectStretch = 2,      // the whole view
};

// Where a frame of nativeSize is shown in a view of viewSize (logical
// pixels): centred, unrounded. Integer scaling makes the height an exact
// multiple of the native height when at least one multiple fits; it never
// applies to AspectStretch. Any mode other than 1 and 2 counts as 0.
QRectF fitDisplayRect(
    const QSizeF& viewSize, const QSize& nativeSize, qint32 aspectMode, double displayAspect, bool integerScaling);

// A display aspect a frame may set: finite and strictly between 0.25 and 5.
bool isAcceptedDisplayAspect(double aspect);

// A logical rectangle in device pixels as an inclusive integer rectangle:
// left and top rounded, right and bottom the rounded far edges minus 1
// (halves away from zero).
QRect deviceRect(const QRectF& logical, double ratio);
