/*
 * Works out the plugin search paths from the executable's folder and installs them through
 * QCoreApplication's static functions, which need no application object. libraryPathsFor makes the
 * choice from its arguments and the file system alone; setupLibraryPaths gathers those arguments
 * and stores the result.
 */
#include "app/library_paths.h"

#include "platform/executable_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>

QStringList libraryPathsFor(
    const QString& executableFolder, const QString& builtInPluginPath, const QStringList& currentPaths)
{
    const QString pluginFolder = QDir(executableFolder).filePath(QStringLiteral("plugins"));
    if (QFileInfo(pluginFolder).isDir())
        return {pluginFolder};

    QStringList paths;
    if (!builtInPluginPath.isEmpty())
        paths.append(builtInPluginPath);
    for (const QString& path : currentPaths) {
        // Also drops repeats within currentPaths: built-in /a with current /b, /a, /b gives /a,
        // /b.
        if (!paths.contains(path, Qt::CaseSensitive))
            paths.append(path);
    }
    return paths;
}

void setupLibraryPaths()
{
    const std::string executable = vc::platform::executablePath();
    if (executable.empty())
        return;
    const QString folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(executable))).absolutePath();
    QCoreApplication::setLibraryPaths(
        libraryPathsFor(folder, QLibraryInfo::path(QLibraryInfo::PluginsPath), QCoreApplication::libraryPaths()));
}
