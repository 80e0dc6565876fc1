// Draws the controller pictures of the controls page into PNG files at
// build time: a body for every controller and its buttons over the shapes
// that the diagram makes clickable.
//   vc_draw_controllers <output directory>
#include "input/controller_shapes.h"
#include "input/input_types.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Renders a fixed table of controller pictures, one PNG each, and stops at the first one that
// cannot be written. For each entry drawPicture() makes a transparent image, lets the entry's body
// function paint the housing, and then has drawButtons() lay the shapes from controllerShapes()
// and their labels on top. The bodies use absolute pixel coordinates, so they have to be kept in
// line with those shapes and with controllerPictureSize(). Helpers set pen and brush on the shared
// painter before each use and do not restore them.
const QColor kBodyDark(38, 40, 46);
const QColor kBodyMid(62, 65, 74);
const QColor kBodyLight(205, 207, 212);
const QColor kEdge(20, 21, 24);
const QColor kButton(28, 29, 33);
const QColor kButtonRim(120, 124, 134);
const QColor kLabel(232, 232, 236);
const QColor kAccentRed(190, 45, 45);

// One row of the table in main(), which is filled by position: reordering the fields breaks it.
// profile, sixButton and kind choose the button shapes, and kind alone the image size.
struct Picture {
    const char* file;
    int profile;
    bool sixButton;
    int kind;
    std::function<void(QPainter&)> body;
    // Keyed by ControllerShape::target. A shape whose target has no entry is drawn without text.
    QMap<int, QString> labels;
    QColor buttonColour = kButton;
};

