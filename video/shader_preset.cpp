/*
 * Turns a .glslp preset, or a lone .glsl shader treated as a one-pass preset, into a checked
 * ShaderPreset. loadShaderPreset picks the kind by suffix, reads the preset's keys into a table
 * and hands it to PresetLoader, which reads the pass count, the feedback pass, the passes with
 * their shader parameters, and then the lookup textures. Lookups go through PresetKeys, which
 * remembers the keys asked for, so the test for unknown options has to come after the other
 * readers. The first error stops the load with a message, and the caller's preset is assigned only
 * after everything has passed.
 */
#include "video/shader_preset.h"

#include "video/preset_files.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <optional>

const QString kDitherPresetPath = QStringLiteral(":/shaders/corvisio-dither.glslp");
const QString kDitherShaderPath = QStringLiteral(":/shaders/corvisio-dither.glsl");
const QString kMmpxPresetPath = QStringLiteral(":/shaders/mmpx-advanced.glslp");

namespace {

constexpr int kMaxPasses = 32;
constexpr int kMaxLuts = 32;
// Upper limit for a scale value of any type, so it bounds both multipliers and the values given
// with the absolute type.
constexpr double kMaxScale = 16384.0;
// The largest quint32, since the checked value is stored in that type.
constexpr double kMaxFrameCountMod = 4294967295.0;
// Used when a parameter declares no step and also when it declares a step of 0.
constexpr float kDefaultStep = 0.01f;

const QRegularExpression& identifierPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    return pattern;
}

// Per-pass keys with any pass number. A key such as filter_linear7 in a two-pass preset is never
// looked up, and this pattern keeps it from being reported as an unsupported option.
const QRegularExpression& perPassKeyPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:shader|filter_linear|float_framebuffer|srgb_framebuffer|mipmap_input|alias|wrap_mode|texture_wrap_mode|"
        "frame_count_mod|scale_type|scale_type_|scale|scale_type_x|scale_type_y|scale_x|scale_y)[0-9]+$"));
    return pattern;
}

const QRegularExpression& parameterPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*#pragma\\s+parameter\\s+(\\w+)\\s+\"([^\"]+)\"\\s*([-+0-9.eE]+)\\s+([-+0-9.eE]+)"
                       "\\s+([-+0-9.eE]+)(?:\\s+([-+0-9.eE]+))?"),
        QRegularExpression::MultilineOption);
    return pattern;
}

