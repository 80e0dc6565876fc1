// The NTSC pass on real OpenGL contexts (Mesa's llvmpipe under Xvfb): the
// view's 2.1 context and a 3.2 core-profile one. The GPU must give exactly
// the CPU filter's pixels.
#include "video/ntsc_gpu_filter.h"
#include "video/ntsc_kernel.h"
#include "video/shader_chain.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

namespace {

// Gradients in every channel with a band of noise and a few solid boxes.
QImage testFrame(int width, int height)
{
    QImage frame(width, height, QImage::Format_RGB32);
    // Seeding with the width makes the noise repeat from run to run, so a failure can be
    // reproduced.
    std::mt19937 random {uint32_t(width)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The band is cut off in short frames: of 224 rows it covers 112 to 127, of 8 rows
            // only 4 to 7.
            const bool noise = y >= height / 2 && y < height / 2 + 16;
            // The random value fills the three colour bytes and the alpha byte is forced to 255.
            // The gradient divides by width - 1 and height - 1, so both sides must be at least 2.
            frame.setPixel(x, y, noise ? 0xFF000000u | (random() & 0xFFFFFFu)
                                       : qRgb(x * 255 / (width - 1), y * 255 / (height - 1), (x + y) & 255));
        }
    }
    QPainter painter(&frame);
    // In the frames of 8 or 2 rows both boxes start below the last row and are clipped away.
    painter.fillRect(QRect(10, 10, 40, 30), Qt::white);
    painter.fillRect(QRect(width - 50, 10, 40, 30), QColor(0xF0, 0x10, 0x80));
    return frame;
}

// Builds each kernel once per preset and variant and keeps it for the whole run. The reference
// stays good when more kernels are added, because inserting into a std::map does not move its
// elements.
const NtscKernel& cpuKernel(int preset, bool megaDrive)
{
    static std::map<std::pair<int, bool>, NtscKernel> kernels;
    auto found = kernels.find({preset, megaDrive});
    if (found == kernels.end())
        found = kernels.emplace(std::make_pair(preset, megaDrive), buildNtscKernel(preset, megaDrive)).first;
    return found->second;
}

// The reference picture: the CPU filter run row by row, with the variant chosen from the width
// just as apply chooses it for the GPU.
QImage cpuFiltered(const QImage& frame, int preset)
{
    const bool megaDrive = ntscUsesMegaDrive(frame.width());
    QImage out(ntscOutputWidth(frame.width(), megaDrive), frame.height(), QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y)
        ntscFilterRow(cpuKernel(preset, megaDrive), megaDrive, reinterpret_cast<const uint32_t*>(frame.constScanLine(y)),
                      frame.width(), reinterpret_cast<uint32_t*>(out.scanLine(y)));
    return out;
}

// One context to run the whole suite on; the version and profile are a request that SetUp checks
// after creation.
struct ContextKind {
    const char* name;
    int major;
    int minor;
    QSurfaceFormat::OpenGLContextProfile profile;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of ContextKind. It
// makes failures show the name instead of raw bytes.
void PrintTo(const ContextKind& kind, std::ostream* out)
{
    *out << kind.name;
}

// Members are destroyed in reverse order, so filter goes before the context and the context before
// its surface. The filter's OpenGL objects are released earlier, in TearDown, while the context is
// still current.
class NtscGpuFilterTest : public ::testing::TestWithParam<ContextKind> {
protected:
    void SetUp() override
    {
        surface.create();
        QSurfaceFormat format;
        format.setVersion(GetParam().major, GetParam().minor);
        format.setProfile(GetParam().profile);
        context.setFormat(format);
        ASSERT_TRUE(context.create());
        ASSERT_TRUE(context.makeCurrent(&surface));
        // A driver may grant another profile than the one asked for, which would leave one of the
        // two shader dialects untested without notice.
        ASSERT_EQ(context.format().profile() == QSurfaceFormat::CoreProfile,
                  GetParam().profile == QSurfaceFormat::CoreProfile)
            << "the shader dialect follows the profile";
        // The function pointers are resolved for the current context, so this has to follow
        // makeCurrent.
        gl.initializeOpenGLFunctions();
        gl.glGenTextures(1, &source);
    }

    void TearDown() override
    {
        // The texture name is made last in SetUp, so zero means that setup stopped early and
        // nothing needs releasing.
        if (source == 0)
            return;
        filter.release();
        gl.glDeleteTextures(1, &source);
        context.doneCurrent();
    }

