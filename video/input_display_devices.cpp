// The controller drawings of the input display, each in a 58 × 30 cell.
#include "video/input_display.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

using Record = InputDisplay::Record;

// In these colours a fourth value is the alpha, so bodies and released buttons let a little of the
// picture below through, while lit parts are opaque.
const QColor kBodyPen(0xD0, 0xDD, 0xE5, 0xEB);
const QColor kBody(0x13, 0x1B, 0x25, 0xE1);
const QColor kPressedPen(0xDE, 0xFF, 0xFF);
const QColor kLit(0x69, 0xEE, 0xF4);
const QColor kReleasedPen(0x97, 0xAE, 0xBA);
const QColor kReleased(0x35, 0x45, 0x52, 0xF5);
const QColor kArmPressedPen(0xE2, 0xFF, 0xFF);
const QColor kArmReleasedPen(0x87, 0x9A, 0xA5);
const QColor kLamp(0xFF, 0xAD, 0x52);
const QColor kDisc(0x09, 0x18, 0x23);
const QColor kDiscPen(0x88, 0x9E, 0xAB);
const QColor kRedReleased(0x92, 0x41, 0x42, 0xF5);

bool pressed(const Record& record, int bit)
{
    // Bits count from 0 at the low end: buttons of 0x102 have bits 1 and 8 pressed.
    return (record.buttons >> bit) & 1u;
}

void drawDeviceBody(QPainter& painter, const QPainterPath& outline, const QColor& fill = kBody)
{
    // The body is drawn before the controls, which it would otherwise cover. Pen and brush stay
    // set afterwards, so each later step chooses its own.
    painter.setPen(QPen(kBodyPen, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(fill);
    painter.drawPath(outline);
}

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void drawDeviceButton(QPainter& painter, const QRectF& rect, bool on)
{
    painter.setPen(QPen(on ? kPressedPen : kReleasedPen, 0.7));
    painter.setBrush(on ? kLit : kReleased);
    // Half the height as radius rounds the ends of a wide rectangle completely: one of 7 by 2.7
    // gets 1.35.
    const double radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);
}

// A pill of the given size centred at c, turned by degrees.
void drawTurnedButton(QPainter& painter, QPointF c, QSizeF size, double degrees, bool on)
{
    painter.save();
    // Moving to the centre before rotating turns the pill about itself. With y pointing down a
    // positive angle is clockwise, so -26 lifts the right end. Save and restore keep the transform
    // from reaching the next control.
    painter.translate(c);
    painter.rotate(degrees);
    drawDeviceButton(painter, QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()), on);
    painter.restore();
}

void drawRoundButton(QPainter& painter, QPointF c, double radius, bool on, const QColor& released = kReleased)
{
    painter.setPen(QPen(on ? kPressedPen : kReleasedPen, 0.75));
    // A pressed button uses the lit colour whatever released colour the caller passed.
    painter.setBrush(on ? kLit : released);
    painter.drawEllipse(c, radius, radius);
}

void drawDirectionPad(QPainter& painter, QPointF c, double scale, const Record& record)
{
    painter.save();
    painter.translate(c);
    painter.scale(scale, scale);
    // The cross spans -8 to 8 before scaling, so at 0.79 it reaches 6.32 from the centre and stays
    // within a ring of radius 7.7. Bits 4 to 7 are up, down, left and right; each arm is tested on
    // its own, so opposite arms can light together.
    const struct {
        QRectF rect;
        int bit;
    } arms[] = {{{-2, -8, 4, 6}, 4}, {{-2, 2, 4, 6}, 5}, {{-8, -2, 6, 4}, 6}, {{2, -2, 6, 4}, 7}};
    for (const auto& arm : arms) {
        const bool on = pressed(record, arm.bit);
        painter.setPen(QPen(on ? kArmPressedPen : kArmReleasedPen, 0.5));
        painter.setBrush(on ? kLit : kReleased);
        painter.drawRoundedRect(arm.rect, 0.7, 0.7);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kReleased);
    // The arms stop 2 units from the centre, and this square fills the 4 by 4 gap in the released
    // colour whatever is pressed.
    painter.drawRect(QRectF(-2, -2, 4, 4));
    painter.restore();
}

void drawPadRing(QPainter& painter, QPointF c, double radius)
{
    painter.setPen(QPen(kReleased, 0.7));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, radius, radius);
}

