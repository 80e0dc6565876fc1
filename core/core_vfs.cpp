// The 19 entry functions of the file-system interface the core gets: real
// files on disk plus the calling thread's virtual files.
#include "core/mp3_wav_stream.h"
#include "core/virtual_files.h"

#include "app/text_lookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>

#include <algorithm>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

// An open file as the core sees it. kind decides which member holds the data: file for Disk,
// contents for Contents, stream for Stream. The handle belongs to the core from coreVfsOpen until
// coreVfsClose deletes it.
struct retro_vfs_file_handle {
    enum Kind { Disk = 0, Contents = 1, Stream = 2 };
    int kind = Disk;
    // The path as the core spelled it, not the normalised one; coreVfsGetPath returns a pointer
    // into it that is valid while the handle lives.
    QByteArray path;
    QFile file;
    QByteArray contents;
    std::unique_ptr<Mp3WavStream> stream;
    // Used by Contents only; the file and the stream keep their own positions.
    qint64 position = 0;
    bool writable = false;
    // Set for aliases, so that a failed read of the backing file is reported; ordinary disk files
    // just return the error code.
    bool reportReadErrors = false;
};

// A listing taken in full when the directory is opened. Files created or removed later do not
// change it, which keeps the indexes and the returned name pointers valid.
struct retro_vfs_dir_handle {
    struct Entry {
        QByteArray name;
        bool isDirectory = false;
    };
    QList<Entry> entries;
    qint64 next = 0;
    // Index of the entry the name and type queries refer to; -1 until the first successful
    // coreVfsReaddir.
    qint64 current = -1;
};

