#include "video/opengl_probe.h"

#include "platform/graphics_driver_pin.h"

#include <QGuiApplication>
#include <QOpenGLContext>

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
// every frame. A user's own setting is kept. Set before any thread can read
// the environment.
void chooseSoftwareRendererSettings()
{
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", "1");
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
    chooseSoftwareRendererSettings();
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
            chooseSoftwareRendererSettings();
            std::promise<bool> done;
            done.set_value(makeProbeContext());
            probeResult = done.get_future().share();
        }
        result = probeResult;
    }
    return result.get();
}

} // namespace vc::video
