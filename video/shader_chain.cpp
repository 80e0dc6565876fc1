/*
 * Draws a video frame into a target rectangle through an optional NTSC filter, a chain of shader
 * passes and a closing pass, using OpenGL. The build step checks the preset, compiles the programs
 * and makes the textures; after it, rendering moves the history on, plans sizes against a memory
 * budget, uploads the frame, and hands a texture and its size from step to step. Past frames and
 * the feedback pass's last output are kept by swapping textures and framebuffers rather than by
 * copying pixels, so the recorded sizes must move together with them. These steps need the same
 * OpenGL context current, and releasing takes the chain back to its unbuilt state.
 */
#include "video/shader_chain.h"

#include "app/outside_file.h"
#include "platform/graphics_driver_pin.h"
#include "video/ntsc_gpu_filter.h"
#include "video/ntsc_kernel.h"
#include "video/texture_uploads.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QVector2D>
#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr qint64 kVideoBudget = 128LL * 1024 * 1024;
// A picture file larger than the whole texture budget is refused unread.
constexpr qint64 kLutFileBytes = kVideoBudget;
constexpr qint64 kNtscLookupBytes = 8388608 + 11010048;
// Bounds the loop in render that empties the error flags: on a lost context glGetError may go on
// reporting errors, and the loop would not end.
constexpr int kMaxPendingErrors = 16;

// Four vertices of (x, y, x, 1 - y): the unflipped position, which is also
// the texture coordinate, and the flipped position.
constexpr float kQuad[16] = {0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0};

// Float wins when a pass asks for both float and sRGB. build and runPasses test the two flags with
// the same precedence, and planPassSizes counts 16 bytes a texel for float and 4 for the other two
// formats, so a change here has to be made there too.
GLenum passFormat(const ShaderPass& pass)
{
    if (pass.floatFramebuffer)
        return GL_RGBA32F;
    if (pass.srgbFramebuffer)
        return GL_SRGB8_ALPHA8;
    return GL_RGBA8;
}

// Rounds to the nearest whole pixel, but to no less than 1, since a framebuffer cannot have an
// empty side: 0.3 gives 1, 2.5 gives 3.
qint64 roundedSide(double value)
{
    return std::max<qint64>(1, qint64(std::llround(value)));
}

// Viewport scales multiply the final picture's side, absolute scales are the side in pixels, and
// the rest multiply the pass's input: a scale of 2 on an input of 256 gives 512. The result is
// left unrounded, so that the caller can test its range before it becomes an int.
double scaledSide(ScaleType type, double scale, int input, int viewport)
{
    switch (type) {
    case ScaleViewport:
        return scale * viewport;
    case ScaleAbsolute:
        return scale;
    default:
        return scale * input;
    }
}

} // namespace

// Counts a texture's texels with, if mipmapped, the levels below it. 4 x 2 at 4 bytes is 32, then
// 2 x 1 adds 8 and 1 x 1 adds 4, 44 in all. Sides below 1 count as 1, so an unset history size of
// -1 x -1 costs one texel.
qint64 textureBytes(QSize size, int bytesPerTexel, bool mipmapped)
{
    qint64 w = std::max(size.width(), 1);
    qint64 h = std::max(size.height(), 1);
    qint64 total = w * h * bytesPerTexel;
    // A side that has reached 1 stays there while the other goes on halving, as OpenGL's own
    // mipmap levels do.
    while (mipmapped && (w > 1 || h > 1)) {
        w = std::max<qint64>(1, w / 2);
        h = std::max<qint64>(1, h / 2);
        total += w * h * bytesPerTexel;
    }
    return total;
}

