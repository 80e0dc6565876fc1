// The shader pass chain on the context's renderer (llvmpipe under Xvfb):
// frame time without passes, with the dither preset and with four passes
// keeping eight history frames, with the GL objects created per steady
// frame; and the load time of the built-in presets and of a 64-file preset
// of 2 MiB.
#include "video/shader_chain.h"
#include "video/shader_preset.h"

#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// One source serves both stages: the VERTEX or FRAGMENT macro selects the half that is compiled.
// The fragment stage blends 75 % of the current frame with 25 % of Prev7Texture, so a chain built
// from it has to keep old frames.
const QByteArray kPassthrough = "#if defined(VERTEX)\n"
                                "attribute vec4 VertexCoord;\nattribute vec4 TexCoord;\nuniform mat4 MVPMatrix;\n"
                                "varying vec2 uv;\n"
                                "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord.xy; }\n"
                                "#elif defined(FRAGMENT)\nuniform sampler2D Texture;\nuniform sampler2D Prev7Texture;\n"
                                "varying vec2 uv;\n"
                                "void main() { gl_FragColor = mix(texture2D(Texture, uv), texture2D(Prev7Texture, uv), "
                                "0.25); }\n#endif\n";

// The 160 yellow bars stand on the even columns, one pixel wide and 40 rows high, so they
// alternate with the blue background like a dither pattern.
QImage demoFrame()
{
    QImage frame(320, 224, QImage::Format_RGB32);
    frame.fill(QColor(0x20, 0x40, 0xA0));
    QPainter painter(&frame);
    for (int x = 0; x < 320; x += 2)
        painter.fillRect(QRect(x, 100, 1, 40), Qt::yellow);
    return frame;
}

// Kind 1 loads the dither preset from its path and kind 2 is put together in memory. Kind 0
// matches neither branch and returns a preset without passes, which is the baseline.
ShaderPreset chainPreset(int kind)
{
    ShaderPreset preset;
    QString error;
    if (kind == 1) {
        loadShaderPreset(kDitherPresetPath, preset, error);
    } else if (kind == 2) {
        preset.path = QStringLiteral("four.glslp");
        for (int i = 0; i < 4; ++i) {
            ShaderPass pass;
            pass.shaderPath = QStringLiteral("pass.glsl");
            pass.source = kPassthrough;
            // Passes 0 to 2 scale from their source, and pass 3 scales to the viewport, which is
            // 960x720 in ChainFrame.
            pass.scaleTypeX = pass.scaleTypeY = i == 3 ? ScaleViewport : ScaleSource;
            preset.passes.append(pass);
        }
    }
    return preset;
}

// Needs a running QGuiApplication. The surface is declared before the context, so the context is
// destroyed first, while the surface it is current on still exists.
struct GlSetup {
    GlSetup()
    {
        surface.create();
        context.create();
        context.makeCurrent(&surface);
    }
    QOffscreenSurface surface;
    QOpenGLContext context;
};

// Made in main so that it goes before the application does.
GlSetup* glContext = nullptr;

void ChainFrame(benchmark::State& state)
{
    GlSetup& gl = *glContext;
    // GlSetup does not report a failed creation itself; it shows here as an invalid context,
    // before any GL call is made.
    if (!gl.context.isValid()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ShaderChain chain;
    QString error;
    if (!chain.build(chainPreset(int(state.range(0))), error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    QOpenGLFramebufferObject target(QSize(960, 720));
    const QImage frame = demoFrame();
    quint64 number = 1;
    // Ten frames are more than the eight of history, so objects made while the history fills are
    // created before the count below is read. The number rises with every call, here and in the
    // timed loop, so the chain sees one continuous sequence.
    for (int warm = 0; warm < 10; ++warm)
        chain.render(frame, target.handle(), target.size(), QRect(0, 0, 960, 720), number++, 1, error);
    const int created = chain.objectsCreated();
    for (auto _ : state) {
        if (!chain.render(frame, target.handle(), target.size(), QRect(0, 0, 960, 720), number++, 1, error)) {
            state.SkipWithError(error.toUtf8().constData());
            break;
        }
        // Waits until the frame is really drawn. Without it an iteration could end with commands
        // still queued and the time would cover little more than their submission.
        gl.context.functions()->glFinish();
    }
    state.counters["history"] = chain.historyDepth();
    // Only objects made after the warm-up count: 20 new ones over 10 iterations would give 2, and
    // a chain that reuses everything gives 0.
    state.counters["objects_per_frame"] = double(chain.objectsCreated() - created) / double(state.iterations());
    chain.release();
}
// Wall time, because llvmpipe rasterizes on worker threads whose CPU time the calling thread's
// clock does not contain.
BENCHMARK(ChainFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration loads both presets into fresh objects, so the reported time is the sum of the two
// loads.
void LoadBuiltIns(benchmark::State& state)
{
    for (auto _ : state) {
        ShaderPreset dither;
        ShaderPreset mmpx;
        QString error;
        benchmark::DoNotOptimize(loadShaderPreset(kDitherPresetPath, dither, error));
        benchmark::DoNotOptimize(loadShaderPreset(kMmpxPresetPath, mmpx, error));
    }
}
BENCHMARK(LoadBuiltIns)->Unit(benchmark::kMicrosecond);

// 64 preset files of 2 MiB together: a top preset referencing 63 others.
void LoadLargePreset(benchmark::State& state)
{
    QTemporaryDir dir;
    // The line is 56 bytes long, so 580 of them make 32,480 bytes of comments for each referenced
    // file.
    const QByteArray comments = QByteArray("# a comment line of a large preset file, padding it out\n").repeated(580);
    QByteArray top = "shaders = 1\nshader0 = a.glsl\n";
    for (int i = 0; i < 63; ++i) {
        // The file object ends with each turn of the loop, and its destructor flushes and closes
        // the file.
        QFile file(dir.filePath(QStringLiteral("r%1.glslp").arg(i)));
        file.open(QIODevice::WriteOnly);
        file.write(comments + "scale0 = 1\n");
        top += "#reference r" + QByteArray::number(i) + ".glslp\n";
    }
    QFile shader(dir.filePath(QStringLiteral("a.glsl")));
    shader.open(QIODevice::WriteOnly);
    shader.write(kPassthrough);
    // This object and topFile live until the function returns, so they are closed by hand;
    // otherwise their data could still sit in the write buffer when the loader reads the files.
    shader.close();
    QFile topFile(dir.filePath(QStringLiteral("top.glslp")));
    topFile.open(QIODevice::WriteOnly);
    topFile.write(top);
    topFile.close();
    qint64 bytes = 0;
    for (auto _ : state) {
        ShaderPreset preset;
        QString error;
        if (!loadShaderPreset(topFile.fileName(), preset, error)) {
            state.SkipWithError(error.toUtf8().constData());
            break;
        }
        // The 11 is the length of the "scale0 = 1" line with its newline. That gives 63 * 32,491
        // bytes plus the top file; a.glsl is not counted.
        bytes = 63 * (comments.size() + 11) + top.size();
    }
    state.counters["preset_bytes"] = double(bytes);
}
BENCHMARK(LoadLargePreset)->Unit(benchmark::kMillisecond);

} // namespace

// The benchmarks need the application and a current context, so both are made before any of them
// runs.
int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    GlSetup gl;
    glContext = &gl;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
