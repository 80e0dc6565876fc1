/*
 * Draws a picture of the selected controller with its buttons marked, and turns mouse clicks on it
 * into button targets. Shapes in picture coordinates are enlarged for easier hitting, cut apart
 * where neighbours meet, and stored as regions for the current profile, device kind and target
 * set. Setters change that state and rebuild the regions or request a repaint; painting and hit
 * testing then share one picture transform, so a click lands on what is drawn. Buttons outside the
 * picture get strips in widget coordinates below it. Switching to another profile or device kind
 * drops the selection and pressed mask, so those are to be set afterwards.
 */
#include "input/controller_diagram.h"

#include "app/text_lookup.h"
#include "input/controller_shapes.h"
#include "input/game_buttons.h"
#include "input/input_types.h"

#include <QHash>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTitleTop = 4;
constexpr int kPictureTop = 34;
// The 16 subtracted from widget widths further down is this margin on both sides, so the two
// change together.
constexpr int kMargin = 8;

// In picture units, not screen pixels: at a picture scale of 0.25 the growth is 6 pixels on
// screen.
constexpr double kGrowth = 24.0;

// A region while it is built: convex shapes stay polygons, which grow and
// clip without path boolean operations; others are paths.
struct RegionDraft {
    // The flag decides which of the two shape members holds the region; the other stays empty.
    // Code that reads or clips a draft has to branch on it.
    int target;
    bool convex;
    QPolygonF polygon;
    QPainterPath path;

    QRectF bounds() const { return convex ? polygon.boundingRect() : path.boundingRect(); }
};

double cross(const QPointF& a, const QPointF& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

// The closed outline without its repeated last point, counter-clockwise in
// the y-down picture (positive area), or empty when it is not convex.
QPolygonF convexOutline(const QPainterPath& shape)
{
    // Curves come back flattened to short line segments, so circles and rounded shapes can also
    // take the polygon route. A shape with several subpaths, such as one with a hole, is left to
    // the path route.
    const QList<QPolygonF> parts = shape.toSubpathPolygons();
    if (parts.size() != 1)
        return {};
    QPolygonF outline;
    for (const QPointF& point : parts.first()) {
        // Coinciding points are dropped because they would form a zero-length edge, for which
        // outwardNormal would divide by zero.
        if (outline.isEmpty() || QLineF(outline.last(), point).length() > 1e-6)
            outline.append(point);
    }
    if (outline.size() > 1 && QLineF(outline.first(), outline.last()).length() <= 1e-6)
        outline.removeLast();
    if (outline.size() < 3)
        return {};
    // The sum is twice the signed area, but only its sign is used. Reversing a negative outline
    // gives one winding, on which both the convexity test and the direction of outwardNormal
    // depend.
    double area = 0;
    for (qsizetype i = 0; i < outline.size(); ++i)
        area += cross(outline[i], outline[(i + 1) % outline.size()]);
    if (area < 0)
        std::reverse(outline.begin(), outline.end());
    const qsizetype n = outline.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = outline[(i + 1) % n] - outline[i];
        const QPointF b = outline[(i + 2) % n] - outline[(i + 1) % n];
        // With positive winding a convex outline never turns the other way. The small tolerance
        // lets nearly straight joints of flattened curves pass despite rounding.
        if (cross(a, b) < -1e-3)
            return {};
    }
    return outline;
}

// Relies on the positive winding from convexOutline and on distinct points. For the square (0,0),
// (1,0), (1,1), (0,1) the first edge gives (0,-1), which points away from the square.
QPointF outwardNormal(const QPointF& from, const QPointF& to)
{
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    return QPointF(d.y(), -d.x()) / length;
}

