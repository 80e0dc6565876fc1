/*
 * Filters a texture through an NTSC lookup table on the GPU: for each output pixel a shader adds
 * up table entries chosen by nearby source colours and decodes the sum into a colour. initialize()
 * must succeed first, with the context current; apply() then refreshes the table and framebuffer
 * as needed and draws one quad. The ordinary and Mega Drive modes have their own program and table
 * but share the framebuffer, so each successful apply() replaces the previous result.
 * releaseLookup() frees what apply() can rebuild, while after release() the filter needs
 * initialize() again.
 */
#include "video/ntsc_gpu_filter.h"

#include "platform/graphics_driver_pin.h"
#include "video/ntsc_kernel.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QVector2D>

#include <algorithm>

namespace {

// The shader spells this width out as 2048.0, and ensureLookup() relies on it as 8192 bytes per
// row, so the three must change together.
constexpr int kLookupWidth = 2048;
// Corners of the unit square in triangle strip order; the vertex shader stretches 0..1 to clip
// space -1..1.
constexpr float kCorners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
constexpr int kLogLimit = 3000;

const char* const kInvalidInput = "Invalid NTSC input size or uninitialized GPU filter.";

// Every division that is not by a power of two is taken half a unit off the
// integer it may land on, so an inexact divide on the driver floors the same.
const char* const kFragmentBody = R"(uniform sampler2D Source;
uniform sampler2D Lookup;
uniform vec2 InputSize;

float quotient(float x, float m) { return floor((x + 0.5) / m); }
float remainder(float x, float m) { return x - m * quotient(x, m); }

vec4 contribution(float sourceX, float sourceY, float phase)
{
    float x = clamp(sourceX, 0.0, InputSize.x - 1.0);
    vec3 colour = SAMPLE(Source, vec2((x + 0.5) / InputSize.x, (sourceY + 0.5) / InputSize.y)).rgb;
    vec3 q = floor(colour * vec3(31.0, 63.0, 31.0) + 0.5);
    float index = (q.r * 2048.0 + q.g * 32.0 + q.b) * ENTRY_SIZE + phase;
    float row = quotient(index, 2048.0);
    float column = index - row * 2048.0;
    return floor(SAMPLE(Lookup, vec2((column + 0.5) / 2048.0, (row + 0.5) / LOOKUP_HEIGHT)) * 255.0 + 0.5);
}

vec4 entrySum(float x, float y)
{
#ifdef MEGA_DRIVE
    float phase = remainder(x, 8.0);
    float base = quotient(x, 8.0) * 4.0;
    float p0 = base + 3.0;
    float p1 = base + (phase < 2.0 ? 0.0 : 4.0);
    float p2 = base + (phase < 4.0 ? 1.0 : 5.0);
    float p3 = base + (phase < 6.0 ? 2.0 : 6.0);
    return contribution(p0, y, phase) + contribution(p1, y, remainder(phase + 6.0, 8.0) + 16.0)
        + contribution(p2, y, remainder(phase + 4.0, 8.0)) + contribution(p3, y, remainder(phase + 2.0, 8.0) + 16.0)
        + contribution(p0 - 4.0, y, phase + 8.0) + contribution(p1 - 4.0, y, remainder(phase + 6.0, 8.0) + 24.0)
        + contribution(p2 - 4.0, y, remainder(phase + 4.0, 8.0) + 8.0)
        + contribution(p3 - 4.0, y, remainder(phase + 2.0, 8.0) + 24.0);
#else
    float phase = remainder(x, 7.0);
    float base = quotient(x, 7.0) * 3.0 + remainder(InputSize.x, 3.0);
    float p0 = base;
    float p1 = base + (phase < 2.0 ? -2.0 : 1.0);
    float p2 = base + (phase < 4.0 ? -1.0 : 2.0);
    return contribution(p0, y, phase) + contribution(p1, y, remainder(phase + 12.0, 7.0) + 14.0)
        + contribution(p2, y, remainder(phase + 10.0, 7.0) + 28.0) + contribution(p0 - 3.0, y, remainder(phase + 7.0, 14.0))
        + contribution(p1 - 3.0, y, remainder(phase + 5.0, 7.0) + 21.0)
        + contribution(p2 - 3.0, y, remainder(phase + 3.0, 7.0) + 35.0);
#endif
}

void main()
{
    vec4 raw = entrySum(floor(gl_FragCoord.x), floor(gl_FragCoord.y));
    float carry = floor(raw.r / 256.0);
    raw.r -= carry * 256.0;
    raw.g += carry;
    carry = floor(raw.g / 256.0);
    raw.g -= carry * 256.0;
    raw.b += carry;
    carry = floor(raw.b / 256.0);
    raw.b -= carry * 256.0;
    raw.a += carry;
    raw.a -= floor(raw.a / 256.0) * 256.0;
    vec3 fields = vec3(floor(raw.b / 32.0) + raw.a * 8.0, floor(raw.g / 8.0) + raw.b * 32.0,
                       floor(raw.r / 2.0) + raw.g * 128.0);
    fields = fields - floor(fields / 1024.0) * 1024.0 - 512.0;
    vec3 value = floor(clamp(fields, 0.0, 255.0) / vec3(8.0, 4.0, 8.0));
    vec3 channel = value * vec3(8.0, 4.0, 8.0) + floor(value / vec3(4.0, 16.0, 4.0));
    OUTPUT = vec4(channel / 255.0, 1.0);
}
)";

