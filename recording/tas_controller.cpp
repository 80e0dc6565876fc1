#include "recording/tas_controller.h"

#include "recording/movie_session.h"
#include "recording/tas_command.h"

TasController::TasController(CoreHost& coreHost, MovieSession& movieSession, const QString& moviesFolder)
    : m_coreHost(coreHost)
    , m_movieSession(movieSession)
    , m_moviesFolder(moviesFolder)
{
}

bool TasController::command(const TasCommand& command, QString* error)
{
    Q_UNUSED(command);
    if (error)
        error->clear();
    return true;
}

bool TasController::close(QString* error, bool unloadGame)
{
    Q_UNUSED(unloadGame);
    if (error)
        error->clear();
    projectOpen = false;
    playing = false;
    return true;
}

// Until projects record over, the movie session decides the input.
bool TasController::recordFrameInput(FrameInput& input, QString* error, MovieInput& record)
{
    QString message;
    const bool accepted = m_movieSession.processFrameInput(movieInputOf(input), message, &record);
    if (error)
        *error = message;
    return accepted;
}

TasViewState TasController::viewState() const
{
    TasViewState state;
    state.projectOpen = projectOpen;
    return state;
}
