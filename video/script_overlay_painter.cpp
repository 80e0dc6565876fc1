/*
 * Draws a script overlay's items, game items scaled into the frame's viewport and hud items in the
 * painter's own coordinates. Each paint works out a Space, lets prepare() find the outline rings
 * and text pictures of all items, and then draws from these by item index. paintInBands() also
 * sorts the items into bands of rows and finishes one band's backdrop and items together, on the
 * calling thread alone or with others. The methods are const but write shared members, so two
 * paints must not run on one object at once, and the preparation must end before threads take
 * bands.
 */
#include "video/script_overlay_painter.h"

#include "video/native_pen_shapes.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

QFont pixelFont(const QString& family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

// What one thread keeps from paint to paint. It has a filler of its own because outlinePath()
// builds its path inside the filler, which two threads could not do at the same time.
struct ScriptOverlayPainter::BandWorker {
    Filler filler;
    // The image's pixels under a header of the thread's own, so that its
    // painter needs no other painter's device. Two, so that a double-buffered
    // layer keeps a header (and its paint engine) for each of its buffers.
    std::array<QImage, 2> devices;
    // Index of the header used by the last paint, which the next one tries first.
    std::size_t lastDevice = 0;
    QPainter painter;
};

// The caller's painter as it stood before the bands were shared out. The threads read this copy,
// since the calling thread changes the painter itself while it paints its own bands.
struct ScriptOverlayPainter::BandSetting {
    QImage* image = nullptr;
    uchar* bits = nullptr;
    QPoint offset;
    // The caller's device, which the bands' rows span.
    int width = 0;
    int height = 0;
    // The caller's system clip in its painter's coordinates, when it has one.
    std::optional<QRect> systemClip;
    QPainter::RenderHints hints;
    QPen pen;
    QBrush brush;
    QPoint brushOrigin;
    QBrush background;
    Qt::BGMode backgroundMode = Qt::TransparentMode;
    QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;
    double opacity = 1.0;
};

// The ascents turn an item's y, the top of its text, into the baseline that drawText() expects;
// the heights give the rows a text may touch when it has no picture.
ScriptOverlayPainter::ScriptOverlayPainter(const QString& fontFamily, int workers)
    : m_gameFont(pixelFont(fontFamily, kGameFontPixels))
    , m_hudFont(pixelFont(fontFamily, kHudFontPixels))
    , m_gameAscent(QFontMetricsF(m_gameFont).ascent())
    , m_hudAscent(QFontMetricsF(m_hudFont).ascent())
    , m_gameHeight(QFontMetricsF(m_gameFont).height())
    , m_hudHeight(QFontMetricsF(m_hudFont).height())
    , m_threads(workers)
{
}

// Defined here, where BandWorker is complete, as destroying the owned workers needs the whole
// type.
ScriptOverlayPainter::~ScriptOverlayPainter() = default;

void ScriptOverlayPainter::paint(QPainter& painter, const ScriptOverlay& overlay, const QRectF& target,
                                 QSize nativeSize, const QRectF& inputViewport) const
{
    // Written as !(x > 0.0) so that a NaN size is turned away too.
    if (overlay.items.isEmpty() || !(target.width() > 0.0) || !(target.height() > 0.0) || nativeSize.isEmpty())
        return;
    Space game = gameSpace(painter, target, nativeSize, inputViewport);
    game.direct = m_filler.rasterizer.target(painter, game.clip);
    // Has to come before paintItems(), which looks up outlines and text pictures by the item's
    // index.
    prepare(overlay, game);
    paintItems(painter, m_filler, overlay, overlay.items.size(), [](qsizetype index) { return index; }, game);
}

void ScriptOverlayPainter::paintInBands(QPainter& painter, const ScriptOverlay& overlay, const QRectF& target,
                                        QSize nativeSize, const QRectF& inputViewport,
                                        const std::function<void(QPainter&)>& backdrop, int bandRows) const
{
    const QPaintDevice* device = painter.device();
    // Bands are counted in the device's own rows, which a transformation or another pixel ratio
    // would upset. A clip of the caller's is excluded because paintBand() replaces the clip, and
    // bandRows above 0 keeps the division below valid.
    const bool devicePixels = painter.worldTransform().isIdentity() && device->devicePixelRatioF() == 1.0
        && !painter.hasClipping() && bandRows > 0;
    const bool drawn = !overlay.items.isEmpty() && target.width() > 0.0 && target.height() > 0.0
        && !nativeSize.isEmpty();
    if (!devicePixels || !drawn) {
        // The backdrop is painted even when there are no items to draw over it.
        if (backdrop)
            backdrop(painter);
        paint(painter, overlay, target, nativeSize, inputViewport);
        return;
    }
    const Space game = gameSpace(painter, target, nativeSize, inputViewport);
    const int height = device->height();
    // Rounded up, so the last band may be shorter: 100 rows in bands of 32 make 4 bands, the last
    // with 100 - 96 = 4 rows.
    const int bands = (height + bandRows - 1) / bandRows;
    prepare(overlay, game);
    // Needs prepare() first, as itemRows() takes a text's rows from its picture.
    bucketItems(overlay, game, bandRows, bands);
    if (bandsTogether(painter, overlay, game, bands)) {
        paintBandsTogether(painter, overlay, game, bands, bandRows, backdrop);
        return;
    }
    for (int band = 0; band < bands; ++band) {
        const QRect rows(0, band * bandRows, device->width(), std::min(bandRows, height - band * bandRows));
        paintBand(painter, m_filler, overlay, game, band, rows, backdrop);
    }
}

// Paints one band of rows: its backdrop and then its items, clipped to it.
void ScriptOverlayPainter::paintBand(QPainter& painter, Filler& filler, const ScriptOverlay& overlay,
                                     const Space& game, int band, QRect rows,
                                     const std::function<void(QPainter&)>& backdrop) const
{
    // A copy, because the visible part and the rasterizer's answer differ from band to band while
    // game is shared by all of them.
    Space inBand = game;
    inBand.shown = game.clip.intersected(QRectF(rows));
    inBand.direct = filler.rasterizer.target(painter, inBand.shown);
    painter.save();
    // Limits the backdrop and the hud items to the band. It also makes hasClipping() true, so that
    // enterLayer() intersects the game clip with the band instead of replacing it.
    painter.setClipRect(rows);
    if (backdrop)
        backdrop(painter);
    // The band's items lie in m_bandItems from m_bandStart[band] up to, but not including,
    // m_bandStart[band + 1].
    const int first = m_bandStart[std::size_t(band)];
    paintItems(painter, filler, overlay, m_bandStart[std::size_t(band) + 1] - first,
               [this, first](qsizetype index) { return qsizetype(m_bandItems[std::size_t(first + index)]); },
               inBand);
    painter.restore();
}

// Bands go to the threads when there are threads and bands to share, the
// painter paints a raster image of its own a thread can paint too, and
// every text has its picture (the threads lay out no text).
bool ScriptOverlayPainter::bandsTogether(const QPainter& painter, const ScriptOverlay& overlay, const Space& game,
                                         int bands) const
{
    if (m_threads.workers() == 0 || bands < 2 || !game.textPictures)
        return false;
    // The engine's paint device is examined, not painter.device(), because the two can differ when
    // painting is redirected.
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || engine->paintDevice()->devType() != QInternal::Image)
        return false;
    const auto* image = static_cast<const QImage*>(engine->paintDevice());
    const QTransform device = painter.deviceTransform();
    // A shared image would move to new pixels on the first write, away from the address the
    // threads are given. The offset must be whole because bandSetting() keeps it as integers, and
    // the system clip a single rectangle because only its bounding rectangle is handed on.
    if (!image->isDetached() || image->devicePixelRatio() != 1.0 || device.type() > QTransform::TxTranslate
        || device.dx() != std::floor(device.dx()) || device.dy() != std::floor(device.dy())
        || engine->systemClip().rectCount() > 1)
        return false;
    // A single text without a picture keeps all bands on the calling thread, whichever band it
    // lies in.
    for (qsizetype i = 0; i < overlay.items.size(); ++i) {
        if (overlay.items[i].kind == ScriptDrawItem::Text && !m_textPictures[std::size_t(i)])
            return false;
    }
    return true;
}

