#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class QSettings;

// Folder name to configured folder: a path relative to the data directory or
// an absolute one, with "/" separators. Implicitly shared.
using FolderLayout = QMap<QString, QString>;

// The twelve named folders of user files and where the user moved them. The
// layout read from "settings.ini" is cached process-wide under one mutex, so
// these functions may be called from any thread. Each takes the absolute
// data directory.
namespace DataDirectories {

// "bios", "cheats", "movies", "patches", "saves", "screenshots", "scripts",
// "shaders", "states", "videos", "pico-pages", "pico-zones".
QStringList folderNames();

// The name itself, except for the folders that ship with the program
// ("shaders", "scripts", "pico-zones"): the program folder's one, relative to
// the data directory.
QString defaultFolder(const QString& dataDirectory, const QString& name);

// The default folder as a cleaned absolute path.
QString defaultFolderPath(const QString& dataDirectory, const QString& name);

// All twelve folders as stored in an open "settings.ini"; the data directory
// is the folder of that file.
FolderLayout readLayout(const QSettings& settings);

// The cached layout of the data directory, read first when needed.
FolderLayout loadLayout(const QString& dataDirectory);

// The configured folder of a name; a name without an entry maps to itself.
QString configuredFolder(const QString& dataDirectory, const QString& name);

// The cleaned absolute path of a named folder; never creates it.
QString folderPath(const QString& dataDirectory, const QString& name);

// A private copy of the layout with every folder resolved to its path.
FolderLayout resolvedFolders(const QString& dataDirectory);

// Checks, creates and stores changed folders (name to typed text; an empty
// text returns the folder to its default). Stops at the first failing entry
// with a translated message in error and the entry's name in failedName;
// nothing is stored then.
bool applyLayout(
    const QString& dataDirectory, const FolderLayout& changes, QString* error, QString* failedName = nullptr);

// The canonical form of a path whose last components may not exist yet.
QString resolveCanonicalPath(const QString& path);

} // namespace DataDirectories
