#pragma once

#include <QRect>
#include <QRectF>

#include <limits>
#include <vector>

class QColor;
class QPainter;
struct PenRings;

// Fills small areas bounded by straight edges with exact-area antialiasing
// (each pixel covered by the part of it inside the area, even-odd) straight
// into the image a raster painter paints on, blending source-over as the
// painter would. For the few hundred pixels of a pen outline this costs a
// fraction of the raster engine's antialiased fill of the same path. Only
// the rows inside the clip are worked on, each from the edges alone, so an
// area filled band by band of rows gives the pixels of filling it whole. Its
// buffers grow to the largest area filled and are kept.
class AreaRasterizer {
public:
    // Areas larger than this on either side are left to the painter.
    static constexpr int kMaxSide = 512;

    // Targets the painter's image for the fills that follow, clipped to a
    // rectangle in the painter's coordinates; false when the painter cannot
    // be bypassed: not a raster image of 32-bit pixels, a transformation
    // beyond a whole-pixel translation, a clip of its own, a non-rectangular
    // system clip, another composition mode or opacity. The target stays
    // valid while the painter's device, clip and transformation do.
    bool target(QPainter& painter, const QRectF& clip);
    // Fills rings [firstRing, firstRing + rings) of an area whose points
    // start at firstPoint, in the coordinates target() was given, with the
    // bounds of those points. False, with nothing drawn, when the area is
    // too large.
    bool fill(const PenRings& area, int firstPoint, int firstRing, int rings, const QRectF& bounds,
              const QColor& colour);
    // The bounds of the points of rings, for fill().
    static QRectF bounds(const PenRings& area, int firstPoint, int firstRing, int rings);

private:
    // Columns of a row that edges left an area in, from first to end.
    struct Span {
        int first = std::numeric_limits<int>::max();
        int end = 0;
        bool empty() const { return first >= end; }
        bool meets(int from, int to) const { return from <= end && to >= first; }
    };
    // A row's columns as two spans at most, so that the inside of an outline
    // is crossed without summing it pixel by pixel.
    struct RowSpans {
        Span left;
        Span right;
        void add(int from, int to);
    };

    void addEdge(double x0, double y0, double x1, double y1);
    void prefetchBox() const;
    void blend(const QColor& colour);
    void blendSpan(quint32* out, const float* row, Span span, float& rowSum, quint32 colour) const;
    void blendRun(quint32* out, Span span, quint32 source) const;

    uchar* m_bits = nullptr;
    qsizetype m_bytesPerLine = 0;
    QPoint m_offset;
    // In the image's pixels. The box holds the area's columns and those of
    // its rows that are inside the clip.
    QRect m_clip;
    QRect m_box;
    int m_stride = 0;
    // Signed area each edge leaves in a pixel, summed along each row.
    std::vector<float> m_area;
    std::vector<RowSpans> m_rows;
};