// The match is exact and case-sensitive: "TRUE" or "yes" gives nullopt, which the callers report
// as an error instead of taking it as false.
std::optional<bool> parseBoolean(const QString& text)
{
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<qint32> parseWrapMode(const QString& text)
{
    if (text == QLatin1String("clamp_to_edge") || text == QLatin1String("edge"))
        return glwrap::kClampToEdge;
    if (text == QLatin1String("repeat"))
        return glwrap::kRepeat;
    if (text == QLatin1String("mirrored_repeat"))
        return glwrap::kMirroredRepeat;
    if (text == QLatin1String("clamp_to_border"))
        return glwrap::kClampToBorder;
    return std::nullopt;
}

std::optional<ScaleType> parseScaleType(const QString& text)
{
    if (text == QLatin1String("source"))
        return ScaleSource;
    if (text == QLatin1String("viewport"))
        return ScaleViewport;
    if (text == QLatin1String("absolute"))
        return ScaleAbsolute;
    return std::nullopt;
}

// toFloat accepts words such as "inf" and "nan" as successful conversions, so the finite test is
// needed besides ok.
std::optional<float> parseFiniteFloat(const QString& text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isFiniteNumber(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

QString suffixOf(const QString& path)
{
    return QFileInfo(path).suffix();
}

// The key table with the set of keys looked up; an empty value counts as
// absent.
class PresetKeys {
public:
    explicit PresetKeys(PresetKeyMap map)
        : m_map(std::move(map))
    {
    }

    // The returned pointer refers into m_map, which is not changed after construction, so a caller
    // may hold several results while it looks up more keys.
    const PresetEntry* find(const QString& key)
    {
        // Recorded before the lookup, so a key that is present with an empty value counts as known
        // even though the caller gets nullptr.
        m_used.insert(key);
        const auto it = m_map.constFind(key);
        return it == m_map.cend() || it->value.isEmpty() ? nullptr : &it.value();
    }

    bool has(const QString& key) { return find(key) != nullptr; }

    // Marks a key as known without reading its value.
    void consume(const QString& key) { m_used.insert(key); }

    // The first key in order that nothing looked up or allows.
    QString firstUnrecognised() const
    {
        // A key with a finite number as its value is let through even if nobody asked for it, so a
        // leftover setting like GAMMA = 2.4 for a parameter that no pass declares does not fail
        // the preset. An unknown key with a text value does.
        for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
            if (m_used.contains(it.key()) || perPassKeyPattern().match(it.key()).hasMatch()
                || isFiniteNumber(it->value))
                continue;
            return it.key();
        }
        return QString();
    }

private:
    PresetKeyMap m_map;
    QSet<QString> m_used;
};

QString passKey(const char* prefix, int pass)
{
    return QLatin1String(prefix) + QString::number(pass);
}

// Good for one load: the key table is moved in, and a successful load moves the finished preset
// out. In single mode the table is empty, so the option lookups find nothing and the defaults
// stand.
class PresetLoader {
public:
    PresetLoader(const QString& path, PresetKeyMap map, bool single)
        : m_path(path)
        , m_keys(std::move(map))
        , m_single(single)
    {
    }

    bool load(ShaderPreset& preset, QString& error);

private:
    bool readPassCount(QString& error);
    bool readFeedbackPass(QString& error);
    bool readPass(int index, QString& error);
    bool readPassPath(ShaderPass& pass, int index, QString& error);
    bool readPassFlags(ShaderPass& pass, int index, QString& error);
    bool readPassAlias(ShaderPass& pass, int index, QString& error);
    bool readPassWrap(ShaderPass& pass, int index, QString& error);
    bool readFrameCountMod(ShaderPass& pass, int index, QString& error);
    bool readScale(ShaderPass& pass, int index);
    bool readScaleAxis(ShaderPass& pass, int index, bool horizontal);
    bool readParameters(const QByteArray& source, QString& error);
    bool readLuts(QString& error);
    bool readLut(const QString& id, QString& error);
    void consumeParameterList();

    QString m_path;
    PresetKeys m_keys;
    bool m_single;
    int m_passCount = 0;
    ShaderPreset m_preset;
    QSet<QString> m_parameterIds;
};

bool PresetLoader::load(ShaderPreset& preset, QString& error)
{
    m_preset.path = m_path;
    // The pass count comes first because the feedback pass is checked against it, and the last
    // pass has its own scaling default.
    if (!readPassCount(error) || !readFeedbackPass(error))
        return false;
    for (int index = 0; index < m_passCount; ++index) {
        if (!readPass(index, error))
            return false;
    }
    if (!readLuts(error))
        return false;
    // This has to precede the search for unknown keys, or names listed under "parameters" that no
    // shader declares could be reported.
    consumeParameterList();
    const QString unknown = m_keys.firstUnrecognised();
    if (!unknown.isEmpty()) {
        error = QStringLiteral("Unsupported GLSL preset option: %1").arg(unknown);
        return false;
    }
    // Only a complete preset reaches the caller; on the failing paths above, its object is left as
    // it was.
    preset = std::move(m_preset);
    return true;
}

bool PresetLoader::readPassCount(QString& error)
{
    if (m_single) {
        m_passCount = 1;
        return true;
    }
    bool ok = false;
    const PresetEntry* shaders = m_keys.find(QStringLiteral("shaders"));
    // A missing key leaves ok false, so it ends in the same error as text that is not a number.
    m_passCount = shaders ? shaders->value.toInt(&ok, 10) : 0;
    if (!ok || m_passCount < 1 || m_passCount > kMaxPasses) {
        error = QStringLiteral("The GLSL preset must contain 1–32 shader passes.");
        return false;
    }
    return true;
}

bool PresetLoader::readFeedbackPass(QString& error)
{
    const PresetEntry* entry = m_keys.find(QStringLiteral("feedback_pass"));
    if (!entry)
        return true;
    bool ok = false;
    // The index is zero-based: with three passes 0 to 2 are valid. Without the key the preset
    // keeps its default feedbackPass.
    const int value = entry->value.toInt(&ok, 10);
    if (!ok || value < 0 || value >= m_passCount) {
        error = QStringLiteral("Invalid feedback_pass.");
        return false;
    }
    m_preset.feedbackPass = value;
    return true;
}

bool PresetLoader::readPass(int index, QString& error)
{
    ShaderPass pass;
    if (!readPassPath(pass, index, error))
        return false;
    // A new budget for each pass, so the includes of one pass do not count against the next.
    ShaderIncludeBudget budget;
    if (!loadShaderSource(pass.shaderPath, pass.source, error, 0, budget))
        return false;
    if (!readPassFlags(pass, index, error) || !readPassAlias(pass, index, error) || !readPassWrap(pass, index, error)
        || !readFrameCountMod(pass, index, error))
        return false;
    if (!readScale(pass, index)) {
        error = QStringLiteral("Invalid scaling in shader pass %1.").arg(index + 1);
        return false;
    }
    // Parameters are read from the loaded source, so this must follow loadShaderSource.
    if (!readParameters(pass.source, error))
        return false;
    // Appended last, so that readPassAlias compares the new alias with earlier passes only and
    // never with the pass itself.
    m_preset.passes.append(std::move(pass));
    return true;
}

bool PresetLoader::readPassPath(ShaderPass& pass, int index, QString& error)
{
    if (m_single) {
        pass.shaderPath = m_path;
    } else {
        const PresetEntry* entry = m_keys.find(passKey("shader", index));
        if (!entry) {
            error = QStringLiteral("Missing shader%1 in GLSL preset.").arg(index);
            return false;
        }
        // Resolved against the file recorded in the entry, not against m_path, as the two can
        // differ.
        pass.shaderPath = resolvePresetPath(entry->sourceFile, entry->value);
    }
    // Applies to both modes and ignores case, so a .GLSL file is accepted while a .slang file is
    // refused.
    if (suffixOf(pass.shaderPath).compare(QLatin1String("glsl"), Qt::CaseInsensitive) != 0) {
        error = QStringLiteral("Pass %1 must name a .glsl shader.").arg(index + 1);
        return false;
    }
    return true;
}

bool PresetLoader::readPassFlags(ShaderPass& pass, int index, QString& error)
{
    // Pairs a key prefix with the member it sets, so that one loop parses the flags alike. An
    // absent key leaves the member's default; to support another boolean option, add a row here.
    const struct {
        const char* prefix;
        bool ShaderPass::*field;
    } flags[] = {
        {"filter_linear", &ShaderPass::filterLinear},
        {"float_framebuffer", &ShaderPass::floatFramebuffer},
        {"srgb_framebuffer", &ShaderPass::srgbFramebuffer},
        {"mipmap_input", &ShaderPass::mipmapInput},
    };
    for (const auto& flag : flags) {
        const PresetEntry* entry = m_keys.find(passKey(flag.prefix, index));
        if (!entry)
            continue;
        const std::optional<bool> value = parseBoolean(entry->value);
        if (!value) {
            error = QStringLiteral("Invalid %1%2.").arg(QLatin1String(flag.prefix)).arg(index);
            return false;
        }
        pass.*flag.field = *value;
    }
    return true;
}

bool PresetLoader::readPassAlias(ShaderPass& pass, int index, QString& error)
{
    const PresetEntry* entry = m_keys.find(passKey("alias", index));
    if (!entry)
        return true;
    pass.alias = entry->value;
    if (!identifierPattern().match(pass.alias).hasMatch()) {
        error = QStringLiteral("Invalid shader pass alias: %1").arg(pass.alias);
        return false;
    }
    for (const ShaderPass& earlier : std::as_const(m_preset.passes)) {
        if (earlier.alias == pass.alias) {
            error = QStringLiteral("Duplicate shader pass alias: %1").arg(pass.alias);
            return false;
        }
    }
    return true;
}

bool PresetLoader::readPassWrap(ShaderPass& pass, int index, QString& error)
{
    const PresetEntry* wrap = m_keys.find(passKey("wrap_mode", index));
    const PresetEntry* textureWrap = m_keys.find(passKey("texture_wrap_mode", index));
    // wrap_mode wins if both spellings are given. The value of texture_wrap_mode is then not even
    // parsed.
    const PresetEntry* entry = wrap ? wrap : textureWrap;
    if (!entry)
        return true;
    const std::optional<qint32> mode = parseWrapMode(entry->value);
    if (!mode) {
        error = QStringLiteral("Unsupported texture wrap mode: %1").arg(entry->value);
        return false;
    }
    pass.wrapMode = *mode;
    return true;
}

bool PresetLoader::readFrameCountMod(ShaderPass& pass, int index, QString& error)
{
    const PresetEntry* entry = m_keys.find(passKey("frame_count_mod", index));
    if (!entry)
        return true;
    bool ok = false;
    const double value = entry->value.toDouble(&ok);
    // The range is checked before the cast because converting a double that does not fit quint32
    // is undefined. Parsing as double also allows forms such as 1e3, which gives 1000, while 2.5
    // fails the floor test and 0 the lower limit.
    if (!ok || !std::isfinite(value) || std::floor(value) != value || value < 1.0 || value > kMaxFrameCountMod) {
        error = QStringLiteral("Invalid frame_count_mod%1.").arg(index);
        return false;
    }
    pass.frameCountMod = quint32(value);
    return true;
}

bool PresetLoader::readScale(ShaderPass& pass, int index)
{
    const char* keys[] = {"scale_type", "scale_type_", "scale", "scale_type_x", "scale_type_y", "scale_x", "scale_y"};
    // The lookup stands before the || so that it runs for every key, even once explicitScale is
    // true. The flag must be settled before the axes are read, since the last pass's default
    // depends on it.
    for (const char* key : keys)
        pass.explicitScale = m_keys.has(passKey(key, index)) || pass.explicitScale;
    return readScaleAxis(pass, index, true) && readScaleAxis(pass, index, false);
}

bool PresetLoader::readScaleAxis(ShaderPass& pass, int index, bool horizontal)
{
    // The key for one axis wins over the shared scale_type, and that over the spelling
    // scale_type_. With scale_type0 = source and scale_type_x0 = viewport, the width follows the
    // viewport and the height the source.
    const PresetEntry* type = m_keys.find(passKey(horizontal ? "scale_type_x" : "scale_type_y", index));
    if (!type)
        type = m_keys.find(passKey("scale_type", index));
    if (!type)
        type = m_keys.find(passKey("scale_type_", index));
    const PresetEntry* value = m_keys.find(passKey(horizontal ? "scale_x" : "scale_y", index));
    if (!value)
        value = m_keys.find(passKey("scale", index));

    // Without a type the axis scales from the source, except in a last pass that has no scale key
    // at all, which uses the viewport. In a three-pass preset, pass 2 without such keys gets
    // viewport × 1; with only scale2 = 2.0 it counts as explicit and gets source × 2.
    ScaleType scaleType = ScaleSource;
    if (!type) {
        if (index == m_passCount - 1 && !pass.explicitScale)
            scaleType = ScaleViewport;
    } else {
        const std::optional<ScaleType> parsed = parseScaleType(type->value);
        if (!parsed)
            return false;
        scaleType = *parsed;
    }
    double factor = 1.0;
    if (value) {
        bool ok = false;
        // A factor of 0 or below is refused, as are values that are not finite. The caller
        // supplies the error text for this and for an unknown type.
        factor = value->value.toDouble(&ok);
        if (!ok || !std::isfinite(factor) || factor <= 0.0 || factor > kMaxScale)
            return false;
    }
    (horizontal ? pass.scaleTypeX : pass.scaleTypeY) = scaleType;
    (horizontal ? pass.scaleX : pass.scaleY) = factor;
    return true;
}

// Collects the parameters declared in one pass's source. The ids seen are shared by all passes, so
// a parameter appears once in the preset however many passes declare it.
bool PresetLoader::readParameters(const QByteArray& source, QString& error)
{
    const QString text = QString::fromUtf8(source);
    QRegularExpressionMatchIterator matches = parameterPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString id = match.captured(1);
        // The first declaration wins. Later ones are skipped before their ranges are looked at, so
        // a differing or malformed repeat has no effect.
        if (m_parameterIds.contains(id))
            continue;
        const std::optional<float> minimum = parseFiniteFloat(match.captured(4));
        const std::optional<float> maximum = parseFiniteFloat(match.captured(5));
        // Besides rejecting unusable ranges, this guarantees minimum <= maximum, which std::clamp
        // below requires.
        if (!minimum || !maximum || *minimum > *maximum) {
            error = QStringLiteral("Invalid shader parameter range.");
            return false;
        }
        std::optional<float> step = kDefaultStep;
        // The start is -1 when the optional sixth group took no part in the match, and the default
        // step then stays.
        if (match.capturedStart(6) >= 0)
            step = parseFiniteFloat(match.captured(6));
        if (!step || *step < 0.0f) {
            error = QStringLiteral("Invalid shader parameter step.");
            return false;
        }
        // A preset key with the parameter's own name replaces the declared initial value, whether
        // or not the name is listed under "parameters".
        const PresetEntry* override = m_keys.find(id);
        const std::optional<float> initial = parseFiniteFloat(override ? override->value : match.captured(3));
        if (!initial) {
            error = QStringLiteral("Invalid shader parameter: %1").arg(id);
            return false;
        }
        m_keys.consume(id);
        m_parameterIds.insert(id);
        // An initial value outside the range is pulled to the nearest limit instead of failing:
        // with a range of 1.0 to 3.0, an override of 5 becomes 3.0.
        m_preset.parameters.append(ShaderParameter {id, match.captured(2), std::clamp(*initial, *minimum, *maximum),
                                                    *minimum, *maximum, *step == 0.0f ? kDefaultStep : *step});
    }
    return true;
}

bool PresetLoader::readLuts(QString& error)
{
    const PresetEntry* textures = m_keys.find(QStringLiteral("textures"));
    if (!textures)
        return true;
    // Empty parts are dropped, so "a;;b" names two textures. A part made only of spaces is kept,
    // becomes empty when trimmed, and fails the identifier check in readLut.
    const QStringList items = textures->value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        // Tested before each item is read, so 32 textures load and the 33rd gives the error.
        if (m_preset.luts.size() >= kMaxLuts) {
            error = QStringLiteral("The GLSL preset exceeds the 32 LUT limit.");
            return false;
        }
        if (!readLut(item.trimmed(), error))
            return false;
    }
    return true;
}