// The backdrop is called once on the calling thread with nothing to paint,
// so that it makes what it keeps there; then the calling thread and the
// threads take bands until none is left.
void ScriptOverlayPainter::paintBandsTogether(QPainter& painter, const ScriptOverlay& overlay, const Space& game,
                                              int bands, int bandRows,
                                              const std::function<void(QPainter&)>& backdrop) const
{
    // Read before run(), while the painter is still in the caller's state.
    const BandSetting setting = bandSetting(painter);
    // Workers are added when needed and kept, so later paints reuse their painters and image
    // headers.
    while (m_bandWorkers.size() < std::size_t(m_threads.workers()))
        m_bandWorkers.push_back(std::make_unique<BandWorker>());
    auto rowsOf = [width = setting.width, height = setting.height, bandRows](int band) {
        return QRect(0, band * bandRows, width, std::min(bandRows, height - band * bandRows));
    };
    if (backdrop) {
        painter.save();
        painter.setClipRect(QRect(), Qt::ReplaceClip);
        backdrop(painter);
        painter.restore();
    }
    // Reset before run(), since all slots draw their band numbers from this one counter.
    m_nextBand.store(0, std::memory_order_relaxed);
    auto job = [&](int slot) {
        // Slot 0 uses the caller's painter and m_filler; slot n uses worker n - 1, so no two slots
        // share a painter or a filler.
        if (slot > 0) {
            paintWorkerBands(*m_bandWorkers[std::size_t(slot - 1)], setting, overlay, game, bands, bandRows,
                             backdrop);
            return;
        }
        // fetch_add() gives each number to one slot only. A slot stops at its first number past
        // the last band, so the counter ends above bands.
        for (int band = m_nextBand.fetch_add(1); band < bands; band = m_nextBand.fetch_add(1))
            paintBand(painter, m_filler, overlay, game, band, rowsOf(band), backdrop);
    };
    // The job holds references to locals of this call, so it relies on run() returning only after
    // every slot has finished.
    m_threads.run(job);
}

