// Shader presets through the whole window on an X server with the stand-in
// core: the retired preset of older settings starts the dither preset on
// "gpuVideo" and switches the core's sprite hints on; a user preset chosen
// through the file entry makes the screenshot the inverted frame; one that
// does not compile is reported with its log and changes nothing.
#include "session/emulation_session.h"
#include "support/gui_thread_spy.h"
#include "tests/ui/screen_support.h"
#include "tests/ui/scripted_prompts.h"
#include "ui/session_port.h"
#include "ui/startup_settings.h"
#include "video/game_view.h"
#include "video/ntsc_kernel.h"
#include "video/shader_chain.h"
#include "video/shader_preset.h"
#include "video/shader_view.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

// One source for both stages, told apart by the VERTEX and FRAGMENT defines. Each channel becomes
// 1 - c, so 255, 0, 64 turns into 0, 255, 191, the same as QImage::invertPixels, which lets the
// screenshot be compared exactly.
const QByteArray kInvertShader = "#if defined(VERTEX)\n"
                                 "attribute vec4 VertexCoord;\nattribute vec4 TexCoord;\nuniform mat4 MVPMatrix;\n"
                                 "varying vec2 uv;\n"
                                 "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord.xy; }\n"
                                 "#elif defined(FRAGMENT)\nuniform sampler2D Texture;\nvarying vec2 uv;\n"
                                 "void main() { gl_FragColor = vec4(1.0 - texture2D(Texture, uv).rgb, 1.0); }\n"
                                 "#endif\n";

class ShaderScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = data.filePath(QStringLiteral("demo.md"));
        ASSERT_TRUE(writeBuiltInGame(game));
        logPath = data.filePath(QStringLiteral("standin.log"));
        // The environment is written only while no emulation thread runs: a
        // write can move it under that thread's getenv.
        qputenv("VCSTANDIN_LOG_FILE", logPath.toLocal8Bit());
        startSession();
    }

    void startSession()
    {
        session = std::make_unique<EmulationSession>(QStringLiteral(VC_CORE_DIR "/vcstandin_libretro.so"), data.path());
        port = std::make_unique<SessionPort>(session.get());
    }

    // The port was given a raw pointer to the session, so it has to go first.
    void stopSession()
    {
        port.reset();
        session.reset();
    }

    // Read by the stand-in when it is loaded.
    void restartSessionWithStandInControls(const QByteArray& controls)
    {
        // Call this before a window is created: a window is built on the port, which is replaced
        // here.
        stopSession();
        qputenv("VCSTANDIN_CONTROLS", controls);
        startSession();
    }

    void TearDown() override
    {
        // The window goes before the port it was built on, and the variables are cleared once the
        // session has ended. The tests share one process, so a value left behind would reach the
        // next test's core.
        window.reset();
        stopSession();
        qunsetenv("VCSTANDIN_LOG_FILE");
        qunsetenv("VCSTANDIN_CONTROLS");
    }

    QString settingsPath() const { return data.filePath(QStringLiteral("settings.ini")); }
    QVariant stored(const QString& key) const { return QSettings(settingsPath(), QSettings::IniFormat).value(key); }

    // The file is closed on return, so the text is on disk before a caller uses the path. EXPECT
    // is used because ASSERT cannot return from a function that has a result.
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = data.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // A log that does not exist yet reads as empty, so a polling caller just tries again.
    QString standInLog() const
    {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir data;
    QString game;
    QString logPath;
    std::unique_ptr<EmulationSession> session;
    std::unique_ptr<SessionPort> port;
    ScriptedPrompts prompts;
    std::unique_ptr<MainWindow> window;
    // Not owned: it is the window's central widget and has to be fetched again after the window is
    // rebuilt.
    GameView* view = nullptr;
};