void drawGunLamp(QPainter& painter, const QRectF& rect, const Record& record)
{
    painter.setPen(Qt::NoPen);
    // Bit 2 lights the lamp as well as the trigger, while a set flag lights the lamp alone.
    painter.setBrush(record.flag != 0 || pressed(record, 2) ? kLamp : kReleased);
    painter.drawRoundedRect(rect, 0.5, 0.5);
}

bool triggerPulled(const Record& record)
{
    // Either bit counts as a pull; with bit 1 alone the trigger lights and the lamp depends on the
    // flag.
    return pressed(record, 1) || pressed(record, 2);
}

int sign(int value)
{
    // The difference of two comparisons gives 1 for 5, 0 for 0 and -1 for -3.
    return (value > 0) - (value < 0);
}

void drawMotionArrow(QPainter& painter, QPointF disc, double diameter, QPointF arrow, const Record& record)
{
    painter.setPen(QPen(kDiscPen, 0.6));
    painter.setBrush(kDisc);
    // disc is the circle's top-left corner, whereas arrow is the middle of the arrow's base. The
    // mouse passes (24.8,14.3) with diameter 8.4 and (29,18.5), which is exactly the circle's
    // centre.
    painter.drawEllipse(QRectF(disc.x(), disc.y(), diameter, diameter));
    const int sx = sign(record.x);
    const int sy = sign(record.y);
    // With no motion the disc stays empty, and the division below never meets a zero length.
    if (sx == 0 && sy == 0)
        return;
    // Dividing by the length keeps a diagonal arrow as long as a straight one: (1,-1) becomes
    // about (0.71,-0.71). The size of the motion is not shown, just its direction, with positive y
    // pointing down.
    const double length = std::hypot(double(sx), double(sy));
    const QPointF unit(sx / length, sy / length);
    // This is the direction turned a quarter, used to place the two base corners 1.8 to either
    // side.
    const QPointF across(-unit.y(), unit.x());
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLit);
    painter.drawPolygon(QPolygonF {arrow + 3.7 * unit, arrow + 1.8 * across, arrow - 1.8 * across});
}

QPainterPath megaDrivePadOutline()
{
    // The outline is symmetric about x = 29: each point on the right has a partner at 58 - x, such
    // as 56.4 and 1.6 at height 13.5. A change to one side needs its mirror image on the other.
    // Both Mega Drive pads share this path.
    QPainterPath path(QPointF(1.6, 13.5));
    path.cubicTo(2.8, 6.4, 15.8, 1, 29, 1);
    path.cubicTo(42.2, 1, 55.2, 6.4, 56.4, 13.5);
    path.cubicTo(57.4, 18.2, 54.3, 24.7, 50.5, 27.6);
    path.cubicTo(47, 30.1, 43, 29, 41.1, 25.7);
    path.cubicTo(38.8, 21.6, 35.4, 20.5, 29, 20.5);
    path.cubicTo(22.6, 20.5, 19.2, 21.6, 16.9, 25.7);
    path.cubicTo(15, 29, 11, 30.1, 7.5, 27.6);
    path.cubicTo(3.7, 24.7, 0.6, 18.2, 1.6, 13.5);
    path.closeSubpath();
    return path;
}

void drawMegaDrive3ButtonPad(QPainter& painter, const Record& record)
{
    drawDeviceBody(painter, megaDrivePadOutline());
    drawPadRing(painter, {14, 14.5}, 7.7);
    drawDirectionPad(painter, {14, 14.5}, 0.79, record);
    drawTurnedButton(painter, {41, 8}, {5.8, 2}, -26, pressed(record, 3));
    // From left to right the round buttons are bits 1, 0 and 8, so position does not follow bit
    // order. Bit 2 has no drawing here, in line with the mask in shownButtons.
    drawRoundButton(painter, {38.5, 18.1}, 2.8, pressed(record, 1));
    drawRoundButton(painter, {44.5, 15.3}, 2.8, pressed(record, 0));
    drawRoundButton(painter, {50.4, 13.1}, 2.8, pressed(record, 8));
}