// Call it only after bandsTogether() has returned true: the cast to QImage, the integer offset and
// the single clip rectangle all rest on its checks.
ScriptOverlayPainter::BandSetting ScriptOverlayPainter::bandSetting(QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    BandSetting setting;
    setting.image = static_cast<QImage*>(engine->paintDevice());
    // The non-const bits() would copy a shared image; bandsTogether() has made sure that this one
    // is detached.
    setting.bits = setting.image->bits();
    const QTransform device = painter.deviceTransform();
    setting.offset = QPoint(int(device.dx()), int(device.dy()));
    // The engine gives its clip in device pixels, while the bands count rows from the caller's
    // origin. With an offset of (10, 20), a clip starting at (10, 20) starts at (0, 0) here. An
    // empty region means that there is no clip.
    const QRegion systemClip = engine->systemClip();
    if (!systemClip.isEmpty())
        setting.systemClip = systemClip.boundingRect().translated(-setting.offset);
    setting.hints = painter.renderHints();
    setting.pen = painter.pen();
    setting.brush = painter.brush();
    setting.brushOrigin = painter.brushOrigin();
    setting.background = painter.background();
    setting.backgroundMode = painter.backgroundMode();
    setting.composition = painter.compositionMode();
    setting.opacity = painter.opacity();
    // The size of the caller's device, not of the image behind it, which may be larger when the
    // offset is not zero.
    setting.width = painter.device()->width();
    setting.height = painter.device()->height();
    return setting;
}

// A thread's painter paints the image's pixels at the caller's offset, set
// up as the caller's painter is, each band clipped to its rows and to the
// caller's system clip.
void ScriptOverlayPainter::paintWorkerBands(BandWorker& worker, const BandSetting& setting,
                                            const ScriptOverlay& overlay, const Space& game, int bands,
                                            int bandRows, const std::function<void(QPainter&)>& backdrop) const
{
    // A band is taken before anything is set up, so a thread that comes too late costs no painter
    // start.
    int band = m_nextBand.fetch_add(1);
    if (band >= bands)
        return;
    const QImage& image = *setting.image;
    uchar* bits = setting.bits;
    auto wraps = [&](const QImage& device) {
        // The address alone would not do, as the same memory may come back with another size,
        // stride or format. constBits() compares without detaching.
        return device.constBits() == bits && device.size() == image.size()
            && device.bytesPerLine() == image.bytesPerLine() && device.format() == image.format();
    };
    std::size_t slot = worker.lastDevice;
    // The last header is tried first, then the other one; if neither fits, the older one is
    // replaced. Two buffers used in turn thus settle into one header each.
    if (!wraps(worker.devices[slot])) {
        slot = 1 - slot;
        if (!wraps(worker.devices[slot]))
            worker.devices[slot] = QImage(bits, image.width(), image.height(), image.bytesPerLine(), image.format());
    }
    worker.lastDevice = slot;
    QPainter& painter = worker.painter;
    // begin() resets the painter's state, so the caller's settings have to follow it, on every
    // paint.
    painter.begin(&worker.devices[slot]);
    painter.setRenderHints(setting.hints);
    painter.setPen(setting.pen);
    painter.setBrush(setting.brush);
    painter.setBrushOrigin(setting.brushOrigin);
    painter.setBackground(setting.background);
    painter.setBackgroundMode(setting.backgroundMode);
    painter.setCompositionMode(setting.composition);
    painter.setOpacity(setting.opacity);
    const QTransform pixels = QTransform::fromTranslate(setting.offset.x(), setting.offset.y());
    painter.setWorldTransform(pixels);
    Space inThread = game;
    // This painter's origin is the image's corner, not the caller's. Outlines are drawn under
    // entry and text pictures under pixels, so both must carry the offset or those items would
    // land in the wrong place.
    inThread.entry = pixels;
    inThread.pixels = pixels;
    // Starts with the band taken above and fetches the next one only after painting it.
    for (; band < bands; band = m_nextBand.fetch_add(1)) {
        QRect rows(0, band * bandRows, setting.width, std::min(bandRows, setting.height - band * bandRows));
        // A painter on a bare image header knows nothing of the caller's system clip, so the
        // band's rows are cut to it here.
        if (setting.systemClip)
            rows &= *setting.systemClip;
        if (!rows.isEmpty())
            paintBand(painter, worker.filler, overlay, inThread, band, rows, backdrop);
    }
    // Leaves the painter inactive, as begin() fails on one that is still painting.
    painter.end();
}

