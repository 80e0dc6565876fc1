#pragma once

// One compiled preset pass (or the built-in copy pass): the linked program
// with every uniform, attribute and texture binding the pass chain sets
// when it draws the pass. Needs a current OpenGL context.
#include "video/shader_preset.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>

class QOpenGLShaderProgram;

enum BindingKind : qint32 { BindFrame = 0, BindPassOutput = 1, BindHistory = 2, BindFeedback = 3 };

struct TextureBinding {
    qint32 kind = BindFrame;
    qint32 index = 0;
    qint32 sampler = -1;
    qint32 inputSize = -1;
    qint32 textureSize = -1;
    qint32 texCoord = -1;
};

struct PassUniforms {
    qint32 texture = -1;
    qint32 inputSize = -1;
    qint32 textureSize = -1;
    qint32 outputSize = -1;
    qint32 finalViewportSize = -1;
    qint32 frameCount = -1;
    qint32 frameDirection = -1;
    qint32 mvpMatrix = -1;
    qint32 hasSpriteOwnership = -1;
    qint32 originalAspect = -1;
    qint32 originalAspectRotated = -1;
};

struct PassAttributes {
    qint32 vertexCoord = -1;
    qint32 texCoord = -1;
    qint32 color = -1;
    qint32 colorUpper = -1;
    qint32 lutTexCoord = -1;
};

struct PassProgram {
    PassProgram();
    ~PassProgram();

    std::unique_ptr<QOpenGLShaderProgram> program;
    qint32 passIndex = -1;
    qint32 historyDepth = 0;
    PassUniforms uniforms;
    PassAttributes attributes;
    QList<TextureBinding> textureBindings;
    QList<QPair<int, int>> lutSamplers;
    QList<QPair<int, int>> parameterUniforms;
    QList<int> unboundSamplers;
};

// The copy pass that puts the chain's result on screen.
extern const QByteArray kFinalPassSource;

// A pass's source made ready for the compiler: the version lines to try in
// order, the define block and the body without "#version" and parameter
// declarations.
struct PreparedShaderSource {
    QStringList versions;
    QByteArray defines;
    QByteArray body;
};

// contextVersion is major * 100 + minor * 10.
PreparedShaderSource prepareShaderSource(const QByteArray& source, int contextVersion,
                                         const QList<ShaderPass>& passes);

// Compiles source for pass passIndex of preset (-1: the copy pass) with the
// current context; on success replaces program.
bool compilePassProgram(const ShaderPreset& preset, const QByteArray& source, std::unique_ptr<PassProgram>& program,
                        QString& error, int passIndex);
