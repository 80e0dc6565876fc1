/*
 * Turns the source of one shader pass into a linked program and records where its inputs live.
 * prepareShaderSource() splits the text into version candidates, defines and body, and
 * linkProgram() tries the candidates until one links. The locations are then looked up by name,
 * and the sampler locations that have a known input gather in a set called bound. The checks come
 * last because they compare the program's active samplers and the GPU's texture units with what
 * was gathered. A finished pass reaches the caller only when each step succeeded.
 */
#include "video/pass_program.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QRegularExpression>

#include <vector>

namespace {

constexpr qsizetype kLogLimit = 3000;
// Counts "Prev" itself, so the names end at "Prev31".
constexpr int kHistoryNames = 32;

const QRegularExpression& versionPattern()
{
    // Multiline matching lets the directive stand below leading comments, not only at the very
    // start of the text.
    static const QRegularExpression pattern(QStringLiteral("^\\s*#version[^\\n]*"),
                                            QRegularExpression::MultilineOption);
    return pattern;
}

const QRegularExpression& parameterPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*#pragma\\s+parameter[^\\n]*"),
                                            QRegularExpression::MultilineOption);
    return pattern;
}

int contextVersion(const QOpenGLContext& context)
{
    const QPair<int, int> version = context.format().version();
    // Version 3.3 becomes 330, the same form as the numbers in "#version" lines.
    return version.first * 100 + version.second * 10;
}

bool isSamplerType(GLenum type)
{
    return (type >= 0x8B5D && type <= 0x8B64) || (type >= 0x8DC0 && type <= 0x8DC5)
        || (type >= 0x8DC9 && type <= 0x8DD8) || (type >= 0x900C && type <= 0x900F)
        || (type >= 0x9108 && type <= 0x910D);
}

int uniformWithFallback(QOpenGLShaderProgram& program, const QString& name)
{
    const int location = program.uniformLocation(name);
    // A name the program lacks is looked up again with the prefix "ruby", so "InputSize" also
    // finds "rubyInputSize". The result is -1 when neither is active; the linker may also remove a
    // declared but unused uniform.
    return location >= 0 ? location : program.uniformLocation(QLatin1String("ruby") + name);
}

int attributeWithFallback(QOpenGLShaderProgram& program, const QString& name)
{
    const int location = program.attributeLocation(name);
    return location >= 0 ? location : program.attributeLocation(QLatin1String("ruby") + name);
}

// Returns the first version that compiles and links, or null. Each failure overwrites error, so
// after a total failure it holds the log of the last version tried. It can also hold an earlier
// version's log when a later one links, so success is told by the returned pointer.
std::unique_ptr<QOpenGLShaderProgram> linkProgram(const PreparedShaderSource& prepared, QString& error)
{
    for (const QString& version : prepared.versions) {
        const QByteArray head = version.toUtf8();
        // The "#line" directive restarts the numbering after the defines, so compiler messages
        // refer to the body and do not count the added lines.
        const QByteArray tail = prepared.defines + "#line 1\n" + prepared.body;
        auto program = std::make_unique<QOpenGLShaderProgram>();
        // Both stages come from the same text, which selects its part by VERTEX or FRAGMENT. The
        // chain stops at the first failure, leaving that step's messages in the log.
        const bool linked
            = program->addShaderFromSourceCode(QOpenGLShader::Vertex, head + "\n#define VERTEX\n" + tail)
              && program->addShaderFromSourceCode(QOpenGLShader::Fragment, head + "\n#define FRAGMENT\n" + tail)
              && program->link();
        if (linked)
            return program;
        error = program->log();
    }
    if (error.size() > kLogLimit)
        error.truncate(kLogLimit);
    return nullptr;
}

void readLocations(PassProgram& pass, QSet<int>& bound)
{
    QOpenGLShaderProgram& program = *pass.program;
    PassUniforms& u = pass.uniforms;
    const auto uniform = [&program](const char* name) { return uniformWithFallback(program, QLatin1String(name)); };
    u.texture = uniform("Texture");
    u.inputSize = uniform("InputSize");
    u.textureSize = uniform("TextureSize");
    u.outputSize = uniform("OutputSize");
    u.finalViewportSize = uniform("FinalViewportSize");
    u.frameCount = uniform("FrameCount");
    u.frameDirection = uniform("FrameDirection");
    u.mvpMatrix = uniform("MVPMatrix");
    u.hasSpriteOwnership = uniform("HasSpriteOwnership");
    u.originalAspect = uniform("OriginalAspect");
    u.originalAspectRotated = uniform("OriginalAspectRotated");
    // Only real locations go into bound; -1 stands for a uniform the program does not use.
    if (u.texture >= 0)
        bound.insert(u.texture);
    PassAttributes& a = pass.attributes;
    const auto attribute = [&program](const char* name) { return attributeWithFallback(program, QLatin1String(name)); };
    a.vertexCoord = attribute("VertexCoord");
    a.texCoord = attribute("TexCoord");
    a.color = attribute("Color");
    a.colorUpper = attribute("COLOR");
    a.lutTexCoord = attribute("LUTTexCoord");
}

