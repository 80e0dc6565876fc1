// The session's side of movie file work.
#include "session/session_run_loop.h"

// The movie file worker does not exist yet, so no save can start.
bool SessionRunLoop::startMovieSave(const ScriptControl& request, QString* error)
{
    Q_UNUSED(request);
    if (error)
        *error = QStringLiteral("Unable to start the movie file worker");
    return false;
}