// Works out the output size of each pass from the one before it and adds up the memory the whole
// chain needs, without touching OpenGL, so a chain that is too large is refused before its
// framebuffers are made. When it returns false, sizes may hold the passes planned so far and must
// not be used.
bool planPassSizes(const QList<ShaderPass>& passes, int feedbackPass, const PassSizeInput& input, QList<QSize>& sizes,
                   QString& error)
{
    // The first pass's mipmap flag counts for the history textures as well, because advanceHistory
    // turns the source texture, with its levels, into a history texture.
    const bool firstMipmapped = !passes.isEmpty() && passes.first().mipmapInput;
    qint64 total = input.lutBytes + textureBytes(input.frame, 4, firstMipmapped);
    if (input.ntsc) {
        const qint64 w = std::max(input.frame.width(), 1);
        // The filter's output is wider than its input: a 256 pixel wide frame within the small
        // limit gives (85 + 1) * 7 = 602 pixels, and a frame above the limit is doubled.
        const qint64 outputWidth = w <= kNtscWidestSmallFrame ? (w / 3 + 1) * 7 : 2 * w;
        total += kNtscLookupBytes + outputWidth * input.frame.height() * 4;
    }
    for (const QSize& history : input.historySizes)
        total += textureBytes(history, 4, firstMipmapped);
    sizes.clear();
    QSize current = input.frame;
    for (int j = 0; j < passes.size(); ++j) {
        const ShaderPass& pass = passes.at(j);
        const double height = scaledSide(pass.scaleTypeY, pass.scaleY, current.height(), input.finalViewport.height());
        const double width = scaledSide(pass.scaleTypeX, pass.scaleX, current.width(), input.finalViewport.width());
        // Tested while still a double: a huge scale would not fit the int conversion below.
        if (width > input.maxTextureSize || height > input.maxTextureSize) {
            error = QStringLiteral("Shader pass %1 exceeds the GPU texture size limit.").arg(j + 1);
            return false;
        }
        const QSize output(int(roundedSide(width)), int(roundedSide(height)));
        // Mipmaps are asked for by the pass that reads, but their levels are stored in the output
        // of the pass before it.
        const bool nextMipmapped = j + 1 < passes.size() && passes.at(j + 1).mipmapInput;
        qint64 bytes = textureBytes(output, pass.floatFramebuffer ? 16 : 4, nextMipmapped);
        // The feedback pass has two framebuffers, the one being drawn and the one holding the
        // previous frame's output.
        if (j == feedbackPass)
            bytes *= 2;
        total += bytes;
        if (total > kVideoBudget) {
            error = QStringLiteral("The video source and shader passes exceed the 128 MiB video memory budget.");
            return false;
        }
        sizes.append(output);
        current = output;
    }
    // The budget test in the loop never runs without passes, so the source, history and NTSC
    // memory is checked here.
    if (passes.isEmpty() && total > kVideoBudget) {
        error = QStringLiteral("The video source exceeds the 128 MiB video memory budget.");
        return false;
    }
    return true;
}

ShaderChain::ShaderChain() = default;

ShaderChain::~ShaderChain() = default;

