// Preset reading, include expansion and preset loading on files written to
// a scratch folder: the refusals with their exact messages, the key rules
// and the limits.
#include "video/preset_files.h"
#include "video/shader_preset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <sys/stat.h>

namespace {

// Has no parameter declaration and no include, so a pass made from it adds nothing to the loaded
// preset but the pass itself.
const QByteArray kPlainShader = "void main() {}\n";

// Owns one scratch folder, which QTemporaryDir deletes together with this object. The paths handed
// out are plain strings that stop being valid then, so the folder has to outlive the load that
// reads them. QTemporaryDir can't be copied, so helpers take this class by reference.
class PresetFolder {
public:
    // Only joins the name to the folder. The file need not exist, which the missing preset case
    // relies on, and an empty name gives the folder itself.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Replaces a file of the same name, so a loop can reuse one name with new content. The file is
    // closed when the local QFile is destroyed on return, so its bytes are on disk before the
    // caller passes the path to a loader.
    QString write(const QString& name, const QByteArray& text)
    {
        const QString file = path(name);
        // Lets a name carry subfolders, as in "inc/big.glsl". It also succeeds when the folder is
        // already there.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        return file;
    }

    // A one-pass preset with extra lines, beside a plain shader.
    QString onePass(const QByteArray& extra, const QByteArray& shader = kPlainShader)
    {
        // The extra text follows the two fixed lines as it stands, so it must bring its own line
        // ends. Keys with the index 0 in it, such as "scale0", apply to this one pass.
        write(QStringLiteral("a.glsl"), shader);
        return write(QStringLiteral("p.glslp"), "shaders = 1\nshader0 = a.glsl\n" + extra);
    }

private:
    QTemporaryDir m_dir;
};

// For presets that must load. The check is an EXPECT because gtest's ASSERT macros can't be used
// in a function that returns a value. After a failure the test goes on with whatever the loader
// left in the preset, which is why tests that index a list first assert its size.
ShaderPreset load(const QString& path, QString* error = nullptr)
{
    ShaderPreset preset;
    QString message;
    EXPECT_TRUE(loadShaderPreset(path, preset, message)) << message.toStdString();
    if (error)
        *error = message;
    return preset;
}

// The numbers are, in order, the value, the minimum, the maximum and the step. The step may be
// left out: "0.25 0.0 1.0" then gives a step of 0.01.
QByteArray parameterLine(const char* numbers)
{
    return QByteArray("#pragma parameter DITHER_STRENGTH \"Dither blend strength\" ") + numbers + "\n";
}

// One row of the refusal table. The name goes into the failure trace, and the message is compared
// as a whole, not as a prefix.
struct RefusedCase {
    const char* name;
    // Writes what the case needs and returns the path to load. It gets the folder from the test
    // because each case runs in its own.
    std::function<QString(PresetFolder&)> setUp;
    // %1 is replaced by the folder's path.
    QString message;
};

// Writes r1.glslp to r<levels>.glslp, each referring to the next, with the passes in the last one.
// It returns the text for a root file, not a path, so levels counts the files below that root.
// With 2 levels the root refers to r1, r1 refers to r2, and r2 names a.glsl.
QByteArray chainOfReferences(PresetFolder& folder, int levels)
{
    for (int level = 1; level <= levels; ++level) {
        const QByteArray next = level == levels ? "shaders = 1\nshader0 = a.glsl\n"
                                                : "#reference r" + QByteArray::number(level + 1) + ".glslp\n";
        folder.write(QStringLiteral("r%1.glslp").arg(level), next);
    }
    // Needed by the accepted chain of 16 levels, where the load goes on to read the shader. The
    // last chain file sits in the same folder, so its relative shader path ends here.
    folder.write(QStringLiteral("a.glsl"), kPlainShader);
    return "#reference r1.glslp\n";
}

const std::vector<RefusedCase>& refusedCases()
{
    // Many rows sit just past a limit whose accepted side is tested further down: scale0 = 16384.5
    // here against 16384 in ScaleDefaults, frame_count_mod0 = 4294967296 here against 4294967295
    // in PassKeys. A feedback_pass of 1 fails with one pass because passes count from 0; with two
    // passes it is accepted. When a limit moves, both sides need to change.
    static const std::vector<RefusedCase> cases = {
        {"slang preset", [](PresetFolder& f) { return f.write("x.slangp", "shaders = 1\n"); },
         "Only GLSL .glsl and .glslp files are supported. Slang and Cg require a different renderer."},
        {"no suffix", [](PresetFolder& f) { return f.write("x", "shaders = 1\n"); },
         "Only GLSL .glsl and .glslp files are supported. Slang and Cg require a different renderer."},
        {"zero passes", [](PresetFolder& f) { return f.write("x.glslp", "shaders = 0\n"); },
         "The GLSL preset must contain 1–32 shader passes."},
        {"33 passes", [](PresetFolder& f) { return f.write("x.glslp", "shaders = 33\n"); },
         "The GLSL preset must contain 1–32 shader passes."},
        {"2.5 passes", [](PresetFolder& f) { return f.write("x.glslp", "shaders = 2.5\n"); },
         "The GLSL preset must contain 1–32 shader passes."},
        {"no pass count", [](PresetFolder& f) { return f.write("x.glslp", "shader0 = a.glsl\n"); },
         "The GLSL preset must contain 1–32 shader passes."},
        {"feedback pass = count", [](PresetFolder& f) { return f.onePass("feedback_pass = 1\n"); },
         "Invalid feedback_pass."},
        {"negative feedback pass", [](PresetFolder& f) { return f.onePass("feedback_pass = -1\n"); },
         "Invalid feedback_pass."},
        {"missing shader1",
         [](PresetFolder& f) {
             // The first pass is made valid so that the missing key is the one thing wrong.
             f.write("a.glsl", kPlainShader);
             return f.write("x.glslp", "shaders = 2\nshader0 = a.glsl\n");
         },
         "Missing shader1 in GLSL preset."},
        {"fragment file as pass 2",
         [](PresetFolder& f) {
             // b.frag is never written, and still the message is about its suffix: the name is
             // judged before the file is read. The message counts passes from 1, so the key
             // shader1 is reported as pass 2.
             f.write("a.glsl", kPlainShader);
             return f.write("x.glslp", "shaders = 2\nshader0 = a.glsl\nshader1 = b.frag\n");
         },
         "Pass 2 must name a .glsl shader."},
        {"filter yes", [](PresetFolder& f) { return f.onePass("filter_linear0 = yes\n"); }, "Invalid filter_linear0."},
        {"filter TRUE", [](PresetFolder& f) { return f.onePass("filter_linear0 = TRUE\n"); },
         "Invalid filter_linear0."},
        {"mipmap", [](PresetFolder& f) { return f.onePass("mipmap_input0 = on\n"); }, "Invalid mipmap_input0."},
        {"alias 1st", [](PresetFolder& f) { return f.onePass("alias0 = 1st\n"); }, "Invalid shader pass alias: 1st"},
        {"duplicate alias",
         [](PresetFolder& f) {
             // Two passes may share a shader file, so the alias is what fails. The comparison
             // minds case: PassKeys loads "Pass" beside "pass".
             f.write("a.glsl", kPlainShader);
             return f.write("x.glslp", "shaders = 2\nshader0 = a.glsl\nshader1 = a.glsl\nalias0 = Pass\nalias1 = Pass\n");
         },
         "Duplicate shader pass alias: Pass"},
        {"wrap border", [](PresetFolder& f) { return f.onePass("wrap_mode0 = border\n"); },
         "Unsupported texture wrap mode: border"},
        {"frame_count_mod 0", [](PresetFolder& f) { return f.onePass("frame_count_mod0 = 0\n"); },
         "Invalid frame_count_mod0."},
        {"frame_count_mod 1.5", [](PresetFolder& f) { return f.onePass("frame_count_mod0 = 1.5\n"); },
         "Invalid frame_count_mod0."},
        {"frame_count_mod 2^32", [](PresetFolder& f) { return f.onePass("frame_count_mod0 = 4294967296\n"); },
         "Invalid frame_count_mod0."},
        {"scale 0", [](PresetFolder& f) { return f.onePass("scale0 = 0\n"); }, "Invalid scaling in shader pass 1."},
        {"scale -1", [](PresetFolder& f) { return f.onePass("scale0 = -1\n"); }, "Invalid scaling in shader pass 1."},
        {"scale 16384.5", [](PresetFolder& f) { return f.onePass("scale0 = 16384.5\n"); },
         "Invalid scaling in shader pass 1."},
        {"scale type", [](PresetFolder& f) { return f.onePass("scale_type0 = screen\n"); },
         "Invalid scaling in shader pass 1."},
        {"parameter range", [](PresetFolder& f) { return f.onePass("", parameterLine("0.5 1 0 0.1")); },
         "Invalid shader parameter range."},
        {"parameter step", [](PresetFolder& f) { return f.onePass("", parameterLine("0.5 0 1 -0.1")); },
         "Invalid shader parameter step."},
        {"parameter override text",
         [](PresetFolder& f) { return f.onePass("DITHER_STRENGTH = strong\n", parameterLine("1.0 0.0 1.0 0.05")); },
         "Invalid shader parameter: DITHER_STRENGTH"},
        {"33 LUTs",
         [](PresetFolder& f) {
             // Builds the ids t0 to t32, one more than the limit of 32. Each gets a path key, so a
             // missing path can't be the cause of the refusal. The image itself is not written;
             // LutOptions shows that a preset loads without its images.
             QByteArray ids;
             QByteArray paths;
             for (int i = 0; i < 33; ++i) {
                 ids += "t" + QByteArray::number(i) + ";";
                 paths += "t" + QByteArray::number(i) + " = t.png\n";
             }
             // The list is quoted because an unquoted value loses its closing semicolon, as "plain
             // = ab;" does in the merge test.
             return f.onePass("textures = \"" + ids + "\"\n" + paths);
         },
         "The GLSL preset exceeds the 32 LUT limit."},
        {"LUT 9x", [](PresetFolder& f) { return f.onePass("textures = 9x\n"); }, "Invalid LUT identifier: 9x"},
        {"LUT of spaces", [](PresetFolder& f) { return f.onePass("textures = \"a;  ;\"\na = a.png\n"); },
         "Invalid LUT identifier: "},
        {"LUT without path", [](PresetFolder& f) { return f.onePass("textures = mask\n"); }, "Missing LUT path: mask"},
        {"duplicate LUT", [](PresetFolder& f) { return f.onePass("textures = \"m;m\"\nm = a.png\n"); },
         "Duplicate LUT identifier: m"},
        {"LUT filter", [](PresetFolder& f) { return f.onePass("textures = mask\nmask = m.png\nfilter_mask = bilinear\n"); },
         "Invalid LUT filter: filter_mask"},
        {"LUT linear", [](PresetFolder& f) { return f.onePass("textures = mask\nmask = m.png\nmask_linear = yes\n"); },
         "Invalid LUT filter: mask_linear"},
        {"LUT mipmap", [](PresetFolder& f) { return f.onePass("textures = mask\nmask = m.png\nmask_mipmap = 2\n"); },
         "Invalid LUT mipmap option: mask_mipmap"},
        {"LUT wrap", [](PresetFolder& f) { return f.onePass("textures = mask\nmask = m.png\nmask_wrap_mode = tile\n"); },
         "Unsupported LUT wrap mode: tile"},
        {"LUT repeat", [](PresetFolder& f) { return f.onePass("textures = mask\nmask = m.png\nmask_repeat = no\n"); },
         "Invalid LUT repeat option: mask_repeat"},
        {"unknown key", [](PresetFolder& f) { return f.onePass("foo = bar\n"); }, "Unsupported GLSL preset option: foo"},
        {"first unknown key in order", [](PresetFolder& f) { return f.onePass("zeta = x\nbeta = y\n"); },
         "Unsupported GLSL preset option: beta"},
        {"a -> b -> a",
         [](PresetFolder& f) {
             // Reading a.glslp opens b.glslp, which asks for a.glslp while that is still being
             // read. The message names the file met for the second time, here the one the load
             // began with.
             f.write("b.glslp", "#reference a.glslp\n");
             return f.write("a.glslp", "#reference b.glslp\n");
         },
         "Recursive preset #reference: %1/a.glslp"},
        {"self reference", [](PresetFolder& f) { return f.write("a.glslp", "#reference a.glslp\n"); },
         "Recursive preset #reference: %1/a.glslp"},
        {"17 levels", [](PresetFolder& f) { return f.write("x.glslp", chainOfReferences(f, 17)); },
         "Too many preset #reference levels."},
        {"65th file",
         [](PresetFolder& f) {
             // Holds just a comment, so reading it repeatedly adds no keys and no error of its
             // own.
             f.write("leaf.glslp", "# nothing\n");
             QByteArray lines;
             // The root is a file too: 1 + 64 references make 65. Reading the same leaf again
             // counts again.
             for (int i = 0; i < 64; ++i)
                 lines += "#reference leaf.glslp\n";
             return f.write("x.glslp", lines);
         },
         "Too many preset #references."},
        {"2 MiB of presets",
         [](PresetFolder& f) {
             // Each copy is 512,000 bytes, below the 524,288 allowed for one preset file, and its
             // blank lines parse as nothing. Four copies make 2,048,000 bytes and stay under 2 MiB
             // (2,097,152); the fifth brings the sum to 2,560,000 and crosses it.
             f.write("big.glslp", QByteArray(500 * 1024, '\n'));
             return f.write("x.glslp", QByteArray("#reference big.glslp\n").repeated(5));
         },
         "Expanded preset exceeds the 2 MiB limit."},
        {"preset above 512 KiB", [](PresetFolder& f) { return f.write("x.glslp", QByteArray(512 * 1024 + 1, '\n')); },
         "Cannot read GLSL preset: %1/x.glslp"},
        {"missing preset", [](PresetFolder& f) { return f.path("none.glslp"); }, "Cannot read GLSL preset: %1/none.glslp"},
        {"reference to an image", [](PresetFolder& f) { return f.write("x.glslp", "#reference lut.png\n"); },
         "Preset #reference must name a .glslp file: lut.png"},
        {"two unquoted references", [](PresetFolder& f) { return f.write("x.glslp", "#reference a.glslp b.glslp\n"); },
         "Invalid preset #reference: #reference a.glslp b.glslp"},
        {"#referenced", [](PresetFolder& f) { return f.write("x.glslp", "#referenced a.glslp\n"); },
         "Invalid preset #reference: #referenced a.glslp"},
        {"line without =", [](PresetFolder& f) { return f.write("x.glslp", "shaders 1\n"); },
         "Invalid preset line: shaders 1"},
        {"key beginning with a digit", [](PresetFolder& f) { return f.write("x.glslp", "1shaders = 1\n"); },
         "Invalid preset line: 1shaders = 1"},
        {"long bad line", [](PresetFolder& f) { return f.write("x.glslp", QByteArray(150, 'k') + "\n"); },
         "Invalid preset line: " + QString(100, QLatin1Char('k'))},
        {"include in a preset", [](PresetFolder& f) { return f.write("x.glslp", "#include \"a.glsl\"\n"); },
         "Preset #include is not supported: %1/x.glslp"},
        {"missing shader file",
         [](PresetFolder& f) { return f.write("x.glslp", "shaders = 1\nshader0 = none.glsl\n"); },
         "Cannot read shader: %1/none.glsl"},
        {"self include", [](PresetFolder& f) { return f.write("s.glsl", "#include \"s.glsl\"\n"); },
         "Too many shader #include levels."},
        {"600 KiB shader", [](PresetFolder& f) { return f.write("s.glsl", QByteArray(600 * 1024, ' ')); },
         "Shader exceeds the 512 KiB limit: %1/s.glsl"},
        {"two 300 KiB includes",
         [](PresetFolder& f) {
             // 300 KiB passes the limit for one file, but the file is included twice, once with
             // quotes and once with angle brackets, so the expanded text would be 600 KiB.
             f.write("inc/big.glsl", QByteArray(300 * 1024, ' '));
             return f.write("s.glsl", "#include \"inc/big.glsl\"\n#include <inc/big.glsl>\n");
         },
         "Expanded shader exceeds the 512 KiB limit."},
    };
    return cases;
}

// A refused load has two duties: put the exact message in place of the old error text, and leave
// the caller's preset alone. The preset is filled with values that a fresh one would not have, so
// a loader that cleared or half filled it would be noticed.
TEST(ShaderPresetLoad, RefusesWithTheExactMessageAndKeepsThePreviousPreset)
{
    for (const RefusedCase& refused : refusedCases()) {
        SCOPED_TRACE(refused.name);
        // A new folder for each case, since the cases share names such as x.glslp and a.glsl. A
        // file left by an earlier case could otherwise make a missing one appear present.
        PresetFolder folder;
        const QString path = refused.setUp(folder);
        ShaderPreset preset;
        preset.path = QStringLiteral("previous");
        preset.passes.append(ShaderPass {});
        preset.ntscPreset = 3;
        QString error = QStringLiteral("stale");
        EXPECT_FALSE(loadShaderPreset(path, preset, error));
        QString expected = refused.message;
        // Uses replace and not arg(), because many messages have no %1 and QString::arg() prints a
        // warning when it finds no marker.
        expected.replace(QLatin1String("%1"), QDir(folder.path(QString())).path());
        EXPECT_EQ(error.toStdString(), expected.toStdString());
        EXPECT_EQ(preset.path, QStringLiteral("previous"));
        EXPECT_EQ(preset.passes.size(), 1);
        EXPECT_EQ(preset.ntscPreset, 3);
    }
}

// A .glsl path needs no preset around it. Where a refusal keeps the old preset, a success replaces
// it: the ntscPreset of 2 set beforehand must come back as 0, and the stale error text must be
// emptied.
TEST(ShaderPresetLoad, SingleShaderIsOneViewportPass)
{
    PresetFolder folder;
    // The mixed-case suffix checks that case is ignored when the kind of file is chosen.
    const QString path = folder.write("One.Glsl", parameterLine("0.25 0.0 1.0"));
    ShaderPreset preset;
    preset.ntscPreset = 2;
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(loadShaderPreset(path, preset, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(preset.ntscPreset, 0);
    ASSERT_EQ(preset.passes.size(), 1);
    const ShaderPass& pass = preset.passes.first();
    EXPECT_EQ(pass.shaderPath, path);
    EXPECT_TRUE(pass.alias.isEmpty());
    EXPECT_EQ(pass.wrapMode, glwrap::kClampToEdge);
    EXPECT_EQ(pass.scaleTypeX, ScaleViewport);
    EXPECT_EQ(pass.scaleTypeY, ScaleViewport);
    EXPECT_EQ(pass.scaleX, 1.0);
    // -1 stands for no feedback pass; 0 would already name the first pass.
    EXPECT_EQ(preset.feedbackPass, -1);
    EXPECT_TRUE(preset.luts.isEmpty());
    ASSERT_EQ(preset.parameters.size(), 1);
    EXPECT_FLOAT_EQ(preset.parameters[0].value, 0.25f);
    EXPECT_FLOAT_EQ(preset.parameters[0].step, 0.01f);
}

// The declarations a shader may write: blanks of any kind between the
// parts, none needed between the description and the first number.
TEST(ShaderPresetLoad, ParameterDeclarationForms)
{
    const struct {
        const char* line;
        // False means that the line is passed over without an error: the load still succeeds and
        // the parameter list stays empty. The table's refused forms lack the blank between id and
        // description, have an empty description, or give fewer than three numbers. The value and
        // step of such a row are not looked at.
        bool declared;
        float value;
        float step;
    } cases[] = {
        {"#pragma parameter GAIN \"Gain\" 0.5 0.0 1.0 0.05", true, 0.5f, 0.05f},
        {"  \t#pragma\tparameter\tGAIN\t\"Gain\"\t0.5\t0.0\t1.0", true, 0.5f, 0.01f},
        {"#pragma parameter GAIN \"Gain\"0.5 0.0 1.0 0.05", true, 0.5f, 0.05f},
        {"#pragma parameter GAIN \"Gain\"-0.5 -1.0 1.0", true, -0.5f, 0.01f},
        {"#pragma parameter GAIN\"Gain\" 0.5 0.0 1.0", false, 0.0f, 0.0f},
        {"#pragma parameter GAIN \"\" 0.5 0.0 1.0", false, 0.0f, 0.0f},
        {"#pragma parameter GAIN \"Gain\" 0.5 1.0", false, 0.0f, 0.0f},
    };
    PresetFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The same file is written anew in each round, so a parameter can't carry over from the
        // row before.
        const ShaderPreset preset = load(folder.write("p.glsl", QByteArray(c.line) + "\nvoid main() {}\n"));
        ASSERT_EQ(preset.parameters.size(), c.declared ? 1 : 0);
        if (!c.declared)
            continue;
        const ShaderParameter& gain = preset.parameters[0];
        EXPECT_EQ(gain.id, QStringLiteral("GAIN"));
        EXPECT_EQ(gain.description, QStringLiteral("Gain"));
        EXPECT_FLOAT_EQ(gain.value, c.value);
        // A constant will do here because the rows that declare a parameter share the maximum of
        // 1.0.
        EXPECT_FLOAT_EQ(gain.maximum, 1.0f);
        EXPECT_FLOAT_EQ(gain.step, c.step);
    }
}

// Loads one dense preset and checks how keys win over each other, which spellings are accepted and
// which keys are left alone.
TEST(ShaderPresetLoad, PassKeys)
{
    PresetFolder folder;
    folder.write("a.glsl", kPlainShader);
    // With shaders = 2, the keys shader5 and shader007 lie outside the pass range and are ignored;
    // gone.frag is checked neither for its suffix nor for being there. The unknown key foo gets
    // through because its value is a number, while "foo = bar" is refused in the table above.
    const QString path = folder.write("P.GLSLP",
                                      "shaders = 2\nshader0 = a.glsl\nshader1 = a.glsl\nshader5 = gone.frag\n"
                                      "feedback_pass = 1\nalias0 = Pass\nalias1 = pass\nfilter_linear0 = 1\n"
                                      "wrap_mode0 = edge\ntexture_wrap_mode0 = repeat\ntexture_wrap_mode1 = repeat\n"
                                      "frame_count_mod0 = 1e3\nframe_count_mod1 = 4294967295\n"
                                      "scale_type_x0 = absolute\nscale_x0 = 320\nscale1 = 2\nscale_type_1 = viewport\n"
                                      "shader007 = x\nfoo = 0.5\n");
    const ShaderPreset preset = load(path);
    ASSERT_EQ(preset.passes.size(), 2);
    const ShaderPass& first = preset.passes[0];
    const ShaderPass& second = preset.passes[1];
    EXPECT_EQ(preset.feedbackPass, 1);
    EXPECT_EQ(first.alias, QStringLiteral("Pass"));
    EXPECT_EQ(second.alias, QStringLiteral("pass"));
    EXPECT_TRUE(first.filterLinear);
    EXPECT_EQ(first.wrapMode, glwrap::kClampToEdge) << "wrap_mode beats texture_wrap_mode";
    EXPECT_EQ(second.wrapMode, glwrap::kRepeat);
    // Written as 1e3: exponent form is fine as long as the value is whole. 1.5 is refused.
    EXPECT_EQ(first.frameCountMod, 1000u);
    EXPECT_EQ(second.frameCountMod, 4294967295u);
    EXPECT_TRUE(first.explicitScale);
    EXPECT_EQ(first.scaleTypeX, ScaleAbsolute);
    EXPECT_EQ(first.scaleX, 320.0);
    // The preset sets the X keys only, and this is not the last pass, so Y keeps the default of
    // 1.0 times the source.
    EXPECT_EQ(first.scaleTypeY, ScaleSource);
    EXPECT_EQ(first.scaleY, 1.0);
    EXPECT_EQ(second.scaleTypeX, ScaleViewport) << "scale_type_1 stands in for scale_type1";
    // The key scale1 has no axis in its name and so sets both X and Y.
    EXPECT_EQ(second.scaleY, 2.0);
}

// The default scale type depends on the position and on the scale keys. Without any, the last pass
// fills the viewport and an earlier one follows its source. Once the last pass has a scale factor,
// its type defaults to source as well, so scale1 = 2 means twice the source and not twice the
// viewport.
TEST(ShaderPresetLoad, ScaleDefaults)
{
    PresetFolder folder;
    folder.write("a.glsl", kPlainShader);
    ShaderPreset plain = load(folder.write("x.glslp", "shaders = 2\nshader0 = a.glsl\nshader1 = a.glsl\n"));
    EXPECT_EQ(plain.passes[0].scaleTypeX, ScaleSource);
    EXPECT_EQ(plain.passes[1].scaleTypeY, ScaleViewport);
    EXPECT_FALSE(plain.passes[1].explicitScale);
    ShaderPreset scaled
        = load(folder.write("y.glslp", "shaders = 2\nshader0 = a.glsl\nshader1 = a.glsl\nscale1 = 2\nscale0 = 16384\n"));
    EXPECT_EQ(scaled.passes[1].scaleTypeX, ScaleSource);
    EXPECT_EQ(scaled.passes[1].scaleX, 2.0);
    // 16384 is the largest factor accepted; the refusal table has 16384.5.
    EXPECT_EQ(scaled.passes[0].scaleY, 16384.0);
}

// Both shaders declare DITHER_STRENGTH. The first pass's declaration supplies the description,
// range and step, and the second one is dropped whole. An override from the preset is then held to
// that first range: 7 becomes 1.0, although the second shader would have allowed up to 9.0.
TEST(ShaderPresetLoad, ParametersFirstDeclarationWinsAndOverridesClamp)
{
    PresetFolder folder;
    folder.write("b.glsl", "#pragma parameter DITHER_STRENGTH \"Other\" 0.1 0.0 9.0 0.5\n"
                           "#pragma parameter GAIN \"Gain\" 2 0 4 0\n");
    // An empty override leaves the declared value of 1.0. A number outside the range is clamped
    // without an error, whereas text that is no number is refused.
    const struct {
        const char* override;
        float value;
    } cases[] = {{"", 1.0f}, {"DITHER_STRENGTH = 0.5\n", 0.5f}, {"DITHER_STRENGTH = 7\n", 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.override);
        // The declaration stands inside a block comment and still counts, so the search for
        // parameters does not skip GLSL comments.
        folder.write("a.glsl", "/*\n" + parameterLine("1.0 0.0 1.0 0.05") + "*/\n");
        // X is declared by no shader and has a text value, which would normally be refused as an
        // unknown option. Naming it in the "parameters" list makes it acceptable.
        const QString path = folder.write(
            "x.glslp", QByteArray("shaders = 2\nshader0 = a.glsl\nshader1 = b.glsl\nparameters = \"GAIN; X\"\n"
                                  "X = anything\n") + c.override);
        const ShaderPreset preset = load(path);
        ASSERT_EQ(preset.parameters.size(), 2);
        const ShaderParameter& dither = preset.parameters[0];
        // Parameters keep the order in which they are first declared, so this one comes before
        // GAIN.
        EXPECT_EQ(dither.id, QStringLiteral("DITHER_STRENGTH"));
        EXPECT_EQ(dither.description, QStringLiteral("Dither blend strength"));
        EXPECT_FLOAT_EQ(dither.value, c.value);
        EXPECT_FLOAT_EQ(dither.minimum, 0.0f);
        EXPECT_FLOAT_EQ(dither.maximum, 1.0f);
        EXPECT_FLOAT_EQ(dither.step, 0.05f);
        EXPECT_FLOAT_EQ(preset.parameters[1].step, 0.01f) << "a step of 0";
    }
}

TEST(ShaderPresetLoad, LutOptions)
{
    PresetFolder folder;
    // The doubled semicolon in "a;;b" leaves an empty entry, which is skipped, so four LUTs
    // remain. An entry of blanks is not skipped but refused, as the table shows. The backslash in
    // the path of b is read as a folder separator.
    const QString path = folder.onePass("textures = \"a;;b;c;d\"\na = img/a.png\nb = ..\\b.png\nc = c.png\nd = d.png\n"
                                        "a_linear = false\nfilter_a = linear\nb_wrap_mode = repeat\nb_repeat = false\n"
                                        "c_repeat = true\nc_mipmap = 1\nfilter_d = nearest\n");
    const ShaderPreset preset = load(path);
    ASSERT_EQ(preset.luts.size(), 4);
    EXPECT_EQ(preset.luts[0].path, folder.path("img/a.png"));
    EXPECT_FALSE(preset.luts[0].linear) << "the _linear key wins over filter_";
    // The default wrap mode of a LUT is clamp to border, while a pass defaults to clamp to edge.
    EXPECT_EQ(preset.luts[0].wrapMode, glwrap::kClampToBorder);
    EXPECT_TRUE(preset.luts[1].linear);
    // b has wrap_mode = repeat and repeat = false; the wrap mode wins. c has just repeat = true,
    // which is enough to get the same mode.
    EXPECT_EQ(preset.luts[1].wrapMode, glwrap::kRepeat);
    // The written path leaves the scratch folder through "..", so the expected value has to be
    // cleaned in the same way before the two can match.
    EXPECT_EQ(preset.luts[1].path, QDir::cleanPath(folder.path("../b.png")));
    EXPECT_EQ(preset.luts[2].wrapMode, glwrap::kRepeat);
    EXPECT_TRUE(preset.luts[2].mipmap);
    EXPECT_FALSE(preset.luts[3].linear);
    EXPECT_FALSE(preset.luts[3].mipmap);
}

// Calls the reader directly to see the merged keys before they become passes. A file's own key
// beats one from a reference, so scale0 stays 3 although the base says 2; between two references
// the later one wins.
TEST(PresetFiles, ReferencesMergeWithOwnKeysFirst)
{
    PresetFolder folder;
    folder.write("base/base.glslp", "shaders = 1\nscale0 = 2\nshader0 = s.glsl\nfilter_linear0 = true\n");
    folder.write("base/b.glslp", "filter_linear0 = false\n");
    folder.write("base/s.glsl", kPlainShader);
    // The last lines test how values are read. An unterminated quote runs to the end of its line,
    // and as lines end at the newline alone, the carriage return stays in the value. A reference
    // in quotes may be followed by a comment.
    const QString child = folder.write("child.glslp", "scale0 = 3\n#reference \"base/base.glslp\" # the base\n"
                                                      "#reference base/b.glslp\nvalue = \"a b;\"\nplain = ab;\n"
                                                      "empty =\nopen = \"to the end\r\n");
    PresetKeyMap keys;
    PresetReadState state;
    QString error;
    ASSERT_TRUE(readPresetFile(child, keys, state, error, 0)) << error.toStdString();
    EXPECT_EQ(keys.value("scale0").value, QStringLiteral("3"));
    // Each key remembers the file that wrote it. Relative paths depend on this, as the last check
    // of this test shows.
    EXPECT_EQ(keys.value("shaders").sourceFile, folder.path("base/base.glslp"));
    EXPECT_EQ(keys.value("filter_linear0").value, QStringLiteral("false")) << "the later reference wins";
    EXPECT_EQ(keys.value("value").value, QStringLiteral("a b;"));
    EXPECT_EQ(keys.value("plain").value, QStringLiteral("ab"));
    // Asks for contains() first because looking up an absent key gives a default entry, whose
    // value would be empty too.
    EXPECT_TRUE(keys.contains("empty") && keys.value("empty").value.isEmpty());
    EXPECT_EQ(keys.value("open").value, QStringLiteral("to the end\r"));
    EXPECT_EQ(state.filesRead, 3);
    // The list holds the files being read at the moment. It must be empty again after a successful
    // read, or a later reference to one of them would look like a recursion.
    EXPECT_TRUE(state.activeFiles.isEmpty());
    // The shader path resolves against the file that wrote it.
    const QString plain = folder.write("plain.glslp", "#reference base/base.glslp\n");
    EXPECT_EQ(load(plain).passes.first().shaderPath, folder.path("base/s.glsl"));
}

// A repeated reference is no recursion: the first reading of b.glslp is over before the second
// begins. It still adds to filesRead, giving 3 for the root and two readings.
TEST(PresetFiles, ReferencingOneFileTwiceAndSixteenLevels)
{
    PresetFolder folder;
    folder.write("b.glslp", "# nothing\n");
    PresetKeyMap keys;
    PresetReadState state;
    QString error;
    ASSERT_TRUE(readPresetFile(folder.write("y.glslp", "#reference b.glslp\n#reference b.glslp\n"), keys, state,
                               error, 0));
    EXPECT_EQ(state.filesRead, 3);
    // The suffix test ignores case: the missing file is what fails.
    EXPECT_FALSE(readPresetFile(folder.write("u.glslp", "#reference ../X.GLSLP\n"), keys, state, error, 0));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot read GLSL preset: "))) << error.toStdString();
    // The root is level 0 and r16.glslp is level 16, the deepest accepted. The refusal table uses
    // 17.
    const QString sixteen = folder.write("z.glslp", chainOfReferences(folder, 16));
    EXPECT_EQ(load(sixteen).passes.size(), 1);
}

// Works on the text of the paths; none of these files is created. A written path that is absolute
// or starts with ":/" comes back unchanged, even with its double slash. A relative one is joined
// to the folder of the base and cleaned: "/p/q/" with "./r//../x.glsl" gives "/p/q/x.glsl". A base
// without a folder adds nothing in front.
TEST(PresetFiles, ResolvesWrittenPaths)
{
    const struct {
        const char* base;
        const char* written;
        const char* resolved;
    } cases[] = {
        {"C:/p/a.glslp", "..\\shaders\\x.glsl", "C:/shaders/x.glsl"},
        {"/p/a.glslp", ":/shaders/x.glsl", ":/shaders/x.glsl"},
        {"/p/a.glslp", "/abs//x.glsl", "/abs//x.glsl"},
        {"a.glslp", "x.glsl", "x.glsl"},
        {":/shaders/corvisio-dither.glslp", "corvisio-dither.glsl", ":/shaders/corvisio-dither.glsl"},
        {"/p/q/a.glslp", "./r//../x.glsl", "/p/q/x.glsl"},
    };
    // The left side is a std::string, so the comparison with the char pointer is by content and
    // not by address.
    for (const auto& c : cases)
        EXPECT_EQ(resolvePresetPath(QString::fromUtf8(c.base), QString::fromUtf8(c.written)).toStdString(), c.resolved);
}

TEST(PresetFiles, IncludesExpandInPlaceWithoutSignature)
{
    PresetFolder folder;
    // The literal is split because a hex escape takes in as many hex digits as follow it: joined
    // up, the f of "float" would become part of \xBF.
    folder.write("lib/inc.glsl", "\xEF\xBB\xBF" "float f;\n");
    const QString path = folder.write("s.glsl", "a\r\n  #include \"lib/inc.glsl\"  \nb");
    QByteArray out;
    QString error;
    ShaderIncludeBudget budget;
    ASSERT_TRUE(loadShaderSource(path, out, error, 0, budget)) << error.toStdString();
    // The line "a" keeps its carriage return. The include line gives way to the included text
    // without its byte order mark, and its own line end remains, which makes the blank line. The
    // last line had no newline and receives one.
    EXPECT_EQ(out, QByteArray("a\r\nfloat f;\n\nb\n"));
    // The root shader counts as an opened file, so one include makes two.
    EXPECT_EQ(budget.filesOpened, 2);
}

// An include line adds no output, so a tree that keeps reopening large
// files stays within every size limit; its reads are bounded instead.
TEST(PresetFiles, IncludeTreeIsBoundedByWhatItReads)
{
    PresetFolder folder;
    const qsizetype fileSize = 512 * 1024;
    // Each file is exactly 512 KiB, the most one shader may hold: an include line padded with
    // spaces. The padding costs reading but leaves next to nothing in the output.
    for (int level = 1; level <= 11; ++level) {
        const QByteArray line = "#include \"n" + QByteArray::number(level + 1) + ".glsl\"";
        folder.write(QStringLiteral("n%1.glsl").arg(level), line + QByteArray(fileSize - line.size(), ' '));
    }
    // The chain ends in an empty file, so it runs out without reaching an error of its own.
    folder.write("n12.glsl", QByteArray());
    QByteArray lines;
    // One line is 19 bytes, so checking for 20 keeps the root within its own 512 KiB limit. That
    // makes about 27,600 lines, each of which would read the eleven padded files again, 5.5 MiB a
    // time.
    while (lines.size() + 20 <= fileSize)
        lines += "#include \"n1.glsl\"\n";
    const QString path = folder.write("s.glsl", lines);
    QByteArray out;
    QString error;
    ShaderIncludeBudget budget;
    EXPECT_FALSE(loadShaderSource(path, out, error, 0, budget));
    // The read that crosses the limit is the last one.
    EXPECT_LE(budget.bytesRead, presetlimits::kIncludeBytes + fileSize);
    EXPECT_LE(budget.filesOpened, presetlimits::kIncludeFiles);
    EXPECT_EQ(error, QStringLiteral("Shader #include expansion exceeds the limit."));

    // Small files fanning out twice per level down to the depth limit.
    for (int level = 0; level < 12; ++level) {
        const QByteArray line = "#include \"g" + QByteArray::number(level + 1) + ".glsl\"\n";
        folder.write(QStringLiteral("g%1.glsl").arg(level), line + line);
    }
    folder.write("g12.glsl", "float f;\n");
    // A budget adds up over the whole include tree it is passed through. The one above is already
    // spent, so this tree needs its own.
    ShaderIncludeBudget fan;
    out.clear();
    EXPECT_FALSE(loadShaderSource(folder.path("g0.glsl"), out, error, 0, fan));
    EXPECT_EQ(error, QStringLiteral("Shader #include expansion exceeds the limit."));
    // The count includes g0.glsl itself, so this is the root and 256 includes.
    EXPECT_EQ(fan.filesOpened, 257);
}

// A FIFO or a device in place of a preset or a shader is refused at once
// (a FIFO used to block every start, /dev/zero to be read until memory ran
// out); so is a link to one.
TEST(PresetFiles, OnlyRegularFilesAreRead)
{
    PresetFolder folder;
    const QString fifo = folder.path("pipe.glsl");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.path("pipe.glslp")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(folder.path("pipe.glslp"), folder.path("link.glslp")));
    const struct {
        const char* name;
        QByteArray preset;
        // The content of a.glsl for this case. It matters only when the preset names a.glsl as its
        // pass; the other rows fill in the plain shader.
        QByteArray shader;
        QString message;
    } cases[] = {
        {"a pass that includes a FIFO", "shaders = 1\nshader0 = a.glsl\n", "#include \"pipe.glsl\"\n",
         "Cannot read shader: " + fifo},
        {"a pass that includes a device", "shaders = 1\nshader0 = a.glsl\n", "#include \"/dev/zero\"\n",
         "Cannot read shader: /dev/zero"},
        {"a FIFO as a pass", "shaders = 1\nshader0 = pipe.glsl\n", kPlainShader, "Cannot read shader: " + fifo},
        {"a reference to a FIFO", "#reference pipe.glslp\n", kPlainShader,
         "Cannot read GLSL preset: " + folder.path("pipe.glslp")},
        {"a reference to a link to a FIFO", "#reference link.glslp\n", kPlainShader,
         "Cannot read GLSL preset: " + folder.path("link.glslp")},
    };
    for (const auto& c : cases) {
        folder.write("a.glsl", c.shader);
        const QString path = folder.write("p.glslp", c.preset);
        ShaderPreset preset;
        QString error;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(loadShaderPreset(path, preset, error)) << c.name;
        EXPECT_EQ(error.toStdString(), c.message.toStdString()) << c.name;
        // Catches a load that gives the right message but comes back late, for instance after
        // reading from the device for a while.
        EXPECT_LT(clock.elapsed(), 2000) << c.name;
    }
    ShaderPreset preset;
    QString error;
    // The loop reached the FIFO from within a preset or shader; here it is the very path given to
    // the loader, which must refuse it with the same message.
    EXPECT_FALSE(loadShaderPreset(folder.path("pipe.glslp"), preset, error));
    EXPECT_EQ(error, "Cannot read GLSL preset: " + folder.path("pipe.glslp"));
}

// Parameter ids are told apart through a hash set: a preset of 32 passes,
// each declaring 16,000 parameters, loads in linear time (a quarter of a
// second optimised, a few seconds in the sanitised build; a comparison
// with every earlier parameter took over a minute here).
TEST(ShaderPresetLoad, ManyParametersLoadInLinearTime)
{
    PresetFolder folder;
    // Counts in base 26 with three letters, which gives 17,576 different ids, enough for the
    // 16,000 needed. For i = 15999 the digits are 23, 17 and 9, so the id is "xrj". The array has
    // no terminator, so its length is passed along.
    const auto id = [](int i) {
        const char letters[] = {char('a' + i / 676), char('a' + i / 26 % 26), char('a' + i % 26)};
        return QByteArray(letters, 3);
    };
    QByteArray shader;
    for (int i = 0; i < 16000; ++i)
        shader += "#pragma parameter " + id(i) + " \"d\" 0 0 1\n";
    // Each line is 32 bytes, so the shader comes to 512,000 bytes, just inside the limit. If the
    // lines grow, this stops the test here and not with a puzzling load failure.
    ASSERT_LE(shader.size(), presetlimits::kShaderBytes);
    folder.write("many.glsl", shader);
    QByteArray text = "shaders = 32\n";
    // The passes share one file, so 512,000 declarations are read and 496,000 of them repeat an id
    // already seen.
    for (int pass = 0; pass < 32; ++pass)
        text += "shader" + QByteArray::number(pass) + " = many.glsl\n";
    const QString path = folder.write("many.glslp", text);
    // Started after the files are written, so the time covers the load alone.
    QElapsedTimer clock;
    clock.start();
    const ShaderPreset preset = load(path);
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_EQ(preset.parameters.size(), 16000);
    // The last id is still in last place, so looking ids up in a hash set has not disturbed the
    // order of declaration.
    EXPECT_EQ(preset.parameters.last().id, QString::fromLatin1(id(15999)));
}

// Loads the presets by their constant paths and not from a scratch folder, so these files must be
// reachable from the test program.
TEST(ShaderPresetLoad, BuiltInPresets)
{
    const ShaderPreset dither = load(kDitherPresetPath);
    ASSERT_EQ(dither.passes.size(), 1);
    EXPECT_EQ(dither.passes.first().shaderPath, kDitherShaderPath);
    EXPECT_TRUE(isBuiltInDitherPreset(dither.path, dither.passes));
    ASSERT_EQ(dither.parameters.size(), 1);
    EXPECT_EQ(dither.parameters.first().id, QStringLiteral("DITHER_STRENGTH"));
    const ShaderPreset mmpx = load(kMmpxPresetPath);
    EXPECT_EQ(mmpx.passes.size(), 1);
    // Loading from a built-in path is not enough to be taken for the dither preset; the other
    // built-in one must answer no.
    EXPECT_FALSE(isBuiltInDitherPreset(mmpx.path, mmpx.passes));
}

} // namespace
