#pragma once

#include "recording/tas_view_state.h"

#include <QString>

class CoreHost;
class MovieSession;
struct FrameInput;
struct MovieInput;
struct TasCommand;

// The back-end of the TAS editor on the emulation thread. The session reads
// its three flags to switch into TAS mode and to keep the game from changing
// under a project.
class TasController {
public:
    TasController(CoreHost& coreHost, MovieSession& movieSession, const QString& moviesFolder);

    TasController(const TasController&) = delete;
    TasController& operator=(const TasController&) = delete;

    // Executes one editor command; false with a text when it was refused or
    // failed.
    bool command(const TasCommand& command, QString* error);

    // Closes the project (its playback stops, the editor is cleared; a
    // running file task goes on but its result is dropped); unloadGame is
    // passed on to the movie session. True also when nothing was open.
    bool close(QString* error, bool unloadGame);

    // In record-over mode writes the live input into the project; the
    // input used is applied and written into record.
    bool recordFrameInput(FrameInput& input, QString* error, MovieInput& record);

    TasViewState viewState() const;

    bool projectOpen = false;
    // A background load or save of a project runs.
    bool fileTaskRunning = false;
    bool playing = false;

private:
    CoreHost& m_coreHost;
    MovieSession& m_movieSession;
    const QString m_moviesFolder;
};
