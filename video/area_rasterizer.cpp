/*
 * Turns the edges of a polygon into signed area amounts in a float buffer, then sums them along
 * each row into coverage and blends a colour into 32-bit pixels. A successful target() must come
 * first, since it sets the pixel pointer, offset and clip that fill() reads. Within fill(),
 * addEdge() writes the amounts and RowSpans notes the columns written; blend() uses both and
 * leaves them cleared. That cleared state is what lets the next fill() reuse the buffers whatever
 * its row width is.
 */
#include "video/area_rasterizer.h"

#include "video/native_pen_shapes.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Each channel of a premultiplied pixel times alpha / 255, rounded.
quint32 scaledPixel(quint32 pixel, quint32 alpha)
{
    // Red and blue sit 16 bits apart, so one multiplication scales both: 255 * 255 = 65025 still
    // fits the 16 bits each has.
    quint32 redBlue = (pixel & 0xff00ffu) * alpha;
    // Rounded division by 255 without dividing. Channel 200 at alpha 128 is 25600; adding its own
    // upper byte (100) and 128 gives 25828, whose upper byte is 100.
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    quint32 alphaGreen = ((pixel >> 8) & 0xff00ffu) * alpha;
    // Alpha and green were moved down for the multiplication. Their results end in the upper
    // bytes, where the pixel keeps these two channels, so the mask is enough and no shift follows.
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return alphaGreen | redBlue;
}

// Even-odd: a pixel inside two nested contours is outside.
quint32 coverage(float summedArea)
{
    // The sign tells only which way the contour winds, so it is dropped.
    const float inside = std::fabs(summedArea);
    // The fold around 2 makes the even-odd rule: a sum of 1 gives 255, 1.5 gives 128 and 2, inside
    // two contours that wind the same way, gives 0.
    return quint32(std::min({inside, std::fabs(2.0f - inside), 1.0f}) * 255.0f + 0.5f);
}

// Floor and ceiling of a coordinate inside the area's box (never negative),
// without a library call.
int floorOf(double value)
{
    return int(value);
}

int ceilingOf(double value)
{
    const int whole = int(value);
    return whole + (value > whole ? 1 : 0);
}

bool wholePixels(double value)
{
    return value == std::floor(value);
}

// The painter's clip as the raster engine keeps it: in whole pixels.
QRect roundedRect(const QRectF& rect)
{
    // The edges are rounded, not the size: 0.6 to 2.4 becomes 1 to 2, one pixel wide. Rectangles
    // that share an edge therefore still share it after rounding.
    const int left = qRound(rect.left());
    const int top = qRound(rect.top());
    return QRect(left, top, qRound(rect.right()) - left, qRound(rect.bottom()) - top);
}

} // namespace