// Maps the viewport, given in fractions of the target, to painter coordinates. With a target at
// (100, 0) of 800 x 600, a viewport of (0.25, 0, 0.5, 1) and a native size of 400 x 300, the
// viewport becomes (300, 0, 400, 600) and both scales are 2. The scales come from the whole
// target, not from the viewport. The native size must not be empty, as it is divided by.
ScriptOverlayPainter::Space ScriptOverlayPainter::gamePlacement(const QRectF& target, QSize nativeSize,
                                                                const QRectF& inputViewport)
{
    Space game;
    game.viewport = QRectF(target.x() + inputViewport.x() * target.width(),
                           target.y() + inputViewport.y() * target.height(), inputViewport.width() * target.width(),
                           inputViewport.height() * target.height());
    game.clip = target.intersected(game.viewport);
    game.shown = game.clip;
    game.scaleX = target.width() / nativeSize.width();
    game.scaleY = target.height() / nativeSize.height();
    return game;
}

ScriptOverlayPainter::Space ScriptOverlayPainter::gameSpace(const QPainter& painter, const QRectF& target,
                                                            QSize nativeSize, const QRectF& inputViewport) const
{
    Space game = gamePlacement(target, nativeSize, inputViewport);
    game.entry = painter.worldTransform();
    const QPaintEngine* engine = painter.paintEngine();
    // Text pictures are placed at whole pixels, so they are used only on a raster engine whose
    // entry transformation is at most a shift by whole pixels.
    game.textPictures = engine && engine->type() == QPaintEngine::Raster
        && painter.device()->devicePixelRatioF() == 1.0 && game.entry.type() <= QTransform::TxTranslate
        && game.entry.dx() == std::floor(game.entry.dx()) && game.entry.dy() == std::floor(game.entry.dy());
    return game;
}

QRectF ScriptOverlayPainter::itemBounds(const ScriptDrawItem& item, const QRectF& target, QSize nativeSize,
                                        const QRectF& inputViewport, const QRectF& view) const
{
    // Hud items are limited by view and ignore the target, so an empty target gives no bounds for
    // game items only.
    const bool inGame = item.layer == ScriptDrawItem::Game;
    if (inGame && (!(target.width() > 0.0) || !(target.height() > 0.0) || nativeSize.isEmpty()))
        return QRectF();
    const Space game = inGame ? gamePlacement(target, nativeSize, inputViewport) : Space();
    const QRectF limit = inGame ? game.clip : view;
    const double values[] = {item.x, item.y, item.width, item.height};
    // NaN or infinity would spoil the box arithmetic, so such an item is taken to reach anywhere
    // within its limit.
    if (!std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); }))
        return limit;
    QRectF box = QRectF(item.x, item.y, item.width, item.height).normalized();
    switch (item.kind) {
    case ScriptDrawItem::Text: {
        const double line = inGame ? m_gameHeight : m_hudHeight;
        // One line above y and two below it: a line height of 10 at y 50 covers 40 to 70. The
        // width follows further down.
        box = QRectF(item.x - line, item.y - line, 0.0, 3.0 * line);
        break;
    }
    case ScriptDrawItem::Line:
    case ScriptDrawItem::Rect:
    case ScriptDrawItem::Circle:
    case ScriptDrawItem::Image:
        // The pen is one unit wide and half of it lies outside the box; the rest of the margin is
        // for antialiasing.
        box.adjust(-1.0, -1.0, 1.0, 1.0);
        break;
    default:
        return QRectF();
    }
    if (inGame)
        box = QRectF(game.viewport.left() + box.left() * game.scaleX, game.viewport.top() + box.top() * game.scaleY,
                     box.width() * game.scaleX, box.height() * game.scaleY);
    // The text is not measured but taken to run to the limit's right edge. The max() keeps the
    // width from going negative for a text that starts beyond that edge.
    if (item.kind == ScriptDrawItem::Text)
        box.setRight(std::max(box.left(), limit.right()));
    return box.intersected(limit);
}

