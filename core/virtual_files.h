#pragma once

#include "core/abi/vcore_abi.h"

#include <QByteArray>
#include <QString>

// Files the host publishes to the core beside the real ones, kept per thread:
// the core's calls all arrive on the emulation thread, so the entries made
// there are the ones it sees. Paths are compared after QDir::cleanPath.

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

// The file-system interface handed to the core; null while the host offers
// none, and the core then uses its own file access.
retro_vfs_interface* coreVfsInterface();