// Needs a current context. After a failure the objects made so far stay, and release frees them.
bool ShaderChain::build(const ShaderPreset& preset, QString& error)
{
    initializeOpenGLFunctions();
    vc::platform::keepGraphicsDriversLoaded();
    // Set before the first check that can fail, because release does nothing while it is false.
    m_initialized = true;
    // An NTSC preset stands alone: 0 means none, 2 to 4 are accepted, and a preset path or passes
    // beside it are refused. That is why planPassSizes can start the first pass from the frame's
    // size rather than from the filter's output.
    if (preset.ntscPreset != 0
        && (preset.ntscPreset < 2 || preset.ntscPreset > 4 || !preset.path.isEmpty() || !preset.passes.isEmpty())) {
        error = QStringLiteral("Invalid built-in NTSC preset.");
        return false;
    }
    const qsizetype count = preset.passes.size();
    // -1 means no feedback. With 3 passes -1 to 2 are valid; without passes just -1 is.
    const bool feedbackValid = count == 0 ? preset.feedbackPass == -1
                                          : preset.feedbackPass >= -1 && preset.feedbackPass < count;
    // No path and no passes is a valid preset: the frame then goes straight to the final pass.
    if ((!preset.path.isEmpty() && count == 0) || count > 32 || !feedbackValid) {
        error = QStringLiteral("Invalid GLSL pass count or feedback pass.");
        return false;
    }
    m_preset = preset;
    m_ditherPreset = isBuiltInDitherPreset(preset.path, preset.passes);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
    QOpenGLContext* context = QOpenGLContext::currentContext();
    m_srgbWritable = context->format().majorVersion() >= 3
        || context->hasExtension("GL_EXT_framebuffer_sRGB") || context->hasExtension("GL_ARB_framebuffer_sRGB");

    // The passes share one history, so it is as deep as the program reaching furthest back needs.
    int depth = 0;
    for (int index = 0; index < count; ++index) {
        const ShaderPass& pass = preset.passes.at(index);
        if (pass.srgbFramebuffer && !pass.floatFramebuffer && !m_srgbWritable) {
            error = QStringLiteral("This GPU does not support sRGB framebuffer writes.");
            return false;
        }
        std::unique_ptr<PassProgram> program;
        QString message;
        if (!compilePassProgram(m_preset, pass.source, program, message, index)) {
            error = QStringLiteral("%1\n%2").arg(pass.shaderPath, message);
            return false;
        }
        depth = std::max(depth, program->historyDepth);
        m_passPrograms.push_back(std::move(program));
        m_passFramebuffers.emplace_back();
    }
    // The final program is compiled with index -1, as it is not one of the preset's passes. The
    // lookup textures come after the texture size limit has been read, since loadLut checks
    // against it.
    if (!compilePassProgram(m_preset, kFinalPassSource, m_finalProgram, error, -1) || !loadLuts(error))
        return false;
    if (m_preset.ntscPreset != 0) {
        m_ntscFilter = std::make_unique<NtscGpuFilter>();
        if (!m_ntscFilter->initialize(error))
            return false;
    }
    const ShaderPass* last = count > 0 ? &preset.passes.last() : nullptr;
    // The picture is turned over exactly once, as OpenGL counts rows from the bottom: in the last
    // pass if this is true, otherwise in the final pass. A last pass that is also the feedback
    // pass must stay unflipped, because its output is read again in the next frame and would be
    // upside down there.
    m_flipInLastPass = last && !last->explicitScale && preset.feedbackPass != count - 1 && !last->floatFramebuffer
        && !last->srgbFramebuffer;
    if (!m_vertexBuffer.create() || !m_vertexBuffer.bind()) {
        error = QStringLiteral("Cannot create shader vertex buffer.");
        return false;
    }
    m_vertexBuffer.allocate(kQuad, int(sizeof(kQuad)));
    m_vertexBuffer.release();
    glGenTextures(1, &m_sourceTexture);
    m_historyTextures.assign(size_t(depth), 0);
    // -1 x -1 marks a texture without storage; resetHistory gives each one its first pixel and a
    // real size.
    m_historySizes = QList<QSize>(depth, QSize(-1, -1));
    if (depth > 0)
        glGenTextures(depth, m_historyTextures.data());
    // createFramebuffer raises this count, so from here on it tells how many framebuffers
    // rendering has made.
    m_objectsCreated = 0;
    if (m_sourceTexture == 0) {
        error = QStringLiteral("Cannot allocate the video input texture.");
        return false;
    }
    return true;
}

// All names are generated before the first picture is loaded, so that release can delete them
// whichever one fails.
bool ShaderChain::loadLuts(QString& error)
{
    m_lutTextures.assign(size_t(m_preset.luts.size()), 0);
    if (!m_lutTextures.empty())
        glGenTextures(GLsizei(m_lutTextures.size()), m_lutTextures.data());
    for (int index = 0; index < m_preset.luts.size(); ++index) {
        if (!loadLut(index, error))
            return false;
    }
    return true;
}

// Checks the size and the budget before decoding the pixels, so a small file that claims a huge
// picture does not cost the memory of decoding it.
bool ShaderChain::loadLut(int index, QString& error)
{
    const ShaderLut& lut = m_preset.luts.at(index);
    QByteArray bytes;
    const bool read = readOutsideFile(lut.path, kLutFileBytes, bytes) == OutsideFileRead::Done;
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    QImageReader reader(&file, QFileInfo(lut.path).suffix().toLatin1());
    // A failed read gives an empty size, as does a picture whose size the reader cannot tell, so
    // one check refuses both.
    const QSize size = read ? reader.size() : QSize();
    if (size.width() < 1 || size.height() < 1 || std::max(size.width(), size.height()) > m_maxTextureSize) {
        error = QStringLiteral("Invalid or oversized shader texture: %1").arg(lut.path);
        return false;
    }
    // Runs up over all lookup textures, and render passes the sum to planPassSizes, where it takes
    // its share of the same budget.
    m_lutBytes += textureBytes(size, 4, lut.mipmap);
    if (m_lutBytes > kVideoBudget) {
        error = QStringLiteral("Shader textures exceed the 128 MiB video memory budget.");
        return false;
    }
    // A failed decode gives a null image, whose size differs from the announced one. Four bytes a
    // pixel also mean rows without padding, which the upload's row length of 0 relies on.
    const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888);
    if (image.size() != size) {
        error = QStringLiteral("Cannot decode shader texture %1: %2").arg(lut.path, reader.errorString());
        return false;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_lutTextures[size_t(index)]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.constBits());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, lut.wrapMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, lut.wrapMode);
    const GLint filter = lut.linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // Only the minifying filter may name mipmap levels; OpenGL refuses them for magnifying, which
    // therefore gets the plain filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    lut.mipmap ? (lut.linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : filter);
    if (lut.mipmap)
        glGenerateMipmap(GL_TEXTURE_2D);
    if (glGetError() != GL_NO_ERROR) {
        error = QStringLiteral("Cannot upload shader texture: %1").arg(lut.path);
        return false;
    }
    return true;
}