bool AreaRasterizer::target(QPainter& painter, const QRectF& clip)
{
    // Cleared before the checks, so that after a refusal fill() returns false instead of writing
    // to an earlier image.
    m_bits = nullptr;
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || engine->paintDevice()->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(engine->paintDevice());
    const QTransform device = painter.deviceTransform();
    const QRegion systemClip = engine->systemClip();
    // Each condition guards something the direct writes would ignore or get wrong. The image must
    // be detached because bits() on a shared one makes a deep copy, and the fills would then go to
    // a new buffer.
    if ((image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        || !image->isDetached() || image->devicePixelRatio() != 1.0 || device.type() > QTransform::TxTranslate
        || !wholePixels(device.dx()) || !wholePixels(device.dy()) || painter.hasClipping()
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0
        || systemClip.rectCount() > 1)
        return false;
    // Both parts were checked to be whole numbers, so the conversion loses nothing.
    m_offset = QPoint(int(device.dx()), int(device.dy()));
    // From here on the clip is in image pixels and within the image, which bounds the rows and
    // columns written later.
    m_clip = roundedRect(clip.translated(m_offset)).intersected(image->rect());
    // An empty system clip means that there is none, so it must not be intersected. A region of
    // one rectangle equals its bounding rectangle.
    if (!systemClip.isEmpty())
        m_clip &= systemClip.boundingRect();
    m_bits = image->bits();
    m_bytesPerLine = image->bytesPerLine();
    return true;
}

// The rings' points lie one after another from firstPoint, so the ring sizes are needed only to
// count them.
QRectF AreaRasterizer::bounds(const PenRings& area, int firstPoint, int firstRing, int rings)
{
    const QPointF* points = area.points.data() + firstPoint;
    int count = 0;
    for (int ring = 0; ring < rings; ++ring)
        count += area.sizes[std::size_t(firstRing + ring)];
    if (count == 0)
        return QRectF();
    double minX = points[0].x();
    double maxX = minX;
    double minY = points[0].y();
    double maxY = minY;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x());
        maxX = std::max(maxX, points[i].x());
        minY = std::min(minY, points[i].y());
        maxY = std::max(maxY, points[i].y());
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// True also covers the cases with nothing to draw: no rings, or a box outside the clip. After
// false the caller still has the whole area to draw by other means.
bool AreaRasterizer::fill(const PenRings& area, int firstPoint, int firstRing, int rings, const QRectF& areaBounds,
                          const QColor& colour)
{
    if (!m_bits)
        return false;
    if (rings == 0)
        return true;
    const QPointF* points = area.points.data() + firstPoint;
    const int* sizes = area.sizes.data() + firstRing;
    const QRectF bounds = areaBounds.translated(m_offset);
    constexpr double kFarthest = 1 << 30;
    // The comparisons are written negated so that NaN is refused too, as it fails every
    // comparison. The distance limit keeps the conversions to int below in range.
    if (!(bounds.width() <= kMaxSide) || !(bounds.height() <= kMaxSide) || !(std::abs(bounds.left()) < kFarthest)
        || !(std::abs(bounds.top()) < kFarthest))
        return false;
    const int left = int(std::floor(bounds.left()));
    const int top = int(std::floor(bounds.top()));
    const int right = int(std::ceil(bounds.right()));
    const int bottom = int(std::ceil(bounds.bottom()));
    // Rounding outward can add a pixel: 0.5 to 512.5 is 512 wide but spans the pixels 0 to 513,
    // which is one too many.
    if (!(right - left <= kMaxSide) || !(bottom - top <= kMaxSide))
        return false;
    // An area without width or height on a pixel border would give an empty rectangle, so each
    // side is at least one pixel.
    const QRect whole(left, top, std::max(1, right - left), std::max(1, bottom - top));
    if (!whole.intersects(m_clip))
        return true;
    const int boxTop = std::max(whole.top(), m_clip.top());
    const int boxBottom = std::min(whole.bottom(), m_clip.bottom());
    // Rows are cut to the clip, but columns are not: the area left of the clip is part of the
    // running sum that gives the coverage inside it.
    m_box = QRect(whole.left(), boxTop, whole.width(), boxBottom - boxTop + 1);
    // An edge on the right border writes two columns beyond the box. In a box 4 wide, a vertical
    // edge at x = 4 writes columns 4 and 5, so a row needs 6 entries.
    m_stride = m_box.width() + 2;
    // The buffer only grows, and new entries start at zero. The old ones are zero as well, because
    // blend() clears what it has read.
    if (m_area.size() < std::size_t(m_stride) * std::size_t(m_box.height()))
        m_area.resize(std::size_t(m_stride) * std::size_t(m_box.height()), 0.0f);
    if (m_rows.size() < std::size_t(m_box.height()))
        m_rows.resize(std::size_t(m_box.height()), RowSpans());

    prefetchBox();
    const QPointF shift(m_offset);
    // Edges wholly above or below the box's rows leave nothing in them.
    const double rowsTop = m_box.top() - shift.y();
    // Both limits are moved back into the area's own coordinates, so an edge can be skipped before
    // its points are shifted.
    const double rowsEnd = m_box.bottom() + 1 - shift.y();
    const QPointF* ring = points;
    for (int r = 0; r < rings; ++r) {
        const int size = sizes[r];
        // Starting from the last point adds the edge that closes the ring. A ring needs at least
        // one point for this.
        QPointF last = ring[size - 1];
        for (int i = 0; i < size; ++i) {
            const QPointF point = ring[i];
            if (std::max(last.y(), point.y()) > rowsTop && std::min(last.y(), point.y()) < rowsEnd)
                addEdge(last.x() + shift.x(), last.y() + shift.y(), point.x() + shift.x(), point.y() + shift.y());
            last = point;
        }
        ring += size;
    }
    blend(colour);
    return true;
}

// Adds the signed area an edge (in the image's pixels) leaves in each pixel
// of the box's rows it crosses, to be summed from the row's left end. Each
// row's part of the edge is found from its end points alone.
void AreaRasterizer::addEdge(double x0, double y0, double x1, double y1)
{
    // A level edge has no height and so leaves no area; it would also divide by zero in the slope.
    if (y0 == y1)
        return;
    // Downward edges add area and upward ones take it away, so the sum returns to zero right of a
    // closed contour.
    float direction = 1.0f;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        direction = -1.0f;
    }
    const double slope = (x1 - x0) / (y1 - y0);
    const double left = m_box.left();
    const int firstRow = std::max(int(std::floor(y0)), m_box.top());
    const int endRow = std::min(int(std::ceil(y1)), m_box.bottom() + 1);
    for (int y = firstRow; y < endRow; ++y) {
        const std::size_t boxRow = std::size_t(y - m_box.top());
        float* row = m_area.data() + boxRow * std::size_t(m_stride);
        const double rowTop = std::max(double(y), y0);
        const double rowBottom = std::min(double(y + 1), y1);
        const double x = x0 + slope * (rowTop - y0) - left;
        // The last row takes x1 itself, so rounding in the slope cannot carry the edge past its
        // end point.
        const double xNext = (rowBottom == y1 ? x1 : x0 + slope * (rowBottom - y0)) - left;
        const double height = rowBottom - rowTop;
        const double d = height * direction;
        // Rounding can put x slightly left of the box, and a negative value would index before the
        // row.
        const double from = std::max(0.0, std::min(x, xNext));
        const double to = std::max(from, std::max(x, xNext));
        const int first = floorOf(from);
        const double fromFloor = first;
        const int end = ceilingOf(to);
        const double toCeil = end;
        // The end is one past the last column written: column end for a wide part, first + 1 for a
        // part within one pixel.
        m_rows[boxRow].add(first, std::max(end, first + 1) + 1);
        if (end <= first + 1) {
            // Within one pixel: split by the edge's mean position in it.
            const double inside = 0.5 * (x + xNext) - fromFloor;
            // A downward edge at x = 2.25 through a full row gives column 2 an amount of 0.75 and
            // column 3 one of 0.25. The running sum is then 0.75 in pixel 2 and 1 from pixel 3 on.
            row[first] += float(d - d * inside);
            row[first + 1] += float(d * inside);
        } else {
            // The part crosses several pixels, each taking a share of its height. From 0.5 to 2.5
            // with d = 1, perPixel is 0.5 and the columns get 0.0625, 0.4375, 0.4375 and 0.0625,
            // so the running sum is 0.0625, 0.5, 0.9375 and 1.
            const double perPixel = 1.0 / (to - from);
            const double firstPart = from - fromFloor;
            const double firstArea = 0.5 * perPixel * (1.0 - firstPart) * (1.0 - firstPart);
            const double lastPart = to - toCeil + 1.0;
            const double lastArea = 0.5 * perPixel * lastPart * lastPart;
            row[first] += float(d * firstArea);
            if (end == first + 2) {
                // With two pixels crossed, the second gets what the first and last shares leave of
                // d.
                row[first + 1] += float(d * (1.0 - firstArea - lastArea));
            } else {
                const double secondArea = perPixel * (1.5 - firstPart);
                row[first + 1] += float(d * (secondArea - firstArea));
                for (int column = first + 2; column < end - 1; ++column)
                    row[column] += float(d * perPixel);
                // The running sum just before the last pixel crossed. Taking that pixel's amount
                // as the remainder makes the shares of the row add up to d.
                const double beforeLast = secondArea + (end - first - 3) * perPixel;
                row[end - 1] += float(d * (1.0 - beforeLast - lastArea));
            }
            row[end] += float(d * lastArea);
        }
    }
}