// The convex outline grown by kGrowth: every edge moved outwards, joined by
// round arcs around the vertices (the Minkowski sum with a disc).
QPolygonF grownConvex(const QPolygonF& outline)
{
    QPolygonF grown;
    const qsizetype n = outline.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF vertex = outline[i];
        const QPointF before = outwardNormal(outline[(i + n - 1) % n], vertex);
        const QPointF after = outwardNormal(vertex, outline[(i + 1) % n]);
        const double start = std::atan2(before.y(), before.x());
        double turn = std::atan2(after.y(), after.x()) - start;
        // The difference of two atan2 results can be off by a full circle. Normals at 170 and -170
        // degrees give -340, which becomes the real turn of 20 degrees; without this the arc would
        // run the long way round.
        while (turn > M_PI)
            turn -= 2 * M_PI;
        while (turn < -M_PI)
            turn += 2 * M_PI;
        // Arcs advance by at most 11.25 degrees: a right-angled corner takes 8 steps and so 9
        // points. The minimum of one keeps the division by steps valid where two edges are in line
        // and the turn is zero.
        const int steps = std::max(1, int(std::ceil(std::abs(turn) / (M_PI / 16))));
        for (int step = 0; step <= steps; ++step) {
            const double angle = start + turn * step / steps;
            grown.append(vertex + QPointF(std::cos(angle), std::sin(angle)) * kGrowth);
        }
    }
    return grown;
}

// A stroke lies half inside and half outside the outline, so its width is twice the growth.
// Uniting it with the shape fills the interior that the stroke alone leaves open.
QPainterPath grownPath(const QPainterPath& shape)
{
    QPainterPathStroker stroker;
    stroker.setWidth(2 * kGrowth);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    return shape.united(stroker.createStroke(shape));
}

RegionDraft draftOf(const ControllerShape& shape)
{
    const QPolygonF outline = convexOutline(shape.path);
    if (!outline.isEmpty())
        return {shape.target, true, grownConvex(outline), {}};
    return {shape.target, false, {}, grownPath(shape.path)};
}

// The half-plane on own's side of the bisector of own and other, ending one
// unit short of the midpoint.
QPainterPath halfPlane(const QPointF& own, const QPointF& other)
{
    const QLineF line(own, other);
    const QPointF u = (other - own) / line.length();
    // A path cannot be infinite, so the half-plane is a square of 8192 units reaching back from
    // the edge. Pictures and regions have to stay well within that size.
    const QPointF n = QPointF(-u.y(), u.x()) * 4096.0;
    const QPointF m = (own + other) / 2.0 - u;
    QPainterPath path;
    path.addPolygon(QPolygonF({m + n, m - n, m - n - 8192.0 * u, m + n - 8192.0 * u}));
    path.closeSubpath();
    return path;
}

// The part of a convex polygon on own's side of that half-plane.
QPolygonF clipToHalfPlane(const QPolygonF& polygon, const QPointF& own, const QPointF& other)
{
    const QPointF u = (other - own) / QLineF(own, other).length();
    const QPointF m = (own + other) / 2.0 - u;
    // Signed distance from the cutting edge: negative on own's side, zero on the edge, positive
    // beyond it.
    auto side = [&](const QPointF& p) { return QPointF::dotProduct(p - m, u); };
    QPolygonF clipped;
    const qsizetype n = polygon.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % n];
        const double sa = side(a);
        const double sb = side(b);
        if (sa <= 0)
            clipped.append(a);
        // Adds the crossing point where an edge passes through the cut. With distances -3 and 1
        // the factor is -3 / -4 = 0.75, three quarters of the way from a to b. A corner exactly on
        // the cut was already kept above, so the strict comparisons avoid adding it twice.
        if ((sa < 0 && sb > 0) || (sa > 0 && sb < 0))
            clipped.append(a + (b - a) * (sa / (sa - sb)));
    }
    return clipped;
}

void clipDraft(RegionDraft& draft, const QPointF& own, const QPointF& other)
{
    if (draft.convex)
        draft.polygon = clipToHalfPlane(draft.polygon, own, other);
    else
        draft.path = draft.path.intersected(halfPlane(own, other));
}

