#include "recording/movie_session.h"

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
    record.pads = input.pads;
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
