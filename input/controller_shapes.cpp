/*
 * Supplies the outlines of controller buttons, with resource paths and design sizes of the
 * matching pictures, as stateless functions of profile, pad variant and device kind.
 * controllerShapes() switches on the device kind and, for a plain pad, hands over to
 * addPadShapes(), which switches on the profile; small helpers build each path and append it with
 * its target id. Coordinates are units of the size that controllerPictureSize() returns, so a
 * picture and its outlines must change together. Unknown kinds or profiles give an empty list and
 * an empty path, while the size falls back to the common design size.
 */
#include "input/controller_shapes.h"

#include "input/input_types.h"

#include <QTransform>

#include <cmath>
#include <numbers>

namespace {

void addShape(QList<ControllerShape>& shapes, int target, const QPainterPath& path)
{
    shapes.append(ControllerShape {target, path});
}

QPainterPath ellipse(double x, double y, double w, double h)
{
    QPainterPath path;
    path.addEllipse(QRectF(x, y, w, h));
    return path;
}

QPainterPath roundedRect(double x, double y, double w, double h, double radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    return path;
}

// Up (4), down (5), left (6), right (7) arms around (cx, cy).
void addDirectionCross(QList<ControllerShape>& shapes, double cx, double cy, double reach)
{
    // t is half an arm's width, and each arm starts t away from the centre, so the middle square
    // belongs to no direction. With reach 150, t is 48.75: the arms are 97.5 wide and 101.25 long,
    // with corner radius 9.
    const double t = 0.325 * reach;
    const double r = 0.06 * reach;
    addShape(shapes, 4, roundedRect(cx - t, cy - reach, 2 * t, reach - t, r));
    addShape(shapes, 5, roundedRect(cx - t, cy + t, 2 * t, reach - t, r));
    addShape(shapes, 6, roundedRect(cx - reach, cy - t, reach - t, 2 * t, r));
    addShape(shapes, 7, roundedRect(cx + t, cy - t, reach - t, 2 * t, r));
}

// The SG-1000 pad's ring between radius 65 and 195 around (394, 523),
// ±30° about angle degrees (counter-clockwise, up on screen at 90°).
QPainterPath ringSector(double degrees)
{
    const QPointF centre(394, 523);
    const QRectF outer(centre.x() - 195, centre.y() - 195, 390, 390);
    const QRectF inner(centre.x() - 65, centre.y() - 65, 130, 130);
    QPainterPath path;
    // Without the move the first arcTo() would draw a line from the path's origin to the ring.
    path.arcMoveTo(outer, degrees - 30);
    path.arcTo(outer, degrees - 30, 60);
    // The inner arc runs backwards, so that arcTo() joins the two arcs by a straight edge at the
    // same angle. For 90° the outer arc goes from 60° to 120° and the inner one from 120° back to
    // 60°; closing the subpath adds the other edge.
    path.arcTo(inner, degrees + 30, -60);
    path.closeSubpath();
    return path;
}

QPainterPath menacerTrigger()
{
    QPainterPath path(QPointF(887, 450));
    path.quadTo(QPointF(932, 456), QPointF(930, 486));
    path.quadTo(QPointF(925, 523), QPointF(891, 538));
    path.lineTo(QPointF(866, 523));
    path.quadTo(QPointF(896, 499), QPointF(887, 450));
    path.closeSubpath();
    return path;
}

QPainterPath picoPen()
{
    QPainterPath path(QPointF(1399, 389));
    path.lineTo(QPointF(1409, 361));
    path.cubicTo(QPointF(1416, 343), QPointF(1443, 347), QPointF(1441, 368));
    path.lineTo(QPointF(1438, 397));
    path.lineTo(QPointF(1337, 798));
    path.cubicTo(QPointF(1334, 812), QPointF(1329, 817), QPointF(1317, 814));
    path.lineTo(QPointF(1301, 810));
    path.cubicTo(QPointF(1290, 808), QPointF(1288, 799), QPointF(1293, 783));
    path.lineTo(QPointF(1399, 389));
    path.closeSubpath();
    return path;
}

// The bar is built around the origin so that it turns about its own middle. QTransform applies the
// last added step first: the bar is rotated, then moved to (1095, 327.5). Screen y points down, so
// -18° lifts the right end. The radius of 16 is half the height, which makes the ends round.
QPainterPath threeButtonStart()
{
    QTransform transform;
    transform.translate(1095, 327.5);
    transform.rotate(-18);
    return transform.map(roundedRect(-70, -16, 140, 32, 16));
}

// Only the Mega Drive profile looks at sixButton; the others draw one fixed layout. The ids do not
// follow the position on the pad: in the lower row of the six-button pad, 1, 0 and 8 run from left
// to right.
void addPadShapes(QList<ControllerShape>& shapes, int profile, bool sixButton)
{
    switch (profile) {
    case InputProfile::MegaDrive:
        if (sixButton) {
            addDirectionCross(shapes, 355, 512, 150);
            addShape(shapes, 3, ellipse(698, 393, 144, 50));
            addShape(shapes, 2, ellipse(1178, 175, 104, 44));
            addShape(shapes, 10, ellipse(970, 404, 118, 118));
            addShape(shapes, 9, ellipse(1114, 364, 118, 118));
            addShape(shapes, 11, ellipse(1259, 322, 118, 118));
            addShape(shapes, 1, ellipse(983, 548, 146, 146));
            addShape(shapes, 0, ellipse(1147, 506, 146, 146));
            addShape(shapes, 8, ellipse(1308, 467, 146, 146));
        } else {
            addDirectionCross(shapes, 390, 516, 112);
            addShape(shapes, 3, threeButtonStart());
            addShape(shapes, 1, ellipse(953, 545, 140, 140));
            addShape(shapes, 0, ellipse(1104, 469, 136, 136));
            addShape(shapes, 8, ellipse(1258, 413, 132, 132));
        }
        break;
    case InputProfile::MasterSystem:
        addDirectionCross(shapes, 322, 525, 145);
        addShape(shapes, 0, ellipse(965, 495, 160, 160));
        addShape(shapes, 8, ellipse(1215, 495, 160, 160));
        break;
    case InputProfile::GameGear:
        addDirectionCross(shapes, 211, 485, 100);
        addShape(shapes, 3, ellipse(1272, 335, 90, 40));
        addShape(shapes, 0, ellipse(1214, 474, 102, 102));
        addShape(shapes, 8, ellipse(1348, 409, 102, 102));
        break;
    case InputProfile::Sg1000:
        // Angles grow counter-clockwise, hence 270° for down and 180° for left. Each sector covers
        // 60°, so neighbours are 30° apart.
        addShape(shapes, 4, ringSector(90));
        addShape(shapes, 5, ringSector(270));
        addShape(shapes, 6, ringSector(180));
        addShape(shapes, 7, ringSector(0));
        addShape(shapes, 0, roundedRect(947, 498, 148, 222, 74));
        addShape(shapes, 8, roundedRect(1206, 498, 148, 222, 74));
        break;
    case InputProfile::Pico:
        addShape(shapes, 4, ellipse(263, 308, 98, 98));
        addShape(shapes, 5, ellipse(263, 489, 98, 98));
        addShape(shapes, 6, ellipse(169, 398, 98, 98));
        addShape(shapes, 7, ellipse(358, 398, 98, 98));
        addShape(shapes, 0, ellipse(213, 644, 196, 196));
        addShape(shapes, 8, picoPen());
        break;
    default:
        break;
    }
}

} // namespace

