/*
 * Implements the capture interface as a stub: start ignores its widget and fails, and the active
 * flag is only ever false, so stop can be called anytime.
 */
#include "video/wayland_mouse_capture.h"

struct WaylandMouseCapture::Private {
    bool active = false;
};

WaylandMouseCapture::WaylandMouseCapture(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
}

WaylandMouseCapture::~WaylandMouseCapture() = default;

bool WaylandMouseCapture::isSupported()
{
    return false;
}

bool WaylandMouseCapture::start(QWidget*)
{
    return false;
}

void WaylandMouseCapture::stop()
{
    d->active = false;
}

bool WaylandMouseCapture::isActive() const
{
    return d->active;
}
