#pragma once

#include "video/area_rasterizer.h"
#include "video/band_threads.h"
#include "video/native_pen_shapes.h"
#include "video/overlay_text_images.h"
#include "video/script_overlay.h"

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

// Paints a script overlay over the rectangle a frame was drawn in: game
// items in native pixels from the input viewport's corner, clipped to it,
// hud items in view pixels, unclipped. Game lines and shapes are filled as
// the areas their pen covers, mapped to view pixels, rather than stroked
// under the scaling; texts are drawn from pictures of them kept from paint
// to paint. Leaves the painter as it found it.
class ScriptOverlayPainter {
public:
    static constexpr int kGameFontPixels = 8;
    static constexpr int kHudFontPixels = 14;
    // A band of 32 rows of a 1,920 pixels wide view is 240 KiB, which fits
    // in a core's own cache while the frame and the items go into it.
    static constexpr int kBandRows = 32;

    // Bands are painted on the calling thread and on up to workers kept
    // threads at once.
    explicit ScriptOverlayPainter(const QString& fontFamily, int workers = BandThreads::defaultWorkers());
    ~ScriptOverlayPainter();

    void paint(QPainter& painter, const ScriptOverlay& overlay, const QRectF& target, QSize nativeSize,
               const QRectF& inputViewport) const;
    // Paints the backdrop (when given; it covers the device) and the overlay
    // over it band by band of rows: each band gets the backdrop and then
    // every item touching it, clipped to the band, so that it is written and
    // blended while it is in the cache. The pixels are those of painting the
    // backdrop and then the overlay whole. Only a painter in its device's own
    // pixels without a clip of its own is banded; any other is painted whole.
    // The bands go to the kept threads too when the painter paints a raster
    // image, each thread with a painter of its own over the image's pixels
    // and clipped to its bands' rows. The backdrop is then called from those
    // threads at once, after a first call on the calling thread: it must
    // change nothing after that first call.
    void paintInBands(QPainter& painter, const ScriptOverlay& overlay, const QRectF& target, QSize nativeSize,
                      const QRectF& inputViewport, const std::function<void(QPainter&)>& backdrop,
                      int bandRows = kBandRows) const;
    // Where paint may draw item (a superset, in the painter's coordinates
    // before view's clip): its box grown for pens and edges, a text from a
    // line before its corner to the right of view or of the game's clip.
    QRectF itemBounds(const ScriptDrawItem& item, const QRectF& target, QSize nativeSize, const QRectF& inputViewport,
                      const QRectF& view) const;

private:
    struct Space {
        QRectF viewport;
        QRectF clip;
        // The part of the clip being painted: all of it, or its part in a
        // band.
        QRectF shown;
        double scaleX = 1.0;
        double scaleY = 1.0;
        QTransform entry;
        // Pen areas go straight into the painter's image.
        bool direct = false;
        // Texts are drawn from their pictures: a raster painter in the
        // device's pixels up to a whole-pixel translation.
        bool textPictures = false;
        // What the texts' pictures are drawn under: none (the painter's
        // transformation reset), or the translation a band thread's
        // painter adds to reach the image's pixels.
        QTransform pixels;
    };
    // What fills pen areas for one thread: the filler, and a scratch path for
    // the painter's fills.
    struct Filler {
        AreaRasterizer rasterizer;
        QPainterPath outline;
    };
    struct BandWorker;
    // What a band thread's painter takes over from the caller's painter.
    struct BandSetting;
    // An item's pen area in the rings: none when it has no fill form.
    struct Outline {
        int firstPoint = 0;
        int firstRing = 0;
        int rings = 0;
        QRectF bounds;
    };
    // Rows an item may touch, in the painter's coordinates, both included.
    struct Rows {
        int top = 0;
        int bottom = -1;
    };

    Space gameSpace(const QPainter& painter, const QRectF& target, QSize nativeSize,
                    const QRectF& inputViewport) const;
    static Space gamePlacement(const QRectF& target, QSize nativeSize, const QRectF& inputViewport);
    Rows itemRows(const ScriptOverlay& overlay, qsizetype index, const Space& game) const;
    void bucketItems(const ScriptOverlay& overlay, const Space& game, int bandRows, int bands) const;
    // Paints count items, the k-th being overlay.items[indexOf(k)].
    template <typename IndexOf>
    void paintItems(QPainter& painter, Filler& filler, const ScriptOverlay& overlay, qsizetype count,
                    IndexOf indexOf, const Space& game) const;
    void paintBand(QPainter& painter, Filler& filler, const ScriptOverlay& overlay, const Space& game, int band,
                   QRect rows, const std::function<void(QPainter&)>& backdrop) const;
    bool bandsTogether(const QPainter& painter, const ScriptOverlay& overlay, const Space& game, int bands) const;
    void paintBandsTogether(QPainter& painter, const ScriptOverlay& overlay, const Space& game, int bands,
                            int bandRows, const std::function<void(QPainter&)>& backdrop) const;
    // What the threads' painters take over, read on the calling thread.
    static BandSetting bandSetting(QPainter& painter);
    void paintWorkerBands(BandWorker& worker, const BandSetting& setting, const ScriptOverlay& overlay,
                          const Space& game, int bands, int bandRows,
                          const std::function<void(QPainter&)>& backdrop) const;
    void enterLayer(QPainter& painter, qint32 layer, const Space& game) const;
    void prepare(const ScriptOverlay& overlay, const Space& game) const;
    void prepareOutlines(const ScriptOverlay& overlay, const Space& game) const;
    void prepareTexts(const ScriptOverlay& overlay, const Space& game) const;
    bool paintTextPicture(QPainter& painter, qsizetype index, const Space& game) const;
    const QPainterPath& outlinePath(Filler& filler, const Outline& outline) const;
    bool fillDirectly(Filler& filler, const Outline& outline, const QColor& colour, const Space& game) const;
    void paintItem(QPainter& painter, Filler& filler, qsizetype index, const ScriptDrawItem& item, qint32 layer,
                   const Space& game) const;
    bool paintGameLine(QPainter& painter, Filler& filler, const Outline& outline, const ScriptDrawItem& item,
                       const Space& game) const;
    bool paintGameShape(QPainter& painter, Filler& filler, const Outline& outline, const ScriptDrawItem& item,
                        const Space& game) const;

    QFont m_gameFont;
    QFont m_hudFont;
    double m_gameAscent = 0.0;
    double m_hudAscent = 0.0;
    double m_gameHeight = 0.0;
    double m_hudHeight = 0.0;
    // The pen areas of one paint and the calling thread's filler, kept so
    // that their storage is reused from paint to paint.
    mutable PenRings m_rings;
    mutable std::vector<Outline> m_outlines;
    mutable Filler m_filler;
    // The texts' pictures and the whole pixels of their origins, by item
    // (no picture: drawn by the painter).
    mutable OverlayTextImages m_textImages;
    mutable std::vector<const OverlayTextImages::Picture*> m_textPictures;
    mutable std::vector<QPoint> m_textPixels;
    // The items of each band, in drawing order: band b's are
    // m_bandItems[m_bandStart[b] .. m_bandStart[b + 1]). Kept from paint to
    // paint, so that their storage is reused.
    mutable std::vector<int> m_bandStart;
    mutable std::vector<int> m_bandFill;
    mutable std::vector<int> m_bandItems;
    mutable std::vector<Rows> m_itemRows;
    // The band threads, each with its filler and painter, and the next band
    // to take while they paint.
    mutable std::vector<std::unique_ptr<BandWorker>> m_bandWorkers;
    mutable std::atomic<int> m_nextBand {0};
    mutable BandThreads m_threads;
};