// Looks up the four names made from one prefix, such as "Pass1Texture" and "Pass1InputSize", and
// ties them to the source given by kind and index.
void addTextureBinding(PassProgram& pass, QSet<int>& bound, BindingKind kind, int index, const QString& name)
{
    QOpenGLShaderProgram& program = *pass.program;
    TextureBinding binding {kind,
                            index,
                            uniformWithFallback(program, name + QLatin1String("Texture")),
                            uniformWithFallback(program, name + QLatin1String("InputSize")),
                            uniformWithFallback(program, name + QLatin1String("TextureSize")),
                            attributeWithFallback(program, name + QLatin1String("TexCoord"))};
    // Most of the names tried are not used by a given shader. Dropping them here keeps the list
    // down to inputs the pass really reads.
    if (binding.sampler < 0 && binding.inputSize < 0 && binding.textureSize < 0 && binding.texCoord < 0)
        return;
    if (binding.sampler >= 0)
        bound.insert(binding.sampler);
    // The depth is the highest history index in use plus one: a shader reading only "Prev6" needs
    // 7 frames, as "Prev" is index 0. A shader that uses just the size of a history frame counts
    // as well.
    if (kind == BindHistory && pass.historyDepth < index + 1)
        pass.historyDepth = index + 1;
    pass.textureBindings.append(binding);
}

// Offers the pass at zero-based index b every input name it may use. Names count passes from 1,
// and "PassPrev" counts backwards. For b = 2, "Pass1" and "PassPrev2" are the output of pass 0,
// "Pass2" and "PassPrev1" that of pass 1, and "PassPrev3" is the original frame, like "Orig".
void bindPassInputs(PassProgram& pass, QSet<int>& bound, const ShaderPreset& preset, int b)
{
    addTextureBinding(pass, bound, BindFrame, 0, QStringLiteral("Orig"));
    addTextureBinding(pass, bound, BindFrame, 0, QStringLiteral("PassPrev%1").arg(b + 1));
    addTextureBinding(pass, bound, BindFeedback, 0, QStringLiteral("Feedback"));
    for (int i = 0; i < b; ++i) {
        addTextureBinding(pass, bound, BindPassOutput, i, QStringLiteral("Pass%1").arg(i + 1));
        addTextureBinding(pass, bound, BindPassOutput, i, QStringLiteral("PassPrev%1").arg(b - i));
        // Only earlier passes are offered by alias, since the loop ends before b.
        const QString& alias = preset.passes.at(i).alias;
        if (!alias.isEmpty())
            addTextureBinding(pass, bound, BindPassOutput, i, alias);
    }
    addTextureBinding(pass, bound, BindHistory, 0, QStringLiteral("Prev"));
    for (int h = 1; h < kHistoryNames; ++h)
        addTextureBinding(pass, bound, BindHistory, h, QStringLiteral("Prev%1").arg(h));
    for (int j = 0; j < preset.luts.size(); ++j) {
        // The uniform is named by the LUT's id alone, without the "Texture" suffix. Each stored
        // pair is the index in the preset's list, then the location.
        const int location = uniformWithFallback(*pass.program, preset.luts.at(j).id);
        if (location < 0)
            continue;
        bound.insert(location);
        pass.lutSamplers.append({j, location});
    }
    for (int j = 0; j < preset.parameters.size(); ++j) {
        const int location = uniformWithFallback(*pass.program, preset.parameters.at(j).id);
        if (location >= 0)
            pass.parameterUniforms.append({j, location});
    }
}

// Walks the active uniforms of the linked program. It fails on a sampler that is not a single
// sampler2D, and collects valid ones that no input was found for in unboundSamplers. bound must be
// complete by now, or samplers with an input would land there too.
bool checkSamplers(PassProgram& pass, const QSet<int>& bound, QString& error)
{
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    const GLuint id = pass.program->programId();
    GLint count = 0;
    GLint longest = 0;
    gl->glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    gl->glGetProgramiv(id, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    // The reported length includes the terminating null. It is 0 for a program without active
    // uniforms, hence the minimum of one byte.
    std::vector<char> name(size_t(std::max(longest, 1)));
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        GLsizei length = 0;
        gl->glGetActiveUniform(id, GLuint(i), GLsizei(name.size()), &length, &size, &type, name.data());
        if (!isSamplerType(type))
            continue;
        const QByteArray uniformName(name.data(), length);
        if (type != GL_SAMPLER_2D || size != 1) {
            error = QStringLiteral("Unsupported GLSL sampler type or array: %1.").arg(QString::fromUtf8(uniformName));
            return false;
        }
        const int location = gl->glGetUniformLocation(id, uniformName.constData());
        if (location >= 0 && !bound.contains(location))
            pass.unboundSamplers.append(location);
    }
    return true;
}