// Generous by two rows on either side for antialiasing, and for texts by a
// line of the font above and below, so that no band misses a pixel.
ScriptOverlayPainter::Rows ScriptOverlayPainter::itemRows(const ScriptOverlay& overlay, qsizetype index,
                                                          const Space& game) const
{
    const ScriptDrawItem& item = overlay.items[index];
    const bool inGame = item.layer == ScriptDrawItem::Game;
    // The height may be negative, as for a line drawn upwards, so both ends are compared.
    double top = std::min(item.y, item.y + item.height);
    double bottom = std::max(item.y, item.y + item.height);
    switch (item.kind) {
    case ScriptDrawItem::Text: {
        // A picture gives exact rows without a margin: origin 50, offset -8 and height 12 make
        // rows 42 to 53, both inclusive. A picture of height 0 ends before it starts and so falls
        // into no band.
        if (const OverlayTextImages::Picture* picture = m_textPictures[std::size_t(index)]) {
            const int origin = m_textPixels[std::size_t(index)].y();
            const int first = origin + picture->offset.y();
            return Rows {first, first + picture->image.height() - 1};
        }
        const double line = inGame ? m_gameHeight : m_hudHeight;
        top = item.y - line;
        bottom = item.y + 2.0 * line;
        break;
    }
    case ScriptDrawItem::Line:
    case ScriptDrawItem::Rect:
    case ScriptDrawItem::Circle:
        // Half the width of the one-unit pen, added before scaling because the pen scales with the
        // item.
        top -= 0.5;
        bottom += 0.5;
        break;
    case ScriptDrawItem::Image:
        break;
    default:
        return Rows();
    }
    if (inGame) {
        const double mappedTop = game.viewport.top() + top * game.scaleY;
        const double mappedBottom = game.viewport.top() + bottom * game.scaleY;
        // Cut to the game clip, so that the hidden part of a tall item does not list it in bands
        // where nothing of it shows.
        top = std::max(std::min(mappedTop, mappedBottom), game.clip.top());
        bottom = std::min(std::max(mappedTop, mappedBottom), game.clip.bottom());
    }
    // Converting a double outside the range of int is undefined, so values are limited first; 1 <<
    // 30 leaves room for the two added rows.
    constexpr double kFarthest = 1 << 30;
    // A NaN y fails this comparison and gets the widest range, which bucketItems() cuts down to
    // all bands. Other items that fail it lie outside the clip.
    if (!(top <= bottom))
        return std::isnan(top) || std::isnan(bottom) ? Rows {-(1 << 30), 1 << 30} : Rows();
    // A rectangle at y 10 with height 5, scale 2 and viewport top 0 spans 9.5 to 15.5, mapped 19
    // to 31, and so gets rows 17 to 33.
    return Rows {int(std::floor(std::max(top, -kFarthest))) - 2, int(std::ceil(std::min(bottom, kFarthest))) + 2};
}

