#pragma once

#include "session/movie_file_operation.h"

#include <QByteArray>
#include <QString>

// A script's movie name as a file in the data folder "movies": a plain,
// portable file name with ".vcm"; for a load, an existing regular file read
// into a tape. Runs on the movie-file worker.
MovieFileResult resolveMovieFile(const QString& dataDirectory, const QByteArray& name, bool load);