// Visits each pair once and cuts both members along the bisector of their box centres. Overlap is
// judged by bounding boxes, so shapes whose boxes meet are cut even if their outlines do not.
// Earlier cuts change later boxes, so the result depends on the order of the drafts.
void splitOverlaps(QList<RegionDraft>& drafts)
{
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        for (qsizetype j = i + 1; j < drafts.size(); ++j) {
            // Boxes are read anew for each pair because previous cuts may have shrunk them. Both
            // are taken before either draft is clipped, so the two cuts use the same bisector.
            const QRectF a = drafts[i].bounds();
            const QRectF b = drafts[j].bounds();
            if (!a.intersects(b))
                continue;
            const QPointF ci = a.center();
            const QPointF cj = b.center();
            // Nearly concentric shapes have no usable bisector direction, and identical centres
            // would divide by zero. They stay overlapped, and targetAt then picks the one that
            // comes first in the list.
            if (QLineF(ci, cj).length() < 1.0)
                continue;
            clipDraft(drafts[i], ci, cj);
            clipDraft(drafts[j], cj, ci);
        }
    }
}

// Decoded pictures, kept while a diagram exists (a picture is some 6 MB
// decoded, its PNG takes about 15 ms to decode).
struct PictureCache {
    // Number of living diagrams, raised in the constructor and lowered in the destructor; reaching
    // zero empties the cache.
    int diagrams = 0;
    QHash<QString, QPixmap> pictures;
};

PictureCache& pictureCache()
{
    static PictureCache cache;
    return cache;
}

QPixmap cachedPicture(const QString& path)
{
    QHash<QString, QPixmap>& pictures = pictureCache().pictures;
    auto it = pictures.find(path);
    // A picture that fails to load is stored as a null pixmap too, so it is not tried again until
    // the cache is cleared.
    if (it == pictures.end())
        it = pictures.insert(path, QPixmap(path));
    return it.value();
}

QFont titleFont(const QFont& base)
{
    QFont font = base;
    font.setPointSize(11);
    font.setWeight(QFont::Bold);
    return font;
}

QFont smallFont(const QFont& base, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPointSize(9);
    font.setWeight(weight);
    return font;
}

QPainterPath roundedPath(const QRect& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    return path;
}

} // namespace

// Regions keep the order of controllerShapes, which decides hits where they still overlap. Shapes
// are filtered by target before splitting, so a button that is not offered takes no space from its
// neighbours.
QList<ControllerDiagram::TargetRegion> buildTargetRegions(int profile, bool sixButton, int deviceKind,
                                                          const QSet<int>& targets)
{
    QList<RegionDraft> drafts;
    for (const ControllerShape& shape : controllerShapes(profile, sixButton, deviceKind)) {
        if (targets.contains(shape.target))
            drafts.append(draftOf(shape));
    }
    splitOverlaps(drafts);
    QList<ControllerDiagram::TargetRegion> regions;
    for (const RegionDraft& draft : drafts) {
        QPainterPath path = draft.path;
        // A convex draft carries an empty path until here; its polygon is turned into one so that
        // painting and hit testing handle a single type.
        if (draft.convex) {
            path.addPolygon(draft.polygon);
            path.closeSubpath();
        }
        regions.append({draft.target, path});
    }
    return regions;
}

