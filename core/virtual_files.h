#pragma once

#include "core/abi/vcore_abi.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// Files the host publishes to the core beside the real ones, kept per thread:
// the core's calls all arrive on the emulation thread, so the entries made
// there are the ones it sees. Paths are compared after normalizeCorePath.

enum class VirtualFileKind {
    Memory = 0,
    Alias = 1,
    Mp3Track = 2,
    Hidden = 3,
};

struct VirtualFileEntry {
    VirtualFileKind kind = VirtualFileKind::Memory;
    QByteArray contents;
    QString backingPath;
};

// Backslashes become "/" (on every system), then QDir::cleanPath.
QString normalizeCorePath(const QString& path);
// The same for a path the core passed; null for a null pointer.
QString normalizeCorePath(const char* path);

// An alias (or, with mp3, an MP3 track) that reads backingPath.
void registerVirtualFile(const QString& virtualPath, const QString& backingPath, bool mp3 = false);
// A file held in memory; the contents are moved in.
void registerMemoryFile(const QString& path, QByteArray& contents);
// A path the core must not see even when a file exists there.
void registerHiddenPath(const QString& path);
void unregisterVirtualFile(const QString& path);
void clearVirtualFiles();
// The calling thread's entry of a path, or null.
const VirtualFileEntry* findVirtualFile(const QString& path);
// Some non-hidden entry lies below the (normalised) path.
bool isVirtualDirectory(const QString& normalisedPath);

// Every entry of the calling thread, by normalised path.
const QHash<QString, VirtualFileEntry>& virtualFiles();

// The last failure of a virtual file on this thread; the media loaders clear
// it before the core opens a game and report it afterwards.
QString coreVfsLastError();
void clearCoreVfsLastError();
// "Не удалось открыть виртуальный файл <path>: <reason>" becomes the last error.
void reportCoreVfsError(const QString& path, const QString& reason);

// The file-system interface (version 3) handed to the core.
retro_vfs_interface* coreVfsInterface();