// The header must open the source, because #version has to come before any other statement. The
// flag picks in, out and texture() over attribute, gl_FragColor and texture2D().
struct ShaderDialect {
    QByteArray header;
    bool modern;
};

ShaderDialect dialectOf(const QOpenGLContext& context)
{
    const QSurfaceFormat format = context.format();
    // OpenGL ES fragment shaders have no default float precision. High precision is needed because
    // table indices reach 65535 * 42 + 41 = 2752511 and must stay exact integers, which medium
    // precision does not guarantee.
    const QByteArray precision = "precision highp float;\nprecision highp int;\n";
    if (context.isOpenGLES())
        return format.majorVersion() >= 3 ? ShaderDialect {"#version 300 es\n" + precision, true}
                                          : ShaderDialect {"#version 100\n" + precision, false};
    if (format.profile() == QSurfaceFormat::CoreProfile)
        return {"#version 150\n", true};
    return {"#version 120\n", false};
}

// Indexes the programs, the lookup textures and their presets alike, so one mode's parts stay
// together.
int slotOf(bool megaDrive) { return megaDrive ? 1 : 0; }

} // namespace

NtscGpuFilter::NtscGpuFilter() = default;

NtscGpuFilter::~NtscGpuFilter() = default;

bool NtscGpuFilter::initialize(QString& error)
{
    initializeOpenGLFunctions();
    vc::platform::keepGraphicsDriversLoaded();
    // Set before the first failure return, so that releaseLookup() also works after an
    // initialization that stopped halfway.
    m_initialized = true;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
    // A positive limit can lower the driver's maximum but not raise it.
    if (m_textureSizeLimit > 0)
        m_maxTextureSize = std::min<GLint>(m_maxTextureSize, m_textureSizeLimit);
    if (m_maxTextureSize < kLookupWidth) {
        error = QStringLiteral("NTSC needs 2048-pixel lookup textures.");
        return false;
    }
    QOpenGLContext* context = QOpenGLContext::currentContext();
    m_openGlEs = context->isOpenGLES();
    if (!buildProgram(false, error) || !buildProgram(true, error))
        return false;
    // A core profile refuses to draw without a bound vertex array object. Elsewhere the pointer
    // stays null and apply() skips it.
    if (!m_openGlEs && context->format().profile() == QSurfaceFormat::CoreProfile) {
        m_vertexArray = std::make_unique<QOpenGLVertexArrayObject>();
        if (!m_vertexArray->create()) {
            error = QStringLiteral("Cannot create NTSC vertex array.");
            return false;
        }
    }
    if (!m_vertexBuffer.create() || !m_vertexBuffer.bind()) {
        error = QStringLiteral("Cannot create NTSC vertex buffer.");
        return false;
    }
    m_vertexBuffer.allocate(kCorners, int(sizeof(kCorners)));
    m_vertexBuffer.release();
    return true;
}

