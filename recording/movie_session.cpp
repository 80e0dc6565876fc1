#include "recording/movie_session.h"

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