void drawMegaDrive6ButtonPad(QPainter& painter, const Record& record)
{
    drawDeviceBody(painter, megaDrivePadOutline());
    drawPadRing(painter, {14, 14.5}, 7.5);
    drawDirectionPad(painter, {14, 14.5}, 0.77, record);
    drawTurnedButton(painter, {25, 11.8}, {5.5, 2.2}, 0, pressed(record, 3));
    // This pill is the one place where a pad draws bit 2.
    drawTurnedButton(painter, {42, 5.6}, {5, 1.6}, 18, pressed(record, 2));
    // The smaller upper row reads bits 10, 9 and 11 from left to right, and the larger lower row
    // bits 1, 0 and 8.
    drawRoundButton(painter, {36.5, 12.5}, 1.9, pressed(record, 10));
    drawRoundButton(painter, {42, 11}, 1.9, pressed(record, 9));
    drawRoundButton(painter, {47.5, 10}, 1.9, pressed(record, 11));
    drawRoundButton(painter, {38, 18.5}, 2.5, pressed(record, 1));
    drawRoundButton(painter, {44, 17}, 2.5, pressed(record, 0));
    drawRoundButton(painter, {50, 16}, 2.5, pressed(record, 8));
}

void drawMasterSystemPad(QPainter& painter, const Record& record)
{
    drawDeviceBody(painter, roundedRect(QRectF(1, 6, 56, 22), 1.7));
    painter.setPen(QPen(QColor(0xA6, 0x4C, 0x49), 0.65));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(3, 8.5, 52, 17));
    painter.setPen(Qt::NoPen);
    // darker(150) divides the brightness by 1.5, which sets the square apart from the released
    // arms drawn over it.
    painter.setBrush(kReleased.darker(150));
    painter.drawRect(QRectF(5.5, 10, 14, 14));
    drawDirectionPad(painter, {12.5, 17}, 0.73, record);
    drawRoundButton(painter, {39, 18.5}, 3.4, pressed(record, 0));
    drawRoundButton(painter, {49, 18.5}, 3.4, pressed(record, 8));
    // The pill ends at y = 3.9, above the body's top edge at 6, so it appears detached from the
    // pad.
    drawDeviceButton(painter, QRectF(25.5, 1.2, 7, 2.7), pressed(record, 3));
}

void drawGameGear(QPainter& painter, const Record& record)
{
    drawDeviceBody(painter, roundedRect(QRectF(1, 3, 56, 25), 6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x08, 0x14, 0x1D));
    // The dark rectangle is fixed decoration between the direction pad and the buttons; nothing in
    // the record changes it.
    painter.drawRoundedRect(QRectF(19, 7, 20, 15), 1.4, 1.4);
    drawDirectionPad(painter, {10, 15.5}, 0.64, record);
    drawDeviceButton(painter, QRectF(44, 6, 5, 2), pressed(record, 3));
    drawRoundButton(painter, {45.5, 17.5}, 2.6, pressed(record, 0));
    drawRoundButton(painter, {51.5, 14.5}, 2.6, pressed(record, 8));
}

void drawSg1000Pad(QPainter& painter, const Record& record)
{
    drawDeviceBody(painter, roundedRect(QRectF(1, 4, 56, 22), 3), QColor(0xB6, 0xB6, 0xA3, 0xF5));
    painter.setPen(QPen(kReleased, 0.75));
    painter.setBrush(kBody);
    painter.drawEllipse(QRectF(7.1, 7.6, 14.8, 14.8));
    drawDirectionPad(painter, {14.5, 15}, 0.74, record);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kReleased);
    painter.drawRect(QRectF(34, 6.6, 19, 2));
    // The rectangle is written as a centre minus half the size: a button of 4.9 by 7.2 centred at
    // (36,15), its neighbour 10 units to the right.
    drawDeviceButton(painter, QRectF(36 - 2.45, 15 - 3.6, 4.9, 7.2), pressed(record, 0));
    drawDeviceButton(painter, QRectF(46 - 2.45, 15 - 3.6, 4.9, 7.2), pressed(record, 8));
}

void drawLightPhaser(QPainter& painter, const Record& record)
{
    QPainterPath outline;
    outline.addPolygon(QPolygonF {QPointF(2, 5.5), QPointF(5, 3.5), QPointF(49, 3.5), QPointF(50, 2), QPointF(56, 4),
                                  QPointF(55, 9), QPointF(26, 11), QPointF(22.5, 15), QPointF(19, 15),
                                  QPointF(17, 27.5), QPointF(10.5, 27.5), QPointF(12.5, 13), QPointF(5, 10),
                                  QPointF(2, 9)});
    // addPolygon leaves the path open, so without this the outline would lack its last edge, from
    // (2,9) back to (2,5.5).
    outline.closeSubpath();
    drawDeviceBody(painter, outline);
    drawDeviceButton(painter, QRectF(19.3, 10.7, 3.2, 3), triggerPulled(record));
    drawGunLamp(painter, QRectF(52, 5, 2, 3), record);
}

