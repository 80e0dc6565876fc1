// The built program on a real X display without a window manager, where
// the window is never made active: the full-screen key check, and a game
// opened from the command line that runs.
#include "program_runner.h"
#include "toy_games.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

bool isBlack(QRgb pixel)
{
    return qRed(pixel) < 8 && qGreen(pixel) < 8 && qBlue(pixel) < 8;
}

// Where the game picture lies in a grab of the game view: the picture is
// centred on black, its middle row and column are never black.
QRect pictureRect(const QImage& view)
{
    const int midX = view.width() / 2;
    const int midY = view.height() / 2;
    int left = 0, right = view.width() - 1, top = 0, bottom = view.height() - 1;
    while (left < midX && isBlack(view.pixel(left, midY)))
        ++left;
    while (right > midX && isBlack(view.pixel(right, midY)))
        --right;
    while (top < midY && isBlack(view.pixel(midX, top)))
        ++top;
    while (bottom > midY && isBlack(view.pixel(midX, bottom)))
        --bottom;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The low 16 bits of the frame number the stand-in draws in its top rows
// (32 cells across, most significant first, light for a set bit), read
// where the 320 × 224 frame is scaled into the picture. The high cells lie
// under the toasts of the left column.
quint32 drawnFrameNumberLowBits(const QImage& view, const QRect& picture)
{
    quint32 value = 0;
    const int y = picture.top() + int(4.5 * picture.height() / 224.0);
    for (int cell = 16; cell < 32; ++cell) {
        const double frameX = (2 * cell + 1) * 320 / 64 + 0.5;
        const int x = picture.left() + int(frameX * picture.width() / 320.0);
        value = value << 1 | (qRed(view.pixel(x, y)) > 128 ? 1u : 0u);
    }
    return value;
}

// Pixels of the on-screen display's accent colour (cyan, the border of the
// pause box) where the left column's first box is drawn.
int accentPixelsTopLeft(const QImage& view)
{
    int found = 0;
    for (int y = 4; y < 60; ++y) {
        for (int x = 4; x < 160; ++x) {
            const QColor pixel = view.pixelColor(x, y);
            if (pixel.green() > 150 && pixel.blue() > 150 && pixel.red() < pixel.green() - 50)
                ++found;
        }
    }
    return found;
}

TEST(ProgramOnADisplay, FullScreenKeysPassAfterAboutFourSeconds)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    QTemporaryDir data;
    const ProgramRun run = runProgram({QStringLiteral("--data"), data.path(), QStringLiteral("--smoke-test"),
                                          QStringLiteral("--fullscreen"), QStringLiteral("--smoke-fullscreen-keys")},
        builtProgram(), programEnvironment(false));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_GE(run.elapsedMs, 3900);
}

// The window never becomes active, so pause on focus loss (on by default)
// never starts: the screenshot at two seconds shows the running game, with
// no pause box and well past its first frames.
TEST(ProgramOnADisplay, AGameFromTheCommandLineRunsInAWindowNeverActivated)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    QTemporaryDir data;
    const QString game = data.filePath(QStringLiteral("demo.md"));
    ASSERT_TRUE(writeDemoGame(game));
    const QString shot = data.filePath(QStringLiteral("shot.png"));
    const ProgramRun run = runProgram({QStringLiteral("--data"), data.filePath(QStringLiteral("fresh")),
                                          QStringLiteral("--core"), standInCore(), QStringLiteral("--smoke-test"),
                                          QStringLiteral("--screenshot"), shot, game},
        builtProgram(), programEnvironment(false));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QImage view = QImage(shot).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(view.isNull());
    EXPECT_EQ(accentPixelsTopLeft(view), 0) << "the pause box is shown";
    const QRect picture = pictureRect(view);
    ASSERT_GT(picture.width(), view.width() / 2);
    ASSERT_GT(picture.height(), view.height() / 2);
    // Two seconds at 60 frames a second, less the start-up.
    EXPECT_GE(drawnFrameNumberLowBits(view, picture), 30u);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
