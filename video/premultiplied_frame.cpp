/*
 * Gives back an opaque premultiplied copy of an RGB32 frame, redone only when the frame's cache
 * key or size changes.
 */
#include "video/premultiplied_frame.h"

const QImage& PremultipliedFrame::of(const QImage& frame)
{
    if (frame.format() != QImage::Format_RGB32)
        return frame;
    if (frame.cacheKey() == m_frameKey && m_copy.size() == frame.size())
        return m_copy;
    // The loop rewrites each pixel, so the old storage can be reused whenever the size matches.
    if (m_copy.size() != frame.size())
        m_copy = QImage(frame.size(), QImage::Format_ARGB32_Premultiplied);
    // RGB32 leaves the alpha byte undefined to readers; opaque it is.
    const uchar* in = frame.constBits();
    uchar* out = m_copy.bits();
    const int width = frame.width();
    for (int y = 0; y < frame.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(in + qsizetype(y) * frame.bytesPerLine());
        auto* to = reinterpret_cast<quint32*>(out + qsizetype(y) * m_copy.bytesPerLine());
        // At full alpha, premultiplied and plain colours are equal, so setting the alpha bits is
        // enough.
        for (int x = 0; x < width; ++x)
            to[x] = from[x] | 0xff000000u;
    }
    m_frameKey = frame.cacheKey();
    return m_copy;
}
