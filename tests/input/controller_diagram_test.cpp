// The controller diagram: regions of every drawn controller, the pause
// button and strips, colours of selection, capture and held buttons, and
// outlined copies of the pictures for a person to look at.
#include "input/controller_diagram.h"

#include "input/controller_shapes.h"
#include "input/game_buttons.h"
#include "tests/input/controls_page_fixture.h"
#include "tests/input/virtual_pad.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// The picture's base name and the three settings that select it. The same three values go to
// controllerShapes(), controllerPicturePath() and the diagram, so they must describe one device in
// all of them.
struct Shown {
    const char* picture;
    int profile;
    bool sixButton;
    int kind;
};

// Tests also pick entries by position: 0 is the six-button Mega Drive pad and 2 the Master System
// pad, so new rows belong at the end.
const Shown kControllers[] = {
    {"md6", 0, true, 0},     {"md3", 0, false, 0},      {"sms", 1, true, 0},       {"gg", 2, true, 0},
    {"sg1000", 3, true, 0},  {"pico", 4, true, 0},      {"phaser", 1, true, 1},    {"menacer", 0, true, 2},
    {"justifier", 0, true, 3}, {"mouse", 0, true, 4},   {"paddle", 1, true, 5},    {"sportspad", 1, true, 6},
};

// Pixels of rect within a small distance of colour: the outlines drawn.
int countColour(QWidget& widget, const QRect& rect, const QColor& colour)
{
    // grab() renders the widget even if it was never shown. The rectangle is read as image pixels,
    // which match widget coordinates at a device pixel ratio of 1. QRect's bottom() and right()
    // are its last row and column, hence the <= in the loops.
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The three channel differences are summed. Against (55, 183, 98) a pixel of (58, 180,
            // 95) differs by 9 and counts, while (59, 187, 102) differs by 12 and does not.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < 12)
                ++count;
        }
    }
    return count;
}

QList<int> targetsOf(const Shown& shown)
{
    QList<int> targets;
    for (const ControllerShape& shape : controllerShapes(shown.profile, shown.sixButton, shown.kind))
        targets.append(shape.target);
    return targets;
}

class ControllerDiagramTest : public ::testing::Test {
protected:
    ControllerDiagram diagram;

    // Makes every region of the controller a target and fixes the size at 410 by 300. The pause
    // button test reckons its click point from that size.
    void show(const Shown& shown)
    {
        diagram.setProfile(shown.profile);
        diagram.setSixButton(shown.sixButton);
        diagram.setDeviceKind(shown.kind);
        diagram.setTargets(targetsOf(shown));
        diagram.resize(410, 300);
    }

    QColor pixelAt(const QPointF& point)
    {
        return diagram.grab().toImage().pixelColor(point.toPoint());
    }

    int outlinePixels(const QRect& rect, const QColor& colour) { return countColour(diagram, rect, colour); }
};

// Shape paths are in picture coordinates and targetAt() takes widget coordinates, so each centre
// goes through pictureTransform() first. A shape whose bounding box centre lies nearer to another
// button would fail here.
TEST_F(ControllerDiagramTest, CentreOfEveryShapeGivesItsTarget)
{
    for (const Shown& shown : kControllers) {
        SCOPED_TRACE(shown.picture);
        show(shown);
        ASSERT_TRUE(diagram.hasPicture());
        EXPECT_EQ(controllerPicturePath(shown.profile, shown.sixButton, shown.kind),
                  QStringLiteral(":/controllers/%1.png").arg(QLatin1String(shown.picture)));
        for (const ControllerShape& shape : controllerShapes(shown.profile, shown.sixButton, shown.kind)) {
            const QPointF centre = diagram.pictureTransform().map(shape.path.boundingRect().center());
            EXPECT_EQ(diagram.targetAt(centre), shape.target) << shape.target;
        }
    }
}

// Regions are fixed picture coordinates, so a picture saved at another size would shift under
// them. The Sports Pad has a size constant of its own; the three-button pad is checked against the
// common design size.
TEST_F(ControllerDiagramTest, SportsPadPictureHoldsItsRegions)
{
    const QImage picture(QStringLiteral(":/controllers/sportspad.png"));
    ASSERT_EQ(picture.size(), kSportsPadPictureSize);
    for (const ControllerShape& shape : controllerShapes(1, true, DeviceKind::SportsPad))
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(picture.size())).contains(shape.path.boundingRect()));
    EXPECT_EQ(QImage(QStringLiteral(":/controllers/md3.png")).size(), kControllerDesignSize);
}