    void upload(const QImage& frame)
    {
        gl.glBindTexture(GL_TEXTURE_2D, source);
        // QImage pads its rows to four bytes, which is the alignment named here.
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // A 32-bit RGB pixel lies in little-endian memory as blue, green, red, alpha, hence
        // GL_BGRA. Frame row 0 becomes texture row 0, with no flip.
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame.width(), frame.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                        frame.constBits());
    }

    bool apply(const QImage& frame, int preset, QString& error)
    {
        upload(frame);
        return filter.apply(source, frame.size(), preset, ntscUsesMegaDrive(frame.width()), error);
    }

    // The filter's output with its rows in texture order (row 0 = frame row 0).
    QImage readBack()
    {
        const QSize size = filter.outputSize();
        // Four bytes a pixel leave no padding at the end of a row, so glReadPixels can write
        // straight into the image.
        QImage image(size, QImage::Format_RGBA8888);
        GLuint framebuffer = 0;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, filter.outputTexture(), 0);
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        // The surface's own framebuffer is bound again before the temporary one is deleted, so
        // later calls do not draw into a leftover binding.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, context.defaultFramebufferObject());
        gl.glDeleteFramebuffers(1, &framebuffer);
        // Dropping alpha makes the comparison with the CPU picture one of colours only.
        return image.convertToFormat(QImage::Format_RGB32);
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    QOpenGLFunctions gl;
    NtscGpuFilter filter;
    GLuint source = 0;
};

// Returns -1 for images of different size, so a check against 0 fails on a wrong size too, without
// reading out of range.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

} // namespace

TEST_P(NtscGpuFilterTest, GivesExactlyTheCpuPixels)
{
    QString error;
    ASSERT_TRUE(filter.initialize(error)) << error.toStdString();
    // The two widths select different variants: 320 doubles to 640, while 256 becomes 602. Running
    // every preset on one filter also tests switching between them.
    for (const QSize size : {QSize(320, 224), QSize(256, 192)}) {
        const QImage frame = testFrame(size.width(), size.height());
        for (int preset = 2; preset <= 4; ++preset) {
            SCOPED_TRACE(testing::Message() << size.width() << " preset " << preset);
            ASSERT_TRUE(apply(frame, preset, error)) << error.toStdString();
            EXPECT_EQ(filter.outputSize(), size.width() == 320 ? QSize(640, 224) : QSize(602, 192));
            EXPECT_EQ(differingPixels(readBack(), cpuFiltered(frame, preset)), 0);
        }
    }
}

TEST_P(NtscGpuFilterTest, TextureSizeLimits)
{
    QString error;
    // The limit has to be set before initialize, which is what refuses it, so this case needs a
    // filter of its own.
    NtscGpuFilter small;
    small.setTextureSizeLimit(1024);
    EXPECT_FALSE(small.initialize(error));
    EXPECT_EQ(error, QStringLiteral("NTSC needs 2048-pixel lookup textures."));
    small.release();

    filter.setTextureSizeLimit(8192);
    ASSERT_TRUE(filter.initialize(error)) << error.toStdString();
    // 4096 pixels double to 8192, exactly the limit; the next check is one input pixel wider and
    // is refused.
    EXPECT_TRUE(apply(testFrame(4096, 2), 2, error)) << error.toStdString();
    EXPECT_EQ(filter.outputSize(), QSize(8192, 2));
    EXPECT_FALSE(apply(testFrame(4097, 2), 2, error));
    EXPECT_EQ(error, QStringLiteral("Invalid NTSC input size or uninitialized GPU filter."));
    EXPECT_FALSE(filter.apply(0, QSize(320, 224), 2, true, error)) << "no input texture";
    // The size is valid here, so the preset alone causes the refusal.
    EXPECT_FALSE(apply(testFrame(320, 2), 7, error));
    EXPECT_EQ(error, QStringLiteral("Invalid NTSC preset."));
}