// Profile and sixButton matter only for DeviceKind::Pad; every other kind has the same shapes
// under any profile.
QList<ControllerShape> controllerShapes(int profile, bool sixButton, int deviceKind)
{
    QList<ControllerShape> shapes;
    switch (deviceKind) {
    case DeviceKind::Pad:
        addPadShapes(shapes, profile, sixButton);
        break;
    case DeviceKind::LightPhaser:
        addShape(shapes, 1, roundedRect(555, 446, 119, 122, 22));
        break;
    case DeviceKind::Menacer:
        addShape(shapes, 1, menacerTrigger());
        break;
    case DeviceKind::Justifier:
        addShape(shapes, 3, ellipse(1117, 312, 70, 70));
        addShape(shapes, 1, roundedRect(981, 500, 61, 145, 20));
        break;
    case DeviceKind::MdMouse:
        addShape(shapes, 1, ellipse(533, 212, 130, 216));
        addShape(shapes, 0, ellipse(702, 190, 132, 214));
        addShape(shapes, 8, ellipse(871, 215, 132, 216));
        addShape(shapes, 3, ellipse(687, 725, 156, 88));
        break;
    case DeviceKind::SmsPaddle:
        // Two separate shapes share target 0, so a target can occur more than once in the list,
        // and code that keys shapes by target must not assume one entry each.
        addShape(shapes, 0, ellipse(1145, 580, 184, 188));
        addShape(shapes, 0, ellipse(1171, 199, 180, 92));
        break;
    case DeviceKind::SportsPad:
        addShape(shapes, 0, ellipse(349, 520, 182, 182));
        addShape(shapes, 8, ellipse(619, 520, 182, 182));
        break;
    default:
        break;
    }
    return shapes;
}

// The cases mirror those of controllerShapes() and addPadShapes(). A kind or profile added here
// needs its shapes there too, or its picture would appear without outlines.
QString controllerPicturePath(int profile, bool sixButton, int deviceKind)
{
    switch (deviceKind) {
    case DeviceKind::Pad:
        switch (profile) {
        case InputProfile::MegaDrive:
            return sixButton ? QStringLiteral(":/controllers/md6.png") : QStringLiteral(":/controllers/md3.png");
        case InputProfile::MasterSystem:
            return QStringLiteral(":/controllers/sms.png");
        case InputProfile::GameGear:
            return QStringLiteral(":/controllers/gg.png");
        case InputProfile::Sg1000:
            return QStringLiteral(":/controllers/sg1000.png");
        case InputProfile::Pico:
            return QStringLiteral(":/controllers/pico.png");
        default:
            return {};
        }
    case DeviceKind::LightPhaser:
        return QStringLiteral(":/controllers/phaser.png");
    case DeviceKind::Menacer:
        return QStringLiteral(":/controllers/menacer.png");
    case DeviceKind::Justifier:
        return QStringLiteral(":/controllers/justifier.png");
    case DeviceKind::MdMouse:
        return QStringLiteral(":/controllers/mouse.png");
    case DeviceKind::SmsPaddle:
        return QStringLiteral(":/controllers/paddle.png");
    case DeviceKind::SportsPad:
        return QStringLiteral(":/controllers/sportspad.png");
    default:
        return {};
    }
}

// The Sports Pad shapes are placed in 1150 × 800 units, where the right button ends at x = 801 and
// y = 702; scaling them by the common size would shift them off the picture.
QSize controllerPictureSize(int deviceKind)
{
    return deviceKind == DeviceKind::SportsPad ? kSportsPadPictureSize : kControllerDesignSize;
}