// Columns that meet neither span go to the nearer one. With 2..4 and 20..22 kept, adding 9..11 is
// 5 from the left span and 9 from the right, so the left one becomes 2..11.
void AreaRasterizer::RowSpans::add(int from, int to)
{
    if (left.empty() || left.meets(from, to)) {
        left = {std::min(left.first, from), std::max(left.end, to)};
    } else if (right.empty() || right.meets(from, to)) {
        right = {std::min(right.first, from), std::max(right.end, to)};
    } else if (std::abs(from - left.end) < std::abs(right.first - to)) {
        left = {std::min(left.first, from), std::max(left.end, to)};
    } else {
        right = {std::min(right.first, from), std::max(right.end, to)};
    }
    // blend() reads left before right and fills the gap between them, so the spans must stay in
    // order.
    if (!right.empty() && right.first < left.first)
        std::swap(left, right);
    // A span that has grown may now reach the other. Left apart, they would have their shared
    // columns summed twice.
    if (!right.empty() && left.meets(right.first, right.end)) {
        left = {left.first, std::max(left.end, right.end)};
        right = Span();
    }
}

// Sums the areas along each row into coverage, blends the colour by it into
// the image inside the clip, and leaves the sums and rows cleared for the
// next area.
void AreaRasterizer::blend(const QColor& colour)
{
    // scaledPixel() and the source-over sums below work on premultiplied channels.
    const quint32 premultiplied = qPremultiply(colour.rgba());
    for (int y = 0; y < m_box.height(); ++y) {
        RowSpans& spans = m_rows[std::size_t(y)];
        if (spans.left.empty())
            continue;
        float* row = m_area.data() + std::size_t(y) * std::size_t(m_stride);
        const int imageY = m_box.top() + y;
        if (imageY >= m_clip.top() && imageY <= m_clip.bottom()) {
            // The pointer stands for the box's column 0, so pixels and sums share one index; the
            // clip's columns must be shifted by the box's left side to match.
            auto* out = reinterpret_cast<quint32*>(m_bits + qsizetype(imageY) * m_bytesPerLine) + m_box.left();
            float sum = 0.0f;
            blendSpan(out, row, spans.left, sum, premultiplied);
            if (!spans.right.empty()) {
                // Between the spans the coverage stays what the left one left.
                const quint32 alpha = coverage(sum);
                // Nothing is drawn where the gap is outside the shape, such as the hole of a ring.
                if (alpha != 0)
                    blendRun(out, {spans.left.end, spans.right.first}, scaledPixel(premultiplied, alpha));
                blendSpan(out, row, spans.right, sum, premultiplied);
            }
        }
        // Clearing the touched columns is enough, since addEdge() writes nowhere else in the row.
        std::fill(row + spans.left.first, row + spans.left.end, 0.0f);
        if (!spans.right.empty())
            std::fill(row + spans.right.first, row + spans.right.end, 0.0f);
        spans = RowSpans();
    }
}