// Both lookups stay resident across a change of width; only the output
// framebuffer follows the size. After releaseLookup the next frame uploads
// again.
TEST_P(NtscGpuFilterTest, LookupsAreUploadedOncePerVariant)
{
    QString error;
    ASSERT_TRUE(filter.initialize(error)) << error.toStdString();
    const QImage wide = testFrame(320, 8), narrow = testFrame(256, 8);
    ASSERT_TRUE(apply(wide, 3, error));
    ASSERT_TRUE(apply(narrow, 3, error));
    // Each width has brought in its own lookup, and the names are kept to show below that later
    // frames reuse them.
    const GLuint megaDrive = filter.lookupTexture(true), masterSystem = filter.lookupTexture(false);
    EXPECT_NE(megaDrive, 0u);
    EXPECT_NE(masterSystem, 0u);
    ASSERT_TRUE(apply(wide, 3, error));
    ASSERT_TRUE(apply(wide, 3, error));
    ASSERT_TRUE(apply(narrow, 3, error));
    EXPECT_EQ(filter.lookupTexture(true), megaDrive);
    EXPECT_EQ(filter.lookupTexture(false), masterSystem);
    EXPECT_EQ(filter.lookupUploads(), 2);
    // Five frames came in the order wide, narrow, wide, wide, narrow. Only the fourth has the size
    // of the one before it, so four framebuffers were made.
    EXPECT_EQ(filter.framebuffersCreated(), 4);

    filter.releaseLookup();
    EXPECT_EQ(filter.lookupTexture(true), 0u);
    EXPECT_EQ(filter.outputTexture(), 0u);
    // Releasing the lookups drops the output as well, and the size goes back to that of a default
    // QSize.
    EXPECT_EQ(filter.outputSize(), QSize(-1, -1));
    ASSERT_TRUE(apply(wide, 3, error));
    // Only the variant the frame needs is uploaded again, so the count rises by one, not two.
    EXPECT_EQ(filter.lookupUploads(), 3);
    EXPECT_EQ(differingPixels(readBack(), cpuFiltered(wide, 3)), 0);
}

// The name given by the last argument becomes part of the test name, so it may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Contexts, NtscGpuFilterTest,
                         testing::Values(ContextKind {"OpenGl21", 2, 1, QSurfaceFormat::NoProfile},
                                         ContextKind {"Core32", 3, 2, QSurfaceFormat::CoreProfile}),
                         [](const auto& info) { return std::string(info.param.name); });

// The chain runs the filter first and copies its output to the target.
TEST(NtscChain, RendersTheFilteredFrame)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    QSurfaceFormat format;
    format.setVersion(2, 1);
    context.setFormat(format);
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    {
        // The inner scope destroys the chain and the target while the context is still current.
        ShaderPreset preset;
        preset.ntscPreset = 4;
        ShaderChain chain;
        QString error;
        ASSERT_TRUE(chain.build(preset, error)) << error.toStdString();
        ASSERT_NE(chain.ntscFilter(), nullptr);
        const QImage frame = testFrame(320, 224);
        // The target has the size of the filter's output, so the final copy is one to one and the
        // pixels can match exactly.
        QOpenGLFramebufferObject target(QSize(640, 224));
        ASSERT_TRUE(chain.render(frame, target.handle(), target.size(), QRect(0, 0, 640, 224), 1, 1, error))
            << error.toStdString();
        // toImage turns the rows over by default, so equality also shows that the chain draws the
        // frame upright in OpenGL's bottom-up target.
        EXPECT_EQ(differingPixels(target.toImage().convertToFormat(QImage::Format_RGB32), cpuFiltered(frame, 4)), 0);
        chain.releaseNtscLookup();
        EXPECT_EQ(chain.ntscFilter()->lookupTexture(true), 0u);
        ASSERT_TRUE(chain.render(frame, target.handle(), target.size(), QRect(0, 0, 640, 224), 2, 1, error));
        EXPECT_NE(chain.ntscFilter()->lookupTexture(true), 0u) << "the next frame rebuilds the lookup";
        chain.release();
    }
    context.doneCurrent();
}

// The two lookups (19,398,656 bytes) and the filter's output count against
// the 128 MiB budget: a 2048-wide frame fits up to 4672 rows exactly.
TEST(NtscChain, BudgetCountsLookupsAndOutput)
{
    // 128 MiB less the lookups leaves 114,819,072 bytes. A row costs 2048 * 4 for the frame and
    // 4096 * 4 for the output, 24,576 bytes in all, and 4672 such rows use up the rest exactly.
    for (const int height : {4672, 4673}) {
        QList<QSize> sizes;
        QString error;
        const PassSizeInput input {QSize(2048, height), QSize(640, 480), 16384, 0, {}, true};
        EXPECT_EQ(planPassSizes({}, -1, input, sizes, error), height == 4672) << height;
        EXPECT_EQ(error, height == 4672 ? QString() : QStringLiteral("The video source exceeds the 128 MiB video memory budget."));
    }
}

int main(int argc, char** argv)
{
    // The application object must exist before a test creates a surface or context. It also takes
    // Qt's own arguments out before GoogleTest reads the rest.
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
