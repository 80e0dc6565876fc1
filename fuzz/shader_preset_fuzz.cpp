// Feeds arbitrary bytes to the shader preset loader as three files: a top
// preset, a preset it may reference ("b.glslp") and a shader it may name
// ("a.glsl", which may include itself or "c.glsl"). A load may be refused,
// but never with a crash, never without a message, and a loaded preset
// holds what its consumers rely on.
#include "fuzz_input.h"
#include "video/shader_preset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

struct Folder {
    QTemporaryDir dir;

    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
        return path;
    }
};

void checkLoaded(const ShaderPreset& preset)
{
    require(preset.passes.size() >= 1 && preset.passes.size() <= 32);
    require(preset.luts.size() <= 32);
    require(preset.feedbackPass >= -1 && preset.feedbackPass < preset.passes.size());
    for (const ShaderPass& pass : preset.passes) {
        require(pass.source.size() <= 512 * 1024);
        require(pass.scaleX > 0.0 && pass.scaleX <= 16384.0 && pass.scaleY > 0.0 && pass.scaleY <= 16384.0);
    }
    for (const ShaderParameter& parameter : preset.parameters) {
        require(std::isfinite(parameter.value) && parameter.minimum <= parameter.value
                && parameter.value <= parameter.maximum && parameter.step > 0.0f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    FuzzInput input(data, size);
    const quint8 topLength = input.byte();
    const quint8 childLength = input.byte();
    const QByteArray top = input.take(qsizetype(topLength) * 4);
    folder.write("b.glslp", input.take(qsizetype(childLength) * 4));
    folder.write("c.glsl", "float c;\n");
    folder.write("a.glsl", input.rest());
    const QString path = folder.write(top.startsWith("glsl") ? "top.glsl" : "top.glslp", top);
    ShaderPreset preset;
    QString error;
    if (loadShaderPreset(path, preset, error)) {
        require(error.isEmpty());
        checkLoaded(preset);
    } else {
        require(!error.isEmpty() && preset.passes.isEmpty());
    }
    return 0;
}
