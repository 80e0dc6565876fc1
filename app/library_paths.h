#pragma once

#include <QString>
#include <QStringList>

// Chooses Qt's library search paths before the application object exists:
// the "plugins" folder beside the executable alone when it exists, otherwise
// Qt's own plugin path ahead of the current paths, without duplicates. Leaves
// the paths untouched when the executable's path cannot be read.
void setupLibraryPaths();

// The paths setupLibraryPaths installs for an executable folder, given Qt's
// built-in plugin path and the current library paths.
QStringList libraryPathsFor(
    const QString& executableFolder, const QString& builtInPluginPath, const QStringList& currentPaths);