TEST_F(ShaderScreen, PresetsRunOnTheGpuAndScreenshotsShowTheirPicture)
{
    {
        // The inner block ends the QSettings object, which writes the file before the window reads
        // it.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("view/shaderPreset"), QStringLiteral(":/shaders/gdapt.glslp"));
        settings.setValue(shaderParameterGroup(QStringLiteral(":/shaders/gdapt.glslp")) + "STRENGTH", 0.5);
    }
    // Set up before the game is opened, so that the signal cannot be missed.
    GuiThreadSpy loaded(session.get(), &EmulationSession::gameLoaded);
    window = std::make_unique<MainWindow>(*port, prompts, data.path(), false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    view = qobject_cast<GameView*>(window->centralWidget());
    // Checked before a game is opened: the old path is replaced at start-up, and the parameter
    // stored under it is dropped.
    EXPECT_EQ(stored("view/shaderPreset").toString(), kDitherPresetPath);
    EXPECT_FALSE(QSettings(settingsPath(), QSettings::IniFormat)
                     .contains(shaderParameterGroup(QStringLiteral(":/shaders/gdapt.glslp")) + "STRENGTH"));

    window->openGame(game, true);
    ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty() && view->hasFrame(); }));
    auto* gpu = window->findChild<ShaderView*>(QStringLiteral("gpuVideo"));
    ASSERT_NE(gpu, nullptr);
    ASSERT_TRUE(waitFor([&] { return gpu->chain() != nullptr; }));
    EXPECT_EQ(view->shaderPresetPath(), kDitherPresetPath);
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("shaderDither"))->isChecked());
    // The log is written on the core's side, so the hint is polled for and not checked once.
    ASSERT_TRUE(waitFor([&] { return standInLog().contains(QStringLiteral("retro_vimocorvisio_sprite_hint_enable 1")); }));

    // A user preset that inverts the colours, chosen through the file entry.
    prompts.fileAnswers.push_back(write(QStringLiteral("invert.glsl"), kInvertShader));
    window->findChild<QAction*>(QStringLiteral("shaderLoadPreset"))->trigger();
    EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join('\n').toStdString();
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("shaderCustom"))->isChecked());
    ASSERT_TRUE(waitFor([&] { return standInLog().contains(QStringLiteral("retro_vimocorvisio_sprite_hint_enable 0")); }));

    window->saveScreenshot();
    // Image equality covers the size as well, so the screenshot must have the frame's own size,
    // not the window's. RGB32 takes alpha out of the comparison.
    QImage expected = view->currentFrame().convertToFormat(QImage::Format_RGB32);
    expected.invertPixels();
    const QStringList shots = QDir(data.filePath(QStringLiteral("screenshots"))).entryList(QDir::Files);
    ASSERT_EQ(shots.size(), 1);
    const QImage shot(data.filePath(QStringLiteral("screenshots/")) + shots.first());
    EXPECT_EQ(shot.convertToFormat(QImage::Format_RGB32), expected);

    // One that does not compile: its log in the box, the previous preset stays.
    const QString broken = write(QStringLiteral("broken.glsl"), "#if defined(FRAGMENT)\nvoid main() { <b>x }\n#endif\n");
    prompts.fileAnswers.push_back(broken);
    window->findChild<QAction*>(QStringLiteral("shaderLoadPreset"))->trigger();
    // The valid preset above gave no warning, so the single one here belongs to the broken file.
    // Its text starts with the path on a line of its own.
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings.first().startsWith(broken + QLatin1Char('\n')));
    EXPECT_EQ(prompts.warningTitles.first(), QStringLiteral("Шейдер"));
    EXPECT_EQ(view->shaderPresetPath(), data.filePath(QStringLiteral("invert.glsl")));
    EXPECT_EQ(stored("view/shaderPreset").toString(), data.filePath(QStringLiteral("invert.glsl")));
}

// Values chosen in the parameters dialog are kept per preset path and come
// back when the preset is applied again, also after a restart.
TEST_F(ShaderScreen, ParameterValuesAreKeptPerPresetPath)
{
    window = std::make_unique<MainWindow>(*port, prompts, data.path(), false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    view = qobject_cast<GameView*>(window->centralWidget());
    window->findChild<QAction*>(QStringLiteral("shaderDither"))->trigger();
    ASSERT_TRUE(window->findChild<QAction*>(QStringLiteral("shaderParameters"))->isEnabled());
    // Stands in for the user. It returns Rejected and the value is still expected in the settings,
    // so a change is stored when it is made, not when the dialog is accepted.
    prompts.dialogHandler = [](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("shaderParametersDialog"));
        auto* spin = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("DITHER_STRENGTH"));
        // ASSERT cannot be used in a lambda that returns int, hence the check and the separate
        // guard.
        EXPECT_NE(spin, nullptr);
        if (spin)
            spin->setValue(0.35);
        return int(QDialog::Rejected);
    };
    window->findChild<QAction*>(QStringLiteral("shaderParameters"))->trigger();
    const QString key = shaderParameterGroup(kDitherPresetPath) + QStringLiteral("DITHER_STRENGTH");
    // 64 characters for the path, one separator and the 15 letters of DITHER_STRENGTH.
    EXPECT_EQ(key.size(), QStringLiteral("view/shaderParameters/").size() + 64 + 1 + 15);
    EXPECT_NEAR(stored(key).toDouble(), 0.35, 1e-9);

    // Switching off empties the view's list, so the 0.35 seen after choosing the preset again must
    // come from the settings.
    window->findChild<QAction*>(QStringLiteral("shaderOff"))->trigger();
    EXPECT_TRUE(view->shaderParameters().isEmpty());
    window->findChild<QAction*>(QStringLiteral("shaderDither"))->trigger();
    EXPECT_NEAR(view->shaderParameters().first().value, 0.35f, 1e-6);

    // Without this reset the assignment below would build the second window while the first still
    // exists, which is no restart.
    window.reset();
    window = std::make_unique<MainWindow>(*port, prompts, data.path(), false);
    view = qobject_cast<GameView*>(window->centralWidget());
    EXPECT_NEAR(view->shaderParameters().first().value, 0.35f, 1e-6) << "restored after a restart";
}


