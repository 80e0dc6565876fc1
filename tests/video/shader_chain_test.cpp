// The pass chain and program preparation on a real OpenGL context (Mesa's
// llvmpipe under Xvfb): pictures read back from framebuffers, the frame
// history, feedback, lookup textures, bindings and the limits.
#include "video/pass_program.h"
#include "video/shader_chain.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace {

// A pass whose fragment stage runs body; sampler and uniform declarations
// come with it.
QByteArray passSource(const QByteArray& declarations, const QByteArray& body)
{
    // Both stages live in one source and are told apart by the VERTEX and FRAGMENT defines, of
    // which one is set per compilation. Texture and uv are already declared for the fragment
    // stage, so declarations must not repeat them.
    return "#if defined(VERTEX)\n"
           "attribute vec4 VertexCoord;\nattribute vec4 TexCoord;\nuniform mat4 MVPMatrix;\nvarying vec2 uv;\n"
           "void main() { gl_Position = MVPMatrix * VertexCoord; uv = TexCoord.xy; }\n"
           "#elif defined(FRAGMENT)\nuniform sampler2D Texture;\nvarying vec2 uv;\n"
           + declarations + "\nvoid main() {\n" + body + "\n}\n#endif\n";
}

const QByteArray kIdentity = passSource("", "gl_FragColor = texture2D(Texture, uv);");
const QByteArray kInvert = passSource("", "gl_FragColor = vec4(1.0 - texture2D(Texture, uv).rgb, 1.0);");

// The fixed path matters: tests below expect error messages that start with "test.glsl".
ShaderPass pass(const QByteArray& source, ScaleType scale = ScaleSource)
{
    ShaderPass result;
    result.shaderPath = QStringLiteral("test.glsl");
    result.source = source;
    result.scaleTypeX = result.scaleTypeY = scale;
    return result;
}

ShaderPreset preset(QList<ShaderPass> passes)
{
    ShaderPreset result;
    result.path = QStringLiteral("test.glslp");
    result.passes = std::move(passes);
    return result;
}

// 4 x 4 with a distinct colour in every pixel.
QImage testFrame()
{
    // Red grows with x and green with y, so a flip or mirror in either direction changes the
    // picture. The corner (3, 3) is (180, 180, 110); no channel leaves 0 to 255.
    QImage frame(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            frame.setPixel(x, y, qRgb(x * 60, y * 60, 200 - x * 10 - y * 20));
    }
    return frame;
}

QImage solid(QColor colour, QSize size = QSize(4, 4))
{
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(colour);
    return frame;
}

// Gives each test a current OpenGL context on an offscreen surface and a 4 x 4 framebuffer
// standing for the screen. A test calls build() first and render() after it, since render() uses
// the chain that build() made.
class ShaderChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface.create();
        QSurfaceFormat format;
        // A request for at least 2.1; the driver may hand out a later version.
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::NoProfile);
        context.setFormat(format);
        ASSERT_TRUE(context.create());
        ASSERT_TRUE(context.makeCurrent(&surface));
        target = std::make_unique<QOpenGLFramebufferObject>(QSize(4, 4));
    }

    // GL objects can be deleted only while their context is current, so the chain and the
    // framebuffer go before doneCurrent().
    void TearDown() override
    {
        if (chain)
            chain->release();
        target.reset();
        context.doneCurrent();
    }

    bool build(const ShaderPreset& p, QString* message = nullptr)
    {
        // Every build starts from a new chain. Tests that build several times call release() on
        // the old one first, while the context is current.
        chain = std::make_unique<ShaderChain>();
        QString error;
        const bool built = chain->build(p, error);
        if (message)
            *message = error;
        return built;
    }

    QImage render(const QImage& frame, quint64 number, QString* message = nullptr)
    {
        QString error;
        const bool rendered = chain->render(frame, target->handle(), target->size(), QRect(0, 0, 4, 4), number, 1, error);
        if (message)
            *message = error;
        // A failure counts against the test only if the caller did not ask for the message; tests
        // of refusals pass one and get a null image.
        EXPECT_TRUE(rendered || message) << error.toStdString();
        // toImage() turns OpenGL's bottom-up rows into top-down ones. The conversion gives the
        // format of testFrame(), so that images can be compared with ==.
        return rendered ? target->toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    std::unique_ptr<ShaderChain> chain;
};

