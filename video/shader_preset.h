#pragma once

// A loaded GLSL shader preset: its passes with their expanded sources, the
// tunable parameters the shaders declare and the lookup textures. A preset
// that loads is complete and within every limit; nothing here touches
// OpenGL.
#include <QByteArray>
#include <QList>
#include <QString>

namespace glwrap {
// The texture wrap constants of OpenGL.
constexpr qint32 kClampToEdge = 0x812F;
constexpr qint32 kRepeat = 0x2901;
constexpr qint32 kMirroredRepeat = 0x8370;
constexpr qint32 kClampToBorder = 0x812D;
} // namespace glwrap

enum ScaleType : qint32 { ScaleSource = 0, ScaleViewport = 1, ScaleAbsolute = 2 };

struct ShaderPass {
    QString shaderPath;
    QByteArray source;
    bool filterLinear = false;
    bool explicitScale = false;
    bool floatFramebuffer = false;
    bool srgbFramebuffer = false;
    bool mipmapInput = false;
    QString alias;
    ScaleType scaleTypeX = ScaleSource;
    ScaleType scaleTypeY = ScaleSource;
    double scaleX = 1.0;
    double scaleY = 1.0;
    qint32 wrapMode = glwrap::kClampToEdge;
    quint32 frameCountMod = 0;
};

struct ShaderParameter {
    QString id;
    QString description;
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.01f;
};

struct ShaderLut {
    QString id;
    QString path;
    bool linear = true;
    bool mipmap = false;
    qint32 wrapMode = glwrap::kClampToBorder;
};

struct ShaderPreset {
    QString path;
    QList<ShaderPass> passes;
    QList<ShaderParameter> parameters;
    QList<ShaderLut> luts;
    qint32 feedbackPass = -1;
    // 0 none, 2 composite, 3 S-Video, 4 RGB; set by the game view only.
    qint32 ntscPreset = 0;
};

extern const QString kDitherPresetPath;
extern const QString kDitherShaderPath;
extern const QString kMmpxPresetPath;

// The built-in dither preset, which alone reads sprite ownership.
bool isBuiltInDitherPreset(const QString& path, const QList<ShaderPass>& passes);

// Loads a ".glslp" preset or a single ".glsl" shader. On success replaces
// preset (ntscPreset 0); on failure leaves it as it was and sets error.
bool loadShaderPreset(const QString& path, ShaderPreset& preset, QString& error);