TEST_F(ControllerDiagramTest, BetweenCAndZTheNearerButtonWins)
{
    show(kControllers[0]);
    // The centres are C (1381, 540) and Z (1318, 381). The 0.4 point is (1355.8, 476.4), inside
    // C's rectangle. The 0.6 point is (1343.2, 444.6), in the gap between Z's lower edge at 440
    // and C's upper edge at 467, and must still go to Z.
    const QPointF c = QRectF(1308, 467, 146, 146).center();
    const QPointF z = QRectF(1259, 322, 118, 118).center();
    const QTransform transform = diagram.pictureTransform();
    EXPECT_EQ(diagram.targetAt(transform.map(c + (z - c) * 0.4)), 8);
    EXPECT_EQ(diagram.targetAt(transform.map(c + (z - c) * 0.6)), 11);
}

TEST_F(ControllerDiagramTest, MasterSystemPauseButtonEmitsThree)
{
    show(kControllers[2]);
    // Replaces the list that show() took from the shapes, so that target 3 is certainly among the
    // targets.
    diagram.setTargets({4, 5, 6, 7, 0, 8, 3});
    QSignalSpy clicked(&diagram, &ControllerDiagram::targetClicked);
    // Works out to (257, 250) in the 410 by 300 widget. A change to that size or to the layout of
    // the pause button has to be followed here.
    const QPoint pause((410 - 196) / 2 + 150, 300 - 66 + 16);
    EXPECT_EQ(diagram.targetAt(pause), 3);
    QTest::mouseClick(&diagram, Qt::RightButton, Qt::NoModifier, pause);
    EXPECT_TRUE(clicked.isEmpty()) << "a right click never emits";
    QTest::mouseClick(&diagram, Qt::LeftButton, Qt::NoModifier, pause);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 3);
}

TEST_F(ControllerDiagramTest, SelectionCaptureAndPressedColours)
{
    show(kControllers[0]);
    // The button's 146 by 146 rectangle grown by 40 picture pixels on each side, so an outline
    // drawn outside the button is counted as well.
    const QRect around = diagram.pictureTransform().mapRect(QRectF(1147 - 40, 506 - 40, 226, 226)).toRect();
    const QPointF b = diagram.pictureTransform().map(QPointF(1147 + 73, 506 + 30));
    EXPECT_EQ(outlinePixels(around, QColor(55, 183, 98)), 0);
    // The first argument is the target and the second tells whether it is being captured: false
    // gives the green outline, true the red one in its place.
    diagram.setSelection(0, false);
    EXPECT_GT(outlinePixels(around, QColor(55, 183, 98)), 20);
    diagram.setSelection(0, true);
    EXPECT_GT(outlinePixels(around, QColor(215, 62, 56)), 20);
    EXPECT_EQ(outlinePixels(around, QColor(55, 183, 98)), 0);
    const QColor unpressed = pixelAt(b);
    // Target -1 clears the selection, so what is drawn next comes from the pressed mask alone. Bit
    // 0 of the mask is target 0.
    diagram.setSelection(-1, false);
    diagram.setPressedMask(1);
    EXPECT_GT(outlinePixels(around, QColor(64, 180, 198)), 20);
    EXPECT_NE(pixelAt(b), unpressed);
    const QColor pressedOnly = pixelAt(b);
    // Holding wins for the fill and selection for the outline: the sampled pixel must stay exactly
    // as it was, while green appears around the button.
    diagram.setSelection(0, false);
    EXPECT_EQ(pixelAt(b), pressedOnly) << "a pressed and selected target has no selection fill";
    EXPECT_GT(outlinePixels(around, QColor(55, 183, 98)), 20);
}

TEST_F(ControllerDiagramTest, MissingPictureIsSaidAndNothingIsClickable)
{
    // No picture exists for this profile. The point asked about is the middle of the widget and
    // target 0 is listed, yet the answer has to be -1, the value for no target.
    diagram.setProfile(7);
    diagram.setTargets({0});
    diagram.resize(410, 300);
    EXPECT_FALSE(diagram.hasPicture());
    EXPECT_EQ(diagram.targetAt(QPointF(205, 150)), -1);
    const QImage shot = diagram.grab().toImage();
    // Given the grab's own size and format, because QImage treats images that differ in either as
    // unequal and the comparison would then pass without any notice drawn.
    QImage blank(shot.size(), shot.format());
    blank.fill(diagram.palette().color(QPalette::Base));
    EXPECT_NE(shot, blank) << "the notice is drawn";
}

