#include "core/virtual_files.h"

#include <QDir>
#include <QHash>

namespace {

QHash<QString, VirtualFileEntry>& registry()
{
    thread_local QHash<QString, VirtualFileEntry> entries;
    return entries;
}

QString normalised(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

void registerVirtualFile(const QString& virtualPath, const QString& backingPath, bool mp3)
{
    VirtualFileEntry entry;
    entry.kind = mp3 ? VirtualFileKind::Mp3Track : VirtualFileKind::Alias;
    entry.backingPath = normalised(backingPath);
    registry().insert(normalised(virtualPath), entry);
}

void registerMemoryFile(const QString& path, QByteArray& contents)
{
    VirtualFileEntry entry;
    entry.kind = VirtualFileKind::Memory;
    entry.contents = std::move(contents);
    contents = QByteArray();
    registry().insert(normalised(path), entry);
}

void registerHiddenPath(const QString& path)
{
    VirtualFileEntry entry;
    entry.kind = VirtualFileKind::Hidden;
    registry().insert(normalised(path), entry);
}

void unregisterVirtualFile(const QString& path)
{
    registry().remove(normalised(path));
}

void clearVirtualFiles()
{
    registry().clear();
}

const VirtualFileEntry* findVirtualFile(const QString& path)
{
    const auto found = registry().constFind(normalised(path));
    return found == registry().constEnd() ? nullptr : &found.value();
}

retro_vfs_interface* coreVfsInterface()
{
    return nullptr;
}