// Lists each item in the bands its rows touch, keeping the drawing order in
// every band.
void ScriptOverlayPainter::bucketItems(const ScriptOverlay& overlay, const Space& game, int bandRows, int bands) const
{
    // A counting sort in two passes. Counts go into the slot after their band, and summing them
    // gives each band's start. With item 0 in bands 0 and 1 and item 1 in band 1, the counts 0, 1,
    // 2 become the starts 0, 1, 3, and m_bandItems becomes 0, 0, 1.
    const std::size_t count = std::size_t(overlay.items.size());
    m_itemRows.resize(count);
    m_bandStart.assign(std::size_t(bands) + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        Rows& rows = m_itemRows[i];
        rows = itemRows(overlay, qsizetype(i), game);
        // Clamping to this row keeps the band index below bands: with 4 bands of 32 rows it is
        // 127, and 127 / 32 = 3. The clamped rows are stored through the reference, so both passes
        // visit the same bands.
        const int last = bands * bandRows - 1;
        rows.top = std::max(rows.top, 0);
        rows.bottom = std::min(rows.bottom, last);
        if (rows.top > rows.bottom)
            continue;
        for (int band = rows.top / bandRows; band <= rows.bottom / bandRows; ++band)
            ++m_bandStart[std::size_t(band) + 1];
    }
    for (std::size_t band = 1; band < m_bandStart.size(); ++band)
        m_bandStart[band] += m_bandStart[band - 1];
    m_bandItems.resize(std::size_t(m_bandStart.back()));
    // Write positions, kept apart from m_bandStart because painting still needs the starts. The
    // last entry is only an end and gets none.
    m_bandFill.assign(m_bandStart.begin(), m_bandStart.end() - 1);
    // Walking the items in their own order is what keeps the drawing order within each band.
    for (std::size_t i = 0; i < count; ++i) {
        const Rows& rows = m_itemRows[i];
        if (rows.top > rows.bottom)
            continue;
        for (int band = rows.top / bandRows; band <= rows.bottom / bandRows; ++band)
            m_bandItems[std::size_t(m_bandFill[std::size_t(band)]++)] = int(i);
    }
}

// indexOf turns a position from 0 to count - 1 into an item index: the position itself for a whole
// paint, an entry of the band's list for a band.
template <typename IndexOf>
void ScriptOverlayPainter::paintItems(QPainter& painter, Filler& filler, const ScriptOverlay& overlay,
                                      qsizetype count, IndexOf indexOf, const Space& game) const
{
    // Must come first, as indexOf(0) below would read an entry that an empty band does not have.
    if (count == 0)
        return;
    // Every value other than Game is treated as Hud.
    auto layerOf = [&overlay](qsizetype index) {
        return overlay.items[index].layer == ScriptDrawItem::Game ? ScriptDrawItem::Game : ScriptDrawItem::Hud;
    };
    qint32 layer = layerOf(indexOf(0));
    painter.save();
    enterLayer(painter, layer, game);
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype index = indexOf(k);
        const qint32 itemLayer = layerOf(index);
        if (itemLayer != layer) {
            // enterLayer() adds to the painter's transformation and clip, so each change of layer
            // returns to the state at entry first. Items are not grouped by layer, as that would
            // change which one covers which.
            painter.restore();
            painter.save();
            layer = itemLayer;
            enterLayer(painter, layer, game);
        }
        // Only game items are skipped, since hud items may still show where the game area does
        // not.
        if (layer == ScriptDrawItem::Game && game.shown.isEmpty())
            continue;
        paintItem(painter, filler, index, overlay.items[index], layer, game);
    }
    painter.restore();
}

void ScriptOverlayPainter::enterLayer(QPainter& painter, qint32 layer, const Space& game) const
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Scaled images keep hard pixel edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Setting a font costs an allocation or more; texts drawn from their
    // pictures need none.
    if (layer != ScriptDrawItem::Game) {
        if (!game.textPictures)
            painter.setFont(m_hudFont);
        return;
    }
    if (!game.textPictures)
        painter.setFont(m_gameFont);
    // The clip is in the coordinates at entry, so it is set before translating and scaling. It
    // must not replace a clip already there, or a band's items would spill into other bands.
    painter.setClipRect(game.clip, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // Translating before scaling leaves the viewport's corner unscaled: a native x ends up at
    // viewport left + x * scaleX.
    painter.translate(game.viewport.topLeft());
    painter.scale(game.scaleX, game.scaleY);
}

