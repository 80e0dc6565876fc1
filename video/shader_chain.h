#pragma once

// Every OpenGL object of one loaded preset: the pass programs and the
// copy program, the source and history textures, the pass framebuffers,
// the feedback buffer, the lookup textures and the quad. Used only with
// its context current.
#include "video/pass_program.h"
#include "video/shader_preset.h"

#include <QImage>
#include <QList>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QRect>
#include <QSize>

#include <memory>
#include <vector>

class NtscGpuFilter;
class QOpenGLFramebufferObject;

// The output sizes of the passes for one frame, within the texture size
// limit and the video memory budget.
struct PassSizeInput {
    QSize frame;
    QSize finalViewport;
    int maxTextureSize = 0;
    qint64 lutBytes = 0;
    QList<QSize> historySizes;
    bool ntsc = false;
};
bool planPassSizes(const QList<ShaderPass>& passes, int feedbackPass, const PassSizeInput& input, QList<QSize>& sizes,
                   QString& error);
qint64 textureBytes(QSize size, int bytesPerTexel, bool mipmapped);

class ShaderChain : protected QOpenGLFunctions {
public:
    ShaderChain();
    ~ShaderChain();
    ShaderChain(const ShaderChain&) = delete;
    ShaderChain& operator=(const ShaderChain&) = delete;

    bool build(const ShaderPreset& preset, QString& error);
    // targetRect is in device pixels with a top-left origin, inclusive.
    bool render(const QImage& frame, GLuint targetFramebuffer, QSize viewportSize, QRect targetRect,
                quint64 frameNumber, int direction, QString& error, const QImage& spriteOwnership = QImage(),
                double aspect = 0.0, QSize finalViewportSize = QSize());
    // The next render leaves the target outside targetRect as it is: it
    // still holds the black of an earlier render.
    void keepOutsideOnce() { m_keepOutside = true; }
    bool setParameter(const QString& id, float value);
    void releaseNtscLookup();
    void release();

    void requestHistoryReset() { m_historyResetPending = true; }
    int historyDepth() const { return int(m_historyTextures.size()); }
    bool flipsInLastPass() const { return m_flipInLastPass; }
    const QList<ShaderParameter>& parameters() const { return m_preset.parameters; }
    const std::vector<std::unique_ptr<PassProgram>>& passPrograms() const { return m_passPrograms; }
    // GL objects created since the chain was built; steady frames add none.
    int objectsCreated() const { return m_objectsCreated; }
    NtscGpuFilter* ntscFilter() const { return m_ntscFilter.get(); }

private:
    bool loadLuts(QString& error);
    bool loadLut(int index, QString& error);
    void resetHistory();
    bool advanceHistory(quint64 frameNumber);
    void upload(const QImage& frame, const QImage& spriteOwnership);
    bool prepareFeedback(const QList<QSize>& sizes, bool advanced, QString& error);
    bool runPasses(GLuint& input, QSize& inputSize, const QList<QSize>& sizes, quint64 frameNumber, int direction,
                   QString& error);
    bool spriteOwnershipValue(const QImage& frame, const QImage& spriteOwnership) const;
    struct DrawArguments {
        GLuint input = 0;
        QSize inputSize;
        QSize outputSize;
        quint64 frameCount = 0;
        int direction = 1;
        bool linear = false;
        GLint wrap = GL_CLAMP_TO_EDGE;
        bool mipmap = false;
        int spriteOwnership = -1;
        bool flipped = false;
    };
    void drawPass(const PassProgram& pass, const DrawArguments& arguments);
    void bindTextureInputs(const PassProgram& pass);
    QOpenGLFramebufferObject* createFramebuffer(QSize size, const ShaderPass& pass);

    ShaderPreset m_preset;
    bool m_ditherPreset = false;
    std::vector<std::unique_ptr<PassProgram>> m_passPrograms;
    std::unique_ptr<PassProgram> m_finalProgram;
    std::vector<std::unique_ptr<QOpenGLFramebufferObject>> m_passFramebuffers;
    std::unique_ptr<QOpenGLFramebufferObject> m_feedbackFramebuffer;
    GLuint m_feedbackTexture = 0;
    QSize m_feedbackSize {-1, -1};
    std::vector<GLuint> m_lutTextures;
    std::unique_ptr<NtscGpuFilter> m_ntscFilter;
    std::vector<GLuint> m_historyTextures;
    QList<QSize> m_historySizes;
    qint64 m_lutBytes = 0;
    GLint m_maxTextureSize = 0;
    bool m_srgbWritable = false;
    bool m_historyResetPending = true;
    bool m_keepOutside = false;
    quint64 m_lastFrame = 0;
    QOpenGLBuffer m_vertexBuffer {QOpenGLBuffer::VertexBuffer};
    GLuint m_sourceTexture = 0;
    QSize m_sourceSize {-1, -1};
    QSize m_finalViewportSize {-1, -1};
    float m_displayAspect = 1.0f;
    bool m_flipInLastPass = false;
    bool m_initialized = false;
    int m_objectsCreated = 0;
    QList<QSize> m_passSizes;
    QList<int> m_enabledArrays;
    QImage m_uploadImage;
    bool m_uploadOwnership = false;
};
