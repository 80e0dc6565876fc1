#pragma once

#include "app/text_cut.h"

#include <QString>

// Names around debug project files: texts cut without splitting a UTF-16
// surrogate pair, the game name a project stores, and file names.


// The game name a project holds: the display name cut to the 256 units a
// project file accepts.
QString debugProjectGameName(const QString& displayName);

// The proposed file base name: the first 80 units of the game name with
// each of < > : " / \ | ? * replaced by "_".
QString debugProjectFileBase(const QString& game);

// path with ".vcdbg" appended when its file name has no suffix; any other
// suffix is kept.
QString withDebugProjectSuffix(const QString& path);

// path with "-number" put before its ".vcdbg" suffix (or appended when it
// has none), for the next try at a free name.
QString numberedDebugProjectPath(const QString& path, int number);