bool NtscGpuFilter::buildProgram(bool megaDrive, QString& error)
{
    const ShaderDialect dialect = dialectOf(*QOpenGLContext::currentContext());
    const QByteArray vertex = dialect.header + (dialect.modern ? "in vec2 Position;\n" : "attribute vec2 Position;\n")
        + "void main() { gl_Position = vec4(Position * 2.0 - 1.0, 0.0, 1.0); }\n";
    // The defines fit the shared body to the mode: 65536 colours of 42 entries fill 1344 rows of
    // 2048, and of 32 entries 1024 rows. A float cannot hold a 32-bit sum exactly, so the body
    // adds the four bytes separately and then carries between them, dropping overflow past the top
    // byte. Red, green and blue are the ten-bit fields from bits 21, 11 and 1, each offset by 512.
    // They are clamped, cut to 5, 6 and 5 bits and widened again, so 31 becomes 31 * 8 + 7 = 255.
    const QByteArray fragment = dialect.header
        + (dialect.modern ? "out vec4 FragmentColor;\n#define OUTPUT FragmentColor\n#define SAMPLE texture\n"
                          : "#define OUTPUT gl_FragColor\n#define SAMPLE texture2D\n")
        + (megaDrive ? "#define ENTRY_SIZE 32.0\n#define LOOKUP_HEIGHT 1024.0\n#define MEGA_DRIVE\n"
                     : "#define ENTRY_SIZE 42.0\n#define LOOKUP_HEIGHT 1344.0\n")
        + kFragmentBody;
    Program& slot = m_programs[size_t(slotOf(megaDrive))];
    slot.program = std::make_unique<QOpenGLShaderProgram>();
    QOpenGLShaderProgram& program = *slot.program;
    // Takes effect only at link time, so it must come before link(). apply() feeds attribute 0 for
    // both programs.
    program.bindAttributeLocation("Position", 0);
    if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, vertex)
        || !program.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !program.link()) {
        error = QStringLiteral("NTSC GPU shader: %1").arg(program.log().left(kLogLimit));
        // An empty slot is what makes apply() refuse this mode.
        slot.program.reset();
        return false;
    }
    slot.source = program.uniformLocation("Source");
    slot.lookup = program.uniformLocation("Lookup");
    slot.inputSize = program.uniformLocation("InputSize");
    return true;
}

bool NtscGpuFilter::ensureLookup(int preset, bool megaDrive, QString& error)
{
    const size_t slot = size_t(slotOf(megaDrive));
    // The preset counts only while a texture exists, since releaseLookup() resets it to 0, which
    // alone does not mean that a table is loaded.
    if (m_lookupTextures[slot] != 0 && m_lookupPresets[slot] == preset)
        return true;
    const NtscKernel kernel = buildNtscKernel(preset, megaDrive);
    if (kernel.isEmpty()) {
        error = QStringLiteral("Invalid NTSC preset.");
        return false;
    }
    if (m_lookupTextures[slot] == 0)
        glGenTextures(1, &m_lookupTextures[slot]);
    // Four bytes per entry and 8192 per row. The result has to match LOOKUP_HEIGHT in the shader:
    // 65536 * 42 entries give 1344 rows.
    const GLsizei height = GLsizei(kernel.entries.size() * 4 / 8192);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, m_lookupTextures[slot]);
    // Texels are pieces of packed integers, so blending neighbours would yield meaningless
    // entries. The default minifying filter would also expect mipmaps, which are not supplied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Entries are stored least significant byte first: red holds bits 0-7.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kLookupWidth, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, kernel.entries.data());
    const GLenum failure = glGetError();
    glActiveTexture(GL_TEXTURE0);
    ++m_lookupUploads;
    if (failure != GL_NO_ERROR) {
        error = QStringLiteral("Cannot upload NTSC lookup texture (OpenGL %1).").arg(failure);
        return false;
    }
    // Recorded only after a successful upload, so a new preset that failed to load is tried again
    // on the next call.
    m_lookupPresets[slot] = preset;
    return true;
}