// r is the corner radius in pixels for both directions. A side 600 high with r = 240 keeps 600 - 2
// * 240 = 120 pixels of straight edge.
QPainterPath rounded(double x, double y, double w, double h, double r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// Takes the bounding box, not centre and radius: oval(184, 313, 420, 420) is a circle of radius
// 210 around (394, 523).
QPainterPath oval(double x, double y, double w, double h)
{
    QPainterPath path;
    path.addEllipse(QRectF(x, y, w, h));
    return path;
}

void fillBody(QPainter& painter, const QPainterPath& path, const QColor& colour)
{
    // The pen is centred on the path, so 4 of its 8 pixels lie outside. A body that begins at x =
    // 40 is painted from x = 36, which needs that much room in the image.
    painter.setPen(QPen(kEdge, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPath(path);
}

void drawDetail(QPainter& painter, const QPainterPath& path, const QColor& colour, double pen = 4)
{
    painter.setPen(QPen(kEdge, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPath(path);
}

void drawCaption(QPainter& painter, const QRectF& rect, const QString& text, int pixels, const QColor& colour)
{
    QFont font = painter.font();
    // Sized in pixels, not points, so the text keeps its proportion to the drawing whatever
    // resolution the platform reports.
    font.setPixelSize(pixels);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, text);
}

void megaDrive6(QPainter& p)
{
    // The bar and the two round grips are merged into one outline. Drawn one by one, their edges
    // would show as lines across the body.
    const QPainterPath body
        = rounded(130, 200, 1276, 560, 260).united(oval(150, 300, 520, 560)).united(oval(880, 260, 560, 560));
    fillBody(p, body, kBodyDark);
    drawDetail(p, oval(190, 347, 330, 330), kBodyMid);
    drawDetail(p, rounded(940, 300, 540, 420, 200), kBodyMid);
    // Begins at y = 150, above the bar's top edge at 200, so part of it stands out from the
    // housing.
    drawDetail(p, rounded(1150, 150, 160, 94, 40), kBodyMid);
    drawCaption(p, QRectF(600, 300, 340, 60), QStringLiteral("MEGA DRIVE"), 40, kBodyLight);
}

void megaDrive3(QPainter& p)
{
    QPainterPath body;
    body.moveTo(200, 330);
    // The five curves run clockwise and the last ends on the starting point (200, 330), which
    // closes the outline without closeSubpath(). Moving the start means moving that end too.
    body.cubicTo(420, 230, 1100, 200, 1360, 300);
    body.cubicTo(1520, 360, 1480, 760, 1260, 770);
    // The lower edge rises to y = 700 at x = 768 between the two grips, which reach down to 770 at
    // the joints of the curves.
    body.cubicTo(1050, 780, 900, 700, 768, 700);
    body.cubicTo(640, 700, 480, 790, 290, 770);
    body.cubicTo(60, 750, 40, 400, 200, 330);
    fillBody(p, body, kBodyDark);
    drawDetail(p, oval(246, 372, 288, 288), kBodyMid);
    drawDetail(p, rounded(920, 380, 500, 330, 160), kBodyMid);
    drawCaption(p, QRectF(560, 420, 360, 60), QStringLiteral("MEGA DRIVE"), 38, kBodyLight);
}

void masterSystem(QPainter& p)
{
    fillBody(p, rounded(100, 300, 1336, 450, 40), kBodyDark);
    // Inset by 40 on every side: the body spans 100 to 1436 and 300 to 750, this plate 140 to 1396
    // and 340 to 710.
    drawDetail(p, rounded(140, 340, 1256, 370, 24), kBodyMid);
    drawDetail(p, rounded(900, 440, 540, 270, 20), kBodyDark, 3);
    // These digits belong to the body and do not come from the label map, so changing twoButtons
    // in main() leaves them as they are.
    drawCaption(p, QRectF(960, 660, 160, 40), QStringLiteral("1"), 34, kLabel);
    drawCaption(p, QRectF(1210, 660, 160, 40), QStringLiteral("2"), 34, kLabel);
    drawCaption(p, QRectF(560, 360, 380, 60), QStringLiteral("MASTER SYSTEM"), 38, kAccentRed);
}

void gameGear(QPainter& p)
{
    QPainterPath body = rounded(40, 220, 1456, 600, 240);
    fillBody(p, body, kBodyDark);
    // Frame and screen share the body's centre line at x = 768 (430 + 676 / 2 and 500 + 536 / 2).
    // The frame has to come first, as the screen is painted over it.
    drawDetail(p, rounded(430, 270, 676, 500, 30), kBodyMid);
    drawDetail(p, rounded(500, 330, 536, 380, 8), QColor(60, 90, 80));
    drawCaption(p, QRectF(500, 720, 536, 50), QStringLiteral("GAME GEAR"), 36, kBodyLight);
}

void sg1000(QPainter& p)
{
    fillBody(p, rounded(120, 240, 1296, 620, 60), kBodyDark);
    drawDetail(p, oval(184, 313, 420, 420), kBodyMid);
    // Concentric with the disc before it, both around (394, 523); the two must be moved together.
    drawDetail(p, oval(334, 463, 120, 120), kBodyDark);
    drawDetail(p, rounded(900, 460, 500, 300, 30), kBodyMid);
    // Reaches down to y = 920, past the body's lower edge at 860, and so stands out below the
    // housing.
    drawDetail(p, rounded(940, 800, 420, 120, 20), kBodyMid, 3);
    drawCaption(p, QRectF(660, 300, 260, 60), QStringLiteral("SG-1000"), 40, kBodyLight);
}

void pico(QPainter& p)
{
    fillBody(p, rounded(60, 160, 1416, 760, 80), QColor(230, 200, 60));
    drawDetail(p, rounded(560, 220, 700, 640, 30), QColor(250, 250, 240));
    drawDetail(p, rounded(150, 290, 320, 320, 60), QColor(60, 120, 200));
    drawCaption(p, QRectF(560, 500, 700, 60), QStringLiteral("PICO"), 60, QColor(200, 60, 60));
}

void phaser(QPainter& p)
{
    QPainterPath body;
    body.moveTo(230, 300);
    body.lineTo(1300, 300);
    // Each quadTo() rounds a corner by taking the sharp corner point as its control point, here
    // (1360, 300).
    body.quadTo(1360, 300, 1360, 360);
    body.lineTo(1360, 430);
    body.lineTo(760, 430);
    body.lineTo(700, 760);
    body.quadTo(690, 820, 630, 820);
    body.lineTo(480, 820);
    body.quadTo(430, 820, 440, 770);
    body.lineTo(500, 430);
    body.lineTo(230, 430);
    body.closeSubpath();
    fillBody(p, body, kBodyDark);
    drawDetail(p, rounded(520, 420, 190, 190, 60), kBodyMid);
    drawDetail(p, rounded(1300, 320, 60, 90, 10), kBodyMid);
}

void menacer(QPainter& p)
{
    QPainterPath body;
    body.moveTo(120, 360);
    body.lineTo(1420, 360);
    // Straight edges only. The outline goes along the top, then back along the underside, stepping
    // down to y = 700 for each of the two legs.
    body.lineTo(1420, 450);
    body.lineTo(1000, 450);
    body.lineTo(960, 700);
    body.lineTo(840, 700);
    body.lineTo(860, 450);
    body.lineTo(420, 450);
    body.lineTo(300, 700);
    body.lineTo(140, 700);
    body.lineTo(260, 450);
    body.lineTo(120, 450);
    body.closeSubpath();
    fillBody(p, body, kBodyDark);
    // Ends at 250 + 110 = 360, exactly on the top edge of the body, so it sits on the outline
    // without a gap.
    drawDetail(p, rounded(540, 250, 360, 110, 30), kBodyMid);
    drawDetail(p, rounded(820, 440, 140, 120, 40), kBodyMid);
}

void justifier(QPainter& p)
{
    QPainterPath body;
    body.moveTo(180, 260);
    body.lineTo(1260, 260);
    body.quadTo(1320, 260, 1320, 320);
    // The underside is not level: it falls from y = 420 at both ends to 460 where it meets the
    // grip.
    body.lineTo(1320, 420);
    body.lineTo(1080, 460);
    body.lineTo(1060, 820);
    body.quadTo(1055, 870, 1000, 870);
    body.lineTo(880, 870);
    body.quadTo(830, 870, 840, 820);
    body.lineTo(900, 460);
    body.lineTo(180, 420);
    body.closeSubpath();
    fillBody(p, body, QColor(40, 70, 150));
    drawDetail(p, rounded(940, 470, 140, 210, 40), kBodyMid);
    drawDetail(p, rounded(1090, 290, 124, 120, 40), kBodyMid);
}

void mouse(QPainter& p)
{
    QPainterPath body = rounded(480, 140, 576, 760, 260);
    fillBody(p, body, kBodyDark);
    drawDetail(p, rounded(640, 700, 250, 140, 60), kBodyMid);
    // The box has the body's x and width, so the centred text stays in the middle of the housing.
    drawCaption(p, QRectF(480, 480, 576, 80), QStringLiteral("MEGA MOUSE"), 40, kBodyLight);
}

void paddle(QPainter& p)
{
    fillBody(p, rounded(120, 150, 1300, 720, 60), kBodyDark);
    drawDetail(p, oval(220, 300, 500, 500), kBodyMid);
    // Both circles are centred on (470, 550), with radii 250 and 140.
    drawDetail(p, oval(330, 410, 280, 280), kBodyDark);
    drawDetail(p, rounded(1120, 180, 260, 130, 40), kBodyMid, 3);
    drawCaption(p, QRectF(760, 820, 500, 40), QStringLiteral("PADDLE CONTROL"), 30, kBodyLight);
}

void sportsPad(QPainter& p)
{
    fillBody(p, rounded(40, 80, 1070, 660, 60), kBodyDark);
    drawDetail(p, oval(90, 170, 280, 280), kBodyMid);
    // The ball and the ring around it share the centre (230, 310); moving one alone would make the
    // ring uneven.
    drawDetail(p, oval(130, 210, 200, 200), QColor(200, 80, 60));
    drawDetail(p, rounded(320, 490, 510, 240, 30), kBodyMid);
    drawCaption(p, QRectF(420, 150, 600, 70), QStringLiteral("SPORTS PAD"), 50, kBodyLight);
}

void drawButtons(QPainter& painter, const Picture& picture)
{
    const QList<ControllerShape> shapes = controllerShapes(picture.profile, picture.sixButton, picture.kind);
    // All shapes are painted before any label, so a shape that overlaps its neighbour cannot cover
    // the neighbour's text.
    for (const ControllerShape& shape : shapes) {
        painter.setPen(QPen(kButtonRim, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(picture.buttonColour);
        painter.drawPath(shape.path);
    }
    QFont font = painter.font();
    font.setBold(true);
    for (const ControllerShape& shape : shapes) {
        const QString label = picture.labels.value(shape.target);
        if (label.isEmpty())
            continue;
        const QRectF box = shape.path.boundingRect();
        // The shorter side sets the size so that text also fits narrow shapes, and words of three
        // or more letters get less: on a box 100 by 140, "B" is 50 pixels high and "START" 30.
        font.setPixelSize(int(std::min(box.height(), box.width()) * (label.size() > 2 ? 0.3 : 0.5)));
        painter.setFont(font);
        painter.setPen(kLabel);
        painter.drawText(box, Qt::AlignCenter, label);
    }
}

bool drawPicture(const Picture& picture, const QDir& directory)
{
    QImage image(controllerPictureSize(picture.kind), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this the area around the controller would be
    // noise instead of transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    picture.body(painter);
    drawButtons(painter, picture);
    // Painting has to be ended before the image is saved, as the painter is still active on it
    // until then.
    painter.end();
    const QString path = directory.filePath(QString::fromLatin1(picture.file));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QGuiApplication, which picks its platform plugin when constructed. With
    // "offscreen" the tool runs on a machine without a display, and the application object is
    // needed for the fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Checked after the application was built because that removes Qt's own options from argc and
    // argv. Wrong usage returns 2, a failed directory or picture 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(directory.path()))
        return 1;
    using namespace InputProfile;
    // The keys are shape targets, and the same target is labelled differently by controller: 0 is
    // "B" here, "1" in twoButtons and "M" on the mouse.
    const QMap<int, QString> mdSix {{0, "B"}, {1, "A"}, {8, "C"}, {9, "Y"}, {10, "X"}, {11, "Z"}, {2, "MODE"},
                                    {3, "START"}};
    const QMap<int, QString> mdThree {{0, "B"}, {1, "A"}, {8, "C"}, {3, "START"}};
    const QMap<int, QString> twoButtons {{0, "1"}, {8, "2"}};
    const QMap<int, QString> gameGearLabels {{0, "1"}, {8, "2"}, {3, "START"}};
    // A row may leave out the button colour and gets kButton. To set it, the labels before it must
    // be given too, if only as {}.
    const QList<Picture> pictures {
        {"md6.png", MegaDrive, true, DeviceKind::Pad, megaDrive6, mdSix},
        {"md3.png", MegaDrive, false, DeviceKind::Pad, megaDrive3, mdThree},
        {"sms.png", MasterSystem, true, DeviceKind::Pad, masterSystem, twoButtons},
        {"gg.png", GameGear, true, DeviceKind::Pad, gameGear, gameGearLabels},
        {"sg1000.png", Sg1000, true, DeviceKind::Pad, sg1000, {}, kAccentRed},
        {"pico.png", Pico, true, DeviceKind::Pad, pico, {}, QColor(200, 60, 60)},
        {"phaser.png", MasterSystem, true, DeviceKind::LightPhaser, phaser, {}},
        {"menacer.png", MegaDrive, true, DeviceKind::Menacer, menacer, {}},
        {"justifier.png", MegaDrive, true, DeviceKind::Justifier, justifier, {{3, "START"}}},
        {"mouse.png", MegaDrive, true, DeviceKind::MdMouse, mouse, {{1, "L"}, {0, "M"}, {8, "R"}, {3, "START"}}},
        {"paddle.png", MasterSystem, true, DeviceKind::SmsPaddle, paddle, {}, kAccentRed},
        {"sportspad.png", MasterSystem, true, DeviceKind::SportsPad, sportsPad, twoButtons},
    };
    for (const Picture& picture : pictures) {
        if (!drawPicture(picture, directory))
            return 1;
    }
    return 0;
}