// Changes the value in the chain's own copy of the preset, which drawPass reads at each draw, so
// no rebuild is needed. The value is clamped: 1.5 in a range of 0 to 1 becomes 1. False means an
// unknown id or a value that is not finite.
bool ShaderChain::setParameter(const QString& id, float value)
{
    if (!std::isfinite(value))
        return false;
    for (ShaderParameter& parameter : m_preset.parameters) {
        if (parameter.id == id) {
            parameter.value = std::max(parameter.minimum, std::min(parameter.maximum, value));
            return true;
        }
    }
    return false;
}

void ShaderChain::releaseNtscLookup()
{
    if (m_ntscFilter)
        m_ntscFilter->releaseLookup();
}

// Needs the context of build to be current. It may be called again, or after a failed build: names
// still 0 and empty lists are passed over.
void ShaderChain::release()
{
    if (!m_initialized)
        return;
    if (m_sourceTexture != 0)
        glDeleteTextures(1, &m_sourceTexture);
    m_sourceTexture = 0;
    if (!m_historyTextures.empty())
        glDeleteTextures(GLsizei(m_historyTextures.size()), m_historyTextures.data());
    m_historyTextures.clear();
    if (!m_lutTextures.empty())
        glDeleteTextures(GLsizei(m_lutTextures.size()), m_lutTextures.data());
    m_lutTextures.clear();
    if (m_ntscFilter)
        m_ntscFilter->release();
    m_ntscFilter.reset();
    m_vertexBuffer.destroy();
    m_feedbackFramebuffer.reset();
    m_passFramebuffers.clear();
    m_passPrograms.clear();
    m_finalProgram.reset();
    m_initialized = false;
}