void drawMenacer(QPainter& painter, const Record& record)
{
    QPainterPath outline;
    outline.addRoundedRect(QRectF(1.5, 5, 54, 9), 3, 3);
    outline.addRect(QRectF(30, 13, 7, 13));
    outline.addRoundedRect(QRectF(12, 13, 8, 10), 2, 2);
    // The three shapes overlap, for instance between y = 13 and 14. Under the path's default
    // odd-even rule those overlaps would be holes with edges drawn through them; simplified merges
    // the shapes into one outline.
    drawDeviceBody(painter, outline.simplified(), QColor(0x65, 0x6F, 0x77, 0xF5));
    drawGunLamp(painter, QRectF(3.3, 6.5, 2.6, 5), record);
    drawRoundButton(painter, {34.8, 14.5}, 1.65, triggerPulled(record));
    drawRoundButton(painter, {21.8, 7.7}, 1.7, pressed(record, 0));
    drawRoundButton(painter, {27.3, 7.7}, 1.7, pressed(record, 8));
    drawDeviceButton(painter, QRectF(34, 8, 5, 2.5), pressed(record, 3));
}

void drawJustifier(QPainter& painter, const Record& record)
{
    QPainterPath outline;
    outline.addRoundedRect(QRectF(2, 5, 46, 8), 2, 2);
    outline.addEllipse(QRectF(40, 3, 14, 14));
    outline.addRoundedRect(QRectF(28, 11, 11, 17), 2.5, 2.5);
    // The barrel, circle and grip overlap, so they are merged before being filled, as for the
    // Menacer.
    drawDeviceBody(painter, outline.simplified(), QColor(0x1F, 0x59, 0xA6, 0xF2));
    painter.setPen(QPen(QColor(0x19, 0x40, 0x7C), 0.7));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(29, 12.4, 9, 5.6), 2, 2);
    drawRoundButton(painter, {47, 10}, 2, pressed(record, 3));
    drawDeviceButton(painter, QRectF(24, 12.5, 3, 4), triggerPulled(record));
    drawGunLamp(painter, QRectF(3.5, 6.5, 2.6, 4.5), record);
}

void drawMegaMouse(QPainter& painter, const Record& record)
{
    drawDeviceBody(painter, roundedRect(QRectF(17, 2, 22, 27), 10));
    // The three upper buttons are bits 1, 0 and 8 from left to right; bit 3 is the wide one near
    // the bottom.
    drawDeviceButton(painter, QRectF(20.7, 6.7, 4.4, 7.3), pressed(record, 1));
    drawDeviceButton(painter, QRectF(26.8, 4.5, 4.4, 8.5), pressed(record, 0));
    drawDeviceButton(painter, QRectF(32.9, 6.7, 4.4, 7.3), pressed(record, 8));
    drawDeviceButton(painter, QRectF(26.4, 24, 5.2, 2), pressed(record, 3));
    drawMotionArrow(painter, {24.8, 14.3}, 8.4, {29, 18.5}, record);
}

void drawPaddle(QPainter& painter, const Record& record)
{
    drawDeviceBody(painter, roundedRect(QRectF(1, 2, 56, 26), 4), QColor(0xC1, 0xB7, 0xA0, 0xF5));
    drawDeviceButton(painter, QRectF(43, 2.8, 6, 2.8), pressed(record, 0));
    // The sums spell out corner plus radius, putting the centre at (46,18). Bit 0 lights this
    // button and the pill above it together.
    drawRoundButton(painter, {42.4 + 3.6, 14.4 + 3.6}, 3.6, pressed(record, 0));
    painter.setPen(QPen(QColor(0x8C, 0xA0, 0xAB), 0.8));
    painter.setBrush(QColor(0x0C, 0x17, 0x20));
    painter.drawEllipse(QRectF(8.2, 7.2, 17.6, 17.6));
    // Maps the full 16-bit range onto a 270 degree sweep: -32768 gives 225 degrees (lower left), 0
    // about 90 (straight up) and 32767 gives -45 (lower right). A rising x therefore turns the
    // pointer clockwise.
    const double degrees = 225.0 - 270.0 * (double(record.x) + 32768.0) / 65535.0;
    const double radians = degrees * M_PI / 180.0;
    const QPointF centre(17, 16);
    painter.setPen(QPen(kLit, 1.8, Qt::SolidLine, Qt::RoundCap));
    // The sine is negated because screen y grows downwards while the angle is measured
    // counter-clockwise. The start point (17,16) is the centre of the circle drawn above.
    painter.drawLine(centre, centre + QPointF(7 * std::cos(radians), -7 * std::sin(radians)));
}