// "view/ntscFilter" 3 restored at start shows the stand-in's test pattern
// through the NTSC filter: on the OpenGL child, or on the raster path when
// the process has no OpenGL (the NtscScreenWithoutGl run), the display
// rectangle holds the CPU filter's rows, each shown twice.
TEST_F(ShaderScreen, NtscModeShowsTheFilteredPattern)
{
    restartSessionWithStandInControls("test_pattern=1");
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("view/ntscFilter"), 3);
        settings.setValue(QStringLiteral("view/osd"), false);
        settings.setValue(QStringLiteral("view/aspect"), 1);
        settings.setValue(QStringLiteral("view/integer"), true);
    }
    GuiThreadSpy loaded(session.get(), &EmulationSession::gameLoaded);
    window = std::make_unique<MainWindow>(*port, prompts, data.path(), false);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    view = qobject_cast<GameView*>(window->centralWidget());
    // Adds to the window what the view lacks: if the window is 30 pixels taller than the view, it
    // becomes 630 high. The X server may apply the size later, hence the wait.
    window->resize(window->size() + QSize(1000, 600) - view->size());
    ASSERT_TRUE(waitFor([&] { return view->size() == QSize(1000, 600); }));
    EXPECT_EQ(view->shaderPreset().ntscPreset, 3);

    window->openGame(game, true);
    ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty() && view->hasFrame(); }));
    // An unset variable reads as empty and counts as OpenGL, so the raster run has to set it to
    // "none".
    const bool onGpu = qgetenv("QT_XCB_GL_INTEGRATION") != "none";
    if (onGpu) {
        auto* gpu = window->findChild<ShaderView*>(QStringLiteral("gpuVideo"));
        ASSERT_NE(gpu, nullptr);
        ASSERT_TRUE(waitFor([&] { return gpu->chain() != nullptr; }));
    }
    // 320x224 fits 1000x600 twice as a whole multiple, giving 640x448. Centred, that leaves (1000
    // - 640) / 2 = 180 and (600 - 448) / 2 = 76.
    ASSERT_EQ(view->displayRect(), QRectF(180, 76, 640, 448));
    const QImage frame = view->currentFrame().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(frame.size(), QSize(320, 224));
    // Samples 32 rows of 64 pixels. A plain frame would make the comparison below say little, so
    // more than 8 colours are required.
    std::set<QRgb> colours;
    for (int y = 0; y < 224; y += 7) {
        for (int x = 0; x < 320; x += 5)
            colours.insert(frame.pixel(x, y));
    }
    ASSERT_GT(colours.size(), 8u) << "the test pattern";
    const NtscKernel kernel = buildNtscKernel(3, true);
    QImage expected(640, 448, QImage::Format_RGB32);
    for (int y = 0; y < 224; ++y) {
        ntscFilterRow(kernel, true, reinterpret_cast<const uint32_t*>(frame.constScanLine(y)), 320,
                      reinterpret_cast<uint32_t*>(expected.scanLine(2 * y)));
        // Scan lines are byte pointers, so the count is 640 pixels of 4 bytes.
        std::copy_n(expected.constScanLine(2 * y), 640 * 4, expected.scanLine(2 * y + 1));
    }
    // Gives the view time to paint. The frame was taken earlier than the grab, so the comparison
    // relies on a pattern that stays the same.
    QTest::qWait(100);
    const QImage shown = view->grabDisplayedImage().copy(180, 76, 640, 448).convertToFormat(QImage::Format_RGB32);
    // Counts all mismatches instead of stopping at the first, so a failure tells a stray pixel
    // from a wrong picture. No tolerance is allowed on either path.
    int differing = 0;
    for (int y = 0; y < 448; ++y) {
        for (int x = 0; x < 640; ++x)
            differing += shown.pixel(x, y) != expected.pixel(x, y);
    }
    EXPECT_EQ(differing, 0) << (onGpu ? "OpenGL view" : "raster path");
}

} // namespace

// The test program has its own main because widgets need a QApplication, which must exist before
// the first test and outlive the last.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
