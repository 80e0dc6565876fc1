#pragma once

#include "scripting/script_control.h"

#include <QString>

#include <future>
#include <memory>
#include <optional>

#include "recording/movie_tape.h"

// What one movie file task hands back: the resolved path of an open (empty
// for a save), its error, and the tape an open read.
struct MovieFileResult {
    QString path;
    QString error;
    std::optional<MovieTape> tape;
};

// The one movie file operation in flight: a background open for a script,
// or the background save that ends a recording.
struct PendingMovieOperation {
    // The control that asked for it; for a user stop one the run loop built
    // with movie action 4 and request id 0.
    ScriptControl request;
    // The scripts context and state epoch when it was made; 0 for a save.
    quint64 contextGeneration = 0;
    quint64 stateEpoch = 0;
    bool isSave = false;
    std::future<MovieFileResult> result;
    bool pending = false;
};

// A recording detached from the movie session that is being written, or
// failed to be written and waits for the next stop to retry.
struct HeldRecording {
    QString path;
    std::shared_ptr<MovieTape> tape;
    // Low byte: started by a script; high byte: the recording's save flag.
    quint16 flags = 0;
};
