#include "video/premultiplied_frame.h"

const QImage& PremultipliedFrame::of(const QImage& frame)
{
    if (frame.format() != QImage::Format_RGB32)
        return frame;
    if (frame.cacheKey() == m_frameKey && m_copy.size() == frame.size())
        return m_copy;
    if (m_copy.size() != frame.size())
        m_copy = QImage(frame.size(), QImage::Format_ARGB32_Premultiplied);
    // RGB32 leaves the alpha byte undefined to readers; opaque it is.
    for (int y = 0; y < frame.height(); ++y) {
        const auto* in = reinterpret_cast<const quint32*>(frame.constScanLine(y));
        auto* out = reinterpret_cast<quint32*>(m_copy.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            out[x] = in[x] | 0xff000000u;
    }
    m_frameKey = frame.cacheKey();
    return m_copy;
}