// Makes each history texture a single transparent black pixel and drops the feedback image, so
// that shaders reading the past find valid, empty textures. prepareFeedback then makes a new,
// cleared framebuffer.
void ShaderChain::resetHistory()
{
    static const quint8 zero[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < m_historyTextures.size(); ++i) {
        glBindTexture(GL_TEXTURE_2D, m_historyTextures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The texture may have been a mipmapped source before. Limiting it to level 0 keeps old
        // levels out; upload lifts the limit again when the texture comes back as the source.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        m_historySizes[qsizetype(i)] = QSize(1, 1);
    }
    m_feedbackFramebuffer.reset();
    m_feedbackTexture = 0;
}

// True when the frame advanced. Without history the source texture is
// simply replaced.
bool ShaderChain::advanceHistory(quint64 frameNumber)
{
    // A frame number that goes back means the kept frames do not precede this one, so they are
    // dropped.
    if (m_historyResetPending || frameNumber < m_lastFrame) {
        resetHistory();
        return false;
    }
    // Drawing the same frame again must not push it into the history; upload then overwrites the
    // source in place.
    if (frameNumber == m_lastFrame)
        return false;
    if (!m_historyTextures.empty()) {
        // The oldest texture becomes the new source. With source S and history A, B, C, the
        // rotation gives C, A, B and the swap leaves C as source and S, A, B as history. The sizes
        // take the same steps, because upload uses m_sourceSize to tell whether C's storage fits
        // the new frame.
        std::rotate(m_historyTextures.rbegin(), m_historyTextures.rbegin() + 1, m_historyTextures.rend());
        std::rotate(m_historySizes.rbegin(), m_historySizes.rbegin() + 1, m_historySizes.rend());
        std::swap(m_sourceTexture, m_historyTextures.front());
        std::swap(m_sourceSize, m_historySizes.front());
    }
    return true;
}

// Tells whether the mask can be used: upload reads one byte of it for each frame pixel, so size
// and format must match exactly. A null mask fails the size test.
bool ShaderChain::spriteOwnershipValue(const QImage& frame, const QImage& spriteOwnership) const
{
    return m_ditherPreset && spriteOwnership.size() == frame.size()
        && spriteOwnership.format() == QImage::Format_Grayscale8;
}

// Fills the source texture, and must run after advanceHistory, which may have put another texture
// in its place. 32-bit RGB and ARGB frames go up from their own memory; others are converted
// first. A usable ownership mask travels in the alpha channel.
void ShaderChain::upload(const QImage& frame, const QImage& spriteOwnership)
{
    const QImage* source = &frame;
    GLenum format = GL_BGRA;
    if (frame.format() != QImage::Format_RGB32 && frame.format() != QImage::Format_ARGB32) {
        m_uploadImage = frame.convertToFormat(QImage::Format_RGBA8888);
        source = &m_uploadImage;
        format = GL_RGBA;
    }
    m_uploadOwnership = spriteOwnershipValue(frame, spriteOwnership);
    if (m_uploadOwnership) {
        // The caller's frame must not change, so the mask is written into a copy. The copy is kept
        // between frames and made anew when its size or format differs. A converted frame is
        // already in m_uploadImage.
        if (source != &m_uploadImage) {
            if (m_uploadImage.size() != frame.size() || m_uploadImage.format() != QImage::Format_ARGB32)
                m_uploadImage = QImage(frame.size(), QImage::Format_ARGB32);
            for (int y = 0; y < frame.height(); ++y)
                std::copy_n(frame.constScanLine(y), frame.width() * 4, m_uploadImage.scanLine(y));
            source = &m_uploadImage;
        }
        // Byte 3 of a pixel is its alpha in both upload formats.
        for (int y = 0; y < frame.height(); ++y) {
            // This call detaches the image if it still shares its pixels with the frame, as a
            // conversion to the same format does.
            uchar* pixel = m_uploadImage.scanLine(y);
            const uchar* owner = spriteOwnership.constScanLine(y);
            for (int x = 0; x < frame.width(); ++x)
                pixel[x * 4 + 3] = owner[x] != 0 ? 255 : 0;
        }
    }
    const bool mipmap = !m_preset.passes.isEmpty() && m_preset.passes.first().mipmapInput;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_sourceTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Counted in pixels, not bytes, hence the division by 4; it lets rows with padding go up
    // without a copy.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(source->bytesPerLine() / 4));
    if (mipmap)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
    // An unchanged size reuses the storage; a new size allocates it again.
    if (frame.size() == m_sourceSize) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width(), frame.height(), format, GL_UNSIGNED_BYTE,
                        source->constBits());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame.width(), frame.height(), 0, format, GL_UNSIGNED_BYTE,
                     source->constBits());
        m_sourceSize = frame.size();
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    textureUploadTally().record(frame.width(), frame.height());
    if (mipmap)
        glGenerateMipmap(GL_TEXTURE_2D);
}

// The caller owns the result and must check isValid before drawing.
QOpenGLFramebufferObject* ShaderChain::createFramebuffer(QSize size, const ShaderPass& pass)
{
    ++m_objectsCreated;
    return new QOpenGLFramebufferObject(size, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, passFormat(pass));
}

// Provides the previous output of the feedback pass. It runs after render has dropped framebuffers
// of the wrong size, so the two being swapped are equally large, and before runPasses draws over
// the pass's framebuffer.
bool ShaderChain::prepareFeedback(const QList<QSize>& sizes, bool advanced, QString& error)
{
    const int pass = m_preset.feedbackPass;
    if (pass < 0)
        return true;
    m_feedbackSize = sizes.at(pass);
    if (!m_feedbackFramebuffer || m_feedbackFramebuffer->size() != m_feedbackSize) {
        m_feedbackFramebuffer.reset(createFramebuffer(m_feedbackSize, m_preset.passes.at(pass)));
        if (!m_feedbackFramebuffer->isValid() || !m_feedbackFramebuffer->bind()) {
            error = QStringLiteral("Cannot allocate shader feedback buffer.");
            m_feedbackFramebuffer.reset();
            return false;
        }
        // There is no previous output yet, so the shader starts from transparent black.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    } else if (advanced && m_passFramebuffers[size_t(pass)]) {
        std::swap(m_feedbackFramebuffer, m_passFramebuffers[size_t(pass)]);
    }
    m_feedbackTexture = m_feedbackFramebuffer->texture();
    return true;
}

