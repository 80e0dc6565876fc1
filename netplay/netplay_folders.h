#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

// The netplay folders of the data directory and their temporary roots: a
// folder with a random name, an ownership file and a lock file beside it for
// as long as its process runs. Only such roots, owned, unlocked and free of
// symbolic links, are ever deleted; leftover session roots are copied from,
// never removed.

enum class NetplayFolder { Sessions, Downloads };

struct TemporaryNetplayRoot {
    QString token;
    QString path;
    std::unique_ptr<QLockFile> lock; // released and deleted with the record
};

QString netplayBaseFolder(const QString& dataDirectory, NetplayFolder folder);
bool isTemporaryRootName(const QString& name, NetplayFolder folder);
QString lockFilePathFor(const QString& rootPath);

std::optional<TemporaryNetplayRoot> createTemporaryRoot(const QString& dataDirectory, NetplayFolder folder,
                                                        QString* error = nullptr);
bool isOwnedTemporaryRoot(const QString& path);
// A session root's saves and states are copied out first; the root stays when
// any of them has no copy.
bool removeTemporaryRoot(const QString& path, QString* error = nullptr);

// Removes owned download roots that no running process holds.
void cleanupStaleDownloadRoots(const QString& dataDirectory);
// Copies the saves and states of leftover session roots into the user's
// folders, beside (never over) a different file of the same name, and
// removes the owned roots that no running process holds once every file of
// theirs has its copy.
void rescueStaleSessionFiles(const QString& dataDirectory);