QImage inverted(QImage image)
{
    image.invertPixels();
    return image;
}

TEST_F(ShaderChainTest, InvertThenIdentityKeepsTheTopRowOnTop)
{
    // Source and viewport are both 4 x 4, so the two scale types yield the same size and differ
    // only in route: the last pass draws to the target itself, or into a texture that is then
    // copied there. The picture has to be turned over exactly once on either route.
    const struct {
        const char* name;
        bool explicitLastScale;
        bool flips;
    } cases[] = {{"flip in the last pass", false, true}, {"flip in the copy", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderPass last = pass(kIdentity, c.explicitLastScale ? ScaleSource : ScaleViewport);
        last.explicitScale = c.explicitLastScale;
        ASSERT_TRUE(build(preset({pass(kInvert), last})));
        EXPECT_EQ(chain->flipsInLastPass(), c.flips);
        EXPECT_EQ(render(testFrame(), 1), inverted(testFrame()));
        chain->release();
    }
}

TEST_F(ShaderChainTest, PrevShowsThePreviousFrame)
{
    ASSERT_TRUE(build(preset({pass(passSource("uniform sampler2D PrevTexture;",
                                              "gl_FragColor = texture2D(PrevTexture, uv);"))})));
    // Prev alone needs one kept frame. The depth follows the oldest frame that is sampled: Prev6
    // in a later test needs seven.
    EXPECT_EQ(chain->historyDepth(), 1);
    // The shader shows the frame before the current one. Blue, sent under the repeated number 2,
    // leaves red as the previous frame but takes green's place as the current one, which is why
    // frame 3 shows blue and not green.
    render(solid(Qt::red), 1);
    EXPECT_EQ(render(solid(Qt::green), 2).pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(render(solid(Qt::blue), 2).pixelColor(1, 1), QColor(Qt::red)) << "a repeated number moves nothing";
    EXPECT_EQ(render(solid(Qt::white), 3).pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(render(solid(Qt::white), 1).pixelColor(1, 1), QColor(Qt::black)) << "a lower number zeroes the history";
}

TEST_F(ShaderChainTest, FeedbackReadsItsOwnPreviousOutput)
{
    ShaderPreset p = preset({pass(passSource("uniform sampler2D FeedbackTexture;",
                                             "gl_FragColor = vec4(texture2D(FeedbackTexture, uv).rgb + 0.25, 1.0);"))});
    p.feedbackPass = 0;
    ASSERT_TRUE(build(p));
    // The output has to be kept for the next frame to read, so the pass is not the one that draws
    // flipped onto the target.
    EXPECT_FALSE(chain->flipsInLastPass());
    // Each new frame adds 0.25, or 63.75 of 255, to the rounded output before it: 0 gives 64, then
    // 127.75 gives 128, then 191.75 gives 192. The repaint of frame 2 reads 64 again and so stays
    // at 128.
    EXPECT_EQ(qRed(render(testFrame(), 1).pixel(0, 0)), 64);
    EXPECT_EQ(qRed(render(testFrame(), 2).pixel(0, 0)), 128);
    EXPECT_EQ(qRed(render(testFrame(), 2).pixel(0, 0)), 128) << "a repaint does not swap";
    EXPECT_EQ(qRed(render(testFrame(), 3).pixel(0, 0)), 192);
}

TEST_F(ShaderChainTest, LookupTextureIsSampledWithItsFilterAndWrap)
{
    QTemporaryDir dir;
    // One black texel and one white one, sampled at x = 1.125, outside the texture. Repeating
    // wraps to 0.125, inside the black texel; clamping stops at the white edge. With linear
    // filtering 0.125 lies a quarter of a texel left of the black centre, so the white neighbour
    // that wraps round gives 0.25 * 255, about 64.
    QImage lut(2, 1, QImage::Format_RGB32);
    lut.setPixel(0, 0, qRgb(0, 0, 0));
    lut.setPixel(1, 0, qRgb(255, 255, 255));
    const QString path = dir.filePath("lut.png");
    ASSERT_TRUE(lut.save(path));
    const QByteArray sampling
        = passSource("uniform sampler2D mask;", "gl_FragColor = texture2D(mask, vec2(1.125, 0.5));");
    const struct {
        const char* name;
        bool linear;
        qint32 wrap;
        int red;
    } cases[] = {{"nearest, repeat", false, glwrap::kRepeat, 0},
                 {"nearest, edge", false, glwrap::kClampToEdge, 255},
                 {"linear, repeat", true, glwrap::kRepeat, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderPreset p = preset({pass(sampling)});
        p.luts.append(ShaderLut {QStringLiteral("mask"), path, c.linear, false, c.wrap});
        ASSERT_TRUE(build(p));
        // The tolerance allows for the limited precision of filter weights.
        EXPECT_NEAR(qRed(render(testFrame(), 1).pixel(0, 0)), c.red, 2);
        chain->release();
    }
}

TEST_F(ShaderChainTest, PassTwoBindsInputsInOrder)
{
    const QByteArray names[] = {"Orig", "PassPrev3", "Feedback", "Pass1", "PassPrev2", "Pass2", "PassPrev1", "Prev6"};
    QByteArray declarations;
    // Every sampler has to contribute to the output, because the GLSL compiler may drop an unused
    // uniform and its binding would vanish. Texture is declared by passSource() but not sampled
    // here, and the expected list has no entry for it.
    QByteArray sum = "vec4 s = vec4(0.0);\n";
    for (const QByteArray& name : names) {
        declarations += "uniform sampler2D " + name + "Texture;\n";
        sum += "s += texture2D(" + name + "Texture, uv);\n";
    }
    ShaderPreset p = preset({pass(kIdentity), pass(kIdentity), pass(passSource(declarations, sum + "gl_FragColor = s;"))});
    // An alias on its own adds no binding: the third pass declares no sampler of that name.
    p.passes[1].alias = QStringLiteral("LUMA");
    ASSERT_TRUE(build(p));
    const PassProgram& third = *chain->passPrograms().at(2);
    // Same order as names. PassPrevN counts back from the reading pass, here index 2: PassPrev1 is
    // output 1, PassPrev2 is output 0, and PassPrev3 steps before the first pass to the source
    // frame. PassN counts from one at the front, so Pass1 is output 0. Prev6 has history index 6.
    const QList<QPair<int, int>> expected = {{BindFrame, 0},      {BindFrame, 0},      {BindFeedback, 0},
                                             {BindPassOutput, 0}, {BindPassOutput, 0}, {BindPassOutput, 1},
                                             {BindPassOutput, 1}, {BindHistory, 6}};
    QList<QPair<int, int>> bound;
    for (const TextureBinding& binding : third.textureBindings)
        bound.append({binding.kind, binding.index});
    EXPECT_EQ(bound, expected);
    EXPECT_EQ(chain->historyDepth(), 7);
    EXPECT_TRUE(render(testFrame(), 1).isNull() == false);
}

TEST_F(ShaderChainTest, RefusedPrograms)
{
    ShaderPreset cube = preset({pass(passSource("uniform samplerCube sky;",
                                                "gl_FragColor = textureCube(sky, vec3(uv, 1.0));"))});
    ShaderPreset units = preset({pass(kIdentity)});
    QByteArray declarations;
    QByteArray sum = "vec4 s = vec4(0.0);\n";
    // All 32 lookups are sampled so that they stay active in the linked program. The limit of 32
    // in the expected message is that of the driver the test runs on.
    for (int i = 0; i < 32; ++i) {
        const QByteArray id = "lut" + QByteArray::number(i);
        declarations += "uniform sampler2D " + id + ";\n";
        sum += "s += texture2D(" + id + ", uv);\n";
        // No such file exists, yet the expected error is about units: they are counted before
        // lookup pictures are read.
        units.luts.append(ShaderLut {QString::fromLatin1(id), QStringLiteral("none.png")});
    }
    units.passes[0].source = passSource(declarations, sum + "gl_FragColor = s;");
    const struct {
        const char* name;
        ShaderPreset preset;
        QString message;
    } cases[] = {
        {"samplerCube", cube, QStringLiteral("test.glsl\nUnsupported GLSL sampler type or array: sky.")},
        {"33 units", units, QStringLiteral("test.glsl\nShader needs 33 texture units, but this GPU supports 32.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(build(c.preset, &error));
        EXPECT_EQ(error.toStdString(), c.message.toStdString());
        // The build has failed at this point, so release() must also cope with a chain that was
        // only partly set up.
        chain->release();
    }
}

TEST_F(ShaderChainTest, CompileLogComesWithTheShaderPath)
{
    QString error;
    // Compiles as preprocessor input but uses an undeclared name, so the failure comes from the
    // GLSL compiler and carries its log.
    EXPECT_FALSE(build(preset({pass("#if defined(FRAGMENT)\nvoid main() { broken }\n#endif\n")}), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("test.glsl\n"))) << error.toStdString();
    // The path and its line break take 10 characters; more than 12 means that log text follows
    // them.
    EXPECT_GT(error.size(), 12);
}

TEST_F(ShaderChainTest, Limits)
{
    ASSERT_TRUE(build(preset({pass(kIdentity)})));
    QString error;
    // One pixel wider than 16384. The limit is met in render(), since the size of the source is
    // not known when the chain is built.
    EXPECT_TRUE(render(solid(Qt::red, QSize(16385, 1)), 1, &error).isNull());
    EXPECT_EQ(error, QStringLiteral("The video source exceeds the GPU texture size limit."));
    chain->release();

    QTemporaryDir dir;
    // At four bytes a pixel, 4096 x 4096 is 64 MiB. Two of them fill the 128 MiB budget to the
    // last byte, so whatever is needed beyond the base pictures goes over it.
    QImage big(4096, 4096, QImage::Format_RGB32);
    big.fill(Qt::gray);
    const QString path = dir.filePath("big.png");
    ASSERT_TRUE(big.save(path));
    ShaderPreset heavy = preset({pass(passSource("uniform sampler2D a;\nuniform sampler2D b;",
                                                 "gl_FragColor = texture2D(a, uv) + texture2D(b, uv);"))});
    heavy.luts = {ShaderLut {QStringLiteral("a"), path, true, true}, ShaderLut {QStringLiteral("b"), path, true, true}};
    EXPECT_FALSE(build(heavy, &error));
    EXPECT_EQ(error, QStringLiteral("Shader textures exceed the 128 MiB video memory budget."));
}

// A FIFO or a device named as a lookup texture is refused without waiting
// for a writer or reading without end; a link to a picture is followed.
TEST_F(ShaderChainTest, LookupTexturesAreReadFromRegularFilesOnly)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.png");
    // Mode 0600 lets the test's own user read the pipe, so the refusal is due to the kind of file
    // and not to its permissions.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QImage lut(2, 1, QImage::Format_RGB32);
    lut.fill(Qt::white);
    ASSERT_TRUE(lut.save(dir.filePath("lut.png")));
    ASSERT_TRUE(QFile::link(dir.filePath("lut.png"), dir.filePath("link.png")));
    // x = 0.25 is the centre of the left of two texels, so filtering does not blur the value.
    const ShaderPass sampling
        = pass(passSource("uniform sampler2D mask;", "gl_FragColor = texture2D(mask, vec2(0.25, 0.5));"));
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        ShaderPreset p = preset({sampling});
        p.luts.append(ShaderLut {QStringLiteral("mask"), path});
        QString error;
        EXPECT_FALSE(build(p, &error)) << path.toStdString();
        // Both paths give the same message, naming the path as it stands in the preset.
        EXPECT_EQ(error, QStringLiteral("Invalid or oversized shader texture: %1").arg(path));
        chain->release();
    }
    ShaderPreset linked = preset({sampling});
    linked.luts.append(ShaderLut {QStringLiteral("mask"), dir.filePath("link.png"), false});
    QString error;
    ASSERT_TRUE(build(linked, &error)) << error.toStdString();
    // White comes from the linked picture; testFrame() has black with some blue at (0, 0).
    EXPECT_EQ(render(testFrame(), 1).pixel(0, 0), qRgb(255, 255, 255));
}

// A chain without history renders many frames without touching history
// textures, and steady frames create no GL objects.
TEST_F(ShaderChainTest, NoHistoryRunsCleanAndCreatesNothingPerFrame)
{
    ASSERT_TRUE(build(preset({pass(kInvert), pass(kIdentity, ScaleViewport)})));
    EXPECT_EQ(chain->historyDepth(), 0);
    const QImage frame = testFrame();
    render(frame, 1);
    // Counted after the first frame, because objects that depend on the frame's size can be made
    // only once a frame is there.
    const int created = chain->objectsCreated();
    QString error;
    for (quint64 number = 2; number <= 1000; ++number)
        ASSERT_TRUE(chain->render(frame, target->handle(), target->size(), QRect(0, 0, 4, 4), number, 1, error));
    EXPECT_EQ(chain->objectsCreated(), created);
    EXPECT_EQ(target->toImage().convertToFormat(QImage::Format_RGB32), inverted(frame));
}

// The built-in presets build on every context version (also under a 2.1
// override); the dither preset blends a one-pixel stripe pattern and leaves
// pixels alone that the uploaded ownership marks as sprite pixels.
TEST_F(ShaderChainTest, BuiltInPresets)
{
    ShaderPreset mmpx;
    QString error;
    ASSERT_TRUE(loadShaderPreset(kMmpxPresetPath, mmpx, error));
    ASSERT_TRUE(build(mmpx, &error)) << error.toStdString();
    // A scaler that picks among neighbouring pixels has nothing but red to choose from here, so an
    // even picture must come out unchanged.
    EXPECT_EQ(render(solid(Qt::red), 1).pixelColor(2, 2), QColor(Qt::red));
    chain->release();

    ShaderPreset dither;
    ASSERT_TRUE(loadShaderPreset(kDitherPresetPath, dither, error));
    ASSERT_TRUE(build(dither, &error)) << error.toStdString();
    QImage stripes(8, 4, QImage::Format_RGB32);
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 4; ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    // The fixture's target is 4 x 4; the stripes get a framebuffer of their own size so that one
    // source pixel stays one output pixel.
    QOpenGLFramebufferObject wide(QSize(8, 4));
    // Returns the red value at (3, 1), a white stripe. Callers pass rising numbers so that each
    // call counts as a new frame and not as a repaint.
    const auto shade = [&](const QImage& ownership, quint64 number) {
        EXPECT_TRUE(chain->render(stripes, wide.handle(), wide.size(), QRect(0, 0, 8, 4), number, 1, error, ownership))
            << error.toStdString();
        return qRed(wide.toImage().pixel(3, 1));
    };
    // White blended evenly with its black neighbours is 127.5. At strength 0.5, set below without
    // rebuilding the chain, the result lies halfway between 255 and that: 191.25.
    EXPECT_NEAR(shade(QImage(), 1), 128, 1);
    QImage sprites(8, 4, QImage::Format_Grayscale8);
    sprites.fill(255);
    EXPECT_EQ(shade(sprites, 2), 255) << "sprite pixels stay";
    EXPECT_TRUE(chain->setParameter(QStringLiteral("DITHER_STRENGTH"), 0.5f));
    EXPECT_NEAR(shade(QImage(), 3), 191, 1);
}

// Plans sizes by arithmetic alone and needs no OpenGL context, hence no fixture.
TEST(PassSizes, VideoMemoryIsCountedIn64Bits)
{
    const struct {
        const char* name;
        double side;
        QString message;
    } cases[] = {
        {"8192 float", 8192, "The video source and shader passes exceed the 128 MiB video memory budget."},
        {"16384 float", 16384, "The video source and shader passes exceed the 128 MiB video memory budget."},
        {"16385", 16385, "Shader pass 1 exceeds the GPU texture size limit."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderPass floating = pass(kIdentity, ScaleAbsolute);
        floating.floatFramebuffer = true;
        floating.scaleX = floating.scaleY = c.side;
        QList<QSize> sizes;
        QString error;
        EXPECT_FALSE(planPassSizes({floating}, -1, PassSizeInput {QSize(320, 224), QSize(640, 480), 16384, 0, {}, false}, sizes, error));
        EXPECT_EQ(error, c.message);
    }
    QList<QSize> sizes;
    QString error;
    ShaderPass half = pass(kIdentity, ScaleSource);
    half.scaleX = 0.5;
    half.scaleY = 2.0;
    // The first pass scales its input: 3 * 0.5 = 1.5 becomes 2, and 224 * 2 = 448. The second
    // takes the viewport's 640 x 480 whatever its input is.
    ASSERT_TRUE(planPassSizes({half, pass(kIdentity, ScaleViewport)}, -1,
                              PassSizeInput {QSize(3, 224), QSize(640, 480), 16384, 0, {}, false}, sizes, error));
    EXPECT_EQ(sizes, (QList<QSize> {QSize(2, 448), QSize(640, 480)})) << "1.5 rounds away from zero";
}

TEST(ShaderSource, VersionLinesAndParameters)
{
    // The version line stands after a comment and a blank line, so it has to be looked for beyond
    // the first line. A source that names its version gets that one alone, even on a 4.5 context.
    const QByteArray own = "// comment\n\n#version 330\n#pragma parameter A \"a\" 1 0 2\nvoid main() {}\n";
    const PreparedShaderSource prepared = prepareShaderSource(own, 450, {});
    EXPECT_EQ(prepared.versions, QStringList {QStringLiteral("#version 330")});
    // GLSL wants #version ahead of everything but comments and blanks, so it is taken out of the
    // body and handed over apart, leaving room for defines in between.
    EXPECT_FALSE(prepared.body.contains("#version"));
    EXPECT_FALSE(prepared.body.contains("#pragma parameter"));
    EXPECT_TRUE(prepared.body.contains("void main"));
    // Without a version line, candidates depend on the context: 4.5 also offers 420 compatibility,
    // 3.3 does not, and 2.1 has nothing above 120.
    EXPECT_EQ(prepareShaderSource("void main() {}", 450, {}).versions,
              (QStringList {"#version 130", "#version 420 compatibility", "#version 120"}));
    EXPECT_EQ(prepareShaderSource("void main() {}", 330, {}).versions, (QStringList {"#version 130", "#version 120"}));
    EXPECT_EQ(prepareShaderSource("void main() {}", 210, {}).versions, (QStringList {"#version 120", "#version 110"}));
    ShaderPass aliased = pass(kIdentity);
    aliased.alias = QStringLiteral("LUMA");
    // An alias of any pass in the list becomes a define with _ALIAS appended, even when the shader
    // source itself is empty.
    EXPECT_TRUE(prepareShaderSource("", 450, {pass(kIdentity), aliased}).defines.endsWith("#define LUMA_ALIAS\n"));
}

} // namespace

int main(int argc, char** argv)
{
    // The GUI application is enough for offscreen surfaces and contexts, as no widgets are used.
    // It must exist before the fixture creates them.
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
