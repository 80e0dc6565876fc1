// The game view's shader hosting on an X server: the OpenGL child
// "gpuVideo", presets set while it runs, sprite ownership, parameters,
// screenshots of what the chain renders and the fall-back to raster. The
// GameViewWithoutGl tests run in a process without OpenGL contexts.
#include "video/game_view.h"
#include "video/ntsc_gpu_filter.h"
#include "video/ntsc_kernel.h"
#include "video/ntsc_raster_filter.h"
#include "video/shader_chain.h"
#include "video/shader_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One text holds both stages, selected by the VERTEX or FRAGMENT macro. The fragment stage turns
// each channel c into 1 - c, for example 35 into 220, which is what QImage::invertPixels does, so
// the result can be compared exactly.
const QByteArray kInvertShader = "#if defined(VERTEX)\n"
                                 "attribute vec4 VertexCoord;\nattribute vec4 TexCoord;\nuniform mat4 MVPMatrix;\n"
                                 "varying vec2 uv;\n"
                                 "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord.xy; }\n"
                                 "#elif defined(FRAGMENT)\nuniform sampler2D Texture;\nvarying vec2 uv;\n"
                                 "void main() { gl_FragColor = vec4(1.0 - texture2D(Texture, uv).rgb, 1.0); }\n"
                                 "#endif\n";

// An unset variable reads as an empty array and counts as a process with OpenGL. The value none
// keeps Qt's xcb plugin from loading a GL integration, and decides which of the two fixtures skips
// its tests.
bool withoutGl()
{
    return qgetenv("QT_XCB_GL_INTEGRATION") == "none";
}

QImage gameFrame(QSize size = QSize(32, 24))
{
    QImage frame(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Neighbouring pixels differ in every direction, so a shifted, flipped or scaled picture
        // does not compare equal. Pixel (10, 5) is (70, 45, 75), and the modulo wraps larger
        // products, such as 40 * 7 = 280 to 24.
        for (int x = 0; x < size.width(); ++x)
            frame.setPixel(x, y, qRgb(x * 7 % 256, y * 9 % 256, (x + y) * 5 % 256));
    }
    return frame;
}

// The CPU filter's picture of frame at the frame's own size.
QImage cpuScreenshot(const QImage& frame, int preset)
{
    // The frame's width alone picks the kernel variant, and the same flag has to go to the kernel,
    // the output width and the row filter.
    const bool megaDrive = ntscUsesMegaDrive(frame.width());
    const NtscKernel kernel = buildNtscKernel(preset, megaDrive);
    QImage out(ntscOutputWidth(frame.width(), megaDrive), frame.height(), QImage::Format_RGB32);
    // Each row is filtered separately. Format_RGB32 stores one aligned 32-bit value per pixel,
    // which is what allows the casts of the scan lines.
    for (int y = 0; y < frame.height(); ++y)
        ntscFilterRow(kernel, megaDrive, reinterpret_cast<const uint32_t*>(frame.constScanLine(y)), frame.width(),
                      reinterpret_cast<uint32_t*>(out.scanLine(y)));
    // The filtered rows do not have the frame's width, so the picture is brought back to the
    // native size that screenshots keep.
    return resampleByCentres(out, frame.size());
}

// Hosts the view as a child of a shown window. Members are destroyed in reverse order: the parent
// deletes the view first and the directory goes last, so shader files stay on disk as long as a
// view may use them.
class ShaderHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(640, 480);
        view = new GameView(&parent);
        view->resize(640, 480);
        parent.show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works on an
        // unexposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }

    // Runs the pending events after the hand-over, so the updates the new frame asked for have
    // been handled when this returns.
    void present(const QImage& frame, const QImage& ownership = QImage())
    {
        view->presentFrame(frame, 4.0 / 3.0, ownership, QRectF(), ScriptOverlayPointer());
        QCoreApplication::processEvents();
    }

    QString writeShader(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because the fatal form cannot be used in a function that returns
        // a value. The file is flushed and closed when it goes out of scope, before the caller
        // loads the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // Setting a preset does not make the chain available at once. Both pointers are tested on each
    // poll, since the shader view may not exist yet, and the wait gives up after 5 seconds.
    bool waitForGpu()
    {
        return QTest::qWaitFor([this] { return view->shaderView() && view->shaderView()->chain(); }, 5000);
    }

    QTemporaryDir dir;
    QWidget parent;
    GameView* view = nullptr;
};

class GameViewOnGpu : public ShaderHostTest {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the window is built; view stays null, and the test
        // body does not run.
        if (withoutGl())
            GTEST_SKIP() << "needs OpenGL contexts";
        ShaderHostTest::SetUp();
    }
};

