#include "video/opengl_probe.h"

#include "platform/graphics_driver_pin.h"

#include <QGuiApplication>
#include <QOpenGLContext>

#include <cstdlib>
#include <future>
#include <mutex>

namespace vc::video {
namespace {

std::mutex probeMutex;
std::shared_future<bool> probeResult;

bool drawsOnlyToMemory()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Mesa's software renderer reads this when the first context is made: one
// rendering thread draws a game's frame for less CPU than several woken for
// every frame. A user's own setting is kept. Written before main: a write
// later can move the environment under another thread's getenv (the
// emulation thread's locale reads it).
[[gnu::constructor]] void chooseSoftwareRendererSettings()
{
    setenv("LP_NUM_THREADS", "1", 0);
}

bool makeProbeContext()
{
    QOpenGLContext probe;
    const bool created = probe.create();
    vc::platform::keepGraphicsDriversLoaded();
    return created;
}

} // namespace

void beginOpenGlProbe()
{
    const std::lock_guard lock(probeMutex);
    if (probeResult.valid() || drawsOnlyToMemory())
        return;
    try {
        probeResult = std::async(std::launch::async, makeProbeContext).share();
    } catch (const std::system_error&) {
        // No thread to spare: the probe runs where its result is asked for.
    }
}

bool openGlContextsAvailable()
{
    std::shared_future<bool> result;
    {
        const std::lock_guard lock(probeMutex);
        if (!probeResult.valid()) {
            std::promise<bool> done;
            done.set_value(makeProbeContext());
            probeResult = done.get_future().share();
        }
        result = probeResult;
    }
    return result.get();
}

} // namespace vc::video