bool PresetLoader::readLut(const QString& id, QString& error)
{
    if (!identifierPattern().match(id).hasMatch()) {
        error = QStringLiteral("Invalid LUT identifier: %1").arg(id);
        return false;
    }
    for (const ShaderLut& earlier : std::as_const(m_preset.luts)) {
        if (earlier.id == id) {
            error = QStringLiteral("Duplicate LUT identifier: %1").arg(id);
            return false;
        }
    }
    // The texture's id is itself the key that holds its path; the options use keys built from the
    // same id, such as NOISE_linear and filter_NOISE for NOISE.
    const PresetEntry* pathEntry = m_keys.find(id);
    if (!pathEntry) {
        error = QStringLiteral("Missing LUT path: %1").arg(id);
        return false;
    }
    ShaderLut lut;
    lut.id = id;
    lut.path = resolvePresetPath(pathEntry->sourceFile, pathEntry->value);

    const QString linearKey = id + QLatin1String("_linear");
    const QString filterKey = QLatin1String("filter_") + id;
    const QString mipmapKey = id + QLatin1String("_mipmap");
    const QString wrapKey = id + QLatin1String("_wrap_mode");
    const QString repeatKey = id + QLatin1String("_repeat");
    // The five options are looked up together, before any is judged, so each counts as known even
    // where another takes precedence over it.
    const PresetEntry* linear = m_keys.find(linearKey);
    const PresetEntry* filter = m_keys.find(filterKey);
    const PresetEntry* mipmap = m_keys.find(mipmapKey);
    const PresetEntry* wrap = m_keys.find(wrapKey);
    const PresetEntry* repeat = m_keys.find(repeatKey);

    if (linear) {
        const std::optional<bool> value = parseBoolean(linear->value);
        if (!value) {
            error = QStringLiteral("Invalid LUT filter: %1").arg(linearKey);
            return false;
        }
        lut.linear = *value;
    }
    // The filter_ form is checked even when the _linear key decides, so a bad value fails the load
    // in either case. With NOISE_linear = false and filter_NOISE = linear the texture stays
    // unfiltered.
    if (filter) {
        if (filter->value != QLatin1String("linear") && filter->value != QLatin1String("nearest")) {
            error = QStringLiteral("Invalid LUT filter: %1").arg(filterKey);
            return false;
        }
        if (!linear)
            lut.linear = filter->value == QLatin1String("linear");
    }
    if (mipmap) {
        const std::optional<bool> value = parseBoolean(mipmap->value);
        if (!value) {
            error = QStringLiteral("Invalid LUT mipmap option: %1").arg(mipmapKey);
            return false;
        }
        lut.mipmap = *value;
    }
    if (wrap) {
        const std::optional<qint32> mode = parseWrapMode(wrap->value);
        if (!mode) {
            error = QStringLiteral("Unsupported LUT wrap mode: %1").arg(wrap->value);
            return false;
        }
        lut.wrapMode = *mode;
    }
    if (repeat) {
        const std::optional<bool> value = parseBoolean(repeat->value);
        if (!value) {
            error = QStringLiteral("Invalid LUT repeat option: %1").arg(repeatKey);
            return false;
        }
        // _repeat only fills in for a missing _wrap_mode. A false value does not force clamping;
        // it leaves the default wrap mode in place.
        if (*value && !wrap)
            lut.wrapMode = glwrap::kRepeat;
    }
    m_preset.luts.append(std::move(lut));
    return true;
}