TEST_F(GameViewOnGpu, DitherPresetAloneAsksForSpriteOwnership)
{
    // The spy has to be connected before the preset is set, or the request would be missed.
    QSignalSpy ownership(view, &GameView::spriteOwnershipRequested);
    QString error;
    ASSERT_TRUE(view->setShaderPreset(kDitherPresetPath, &error, 0)) << error.toStdString();
    ASSERT_TRUE(waitForGpu());
    EXPECT_EQ(view->shaderView()->objectName(), QStringLiteral("gpuVideo"));
    ASSERT_EQ(ownership.size(), 1);
    EXPECT_TRUE(ownership.last().at(0).toBool());
    // The ownership image has the size of the frame. Its content does not matter here, only
    // whether the view keeps it.
    QImage owner(32, 24, QImage::Format_Grayscale8);
    owner.fill(0);
    present(gameFrame(), owner);
    EXPECT_FALSE(view->spriteOwnershipImage().isNull());

    // A preset without need for ownership withdraws the request with false, and an ownership image
    // handed over after that is dropped.
    ASSERT_TRUE(view->setShaderPreset(kMmpxPresetPath, &error, 0)) << error.toStdString();
    EXPECT_FALSE(ownership.last().at(0).toBool());
    present(gameFrame(), owner);
    EXPECT_TRUE(view->spriteOwnershipImage().isNull());
    EXPECT_EQ(view->renderDisplayedFrame().size(), QSize(32, 24)) << "screenshots keep the native size";
}

