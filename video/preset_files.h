#pragma once

// The textual layer of GLSL shader presets: a ".glslp" file with the presets
// it references becomes one ordered key table, a ".glsl" file with the files
// it includes becomes one shader text. Works on plain and Qt resource paths.
#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

// One key's text and the preset file that wrote it (paths in values are
// resolved against that file).
struct PresetEntry {
    QString value;
    QString sourceFile;
};

// Ordered by plain UTF-16 comparison; a later definition replaces an earlier.
using PresetKeyMap = QMap<QString, PresetEntry>;

// What one load shares down the "#reference" recursion.
struct PresetReadState {
    QSet<QString> activeFiles;
    qint64 bytesRead = 0;
    int filesRead = 0;
};

// What one pass's "#include" tree may open and read in total.
struct ShaderIncludeBudget {
    int filesOpened = 0;
    qint64 bytesRead = 0;
};

namespace presetlimits {
constexpr int kReferenceDepth = 17;
constexpr int kPresetFiles = 64;
constexpr qint64 kPresetFileBytes = 512 * 1024;
constexpr qint64 kPresetTotalBytes = 2 * 1024 * 1024;
constexpr int kIncludeDepth = 13;
constexpr qint64 kShaderBytes = 512 * 1024;
constexpr int kIncludeFiles = 256;
constexpr qint64 kIncludeBytes = 4 * 1024 * 1024;
} // namespace presetlimits

// A path written in a preset or shader, with backslashes as slashes,
// relative to the directory of baseFile; resource and absolute paths stay
// as written.
QString resolvePresetPath(const QString& baseFile, const QString& writtenPath);

// Merges the keys of the preset at path and of every preset it references
// into keys; false with error at the first failure.
bool readPresetFile(const QString& path, PresetKeyMap& keys, PresetReadState& state, QString& error, int depth);

// Appends the expanded text of the shader at path to out.
bool loadShaderSource(
    const QString& path, QByteArray& out, QString& error, int depth, ShaderIncludeBudget& budget);