ControllerDiagram::ControllerDiagram(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(290, 220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
    ++pictureCache().diagrams;
    reloadPicture();
}

ControllerDiagram::~ControllerDiagram()
{
    PictureCache& cache = pictureCache();
    if (--cache.diagrams == 0)
        cache.pictures.clear();
}

// Does not repaint, so callers have to. The capturing flag can stay, since it only affects the
// colour of a selected target.
void ControllerDiagram::clearMarks()
{
    m_selected = -1;
    m_pressedMask = 0;
}

void ControllerDiagram::setProfile(int profile)
{
    if (profile == m_profile) {
        // Setting the same profile again still clears the marks, but the picture and regions
        // remain valid and only a repaint is needed.
        if (m_selected >= 0 || m_pressedMask != 0) {
            clearMarks();
            update();
        }
        return;
    }
    m_profile = profile;
    clearMarks();
    reloadPicture();
}

void ControllerDiagram::setSixButton(bool sixButton)
{
    if (sixButton == m_sixButton)
        return;
    m_sixButton = sixButton;
    // The flag is stored in any case and used at the next reload, but only a Mega Drive pad
    // changes its look at once. Selection and pressed marks are kept.
    if (m_deviceKind == DeviceKind::Pad && m_profile == InputProfile::MegaDrive)
        reloadPicture();
}

void ControllerDiagram::setDeviceKind(int kind)
{
    if (kind == m_deviceKind)
        return;
    m_deviceKind = kind;
    // Devices with strips under the picture need more height. These minimums go with the preferred
    // heights in sizeHint, and updateGeometry makes the layout read both again.
    setMinimumHeight(kind == DeviceKind::Menacer ? 340 : kind > 0 ? 260 : 220);
    updateGeometry();
    clearMarks();
    reloadPicture();
}

void ControllerDiagram::setTargets(const QList<int>& targets)
{
    // Compared as a set, so a different order or repeated entries cause no rebuild.
    const QSet<int> set(targets.begin(), targets.end());
    if (set == m_targets)
        return;
    m_targets = set;
    // A selection that is no longer offered would mark nothing visible, so it falls back to -1,
    // the value for no target.
    if (!m_targets.contains(m_selected))
        m_selected = -1;
    rebuildRegions();
    update();
}

void ControllerDiagram::setSelection(int target, bool capturing)
{
    if (target == m_selected && capturing == m_capturing)
        return;
    m_selected = target;
    m_capturing = capturing;
    update();
}

void ControllerDiagram::setPressedMask(int mask)
{
    if (mask == m_pressedMask)
        return;
    m_pressedMask = mask;
    update();
}

QSize ControllerDiagram::sizeHint() const
{
    return QSize(410, m_deviceKind == DeviceKind::Menacer ? 440 : m_deviceKind > 0 ? 360 : 300);
}

// An empty path gives a null pixmap, which makes paintEvent show a message and targetAt ignore the
// picture regions.
void ControllerDiagram::reloadPicture()
{
    const QString path = controllerPicturePath(m_profile, m_sixButton, m_deviceKind);
    if (path != m_picturePath) {
        m_picturePath = path;
        m_picture = path.isEmpty() ? QPixmap() : cachedPicture(path);
    }
    // Done even when the path is unchanged, because the shapes also depend on the profile and
    // device kind, which may have changed under the same picture.
    rebuildRegions();
    update();
}

void ControllerDiagram::rebuildRegions()
{
    m_regions = buildTargetRegions(m_profile, m_sixButton, m_deviceKind, m_targets);
}

// Height kept free below the picture, tied to the fixed offsets of the items there. The hint
// starts 24 above the bottom, so 28 is enough for it alone; the pause frame starts at 66 and the
// button two strip at 63, so 72 clears either. The Menacer caption starts at 111 + 22 = 133, hence
// 138.
int ControllerDiagram::bottomReserve() const
{
    if (m_deviceKind == DeviceKind::Menacer)
        return 138;
    if (m_deviceKind == DeviceKind::Pad && m_profile != InputProfile::MasterSystem)
        return 28;
    return 72;
}

QRect ControllerDiagram::pictureArea() const
{
    // At least one pixel each way, so a tiny widget cannot produce a zero or negative scale. A 290
    // by 220 widget with a reserve of 28 leaves 274 by 158.
    return QRect(kMargin, kPictureTop, std::max(width() - 16, 1), std::max(height() - kPictureTop - bottomReserve(), 1));
}

QTransform ControllerDiagram::pictureTransform() const
{
    const QRect area = pictureArea();
    const QSizeF source = controllerPictureSize(m_deviceKind);
    // The smaller ratio fits the whole picture without distortion. A 1000 by 500 source in a 274
    // by 158 area gets min(0.274, 0.316) = 0.274 and is drawn 137 high, centred between the spare
    // strips.
    const double s = std::min(area.width() / source.width(), area.height() / source.height());
    QTransform transform;
    // QTransform applies the later call to a point first: points are scaled, then moved. Swapping
    // the calls would scale the offset as well.
    transform.translate(area.width() / 2.0 + kMargin - source.width() * s / 2.0,
                        kPictureTop + area.height() / 2.0 - source.height() * s / 2.0);
    transform.scale(s, s);
    return transform;
}

bool ControllerDiagram::hasPauseButton() const
{
    return m_profile == InputProfile::MasterSystem
        && (m_deviceKind == DeviceKind::Pad || m_deviceKind == DeviceKind::SportsPad) && m_targets.contains(3);
}

QRect ControllerDiagram::pauseFrame() const
{
    return QRect((width() - 196) / 2, height() - 66, 196, 32);
}

QRect ControllerDiagram::pauseKey() const
{
    const QRect frame = pauseFrame();
    // Fits the caption drawn in paintPauseButton, which starts at 9 and is 100 wide, so it ends
    // where the key begins at 109. The key ends at 192, four short of the frame's edge.
    return QRect(frame.x() + 109, frame.y() + 3, 83, 26);
}

bool ControllerDiagram::hasButtonTwoStrip() const
{
    return m_deviceKind != DeviceKind::Pad && m_targets.contains(2);
}

QRect ControllerDiagram::buttonTwoStrip() const
{
    const int stripWidth = std::min(width() - 16, 220);
    return QRect((width() - stripWidth) / 2, height() - 63, stripWidth, 32);
}

QRect ControllerDiagram::otherButtonsStrip() const
{
    const int stripWidth = std::min(width() - 16, 320);
    return QRect((width() - stripWidth) / 2, height() - 111, stripWidth, 42);
}

QList<ControllerDiagram::StripCell> ControllerDiagram::otherButtonCells() const
{
    QList<StripCell> cells;
    if (m_deviceKind != DeviceKind::Menacer)
        return cells;
    const QRect strip = otherButtonsStrip();
    // The 16 is four gaps of 4, around and between three cells. A 320 wide strip gives cells of
    // 101 at offsets 4, 109 and 214.
    const int cellWidth = (strip.width() - 16) / 3;
    const int targets[] = {0, 8, 3};
    for (int k = 0; k < 3; ++k) {
        // Each target has a fixed slot, so a missing one leaves a gap and the others do not move.
        if (m_targets.contains(targets[k]))
            cells.append({targets[k], QRect(strip.x() + 4 + k * (cellWidth + 4), strip.y() + 4, cellWidth, 34)});
    }
    return cells;
}

// Strips are tested in widget coordinates first; only then is the position mapped back into
// picture coordinates for the regions. Returns -1 when nothing is hit.
int ControllerDiagram::targetAt(const QPointF& position) const
{
    // The whole frame with its caption accepts the click, although only the key is highlighted.
    if (hasPauseButton() && QRectF(pauseFrame()).contains(position))
        return 3;
    if (hasButtonTwoStrip() && QRectF(buttonTwoStrip()).contains(position))
        return 2;
    for (const StripCell& cell : otherButtonCells()) {
        if (QRectF(cell.rect).contains(position))
            return cell.target;
    }
    bool invertible = false;
    const QTransform inverse = pictureTransform().inverted(&invertible);
    if (!invertible || m_picture.isNull())
        return -1;
    const QPointF mapped = inverse.map(position);
    for (const TargetRegion& region : m_regions) {
        if (region.path.contains(mapped))
            return region.target;
    }
    return -1;
}

void ControllerDiagram::mousePressEvent(QMouseEvent* event)
{
    // Other mouse buttons and misses count as no target and go to the base class, so a parent
    // widget can still receive them.
    const int target = event->button() == Qt::LeftButton ? targetAt(event->position()) : -1;
    if (target < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    emit targetClicked(target);
    event->accept();
}

// Qt delivers an ordinary press before the double click, so targetClicked for the first press has
// already been emitted when this runs.
void ControllerDiagram::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int target = event->button() == Qt::LeftButton ? targetAt(event->position()) : -1;
    if (target < 0) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    emit targetDoubleClicked(target);
    event->accept();
}

QString ControllerDiagram::title() const
{
    QString text = profileDisplayName(m_profile);
    switch (m_deviceKind) {
    case DeviceKind::Pad:
        if (m_profile == InputProfile::MegaDrive)
            text += translateText(m_sixButton ? QStringLiteral(" · 6 кнопок") : QStringLiteral(" · 3 кнопки"));
        break;
    case DeviceKind::LightPhaser:
        text += QStringLiteral(" · Light Phaser");
        break;
    case DeviceKind::Menacer:
        text += QStringLiteral(" · Menacer");
        break;
    case DeviceKind::Justifier:
        text += QStringLiteral(" · Justifier");
        break;
    case DeviceKind::MdMouse:
        text += QStringLiteral(" · MD Mouse");
        break;
    case DeviceKind::SmsPaddle:
        text += QStringLiteral(" · SMS Paddle");
        break;
    case DeviceKind::SportsPad:
        text += QStringLiteral(" · Sports Pad");
        break;
    default:
        break;
    }
    return text;
}

void ControllerDiagram::paintTarget(QPainter& painter, int target, const QPainterPath& path) const
{
    // The range check keeps the shift within the 16 bits used; target 5, for example, tests mask
    // 32. Targets outside it are never shown as pressed but can still be selected.
    const bool pressed = target >= 0 && target <= 15 && (m_pressedMask & (1 << target)) != 0;
    auto pen = [](const QColor& colour, double width) {
        QPen result(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        // A cosmetic pen keeps its width in screen pixels. Without it, outlines drawn under the
        // picture transform would be scaled down with the picture.
        result.setCosmetic(true);
        return result;
    };
    if (pressed) {
        const QColor cyan(64, 180, 198);
        QColor fill = cyan;
        fill.setAlpha(60);
        painter.setPen(pen(cyan, 2.0));
        painter.setBrush(fill);
        painter.drawPath(path);
    }
    // Drawn after the pressed mark so its outline stays on top. When both apply the fill is fully
    // transparent, leaving the cyan fill visible inside the red or green outline.
    if (target == m_selected) {
        const QColor colour = m_capturing ? QColor(215, 62, 56) : QColor(55, 183, 98);
        QColor fill = colour;
        fill.setAlpha(pressed ? 0 : 38);
        painter.setPen(pen(colour, 2.5));
        painter.setBrush(fill);
        painter.drawPath(path);
    }
}

void ControllerDiagram::paintPauseButton(QPainter& painter) const
{
    const QRect frame = pauseFrame();
    const QRect key = pauseKey();
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.drawRoundedRect(frame, 6, 6);
    painter.setFont(smallFont(font()));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(frame.x() + 9, frame.y(), 100, 32), Qt::AlignLeft | Qt::AlignVCenter,
                     translateText(QStringLiteral("Пауза консоли")));
    painter.setBrush(palette().color(QPalette::Button));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawRoundedRect(key, 5, 5);
    // The highlight goes over the key's background but under its text. paintTarget leaves its own
    // pen and brush behind, so the text pen is set again afterwards.
    paintTarget(painter, 3, roundedPath(key, 5));
    painter.setFont(smallFont(font(), QFont::Bold));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(key, Qt::AlignCenter, QStringLiteral("PAUSE"));
}

void ControllerDiagram::paintOtherButtons(QPainter& painter) const
{
    const QRect strip = otherButtonsStrip();
    painter.setFont(smallFont(font()));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(strip.x(), strip.y() - 22, strip.width(), 18), Qt::AlignCenter,
                     translateText(QStringLiteral("Остальные кнопки")));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.drawRoundedRect(strip, 6, 6);
    for (const StripCell& cell : otherButtonCells()) {
        // Set again for each cell, because the highlight and text of the previous one change the
        // brush and pen.
        painter.setBrush(palette().color(QPalette::Button));
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.drawRoundedRect(cell.rect, 5, 5);
        paintTarget(painter, cell.target, roundedPath(cell.rect, 5));
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(cell.rect, Qt::AlignCenter, buttonName(m_profile, cell.target, m_deviceKind));
    }
}