// The order matters: history moves before sizes are planned and before the upload, and feedback is
// swapped before the passes run. A null frame or an empty rectangle draws nothing and counts as
// success.
bool ShaderChain::render(const QImage& frame, GLuint targetFramebuffer, QSize viewportSize, QRect targetRect,
                         quint64 frameNumber, int direction, QString& error, const QImage& spriteOwnership,
                         double aspect, QSize finalViewportSize)
{
    // Holds for one call: it is cleared even when this call returns early or fails.
    const bool keepOutside = std::exchange(m_keepOutside, false);
    if (frame.isNull() || targetRect.right() < targetRect.left() || targetRect.bottom() < targetRect.top())
        return true;
    // Errors left by other users of the context would otherwise be taken for this render's at the
    // check below.
    for (int i = 0; i < kMaxPendingErrors && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (frame.width() > m_maxTextureSize || frame.height() > m_maxTextureSize) {
        error = QStringLiteral("The video source exceeds the GPU texture size limit.");
        return false;
    }
    m_finalViewportSize = finalViewportSize.width() >= 1 && finalViewportSize.height() >= 1 ? finalViewportSize
                                                                                           : targetRect.size();
    m_displayAspect = aspect > 0.0 ? float(aspect) : float(frame.width()) / float(frame.height());
    const bool advanced = advanceHistory(frameNumber);

    // Kept between frames, so that a steady frame allocates nothing.
    QList<QSize>& sizes = m_passSizes;
    const PassSizeInput sizeInput {frame.size(), m_finalViewportSize, m_maxTextureSize, m_lutBytes, m_historySizes,
                                   m_preset.ntscPreset != 0};
    if (!planPassSizes(m_preset.passes, m_preset.feedbackPass, sizeInput, sizes, error))
        return false;
    for (size_t j = 0; j < m_passFramebuffers.size(); ++j) {
        if (m_passFramebuffers[j] && m_passFramebuffers[j]->size() != sizes.at(qsizetype(j)))
            m_passFramebuffers[j].reset();
    }
    // Other code sharing the context may have left these on; a scissor, for one, would cut the
    // clears as well as the draws.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DITHER);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    upload(frame, spriteOwnership);
    if (!prepareFeedback(sizes, advanced, error))
        return false;

    GLuint input = m_sourceTexture;
    QSize inputSize = frame.size();
    if (m_ntscFilter) {
        if (!m_ntscFilter->apply(input, inputSize, m_preset.ntscPreset, ntscUsesMegaDrive(frame.width()), error))
            return false;
        input = m_ntscFilter->outputTexture();
        inputSize = m_ntscFilter->outputSize();
    }
    if (!runPasses(input, inputSize, sizes, frameNumber, direction, error))
        return false;

    // Under Qt the context's default framebuffer need not be number 0, so it is asked for.
    const GLuint target = targetFramebuffer != 0 ? targetFramebuffer
                                                 : QOpenGLContext::currentContext()->defaultFramebufferObject();
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, viewportSize.width(), viewportSize.height());
    if (!keepOutside) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // OpenGL measures from the bottom edge: in a view 1080 high, a rectangle with top 100 and
    // height 900 has bottom() 999 and starts at 1080 - 1000 = 80.
    glViewport(targetRect.left(), viewportSize.height() - (targetRect.bottom() + 1), targetRect.width(),
               targetRect.height());
    drawPass(*m_finalProgram, DrawArguments {input, inputSize, targetRect.size(), frameNumber, direction, false,
                                             GL_CLAMP_TO_EDGE, false, -1, !m_flipInLastPass});
    glViewport(0, 0, viewportSize.width(), viewportSize.height());
    const GLenum failure = glGetError();
    if (failure != GL_NO_ERROR) {
        error = QStringLiteral("OpenGL shader rendering failed (0x%1).").arg(failure, 0, 16);
        return false;
    }
    // Reached after a successful draw, so a failed one leaves a pending history reset pending.
    m_historyResetPending = false;
    m_lastFrame = frameNumber;
    return true;
}

