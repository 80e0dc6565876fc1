#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Text keys under which a published frame names the console's native picture
// size when the image itself is larger (filtered or weaved output).
const QString& nativeWidthKey();
const QString& nativeHeightKey();

// The size stored under the two keys when both are decimal integers in
// 1..4096, otherwise the image's own size.
QSize imageNativeSize(const QImage& frame);