// Marks the names in the "parameters" list as known, so an entry that no pass declares is
// tolerated even if its value is not a number.
void PresetLoader::consumeParameterList()
{
    const PresetEntry* list = m_keys.find(QStringLiteral("parameters"));
    if (!list)
        return;
    const QStringList items = list->value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& item : items)
        m_keys.consume(item.trimmed());
}

} // namespace

// True only for the exact built-in path with its single built-in shader. Another preset that uses
// the same shader does not match, nor does the shader opened directly.
bool isBuiltInDitherPreset(const QString& path, const QList<ShaderPass>& passes)
{
    return path == kDitherPresetPath && passes.size() == 1 && passes.first().shaderPath == kDitherShaderPath;
}

// On false, error holds the reason and preset is unchanged. The suffix is compared in lower case,
// so .GLSLP works too.
bool loadShaderPreset(const QString& path, ShaderPreset& preset, QString& error)
{
    error.clear();
    const QString suffix = suffixOf(path).toLower();
    const bool single = suffix == QLatin1String("glsl");
    if (!single && suffix != QLatin1String("glslp")) {
        error = QStringLiteral("Only GLSL .glsl and .glslp files are supported. Slang and Cg require a different "
                               "renderer.");
        return false;
    }
    PresetKeyMap keys;
    // A lone shader has no key file to read, so the table stays empty and the loader takes path
    // itself as the only pass.
    if (!single) {
        PresetReadState state;
        if (!readPresetFile(path, keys, state, error, 0))
            return false;
    }
    PresetLoader loader(path, std::move(keys), single);
    return loader.load(preset, error);
}
