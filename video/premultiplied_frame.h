#pragma once

#include <QImage>

// A frame of RGB32 pixels as premultiplied ARGB32 for drawing it scaled: the
// raster engine has a fast scaled path for premultiplied sources and none
// for RGB32 ones, so this halves the cost of the picture. The copy is made
// once per frame into storage that is kept while the size stays.
class PremultipliedFrame {
public:
    // The frame itself when it is not RGB32.
    const QImage& of(const QImage& frame);

private:
    qint64 m_frameKey = 0;
    QImage m_copy;
};
