/*
 * Finds out once whether the back buffer keeps its pixels across a swap, and if so lets a frame
 * clear just the part of the bars that overlays covered. The probe's answer gates the shortcut:
 * without it clearOnlyWhatWasDrawnOver() returns false and the caller has to clear for itself.
 * What rendered() stores after one frame is what the next frame is compared with.
 */
#include "video/kept_bars.h"

#include <QOpenGLContext>
#include <QSurface>

namespace {

// A red the probe clears one pixel to; nothing else draws it there first.
constexpr GLubyte kProbeRed = 0x5A;

bool softwareRenderer(const char* renderer)
{
    const QByteArray name(renderer ? renderer : "");
    return name.startsWith("llvmpipe") || name.startsWith("softpipe");
}

} // namespace

void KeptBars::probe(QOpenGLContext& context, QSurface& window)
{
    if (m_probed)
        return;
    m_probed = true;
    initializeOpenGLFunctions();
    if (!softwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER))))
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, context.defaultFramebufferObject());
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glClearColor(kProbeRed / 255.0f, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // The read must follow the swap, since before it the red pixel would be there on any driver.
    context.swapBuffers(&window);
    GLubyte pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    m_kept = pixel[0] == kProbeRed && pixel[1] == 0 && pixel[2] == 0 && glGetError() == GL_NO_ERROR;
}

bool KeptBars::clearOnlyWhatWasDrawnOver(QSize viewport, const QRect& picture)
{
    if (!m_kept || !m_black || viewport != m_viewport || picture != m_picture)
        return false;
    const QRect area = m_drawnOver & QRect(QPoint(0, 0), viewport);
    if (!area.isEmpty() && !picture.contains(area)) {
        glEnable(GL_SCISSOR_TEST);
        // OpenGL counts rows from the bottom. In a viewport 100 high, an area of rows 10 to 19 has
        // bottom() 19, so the scissor box starts at 100 - 19 - 1 = 80.
        glScissor(area.left(), viewport.height() - area.bottom() - 1, area.width(), area.height());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    return true;
}

void KeptBars::rendered(QSize viewport, const QRect& picture, bool pictureDrawn, const QRect& drawnOver)
{
    m_black = pictureDrawn;
    m_viewport = viewport;
    m_picture = picture;
    m_drawnOver = drawnOver;
}
