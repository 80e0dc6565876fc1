#pragma once

#include "debug/debug_project.h"

#include <QString>

// Writes a project that would otherwise be lost as a new file: at
// proposedPath, or at its numbered variants ("-2", "-3", …) when that name
// is taken. An existing file is never replaced; on failure nothing is left
// behind. writtenPath is the file made.
bool writeDebugProjectRecovery(const QString& proposedPath, const DebugProject& project, QString& writtenPath,
                               QString& error);
