#pragma once

#include <QRect>

#include <array>

// Where a painting may have changed an image (device pixels): a few
// rectangles, or all of the image. One beyond the few it holds joins the
// last, so that it never allocates.
class PaintBounds {
public:
    static constexpr int kCapacity = 8;

    void clear();
    void add(const QRect& rect);
    void addWhole() { m_whole = true; }

    bool whole() const { return m_whole; }
    int count() const { return m_count; }
    const QRect& at(int index) const { return m_rects[size_t(index)]; }

private:
    std::array<QRect, kCapacity> m_rects {};
    int m_count = 0;
    bool m_whole = false;
};