// Draws each pass into its own framebuffer. input and inputSize go in as the first pass's source
// and come out as the last pass's output; without passes they stay as they are.
bool ShaderChain::runPasses(GLuint& input, QSize& inputSize, const QList<QSize>& sizes, quint64 frameNumber,
                            int direction, QString& error)
{
    glClearColor(0, 0, 0, 0);
    const qsizetype count = m_preset.passes.size();
    for (qsizetype j = 0; j < count; ++j) {
        const ShaderPass& pass = m_preset.passes.at(j);
        std::unique_ptr<QOpenGLFramebufferObject>& framebuffer = m_passFramebuffers[size_t(j)];
        if (!framebuffer) {
            framebuffer.reset(createFramebuffer(sizes.at(j), pass));
            if (!framebuffer->isValid()) {
                error = QStringLiteral("GPU cannot create the requested framebuffer for pass %1.").arg(j + 1);
                framebuffer.reset();
                return false;
            }
        }
        framebuffer->bind();
        glClear(GL_COLOR_BUFFER_BIT);
        const bool srgb = pass.srgbFramebuffer && !pass.floatFramebuffer;
        if (srgb)
            glEnable(GL_FRAMEBUFFER_SRGB);
        glViewport(0, 0, sizes.at(j).width(), sizes.at(j).height());
        // Lets a shader's counter wrap: with a modulus of 60, frame 125 counts as 5. 0 means no
        // wrapping.
        const quint64 counter = pass.frameCountMod != 0 ? frameNumber % pass.frameCountMod : frameNumber;
        // Tells the first pass of the dither preset whether alpha holds the ownership mask (1) or
        // not (0); -1 leaves the uniform alone.
        const int ownership = m_ditherPreset && j == 0 ? (m_uploadOwnership ? 1 : 0) : -1;
        drawPass(*m_passPrograms.at(size_t(j)), DrawArguments {input, inputSize, sizes.at(j), counter, direction,
                                                       pass.filterLinear, pass.wrapMode, pass.mipmapInput, ownership,
                                                       m_flipInLastPass && j == count - 1});
        // Switched off again so that later draws are not converted to sRGB.
        if (srgb)
            glDisable(GL_FRAMEBUFFER_SRGB);
        input = framebuffer->texture();
        inputSize = sizes.at(j);
        if (j + 1 < count && m_preset.passes.at(j + 1).mipmapInput) {
            glBindTexture(GL_TEXTURE_2D, input);
            // glGenerateMipmap makes no levels above this limit, so it is raised first.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
            glGenerateMipmap(GL_TEXTURE_2D);
        }
    }
    return true;
}

// Unit 0 belongs to the pass's input, so these start at 1: two lookup textures take 1 and 2, and
// the next sampler takes 3. The program must be bound, as its uniforms are set here.
void ShaderChain::bindTextureInputs(const PassProgram& pass)
{
    QOpenGLShaderProgram& program = *pass.program;
    int unit = 1;
    for (const QPair<int, int>& lut : pass.lutSamplers) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, m_lutTextures[size_t(lut.first)]);
        program.setUniformValue(lut.second, unit++);
    }
    for (const TextureBinding& binding : pass.textureBindings) {
        GLuint texture = 0;
        // Stays -1 x -1, with texture 0, when a pass has no framebuffer yet or the history is too
        // short.
        QSize size(-1, -1);
        switch (binding.kind) {
        case BindFrame:
            texture = m_sourceTexture;
            size = m_sourceSize;
            break;
        case BindPassOutput:
            if (const auto& framebuffer = m_passFramebuffers[size_t(binding.index)]) {
                texture = framebuffer->texture();
                size = framebuffer->size();
            }
            break;
        case BindHistory:
            if (size_t(binding.index) < m_historyTextures.size()) {
                texture = m_historyTextures[size_t(binding.index)];
                size = m_historySizes.at(binding.index);
            }
            break;
        default:
            texture = m_feedbackTexture;
            size = m_feedbackSize;
            break;
        }
        const QVector2D sizeValue(float(size.width()), float(size.height()));
        if (binding.inputSize >= 0)
            program.setUniformValue(binding.inputSize, sizeValue);
        if (binding.textureSize >= 0)
            program.setUniformValue(binding.textureSize, sizeValue);
        // A shader may use a texture's size without sampling it; the sizes are set by now, and no
        // unit is spent.
        if (binding.sampler < 0)
            continue;
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, texture);
        program.setUniformValue(binding.sampler, unit++);
    }
    glActiveTexture(GL_TEXTURE0);
}