void ControllerDiagram::paintButtonTwoStrip(QPainter& painter) const
{
    const QRect strip = buttonTwoStrip();
    painter.setFont(smallFont(font()));
    painter.setBrush(palette().color(QPalette::Button));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawRoundedRect(strip, 5, 5);
    paintTarget(painter, 2, roundedPath(strip, 5));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(strip, Qt::AlignCenter, buttonName(m_profile, 2, m_deviceKind));
}

void ControllerDiagram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setFont(titleFont(font()));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(kMargin, kTitleTop, width() - 16, 26), Qt::AlignCenter, title());
    if (!m_picture.isNull()) {
        const QSize source = controllerPictureSize(m_deviceKind);
        painter.save();
        // Combined with the painter's existing transform instead of replacing it. The save and
        // restore around this block bring back widget coordinates for the strips and hint.
        painter.setTransform(pictureTransform(), true);
        // Stretched to the nominal source size, so regions line up even if the decoded image has
        // another resolution.
        painter.drawPixmap(QRect(QPoint(0, 0), source), m_picture);
        for (const TargetRegion& region : m_regions)
            paintTarget(painter, region.target, region.path);
        // These digits are placed and sized in picture units, so they scale with the picture. They
        // come after the highlights, which would otherwise tint them.
        if (m_profile == InputProfile::Sg1000 && m_deviceKind == DeviceKind::Pad) {
            QFont digits = font();
            digits.setPixelSize(64);
            digits.setWeight(QFont::Bold);
            painter.setFont(digits);
            painter.setPen(palette().color(QPalette::Text));
            if (m_targets.contains(0))
                painter.drawText(QRect(968, 826, 106, 76), Qt::AlignCenter, QStringLiteral("1"));
            if (m_targets.contains(8))
                painter.drawText(QRect(1227, 826, 106, 76), Qt::AlignCenter, QStringLiteral("2"));
        }
        painter.restore();
    } else {
        painter.drawText(pictureArea(), Qt::AlignCenter, translateText(QStringLiteral("Изображение недоступно")));
    }
    if (hasPauseButton())
        paintPauseButton(painter);
    if (m_deviceKind == DeviceKind::Menacer)
        paintOtherButtons(painter);
    if (hasButtonTwoStrip())
        paintButtonTwoStrip(painter);
    QColor hint = palette().color(QPalette::Text);
    hint.setAlpha(165);
    painter.setPen(hint);
    painter.setFont(smallFont(font()));
    // With no regions on a device other than a pad there is nothing in the picture to click, so
    // the hint points to the table instead.
    const bool clickable = m_deviceKind == DeviceKind::Pad || !m_regions.isEmpty();
    painter.drawText(QRect(kMargin, height() - 24, width() - 16, 18), Qt::AlignCenter,
                     translateText(clickable ? QStringLiteral("Дважды нажмите кнопку для назначения")
                                             : QStringLiteral("Выберите кнопку в таблице")));
}