TEST_F(GameViewOnGpu, ScreenshotIsWhatTheChainRenders)
{
    const QString path = writeShader(QStringLiteral("invert.glsl"), kInvertShader);
    QString error;
    ASSERT_TRUE(view->setShaderPreset(path, &error, 0)) << error.toStdString();
    ASSERT_TRUE(waitForGpu());
    present(gameFrame());
    // QImage compares formats as well as pixels, so the rendered picture is converted to RGB32
    // before it is held against the inverted frame.
    QImage expected = gameFrame();
    expected.invertPixels();
    EXPECT_EQ(view->renderDisplayedFrame().convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_EQ(view->shaderPresetPath(), path);
}

TEST_F(GameViewOnGpu, ParametersClampAndUnknownOnesAreRefused)
{
    QString error;
    ASSERT_TRUE(view->setShaderPreset(kDitherPresetPath, &error, 0));
    // Reads the parameter list afresh on each call, so it shows the stored value after each
    // setter. The chain is not waited for: the parameters have to be there once the preset is
    // taken.
    const auto value = [this] { return view->shaderParameters().first().value; };
    // A value out of range is accepted but stored as the limit, 7 as 1. NaN has no place in a
    // range and is refused, as is a name in the wrong case, and both leave 0.25 in place.
    EXPECT_TRUE(view->setShaderParameter(QStringLiteral("DITHER_STRENGTH"), 7.0f));
    EXPECT_FLOAT_EQ(value(), 1.0f);
    EXPECT_TRUE(view->setShaderParameter(QStringLiteral("DITHER_STRENGTH"), 0.25f));
    EXPECT_FALSE(view->setShaderParameter(QStringLiteral("DITHER_STRENGTH"), std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(view->setShaderParameter(QStringLiteral("dither_strength"), 0.5f));
    EXPECT_FLOAT_EQ(value(), 0.25f);
}

TEST_F(GameViewOnGpu, BrokenShaderIsRefusedWithItsLogAndTheOldPresetStays)
{
    QString error;
    ASSERT_TRUE(view->setShaderPreset(kDitherPresetPath, &error, 0));
    ASSERT_TRUE(waitForGpu());
    // The bare x makes the fragment stage fail to compile. The error then starts with the path on
    // a line of its own, followed by the log.
    const QString broken = writeShader(QStringLiteral("broken.glsl"), "#if defined(FRAGMENT)\nvoid main() { x }\n#endif\n");
    EXPECT_FALSE(view->setShaderPreset(broken, &error, 0));
    EXPECT_TRUE(error.startsWith(broken + QLatin1Char('\n'))) << error.toStdString();
    EXPECT_EQ(view->shaderPresetPath(), kDitherPresetPath);
}

TEST_F(GameViewOnGpu, RenderFailuresFallBackToRasterOnce)
{
    QString error;
    ASSERT_TRUE(view->setShaderPreset(kDitherPresetPath, &error, 0));
    ASSERT_TRUE(waitForGpu());
    QSignalSpy failed(view, &GameView::shaderFailed);
    // 16385 is one more than 16384 and is taken as over the texture limit, while a height of 2
    // keeps the image small in memory.
    const QImage tooWide = gameFrame(QSize(16385, 2));
    present(tooWide);
    // Gives the failing frame another chance to be drawn, and the next present a further one, to
    // show that repeated failures still end in a single message. This needs the shader view to be
    // still there.
    view->shaderView()->repaint();
    QCoreApplication::processEvents();
    present(tooWide);
    QTest::qWait(50);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().at(0).toString(), QStringLiteral("The video source exceeds the GPU texture size limit."));
    EXPECT_EQ(view->shaderView(), nullptr);
    EXPECT_TRUE(view->shaderPresetPath().isEmpty());
    // The view goes on taking frames after the fall-back, now without a shader view or a preset
    // path.
    present(gameFrame());
    EXPECT_EQ(view->grabDisplayedImage().size(), view->size()) << "raster goes on";
}

// The GPU pass and the CPU filter show the same pixels; a fall-back keeps
// the NTSC mode on the CPU, and a closed game frees the lookups.
TEST_F(GameViewOnGpu, NtscModeOnTheGpuAndAfterAFallBack)
{
    QString error;
    // An empty path with a non-zero mode selects the built-in NTSC pass without any shader file.
    ASSERT_TRUE(view->setShaderPreset(QString(), &error, 3)) << error.toStdString();
    ASSERT_TRUE(waitForGpu());
    const QImage frame = gameFrame(QSize(320, 224));
    present(frame);
    view->shaderView()->repaint();
    EXPECT_EQ(view->renderDisplayedFrame().convertToFormat(QImage::Format_RGB32), cpuScreenshot(frame, 3));
    // The pointer belongs to the chain, so it is used only before the fall-back below, which
    // removes the shader view.
    NtscGpuFilter* filter = view->shaderView()->chain()->ntscFilter();
    ASSERT_NE(filter, nullptr);
    EXPECT_NE(filter->lookupTexture(true), 0u);
    // Resetting frees the lookup textures, but the filter object stays and can be asked again. The
    // flag true matches the 320 pixel wide frame.
    view->resetPointerInput();
    EXPECT_EQ(filter->lookupTexture(true), 0u) << "game close frees the lookups";

    QSignalSpy failed(view, &GameView::shaderFailed);
    // The reset has dropped the frame, so one must be presented again for the fall-back to have
    // something to show.
    present(frame);
    view->fallBackToRaster(QStringLiteral("lost"));
    // No preset file was lost and the NTSC mode is still honoured, so the user is told nothing.
    EXPECT_EQ(failed.size(), 0);
    EXPECT_EQ(view->shaderView(), nullptr);
    EXPECT_EQ(view->shaderPreset().ntscPreset, 3);
    EXPECT_EQ(view->renderDisplayedFrame(), cpuScreenshot(frame, 3)) << "the CPU filter takes over";
    // A count of 1 also shows that the frames drawn by the GPU before did not pass through the CPU
    // filter.
    EXPECT_EQ(view->ntscRasterFilter().framesFiltered(), 1);
}

class GameViewWithoutGl : public ShaderHostTest {
protected:
    void SetUp() override
    {
        // The counterpart of GameViewOnGpu: the same binary has to be run once with and once
        // without OpenGL to cover both fixtures.
        if (!withoutGl())
            GTEST_SKIP() << "runs in a process without OpenGL contexts";
        ShaderHostTest::SetUp();
    }
};

TEST_F(GameViewWithoutGl, PresetFallsBackWithOneMessage)
{
    QSignalSpy failed(view, &GameView::shaderFailed);
    present(gameFrame());
    QTest::qWait(50);
    EXPECT_EQ(failed.size(), 0) << "no preset, no message";
    QString error;
    // The request itself is accepted here; creating the context fails later, in the event loop.
    // The caller therefore learns of it through shaderFailed and not through the return value or
    // error.
    ASSERT_TRUE(view->setShaderPreset(kDitherPresetPath, &error, 0));
    QTest::qWait(50);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().at(0).toString(),
              QStringLiteral("Cannot create an OpenGL video context. Raster rendering remains available."));
    EXPECT_TRUE(view->shaderPresetPath().isEmpty());
    EXPECT_EQ(view->shaderView(), nullptr);
    EXPECT_EQ(view->renderDisplayedFrame(), gameFrame());

    // The mode stays usable although the context cannot be created: the count remains at the
    // earlier message, and the CPU filter produces the picture.
    ASSERT_TRUE(view->setShaderPreset(QString(), &error, 2));
    QTest::qWait(50);
    EXPECT_EQ(failed.size(), 1) << "an NTSC mode alone fails silently";
    const QImage small = gameFrame(QSize(256, 192));
    present(small);
    EXPECT_EQ(view->renderDisplayedFrame(), cpuScreenshot(small, 2));
}

} // namespace

int main(int argc, char** argv)
{
    // The fixtures' QWidget members are constructed per test inside RUN_ALL_TESTS, so the
    // application must already exist and outlive them.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