// Draws the unit square into the framebuffer and viewport the caller has set. A location below 0
// means the shader lacks that input, and it is skipped.
void ShaderChain::drawPass(const PassProgram& pass, const DrawArguments& arguments)
{
    QOpenGLShaderProgram& program = *pass.program;
    program.bind();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, arguments.input);
    // Filter and wrap belong to the texture, not to the draw, so they are set anew for each pass
    // reading it.
    const GLint filter = arguments.linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    arguments.mipmap ? (arguments.linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                                     : filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, arguments.wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, arguments.wrap);

    const PassUniforms& u = pass.uniforms;
    if (u.texture >= 0)
        program.setUniformValue(u.texture, 0);
    // Samplers without a texture of their own read the pass's input.
    for (int location : pass.unboundSamplers)
        program.setUniformValue(location, 0);
    const QVector2D inputSize(float(arguments.inputSize.width()), float(arguments.inputSize.height()));
    if (u.inputSize >= 0)
        program.setUniformValue(u.inputSize, inputSize);
    if (u.textureSize >= 0)
        program.setUniformValue(u.textureSize, inputSize);
    if (u.outputSize >= 0)
        program.setUniformValue(u.outputSize,
                                QVector2D(float(arguments.outputSize.width()), float(arguments.outputSize.height())));
    if (u.finalViewportSize >= 0)
        program.setUniformValue(u.finalViewportSize,
                                QVector2D(float(m_finalViewportSize.width()), float(m_finalViewportSize.height())));
    // Keeps the low 31 bits, so a large frame number does not turn negative in the GLint.
    if (u.frameCount >= 0)
        program.setUniformValue(u.frameCount, GLint(arguments.frameCount & 0x7FFFFFFFu));
    if (u.frameDirection >= 0)
        program.setUniformValue(u.frameDirection, GLint(arguments.direction));
    if (u.hasSpriteOwnership >= 0 && arguments.spriteOwnership >= 0)
        program.setUniformValue(u.hasSpriteOwnership, GLint(arguments.spriteOwnership));
    if (u.originalAspect >= 0)
        program.setUniformValue(u.originalAspect, m_displayAspect);
    if (u.originalAspectRotated >= 0)
        program.setUniformValue(u.originalAspectRotated, m_displayAspect);
    if (u.mvpMatrix >= 0) {
        QMatrix4x4 projection;
        // Maps 0 to 1 onto clip space's -1 to 1, so the square fills the viewport.
        projection.ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
        program.setUniformValue(u.mvpMatrix, projection);
    }
    for (const QPair<int, int>& parameter : pass.parameterUniforms)
        program.setUniformValue(parameter.second, m_preset.parameters.at(parameter.first).value);
    bindTextureInputs(pass);

    m_vertexBuffer.bind();
    QList<int>& arrays = m_enabledArrays;
    arrays.clear();
    // Records what it enables, so that exactly those arrays are disabled after the draw and none
    // leaks into the next one. A vertex is 16 bytes, and the offset picks a pair of floats in it.
    const auto attach = [&](int location, int offset) {
        if (location < 0)
            return;
        program.enableAttributeArray(location);
        program.setAttributeBuffer(location, GL_FLOAT, offset, 2, 16);
        arrays.append(location);
    };
    // Byte 8 is where the flipped position starts. Texture coordinates stay at 0 either way, and
    // that difference turns the picture over.
    attach(pass.attributes.vertexCoord, arguments.flipped ? 8 : 0);
    attach(pass.attributes.texCoord, 0);
    attach(pass.attributes.lutTexCoord, 0);
    for (const TextureBinding& binding : pass.textureBindings)
        attach(binding.texCoord, 0);
    for (int location : {pass.attributes.color, pass.attributes.colorUpper}) {
        if (location >= 0)
            program.setAttributeValue(location, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    for (int location : arrays)
        program.disableAttributeArray(location);
    m_vertexBuffer.release();
    program.release();
}
