/*
 * Keeps a per-thread table of paths that stand for memory contents, other files or hidden names.
 * The register functions, the removal and the lookup all pass their path through
 * normalizeCorePath(), so different spellings of one path meet at the same key. The last error is
 * a separate per-thread text. An entry registered on one thread is not found from another.
 */
#include "core/virtual_files.h"

#include "app/text_lookup.h"

#include <QDebug>
#include <QDir>

namespace {

QString& lastError()
{
    thread_local QString text;
    return text;
}

QHash<QString, VirtualFileEntry>& virtualFileRegistry()
{
    thread_local QHash<QString, VirtualFileEntry> entries;
    return entries;
}

} // namespace

const QHash<QString, VirtualFileEntry>& virtualFiles()
{
    return virtualFileRegistry();
}

QString normalizeCorePath(const QString& path)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(slashed);
}

QString normalizeCorePath(const char* path)
{
    return path ? normalizeCorePath(QString::fromUtf8(path)) : QString();
}

void registerVirtualFile(const QString& virtualPath, const QString& backingPath, bool mp3)
{
    VirtualFileEntry entry;
    entry.kind = mp3 ? VirtualFileKind::Mp3Track : VirtualFileKind::Alias;
    entry.backingPath = normalizeCorePath(backingPath);
    // Inserting under an existing key replaces the old entry, whatever its kind was.
    virtualFileRegistry().insert(normalizeCorePath(virtualPath), entry);
}

void registerMemoryFile(const QString& path, QByteArray& contents)
{
    VirtualFileEntry entry;
    entry.kind = VirtualFileKind::Memory;
    entry.contents = std::move(contents);
    // Leaves the caller with a definitely empty array after the move.
    contents = QByteArray();
    virtualFileRegistry().insert(normalizeCorePath(path), entry);
}

void registerHiddenPath(const QString& path)
{
    VirtualFileEntry entry;
    entry.kind = VirtualFileKind::Hidden;
    virtualFileRegistry().insert(normalizeCorePath(path), entry);
}

void unregisterVirtualFile(const QString& path)
{
    virtualFileRegistry().remove(normalizeCorePath(path));
}

void clearVirtualFiles()
{
    virtualFileRegistry().clear();
}

const VirtualFileEntry* findVirtualFile(const QString& path)
{
    const QHash<QString, VirtualFileEntry>& entries = virtualFileRegistry();
    const auto found = entries.constFind(normalizeCorePath(path));
    // The pointer leads into the hash itself, so it must not be kept across a later registration,
    // removal or clear.
    return found == entries.constEnd() ? nullptr : &found.value();
}

bool isVirtualDirectory(const QString& normalisedPath)
{
    // The trailing slash keeps "/cd/game" from matching a sibling such as "/cd/game2.bin"; a root
    // that already ends in one gets no second slash.
    const QString prefix = normalisedPath.endsWith(QLatin1Char('/')) ? normalisedPath : normalisedPath + QLatin1Char('/');
    const QHash<QString, VirtualFileEntry>& entries = virtualFileRegistry();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it.value().kind != VirtualFileKind::Hidden && it.key().startsWith(prefix))
            return true;
    }
    return false;
}

QString coreVfsLastError()
{
    return lastError();
}

void clearCoreVfsLastError()
{
    lastError().clear();
}

void reportCoreVfsError(const QString& path, const QString& reason)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not
    // replaced by the reason.
    lastError() = translateText(QStringLiteral("Не удалось открыть виртуальный файл %1: %2")).arg(path, reason);
    // Passed through "%s" because a percent sign in the text must not be read as a format.
    qWarning("%s", qUtf8Printable(lastError()));
}
