#include "video/paint_bounds.h"

void PaintBounds::clear()
{
    m_count = 0;
    m_whole = false;
}

// Rectangles may overlap; one beyond the few held joins the last.
void PaintBounds::add(const QRect& rect)
{
    if (rect.isEmpty() || m_whole)
        return;
    for (int i = 0; i < m_count; ++i) {
        QRect& held = m_rects[size_t(i)];
        if (held.contains(rect))
            return;
        if (rect.contains(held)) {
            held = rect;
            return;
        }
    }
    if (m_count == kCapacity)
        m_rects[size_t(m_count - 1)] |= rect;
    else
        m_rects[size_t(m_count++)] = rect;
}