namespace {

using CoreVfsFile = retro_vfs_file_handle;
using CoreVfsDir = retro_vfs_dir_handle;

constexpr unsigned kModeRead = VCORE_VFS_FILE_ACCESS_READ;
constexpr unsigned kModeWrite = VCORE_VFS_FILE_ACCESS_WRITE;
constexpr unsigned kModeUpdate = VCORE_VFS_FILE_ACCESS_UPDATE_EXISTING;

// Requires read or write access, refuses the update flag on a read-only open, and refuses bits
// above the lowest three. With read 1, write 2 and update 4, the modes 1, 2, 3, 6 and 7 pass.
bool validOpenMode(unsigned mode)
{
    const unsigned access = mode & 3u;
    return access != 0 && !(access == kModeRead && (mode & kModeUpdate)) && mode <= 7u;
}

// The pointer leads into the hash itself, so it must not be kept across a change to the table. The
// key has to be normalised first, since the lookup is exact.
const VirtualFileEntry* registered(const QString& normalised)
{
    const QHash<QString, VirtualFileEntry>& files = virtualFiles();
    const auto found = files.constFind(normalised);
    return found == files.constEnd() ? nullptr : &found.value();
}

bool openRegistered(CoreVfsFile& handle, const QString& path, const VirtualFileEntry& entry, unsigned mode)
{
    // A hidden path fails silently, before the write check, so it looks like a missing file rather
    // than a reported error.
    if (entry.kind == VirtualFileKind::Hidden)
        return false;
    if (mode & kModeWrite) {
        reportCoreVfsError(path, translateText(QStringLiteral("виртуальные файлы доступны только для чтения")));
        return false;
    }
    switch (entry.kind) {
    case VirtualFileKind::Memory:
        handle.kind = CoreVfsFile::Contents;
        // The handle holds its own QByteArray, so later reads do not go back to the table entry.
        handle.contents = entry.contents;
        return true;
    case VirtualFileKind::Mp3Track: {
        auto stream = std::make_unique<Mp3WavStream>();
        QString error;
        if (!stream->open(entry.backingPath, &error, 44100)) {
            reportCoreVfsError(path, error);
            return false;
        }
        handle.kind = CoreVfsFile::Stream;
        handle.stream = std::move(stream);
        return true;
    }
    // An alias keeps the kind Disk and shares the disk code for reading and seeking, but writable
    // stays false, so writing and truncating are refused.
    case VirtualFileKind::Alias:
        handle.reportReadErrors = true;
        handle.file.setFileName(entry.backingPath);
        if (!handle.file.open(QIODevice::ReadOnly)) {
            reportCoreVfsError(path, handle.file.errorString());
            return false;
        }
        return true;
    case VirtualFileKind::Hidden:
        break;
    }
    return false;
}

// Opens a real file in one of three ways: read-only, updating an existing file, or starting again
// from an empty one.
bool openOnDisk(CoreVfsFile& handle, const QString& path, unsigned mode)
{
    handle.file.setFileName(path);
    if (!(mode & kModeWrite))
        return handle.file.open(QIODevice::ReadOnly);
    handle.writable = true;
    // Qt creates a missing file when opening it ReadWrite, so the file's existence is checked
    // first; an update must not bring a new file into being.
    if (mode & kModeUpdate)
        return QFileInfo(path).isFile() && handle.file.open(QIODevice::ReadWrite);
    // Without the update flag the old contents are discarded, even when read access is requested
    // as well.
    const QIODevice::OpenMode access = (mode & 3u) == (kModeRead | kModeWrite) ? QIODevice::ReadWrite : QIODevice::WriteOnly;
    return handle.file.open(access | QIODevice::Truncate);
}

qint64 handleSize(CoreVfsFile* f)
{
    switch (f->kind) {
    case CoreVfsFile::Contents:
        return f->contents.size();
    case CoreVfsFile::Stream:
        return f->stream->size();
    default:
        return f->file.size();
    }
}

qint64 handlePosition(CoreVfsFile* f)
{
    switch (f->kind) {
    case CoreVfsFile::Contents:
        return f->position;
    case CoreVfsFile::Stream:
        return f->stream->position();
    default:
        return f->file.pos();
    }
}

// The stat interface has a 32-bit size: a file of 3221225472 bytes is reported as 2147483647, and
// a negative size as 0.
int32_t clampedSize(qint64 size)
{
    return int32_t(std::clamp<qint64>(size, 0, INT32_MAX));
}

int statResult(int32_t* size, qint64 bytes, int flags)
{
    if (size)
        *size = clampedSize(bytes);
    return flags;
}

// ---- entries --------------------------------------------------------------

const char* coreVfsGetPath(CoreVfsFile* f)
{
    return f ? f->path.constData() : nullptr;
}

// Looks in the virtual table first. Once a path is registered there, a failed open does not fall
// back to a disk file of the same name. The unique_ptr frees the handle on failure; release hands
// it to the core on success. The third argument is ignored.
CoreVfsFile* coreVfsOpen(const char* path, unsigned mode, unsigned)
{
    if (!path || !*path || !validOpenMode(mode))
        return nullptr;
    auto handle = std::make_unique<CoreVfsFile>();
    handle->path = QByteArray(path);
    const QString normalised = normalizeCorePath(path);
    if (const VirtualFileEntry* entry = registered(normalised))
        return openRegistered(*handle, normalised, *entry, mode) ? handle.release() : nullptr;
    return openOnDisk(*handle, normalised, mode) ? handle.release() : nullptr;
}

int coreVfsClose(CoreVfsFile* f)
{
    if (!f)
        return -1;
    int result = 0;
    if (f->kind == CoreVfsFile::Disk && f->file.isOpen()) {
        // A failed flush is the last chance to report lost data, so it becomes the result; the
        // handle is still deleted and must not be used again.
        if (f->writable && !f->file.flush())
            result = -1;
        f->file.close();
    }
    delete f;
    return result;
}

int64_t coreVfsSize(CoreVfsFile* f)
{
    return f ? handleSize(f) : -1;
}

int64_t coreVfsTell(CoreVfsFile* f)
{
    return f ? handlePosition(f) : -1;
}

// Returns the new absolute position, not 0, on success; -1 leaves the position of a memory file
// unchanged.
int64_t coreVfsSeek(CoreVfsFile* f, int64_t offset, int whence)
{
    if (!f)
        return -1;
    qint64 target = 0;
    if (whence == VCORE_VFS_SEEK_POSITION_START) {
        if (offset < 0)
            return -1;
        target = offset;
    } else if (whence == VCORE_VFS_SEEK_POSITION_CURRENT || whence == VCORE_VFS_SEEK_POSITION_END) {
        const qint64 base = whence == VCORE_VFS_SEEK_POSITION_CURRENT ? handlePosition(f) : handleSize(f);
        // The upper limit is tested by subtraction because base + offset could overflow. From
        // position 10, an offset of -11 is refused and -10 leads to 0.
        if (base < 0 || (offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
            return -1;
        target = base + offset;
    } else {
        return -1;
    }
    switch (f->kind) {
    case CoreVfsFile::Contents:
        // A position past the end is accepted here; coreVfsRead then returns 0.
        f->position = target;
        return target;
    case CoreVfsFile::Stream:
        return f->stream->seek(target) ? target : -1;
    default:
        return f->file.seek(target) ? target : -1;
    }
}

int64_t coreVfsRead(CoreVfsFile* f, void* buffer, uint64_t length)
{
    // The length is cast to a signed 64-bit value below, so larger ones are refused. A null buffer
    // is allowed only with length 0.
    if (!f || (!buffer && length != 0) || length > uint64_t(INT64_MAX))
        return -1;
    if (length == 0)
        return 0;
    char* out = static_cast<char*>(buffer);
    switch (f->kind) {
    case CoreVfsFile::Contents: {
        const qint64 size = f->contents.size();
        if (f->position >= size)
            return 0;
        // Gives what is left rather than failing: at position 90 of 100 bytes, a request for 50
        // copies 10 and the next read returns 0.
        const qint64 count = std::min<qint64>(qint64(length), size - f->position);
        std::memcpy(out, f->contents.constData() + f->position, size_t(count));
        f->position += count;
        return count;
    }
    case CoreVfsFile::Stream: {
        const qint64 got = f->stream->read(out, qint64(length));
        if (got < 0)
            reportCoreVfsError(QString::fromUtf8(f->path), translateText(QStringLiteral("ошибка чтения MP3")));
        return got;
    }
    default: {
        const qint64 got = f->file.read(out, qint64(length));
        if (got < 0 && f->reportReadErrors)
            reportCoreVfsError(QString::fromUtf8(f->path), f->file.errorString());
        return got;
    }
    }
}

// Accepts only Disk handles opened for writing. The result is the count from QFile::write, or -1,
// so the caller has to compare it with the length.
int64_t coreVfsWrite(CoreVfsFile* f, const void* buffer, uint64_t length)
{
    if (!f || f->kind != CoreVfsFile::Disk || !f->writable || length > uint64_t(INT64_MAX) || (!buffer && length != 0))
        return -1;
    if (length == 0)
        return 0;
    return f->file.write(static_cast<const char*>(buffer), qint64(length));
}

int coreVfsFlush(CoreVfsFile* f)
{
    if (!f)
        return -1;
    if (f->kind == CoreVfsFile::Disk && f->writable)
        return f->file.flush() ? 0 : -1;
    // Nothing is pending on a read-only or virtual handle, so flushing one counts as success.
    return 0;
}

int coreVfsRemove(const char* path)
{
    if (!path)
        return -1;
    const QString normalised = normalizeCorePath(path);
    // Registered paths are refused, so the core cannot delete a real file lying under the name of
    // a virtual one.
    if (registered(normalised))
        return -1;
    // A file or an empty directory, as remove(3) takes them.
    return std::remove(QFile::encodeName(normalised).constData()) == 0 ? 0 : -1;
}

int coreVfsRename(const char* oldPath, const char* newPath)
{
    if (!oldPath || !newPath)
        return -1;
    const QString from = normalizeCorePath(oldPath);
    const QString to = normalizeCorePath(newPath);
    // Either end being registered is enough to refuse: a virtual file cannot be moved, nor can a
    // real one be moved onto its name.
    if (registered(from) || registered(to))
        return -1;
    // rename(2) replaces an existing file in one step, as a core that saves
    // through a temporary file expects.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : -1;
}

int64_t coreVfsTruncate(CoreVfsFile* f, int64_t length)
{
    if (!f || f->kind != CoreVfsFile::Disk || !f->writable || length < 0)
        return -1;
    // QFile::resize also extends, so a length beyond the end makes the file larger.
    return f->file.resize(length) ? 0 : -1;
}

// Returns a set of flags, where 0 means the path does not exist. The order is table, disk, virtual
// directory, so an entry marked Hidden conceals a real file of that name.
int coreVfsStat(const char* path, int32_t* size)
{
    if (!path)
        return 0;
    const QString normalised = normalizeCorePath(path);
    if (const VirtualFileEntry* entry = registered(normalised)) {
        switch (entry->kind) {
        case VirtualFileKind::Hidden:
            return 0;
        case VirtualFileKind::Memory:
            return statResult(size, entry->contents.size(), VCORE_VFS_STAT_IS_VALID);
        case VirtualFileKind::Alias:
        case VirtualFileKind::Mp3Track: {
            const QFileInfo backing(entry->backingPath);
            if (!backing.isFile())
                return 0;
            // An MP3 track reports size 0, not that of its backing file, because the core reads
            // the converted stream; its size comes from coreVfsSize once it is open.
            const qint64 bytes = entry->kind == VirtualFileKind::Alias ? backing.size() : 0;
            return statResult(size, bytes, VCORE_VFS_STAT_IS_VALID);
        }
        }
        return 0;
    }
    const QFileInfo info(normalised);
    if (info.exists()) {
        const int flags = info.isDir() ? VCORE_VFS_STAT_IS_VALID | VCORE_VFS_STAT_IS_DIRECTORY
            : info.isFile()            ? VCORE_VFS_STAT_IS_VALID
                                       : VCORE_VFS_STAT_IS_VALID | VCORE_VFS_STAT_IS_CHARACTER_SPECIAL;
        return statResult(size, info.isDir() ? 0 : info.size(), flags);
    }
    if (isVirtualDirectory(normalised))
        return statResult(size, 0, VCORE_VFS_STAT_IS_VALID | VCORE_VFS_STAT_IS_DIRECTORY);
    return 0;
}

int coreVfsMkdir(const char* path)
{
    if (!path)
        return -1;
    const QString normalised = normalizeCorePath(path);
    if (registered(normalised))
        return -1;
    // -2 tells "already there" apart from other failures; a plain file of that name and a virtual
    // directory count as well.
    if (QFileInfo::exists(normalised) || isVirtualDirectory(normalised))
        return -2;
    // QDir::mkdir makes only the last component, so the parent has to exist on disk.
    return QDir().mkdir(normalised) ? 0 : -1;
}

// includeHidden concerns files the system treats as hidden. Entries of kind Hidden are left out
// whatever its value.
void listDiskEntries(CoreVfsDir& dir, const QString& path, bool includeHidden, QSet<QByteArray>& listed)
{
    QDir::Filters filters = QDir::Dirs | QDir::Files | QDir::Drives | QDir::System | QDir::NoDotAndDotDot;
    if (includeHidden)
        filters |= QDir::Hidden;
    const QFileInfoList infos = QDir(path).entryInfoList(filters, QDir::Name);
    for (const QFileInfo& info : infos) {
        const VirtualFileEntry* entry = registered(normalizeCorePath(info.absoluteFilePath()));
        if (entry && entry->kind == VirtualFileKind::Hidden)
            continue;
        const QByteArray name = info.fileName().toUtf8();
        dir.entries.append({name, info.isDir()});
        listed.insert(name);
    }
}

// Derives one directory level from the flat table of full paths. For "/game", the keys
// "/game/disc/a.bin" and "/game/disc/b.bin" give a single directory "disc", while "/game/c.cue"
// gives a file.
void listVirtualEntries(CoreVfsDir& dir, const QString& path, bool includeHidden, QSet<QByteArray>& listed)
{
    // The closing slash keeps "/game2/x" out of the listing of "/game"; a path already ending in
    // one, such as the root, does not get a second.
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    const QHash<QString, VirtualFileEntry>& files = virtualFiles();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.value().kind == VirtualFileKind::Hidden || !it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QString component = slash < 0 ? rest : rest.left(slash);
        if (component.isEmpty() || (component.startsWith(QLatin1Char('.')) && !includeHidden))
            continue;
        const QByteArray name = component.toUtf8();
        // Skips names found on disk as well as components already produced by another key.
        if (listed.contains(name))
            continue;
        listed.insert(name);
        // A slash after the component means that the key lies deeper, so the component is a
        // directory.
        dir.entries.append({name, slash >= 0});
    }
}

CoreVfsDir* coreVfsOpendir(const char* path, bool includeHidden)
{
    if (!path)
        return nullptr;
    const QString normalised = normalizeCorePath(path);
    const bool onDisk = QFileInfo(normalised).isDir();
    if (!onDisk && !isVirtualDirectory(normalised))
        return nullptr;
    auto dir = std::make_unique<CoreVfsDir>();
    QSet<QByteArray> listed;
    // Disk entries go first, so when a name exists on both sides, the type found on disk is kept.
    // They are sorted by name; the virtual ones follow in hash order.
    if (onDisk)
        listDiskEntries(*dir, normalised, includeHidden, listed);
    listVirtualEntries(*dir, normalised, includeHidden, listed);
    return dir.release();
}

// Must succeed once before the name and type queries have an entry to answer for. At the end,
// current stays on the last entry.
bool coreVfsReaddir(CoreVfsDir* dir)
{
    if (!dir || dir->next >= dir->entries.size())
        return false;
    dir->current = dir->next++;
    return true;
}

const char* coreVfsDirentGetName(CoreVfsDir* dir)
{
    if (!dir || dir->current < 0 || dir->current >= dir->entries.size())
        return nullptr;
    return dir->entries.at(dir->current).name.constData();
}

bool coreVfsDirentIsDir(CoreVfsDir* dir)
{
    if (!dir || dir->current < 0 || dir->current >= dir->entries.size())
        return false;
    return dir->entries.at(dir->current).isDirectory;
}

int coreVfsClosedir(CoreVfsDir* dir)
{
    if (!dir)
        return -1;
    delete dir;
    return 0;
}

// The initialisers are matched by position, so their order must follow the interface structure.
// Several entries share a signature, such as size and tell, and swapping those would still
// compile.
retro_vfs_interface g_interface {
    coreVfsGetPath, coreVfsOpen,     coreVfsClose,   coreVfsSize,     coreVfsTell,
    coreVfsSeek,    coreVfsRead,     coreVfsWrite,   coreVfsFlush,    coreVfsRemove,
    coreVfsRename,  coreVfsTruncate, coreVfsStat,    coreVfsMkdir,    coreVfsOpendir,
    coreVfsReaddir, coreVfsDirentGetName, coreVfsDirentIsDir, coreVfsClosedir,
};

} // namespace

retro_vfs_interface* coreVfsInterface()
{
    return &g_interface;
}
