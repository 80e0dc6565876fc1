#pragma once

// The NTSC filter on the GPU: the kernel tables uploaded as lookup
// textures (one 32-bit entry per texel) and a fragment stage that adds the
// same entries as the CPU row filter, in exact integers held in floats.
// Used only with its context current.
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLVertexArrayObject>
#include <QSize>

#include <array>
#include <memory>

class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

class NtscGpuFilter : protected QOpenGLFunctions {
public:
    NtscGpuFilter();
    ~NtscGpuFilter();
    NtscGpuFilter(const NtscGpuFilter&) = delete;
    NtscGpuFilter& operator=(const NtscGpuFilter&) = delete;

    // Caps the texture size read from the driver (for tests of the limits);
    // takes effect at the next initialize.
    void setTextureSizeLimit(int limit) { m_textureSizeLimit = limit; }

    bool initialize(QString& error);
    bool apply(GLuint inputTexture, QSize inputSize, int preset, bool megaDrive, QString& error);
    GLuint outputTexture() const;
    QSize outputSize() const;
    bool ensureLookup(int preset, bool megaDrive, QString& error);
    void releaseLookup();
    void release();

    GLuint lookupTexture(bool megaDrive) const { return m_lookupTextures[megaDrive ? 1 : 0]; }
    int lookupUploads() const { return m_lookupUploads; }
    int framebuffersCreated() const { return m_framebuffersCreated; }

private:
    struct Program {
        std::unique_ptr<QOpenGLShaderProgram> program;
        int source = -1;
        int lookup = -1;
        int inputSize = -1;
    };
    bool buildProgram(bool megaDrive, QString& error);
    bool prepareFramebuffer(QSize size, QString& error);

    std::array<Program, 2> m_programs;
    std::array<GLuint, 2> m_lookupTextures {0, 0};
    std::array<int, 2> m_lookupPresets {0, 0};
    std::unique_ptr<QOpenGLFramebufferObject> m_framebuffer;
    QOpenGLBuffer m_vertexBuffer {QOpenGLBuffer::VertexBuffer};
    std::unique_ptr<QOpenGLVertexArrayObject> m_vertexArray;
    GLint m_maxTextureSize = 0;
    int m_textureSizeLimit = 0;
    bool m_openGlEs = false;
    bool m_initialized = false;
    int m_lookupUploads = 0;
    int m_framebuffersCreated = 0;
};