bool checkTextureUnits(const PassProgram& pass, QString& error)
{
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    GLint available = 0;
    gl->glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &available);
    // Two LUTs and three bindings with samplers need 6 units. Bindings that only read a size or a
    // coordinate take none.
    qsizetype needed = pass.lutSamplers.size() + 1;
    for (const TextureBinding& binding : pass.textureBindings)
        needed += binding.sampler >= 0 ? 1 : 0;
    if (needed <= available)
        return true;
    error = QStringLiteral("Shader needs %1 texture units, but this GPU supports %2.").arg(needed).arg(available);
    return false;
}

} // namespace

// Defined here because the header only declares QOpenGLShaderProgram, and unique_ptr needs the
// complete type to delete it.
PassProgram::PassProgram() = default;
PassProgram::~PassProgram() = default;

// The picture's alpha passes through: the window has no alpha channel and a
// grab makes its own opaque. Written as vec4(rgb, 1.0), the quad goes down
// the fast path of Mesa's software renderer for whole window tiles, which
// then swaps red and blue of a BGRA texture.
const QByteArray kFinalPassSource = R"(
#if defined(VERTEX)
attribute vec4 VertexCoord;
attribute vec4 TexCoord;
uniform mat4 MVPMatrix;
varying vec2 tex_coord;
void main()
{
    gl_Position = MVPMatrix * VertexCoord;
    tex_coord = TexCoord.xy;
}
#elif defined(FRAGMENT)
uniform sampler2D Texture;
varying vec2 tex_coord;
void main()
{
    gl_FragColor = texture2D(Texture, tex_coord);
}
#endif
)";

PreparedShaderSource prepareShaderSource(const QByteArray& source, int contextVersion, const QList<ShaderPass>& passes)
{
    PreparedShaderSource prepared;
    QString text = QString::fromUtf8(source);
    const QRegularExpressionMatch version = versionPattern().match(text);
    if (version.hasMatch()) {
        // A version the shader names itself is the only one tried. It is cut from the text because
        // GLSL wants "#version" ahead of everything but comments and blanks, and linkProgram()
        // puts it back before the defines.
        prepared.versions.append(version.captured(0).trimmed());
        text.remove(version.capturedStart(0), version.capturedLength(0));
    } else if (contextVersion < 300) {
        prepared.versions = {QStringLiteral("#version 120"), QStringLiteral("#version 110")};
    } else {
        // A 3.3 context tries 130, then 120; a 4.6 context tries "420 compatibility" between them.
        prepared.versions.append(QStringLiteral("#version 130"));
        if (contextVersion >= 420)
            prepared.versions.append(QStringLiteral("#version 420 compatibility"));
        prepared.versions.append(QStringLiteral("#version 120"));
    }
    // Parameter declarations are read as preset data and mean nothing to the GLSL compiler.
    text.remove(parameterPattern());
    prepared.defines = "#define PARAMETER_UNIFORM\n#define _HAS_ORIGINALASPECT_UNIFORMS\n";
    for (const ShaderPass& pass : passes) {
        // Lets a shader test whether the preset names a pass: the alias "Blur" defines
        // "Blur_ALIAS". All passes count here, also later ones.
        if (!pass.alias.isEmpty())
            prepared.defines += "#define " + pass.alias.toUtf8() + "_ALIAS\n";
    }
    prepared.body = text.toUtf8();
    return prepared;
}

bool compilePassProgram(const ShaderPreset& preset, const QByteArray& source, std::unique_ptr<PassProgram>& program,
                        QString& error, int passIndex)
{
    const PreparedShaderSource prepared
        = prepareShaderSource(source, contextVersion(*QOpenGLContext::currentContext()), preset.passes);
    auto pass = std::make_unique<PassProgram>();
    pass->passIndex = passIndex;
    pass->program = linkProgram(prepared, error);
    if (!pass->program)
        return false;
    QSet<int> bound;
    readLocations(*pass, bound);
    // The copy pass reads only "Texture", which readLocations() has already found.
    if (passIndex >= 0)
        bindPassInputs(*pass, bound, preset, passIndex);
    if (!checkSamplers(*pass, bound, error) || !checkTextureUnits(*pass, error))
        return false;
    // The old program is replaced only here, so after a failure the caller still holds the one it
    // had.
    program = std::move(pass);
    return true;
}