// Writes every picture with its regions outlined beside the test program.
TEST_F(ControllerDiagramTest, SavesOutlinedPicturesForReview)
{
    const QDir out(QStringLiteral(VC_BIN_DIR "/controller-regions"));
    ASSERT_TRUE(QDir().mkpath(out.path()));
    for (const Shown& shown : kControllers) {
        QImage image(controllerPicturePath(shown.profile, shown.sixButton, shown.kind));
        ASSERT_FALSE(image.isNull()) << shown.picture;
        // QPainter cannot paint on indexed images, so the picture is converted before a painter is
        // opened on it.
        image = image.convertToFormat(QImage::Format_ARGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QList<int> targets = targetsOf(shown);
        // The regions are in picture coordinates and the painter works on the picture itself, so
        // no transform is applied. The set drops a target that several shapes repeat.
        for (const auto& region : buildTargetRegions(shown.profile, shown.sixButton, shown.kind,
                                                     QSet<int>(targets.begin(), targets.end()))) {
            painter.setPen(QPen(QColor(255, 0, 160), 4));
            painter.setBrush(QColor(255, 0, 160, 40));
            painter.drawPath(region.path);
            painter.drawText(region.path.boundingRect(), Qt::AlignTop | Qt::AlignLeft, QString::number(region.target));
        }
        // The painter must let go of the image before it is saved.
        painter.end();
        EXPECT_TRUE(image.save(out.filePath(QStringLiteral("%1.png").arg(QLatin1String(shown.picture)))));
    }
}

// Follows presses from the input manager through the page to its diagram, and counts pixels of the
// pressed colour to tell whether anything is lit.
class DiagramPreviewTest : public ControlsPageFixture {
protected:
    const QColor pressedColour {64, 180, 198};

    int pressedPixels(const QRect& rect) { return countColour(*page->diagram(), rect, pressedColour); }
    int pressedPixels() { return pressedPixels(page->diagram()->rect()); }
};

TEST_F(DiagramPreviewTest, VirtualPadPressLightsTheActiveProfileOnly)
{
    createInput();
    input->setKeyboardActive(true);
    VirtualPad pad("Corvisio Preview Pad");
    input->poll();
    createPage();
    QSignalSpy preview(input.get(), &InputManager::previewChanged);
    ControllerDiagram* diagram = page->diagram();
    const QRect around = diagram->pictureTransform().mapRect(QRectF(1147 - 40, 506 - 40, 226, 226)).toRect();
    pad.button(0, true);
    // The press reaches the page only through polling and the event loop, so both get several
    // turns before the signal and the picture are checked.
    for (int round = 0; round < 4; ++round) {
        input->poll();
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(preview.isEmpty());
    page->cancelCapture();
    // The first action (up) is selected; B is lit by the pad only.
    EXPECT_GT(pressedPixels(around), 20);

    // Shown while the game runs on the Mega Drive profile, the Master System
    // pad stays dark whatever its player presses.
    ASSERT_EQ(input->system(), InputProfile::MegaDrive);
    choose("profileBox", InputProfile::MasterSystem);
    // The baseline is taken after the profile change, since another picture may hold a different
    // number of pixels near the colour by itself.
    const int unlit = pressedPixels();
    // Emitted directly, without a poll, with all sixteen low bits set, so any button wrongly
    // accepted would show.
    emit input->previewChanged(0, 0xFFFF);
    EXPECT_EQ(pressedPixels(), unlit) << "another profile than the active one is never lit";
}

TEST_F(DiagramPreviewTest, PressesOfAnotherPlayerThanTheShownOneLightNothing)
{
    createPage();
    ASSERT_EQ(input->system(), InputProfile::MegaDrive);
    choose("profileBox", InputProfile::MegaDrive);
    choose("playerBox", 0);
    const int unlit = pressedPixels();
    emit input->previewChanged(1, 0xFFFF);
    EXPECT_EQ(pressedPixels(), unlit) << "the second player's buttons on the first player's pad";
    choose("playerBox", 1);
    // Switching to the second player must not light the presses that were ignored a moment ago.
    // The emission below then does light them, which shows that the equal counts above do not come
    // from a diagram that never changes.
    ASSERT_EQ(pressedPixels(), unlit);
    emit input->previewChanged(1, 0xFFFF);
    EXPECT_GT(pressedPixels(), unlit + 20) << "the shown player's buttons are lit";
}

} // namespace