void ScriptOverlayPainter::paintItem(QPainter& painter, Filler& filler, qsizetype index, const ScriptDrawItem& item,
                                     qint32 layer, const Space& game) const
{
    const bool inGame = layer == ScriptDrawItem::Game;
    const QRectF box(item.x, item.y, item.width, item.height);
    switch (item.kind) {
    case ScriptDrawItem::Text:
        if (paintTextPicture(painter, index, game))
            break;
        // enterLayer() has set no font when pictures are in use, so a text that got none sets its
        // own.
        if (game.textPictures)
            painter.setFont(inGame ? m_gameFont : m_hudFont);
        painter.setPen(item.pen);
        painter.drawText(QPointF(item.x, item.y + (inGame ? m_gameAscent : m_hudAscent)), item.text);
        break;
    case ScriptDrawItem::Line:
        // Game lines and shapes are filled as areas prepared beforehand. When that is not
        // possible, the code below strokes them under the layer's scaling, with a pen one native
        // pixel wide.
        if (inGame && paintGameLine(painter, filler, m_outlines[std::size_t(index)], item, game))
            break;
        painter.setPen(QPen(item.pen, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        painter.drawLine(QPointF(item.x, item.y), QPointF(item.x + item.width, item.y + item.height));
        break;
    case ScriptDrawItem::Rect:
    case ScriptDrawItem::Circle:
        if (inGame && paintGameShape(painter, filler, m_outlines[std::size_t(index)], item, game))
            break;
        if (item.pen.alpha() != 0)
            painter.setPen(item.pen);
        else
            painter.setPen(Qt::NoPen);
        if (item.fill.alpha() != 0)
            painter.setBrush(item.fill);
        else
            painter.setBrush(Qt::NoBrush);
        if (item.kind == ScriptDrawItem::Rect)
            painter.drawRect(box);
        else
            painter.drawEllipse(box);
        break;
    case ScriptDrawItem::Image:
        painter.drawImage(box, item.image);
        break;
    default:
        break;
    }
}

void ScriptOverlayPainter::prepare(const ScriptOverlay& overlay, const Space& game) const
{
    prepareOutlines(overlay, game);
    prepareTexts(overlay, game);
}

// Looks up or draws the texts' pictures, with the transformations the
// painter draws the texts with in either layer.
void ScriptOverlayPainter::prepareTexts(const ScriptOverlay& overlay, const Space& game) const
{
    // Clears the pointers of the last paint before the early return, so that without pictures each
    // text reads as having none.
    m_textPictures.assign(std::size_t(overlay.items.size()), nullptr);
    m_textPixels.resize(std::size_t(overlay.items.size()));
    if (!game.textPictures)
        return;
    m_textImages.beginPaint();
    // The painter's transformation in the game layer, as enterLayer sets it.
    QTransform gameWorld = game.entry;
    // Has to match what enterLayer() sets up, or a game text's picture would differ in place or
    // size from the same text drawn by the painter.
    gameWorld.translate(game.viewport.left(), game.viewport.top());
    gameWorld.scale(game.scaleX, game.scaleY);
    for (qsizetype i = 0; i < overlay.items.size(); ++i) {
        const ScriptDrawItem& item = overlay.items[i];
        if (item.kind != ScriptDrawItem::Text)
            continue;
        const bool inGame = item.layer == ScriptDrawItem::Game;
        const QTransform& world = inGame ? gameWorld : game.entry;
        const QPointF origin(item.x, item.y + (inGame ? m_gameAscent : m_hudAscent));
        m_textPictures[std::size_t(i)] = m_textImages.picture(item.text, inGame ? m_gameFont : m_hudFont,
                                                              inGame ? 0 : 1, item.pen, world, origin);
        m_textPixels[std::size_t(i)] = OverlayTextImages::originPixel(world, origin);
    }
}

// False when the text has no picture; the painter draws it then.
bool ScriptOverlayPainter::paintTextPicture(QPainter& painter, qsizetype index, const Space& game) const
{
    const OverlayTextImages::Picture* picture = m_textPictures[std::size_t(index)];
    if (!picture)
        return false;
    // A picture without pixels counts as painted, so the painter does not try to lay out the text
    // again.
    if (picture->image.isNull())
        return true;
    // The stored position is already in pixels, so the layer's scaling is switched off for the
    // copy and then put back for the items that follow.
    const QTransform world = painter.worldTransform();
    if (game.pixels.isIdentity())
        painter.resetTransform();
    else
        painter.setWorldTransform(game.pixels);
    painter.drawImage(m_textPixels[std::size_t(index)] + picture->offset, picture->image);
    painter.setWorldTransform(world);
    return true;
}

// The pen areas of the game lines and outlines, found once for all bands.
// An item whose pen area has no fill form gets no rings.
void ScriptOverlayPainter::prepareOutlines(const ScriptOverlay& overlay, const Space& game) const
{
    // The rings are built in the painter's coordinates at entry, with viewport and scale already
    // applied, which is why they are later drawn under game.entry. They all share one store, where
    // each outline holds only its start and its number of rings.
    const NativePenShapes shapes(game.viewport.topLeft(), game.scaleX, game.scaleY);
    m_rings.clear();
    m_outlines.resize(std::size_t(overlay.items.size()));
    for (qsizetype i = 0; i < overlay.items.size(); ++i) {
        const ScriptDrawItem& item = overlay.items[i];
        Outline& outline = m_outlines[std::size_t(i)];
        // The starts are noted before anything is added. If an item adds 2 rings of 4 points, the
        // next one starts 2 rings and 8 points further on. Hud items keep 0 rings.
        outline = {m_rings.pointCount(), m_rings.ringCount(), 0, QRectF()};
        if (item.layer != ScriptDrawItem::Game)
            continue;
        const QRectF box(item.x, item.y, item.width, item.height);
        if (item.kind == ScriptDrawItem::Line)
            shapes.line(box.topLeft(), box.topLeft() + QPointF(item.width, item.height), m_rings);
        else if (item.kind == ScriptDrawItem::Rect && item.pen.alpha() != 0)
            shapes.rectOutline(box, m_rings);
        else if (item.kind == ScriptDrawItem::Circle && item.pen.alpha() != 0)
            shapes.ellipseOutline(box, m_rings);
        outline.rings = m_rings.ringCount() - outline.firstRing;
        outline.bounds = AreaRasterizer::bounds(m_rings, outline.firstPoint, outline.firstRing, outline.rings);
    }
}

// The rings of an outline as a path, for the painter to fill.
const QPainterPath& ScriptOverlayPainter::outlinePath(Filler& filler, const Outline& outline) const
{
    // The path belongs to the filler, so the returned reference holds only until the next call
    // with the same filler.
    QPainterPath& path = filler.outline;
    path.clear();
    // With the odd-even rule, a ring inside another cuts a hole, which keeps the inside of an
    // outline empty.
    path.setFillRule(Qt::OddEvenFill);
    const QPointF* point = m_rings.points.data() + outline.firstPoint;
    for (int ring = 0; ring < outline.rings; ++ring) {
        const int size = m_rings.sizes[std::size_t(outline.firstRing + ring)];
        path.moveTo(point[0]);
        for (int i = 1; i < size; ++i)
            path.lineTo(point[i]);
        path.closeSubpath();
        // The points of all rings lie one after another, so the next ring begins right behind this
        // one.
        point += size;
    }
    return path;
}

bool ScriptOverlayPainter::fillDirectly(Filler& filler, const Outline& outline, const QColor& colour,
                                        const Space& game) const
{
    // False sends the caller on to the painter, either because the rasterizer got no target for
    // this band or because it declined the fill.
    return game.direct
        && filler.rasterizer.fill(m_rings, outline.firstPoint, outline.firstRing, outline.rings, outline.bounds, colour);
}

// False for a line without length; the caller strokes it then.
bool ScriptOverlayPainter::paintGameLine(QPainter& painter, Filler& filler, const Outline& outline,
                                         const ScriptDrawItem& item, const Space& game) const
{
    if (outline.rings == 0)
        return false;
    if (fillDirectly(filler, outline, item.pen, game))
        return true;
    // The ring already includes the viewport's scaling, so the layer's transformation must be off
    // while it is drawn and back on for the next item.
    const QTransform scaled = painter.worldTransform();
    painter.setWorldTransform(game.entry);
    painter.setPen(Qt::NoPen);
    painter.setBrush(item.pen);
    // Only the first ring is drawn, as one convex polygon. It already has the line's width, hence
    // no pen.
    painter.drawConvexPolygon(m_rings.points.data() + outline.firstPoint, m_rings.sizes[std::size_t(outline.firstRing)]);
    painter.setWorldTransform(scaled);
    return true;
}

// False when the outline has no fill form; the caller strokes it then.
bool ScriptOverlayPainter::paintGameShape(QPainter& painter, Filler& filler, const Outline& outline,
                                          const ScriptDrawItem& item, const Space& game) const
{
    const bool outlined = item.pen.alpha() != 0;
    if (outlined && outline.rings == 0)
        return false;
    const bool filled = item.fill.alpha() != 0;
    // An outline alone needs no painter state when the rasterizer takes it, so this is tried
    // before any is changed.
    if (!filled && fillDirectly(filler, outline, item.pen, game))
        return true;
    const NativePenShapes shapes(game.viewport.topLeft(), game.scaleX, game.scaleY);
    const QRectF box(item.x, item.y, item.width, item.height);
    const QTransform scaled = painter.worldTransform();
    painter.setWorldTransform(game.entry);
    // The fill goes first, so that the outline lies over its edge.
    if (filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(item.fill);
        if (item.kind == ScriptDrawItem::Rect)
            painter.drawRect(shapes.map(box));
        else
            painter.drawEllipse(shapes.map(box));
    }
    // The rasterizer is asked here only for filled shapes, since an outline without a fill has
    // already been declined above.
    if (outlined && !(filled && fillDirectly(filler, outline, item.pen, game)))
        painter.fillPath(outlinePath(filler, outline), item.pen);
    painter.setWorldTransform(scaled);
    return true;
}
