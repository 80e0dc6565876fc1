#include "recording/movie_session.h"

#include "core/core_host.h"
#include "netplay/rollback/frame_input.h"

MovieSession::MovieSession(CoreHost& coreHost, const QString& dataDirectory)
    : m_coreHost(coreHost)
    , m_dataDirectory(dataDirectory)
{
}

bool MovieSession::stop(bool unloadGameFirst, QString* error)
{
    Q_UNUSED(unloadGameFirst);
    if (error)
        error->clear();
    mode = Idle;
    currentFrame = 0;
    path.clear();
    return true;
}

QByteArray MovieSession::controllerTopology() const
{
    return {};
}

// Without recording or playback the live input is the frame's input.
bool MovieSession::processFrameInput(FrameInput& input, QString* error, MovieInput& record)
{
    if (error)
        error->clear();
    applyFrameInput(m_coreHost, input);
    record.buttons = input.pads;
    record.devices = input.devices;
    record.extension = input.pico;
    record.events = 0;
    return true;
}

void MovieSession::advanceFrame()
{
    if (mode == Recording || mode == Playing)
        ++currentFrame;
}

namespace {

bool noMovieSlots(QString* error)
{
    if (error)
        *error = QStringLiteral("Movie save states are not available");
    return false;
}

} // namespace

bool MovieSession::saveSlot(int, QString* error)
{
    return noMovieSlots(error);
}

bool MovieSession::saveToFile(const QString&, QString* error)
{
    return noMovieSlots(error);
}

bool MovieSession::loadSlot(int, QImage*, double*, bool*, QString* error)
{
    return noMovieSlots(error);
}

bool MovieSession::loadFromFile(const QString&, QImage*, double*, bool*, QString* error)
{
    return noMovieSlots(error);
}

quint32 MovieSession::occupiedSlots() const
{
    return 0;
}

quint64 MovieSession::frameCount() const
{
    return currentFrame;
}

double MovieSession::frameRate() const
{
    return m_coreHost.avInfo.timing.fps;
}