// The rows of an area lie far apart in a large image, each likely out of the
// cache: asking for all of them before the edges are summed lets the loads
// overlap that work.
void AreaRasterizer::prefetchBox() const
{
    constexpr int kPixelsPerLine = 64 / int(sizeof(quint32));
    const QRect area = m_box & m_clip;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* out = reinterpret_cast<const quint32*>(m_bits + qsizetype(y) * m_bytesPerLine);
        for (int x = area.left(); x <= area.right(); x += kPixelsPerLine)
            __builtin_prefetch(out + x, 1);
        // Steps of 16 from the left can miss the last cache line. With lines starting at multiples
        // of 16, pixels 10 to 34 are asked for at 10 and 26, while 34 lies in the next line.
        __builtin_prefetch(out + area.right(), 1);
    }
}

// Blends the columns of a span that lie in the clip, carrying the row's sum.
void AreaRasterizer::blendSpan(quint32* out, const float* row, Span span, float& rowSum, quint32 colour) const
{
    float sum = rowSum;
    const int clipFirst = m_clip.left() - m_box.left();
    const int clipEnd = m_clip.right() + 1 - m_box.left();
    int x = span.first;
    // Columns left of the clip are not drawn, but their amounts count towards the coverage of
    // those that are.
    for (; x < std::min(span.end, clipFirst); ++x)
        sum += row[x];
    const int end = std::min(span.end, clipEnd);
    // Where an opaque colour covers a pixel whole it replaces it.
    const quint32 whole = (colour >> 24) == 255u ? 255u : 256u;
    for (; x < end; ++x) {
        sum += row[x];
        const quint32 alpha = coverage(sum);
        if (alpha == 0)
            continue;
        // For a translucent colour whole is 256, which alpha never reaches, so each such pixel is
        // blended.
        if (alpha == whole) {
            out[x] = colour;
            continue;
        }
        const quint32 source = scaledPixel(colour, alpha);
        // Source-over on premultiplied pixels: the old pixel keeps the share that the source's
        // alpha leaves.
        out[x] = source + scaledPixel(out[x], 255u - (source >> 24));
    }
    // The rest of the span is summed as well, because the gap and the right span start from the
    // full sum.
    for (; x < span.end; ++x)
        sum += row[x];
    rowSum = sum;
}

// The source is already scaled by the coverage, which is the same for the whole run, so no sums
// are read here.
void AreaRasterizer::blendRun(quint32* out, Span span, quint32 source) const
{
    const int first = std::max(span.first, m_clip.left() - m_box.left());
    const int end = std::min(span.end, m_clip.right() + 1 - m_box.left());
    const quint32 kept = 255u - (source >> 24);
    if (kept == 0) {
        // A run outside the clip can have its end before first; the maximum turns it into an empty
        // range, which std::fill needs.
        std::fill(out + first, out + std::max(first, end), source);
        return;
    }
    for (int x = first; x < end; ++x)
        out[x] = source + scaledPixel(out[x], kept);
}