void drawPico(QPainter& painter, const Record& record)
{
    drawDeviceBody(painter, roundedRect(QRectF(1, 3, 56, 25), 3));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kReleasedPen);
    // Draws 5 by 3 dots. Whole-number steps are exact in double, so the last column at 41 and the
    // last row at 19 are reached.
    for (double x = 25; x <= 41; x += 4)
        for (double y = 11; y <= 19; y += 4)
            painter.drawEllipse(QPointF(x, y), 0.5, 0.5);
    // The four directions are separate square keys here, but use the same bits 4 to 7 as
    // drawDirectionPad.
    const struct {
        QRectF rect;
        int bit;
    } keys[] = {{{9.5, 7, 3, 3}, 4}, {{9.5, 16, 3, 3}, 5}, {{5, 11.5, 3, 3}, 6}, {{14, 11.5, 3, 3}, 7}};
    for (const auto& key : keys)
        drawDeviceButton(painter, key.rect, pressed(record, key.bit));
    drawRoundButton(painter, {11, 24}, 3.2, pressed(record, 0), kRedReleased);
    // The pen shape consists of strokes without a fill, so bit 8 shows as a change of stroke
    // colour.
    const QColor pen = pressed(record, 8) ? kLit : kBodyPen;
    painter.setPen(QPen(pen, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(50, 24), QPointF(54, 10));
    painter.drawLine(QPointF(50, 24), QPointF(49, 26));
}

void drawSportsPad(QPainter& painter, const Record& record)
{
    drawDeviceBody(painter, roundedRect(QRectF(2, 4, 54, 24), 8));
    drawRoundButton(painter, {12, 21}, 3.2, pressed(record, 0), kRedReleased);
    drawRoundButton(painter, {22, 21}, 3.2, pressed(record, 8), kRedReleased);
    painter.setPen(QPen(kBodyPen, 0.7));
    painter.setBrush(QColor(0xDC, 0xB6, 0x2D));
    // The circle's centre is (41,17.5), where the direction line below starts.
    painter.drawEllipse(QRectF(33.5, 10, 15, 15));
    if (record.x == 0 && record.y == 0)
        return;
    painter.setPen(QPen(kLit, 1.4));
    // Just the signs of x and y count. The line is 4 units along each moving axis, so a diagonal
    // is about 5.7 long, unlike the mouse arrow with its fixed length.
    painter.drawLine(QPointF(41, 17.5), QPointF(41 + 4 * sign(record.x), 17.5 + 4 * sign(record.y)));
}

} // namespace

void drawInputDevice(QPainter& painter, const Record& record)
{
    // A device needs a case here and a mask in shownButtons, plus a branch in
    // InputDisplay::normalised if it draws coordinates or the flag. An unknown code other than 0
    // leaves its cell transparent but still takes a place in the strip.
    switch (record.code) {
    case PortCodeThreeButtonPad:
        return drawMegaDrive3ButtonPad(painter, record);
    case PortCodeSixButtonPad:
        return drawMegaDrive6ButtonPad(painter, record);
    case PortCodeMasterSystemPad:
        return drawMasterSystemPad(painter, record);
    case PortCodeGameGearPad:
        return drawGameGear(painter, record);
    case PortCodeSg1000Pad:
        return drawSg1000Pad(painter, record);
    case PortCodeLightPhaser:
        return drawLightPhaser(painter, record);
    case PortCodeMenacer:
        return drawMenacer(painter, record);
    case PortCodeJustifier:
        return drawJustifier(painter, record);
    case PortCodeMdMouse:
        return drawMegaMouse(painter, record);
    case PortCodeSmsPaddle:
        return drawPaddle(painter, record);
    case PortCodePico:
        return drawPico(painter, record);
    case PortCodeSportsPad:
        return drawSportsPad(painter, record);
    default:
        return;
    }
}
