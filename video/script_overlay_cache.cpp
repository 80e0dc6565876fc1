/*
 * Chooses between drawing an overlay item by item and copying a stored picture of it. Each paint
 * compares the overlay's pointer and its placement with those of the paint before. A difference
 * stores the new pair and draws directly, the second paint of the same pair builds the picture,
 * and later ones only draw its covered part. m_pictured, m_picture and m_covered therefore mean
 * something only for the stored pair.
 */
#include "video/script_overlay_cache.h"

#include "video/script_overlay_painter.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

// An object of the same const type as Backdrop::paint, so that the conditional expressions below
// bind a reference and copy no function.
const std::function<void(QPainter&)> kNoBackdrop;

} // namespace

void ScriptOverlayCache::paint(QPainter& painter, const ScriptOverlayPainter& overlayPainter,
                               const ScriptOverlayPointer& overlay, const QRectF& target, QSize nativeSize,
                               const QRectF& inputViewport, const Backdrop* backdrop)
{
    const QPaintDevice* device = painter.device();
    const Placement placement {target, nativeSize, inputViewport, QSize(device->width(), device->height()),
                               backdrop != nullptr, backdrop ? backdrop->key : 0};
    const bool devicePixels = painter.worldTransform().isIdentity() && device->devicePixelRatioF() == 1.0;
    // Overlays are compared by pointer, not by content. The overlay must not be null, as either
    // way of painting dereferences it.
    if (!devicePixels || overlay != m_overlay || placement != m_placement) {
        m_overlay = overlay;
        m_placement = placement;
        m_pictured = false;
        overlayPainter.paintInBands(painter, *overlay, target, nativeSize, inputViewport,
                                    backdrop ? backdrop->paint : kNoBackdrop);
        return;
    }
    if (!m_pictured) {
        paintPicture(overlayPainter, placement, backdrop);
        m_pictured = true;
    }
    if (m_covered.isEmpty())
        return;
    painter.drawImage(m_covered.topLeft(), m_picture, m_covered);
}

void ScriptOverlayCache::clear()
{
    // With a null pointer stored, the next overlay compares as different and is drawn directly.
    m_overlay.reset();
    m_placement = Placement();
    m_pictured = false;
}

void ScriptOverlayCache::paintPicture(const ScriptOverlayPainter& overlayPainter, const Placement& placement,
                                      const Backdrop* backdrop)
{
    // An opaque picture is copied, a transparent one blended.
    const QImage::Format format = backdrop ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (m_picture.size() != placement.deviceSize || m_picture.format() != format)
        m_picture = QImage(placement.deviceSize, format);
    // A new QImage has undefined pixels and a reused one still shows the last overlay.
    m_picture.fill(backdrop ? Qt::black : Qt::transparent);
    {
        // The block ends this painter before coveredArea() reads the pixels.
        QPainter painter(&m_picture);
        overlayPainter.paintInBands(painter, *m_overlay, placement.target, placement.nativeSize,
                                    placement.inputViewport,
                                    backdrop ? backdrop->paint : kNoBackdrop);
    }
    m_covered = backdrop ? m_picture.rect() : coveredArea();
}

// The smallest rectangle holding every pixel the overlay touched.
QRect ScriptOverlayCache::coveredArea() const
{
    int top = -1;
    int bottom = -1;
    int left = m_picture.width();
    int right = -1;
    for (int y = 0; y < m_picture.height(); ++y) {
        // Fully transparent premultiplied pixels are 0 as a whole, so one comparison per pixel is
        // enough.
        const auto* row = reinterpret_cast<const quint32*>(m_picture.constScanLine(y));
        int first = 0;
        while (first < m_picture.width() && row[first] == 0)
            ++first;
        if (first == m_picture.width())
            continue;
        int last = m_picture.width() - 1;
        // Needs no bounds check, because row[first] is known to be non-zero.
        while (row[last] == 0)
            --last;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return QRect();
    // Both corners are inclusive: left 3 and right 7 give a width of 5.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}