bool NtscGpuFilter::prepareFramebuffer(QSize size, QString& error)
{
    if (m_framebuffer && m_framebuffer->size() == size)
        return true;
    // A new size means a new texture, so a name obtained earlier from outputTexture() is no longer
    // valid. ES 2 takes only unsized formats, hence GL_RGBA there.
    m_framebuffer = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::NoAttachment,
                                                               GL_TEXTURE_2D, m_openGlEs ? GL_RGBA : GL_RGBA8);
    ++m_framebuffersCreated;
    if (!m_framebuffer->isValid()) {
        m_framebuffer.reset();
        error = QStringLiteral("Cannot create NTSC framebuffer.");
        return false;
    }
    return true;
}

// On success the filter's framebuffer stays bound, with its viewport, the disabled tests and the
// input texture's nearest filtering still in force. A caller that draws next must set the state it
// needs.
bool NtscGpuFilter::apply(GLuint inputTexture, QSize inputSize, int preset, bool megaDrive, QString& error)
{
    const int w = inputSize.width(), h = inputSize.height();
    const QSize output(ntscOutputWidth(w, megaDrive), h);
    const Program& program = m_programs[size_t(slotOf(megaDrive))];
    // Also refuses a mode whose program was never built or has been released, before any table or
    // framebuffer is created.
    if (w < 1 || h < 1 || inputTexture == 0 || !program.program || m_maxTextureSize < std::max(output.width(), h)) {
        error = QString::fromLatin1(kInvalidInput);
        return false;
    }
    if (!ensureLookup(preset, megaDrive, error) || !prepareFramebuffer(output, error))
        return false;
    m_framebuffer->bind();
    glViewport(0, 0, output.width(), output.height());
    // Blending, dithering, leftover tests or a partial colour mask from earlier drawing could
    // alter or drop the computed pixels.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DITHER);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    program.program->bind();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, inputTexture);
    // The shader reads at texel centres and rounds each colour to 5, 6 and 5 bits to index the
    // table, so it needs unmixed source pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, m_lookupTextures[size_t(slotOf(megaDrive))]);
    // Samplers take texture unit numbers, not texture names: 0 for the input and 1 for the table,
    // as bound above.
    program.program->setUniformValue(program.source, 0);
    program.program->setUniformValue(program.lookup, 1);
    program.program->setUniformValue(program.inputSize, QVector2D(float(w), float(h)));

    if (m_vertexArray)
        m_vertexArray->bind();
    m_vertexBuffer.bind();
    glEnableVertexAttribArray(0);
    // Each vertex is two floats, 8 bytes; the null pointer means offset 0 in the bound buffer.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    m_vertexBuffer.release();
    if (m_vertexArray)
        m_vertexArray->release();
    program.program->release();
    glActiveTexture(GL_TEXTURE0);
    return true;
}

// The framebuffer owns this texture. The name is 0 before the first framebuffer exists and after
// releaseLookup().
GLuint NtscGpuFilter::outputTexture() const
{
    return m_framebuffer ? m_framebuffer->texture() : 0;
}

QSize NtscGpuFilter::outputSize() const
{
    return m_framebuffer ? m_framebuffer->size() : QSize(-1, -1);
}

void NtscGpuFilter::releaseLookup()
{
    // Before initialize() the OpenGL functions are not resolved, and no lookup texture or
    // framebuffer can exist yet.
    if (!m_initialized)
        return;
    for (size_t slot = 0; slot < 2; ++slot) {
        if (m_lookupTextures[slot] != 0)
            glDeleteTextures(1, &m_lookupTextures[slot]);
        // The zero name makes the next ensureLookup() generate and fill a texture again, whatever
        // the preset.
        m_lookupTextures[slot] = 0;
        m_lookupPresets[slot] = 0;
    }
    m_framebuffer.reset();
}

// Needs the filter's context current, as it deletes OpenGL objects.
void NtscGpuFilter::release()
{
    releaseLookup();
    if (m_vertexArray)
        m_vertexArray->destroy();
    m_vertexArray.reset();
    m_vertexBuffer.destroy();
    // Overwriting a slot destroys its shader program, after which apply() reports an error instead
    // of drawing.
    for (Program& program : m_programs)
        program = Program();
}
