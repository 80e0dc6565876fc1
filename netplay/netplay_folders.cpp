/*
 * Reserves temporary netplay roots under random names and deletes them again when nothing in them
 * would be lost. A root is locked before its folder appears and marked with an ownership file
 * right after; deletion later asks for the expected name, the mark and contents free of symbolic
 * links. For session roots the saves and states must also have copies in the data directory.
 * removeTemporaryRoot does not look at the lock itself, so its caller has to hold it, as the two
 * stale-root functions do by taking it first.
 */
#include "netplay/netplay_folders.h"

#include "app/data_directories.h"
#include "netplay/media_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace {

constexpr char kOwnershipBytes[] = "VimoCorvisio temporary netplay v2\\n";
// The size leaves out the terminating zero of the array, so the file holds just the text.
const QByteArray kOwnershipText(kOwnershipBytes, sizeof(kOwnershipBytes) - 1);
constexpr int kRootsPerFolder = 4096;
constexpr int kFilesPerRescue = 4096;
constexpr int kEntriesPerRoot = 100000;
constexpr int kRescueSuffixes = 99;

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

// Returns null when someone else holds the lock or it cannot be created. The lock is released when
// the returned object is destroyed.
std::unique_ptr<QLockFile> tryLock(const QString& rootPath)
{
    auto lock = std::make_unique<QLockFile>(lockFilePathFor(rootPath));
    // Zero means that age alone does not make a lock stale; otherwise a long session could lose
    // its root to another process.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

// Id128 gives 32 hexadecimal digits without braces or dashes, the form isTemporaryRootName
// accepts.
QString freshToken()
{
    return QUuid::createUuid().toString(QUuid::Id128).toLower();
}

// NewOnly makes the open fail if the file is already there, and a short write counts as failure.
bool writeOwnershipFile(const QString& rootPath)
{
    QFile owned(rootPath + QStringLiteral("/.owned"));
    if (!owned.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = owned.write(kOwnershipText) == kOwnershipText.size();
    owned.close();
    return written;
}

// One attempt at a root. Any obstacle gives an empty result, and the caller tries again with
// another token.
std::optional<TemporaryNetplayRoot> tryReserve(const QString& base, NetplayFolder folder)
{
    const QString token = freshToken();
    const QString name = folder == NetplayFolder::Downloads ? QStringLiteral("v2-") + token : token;
    const QString path = base + QLatin1Char('/') + name;
    // exists() follows links and is false for a dangling one, hence the separate link test.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        return std::nullopt;
    // Locked before the folder is made: a cleanup in another process that finds the folder cannot
    // then take its lock.
    auto lock = tryLock(path);
    if (!lock)
        return std::nullopt;
    // mkdir also fails when the folder has appeared since the check above, so a root is never
    // shared.
    if (!QDir(base).mkdir(name))
        return std::nullopt;
    // A root without a complete ownership file would be passed over by later cleanups, so it is
    // removed at once.
    if (!writeOwnershipFile(path)) {
        QDir(path).removeRecursively();
        return std::nullopt;
    }
    return TemporaryNetplayRoot{token, path, std::move(lock)};
}

// Walks the whole tree without entering links and fails at the first link, or at entry 100001.
// Hidden and system entries are included so that hidden or dangling links are seen too.
bool holdsOnlyPlainEntries(const QString& root)
{
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        it.next();
        if (++count > kEntriesPerRoot || it.fileInfo().isSymLink())
            return false;
    }
    return true;
}

// Stops at the limit without telling; a caller that must notice an overflow asks for one entry
// more than it accepts.
QFileInfoList boundedListing(const QString& folder, QDir::Filters filters, int limit)
{
    QFileInfoList result;
    QDirIterator it(folder, filters | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    while (it.hasNext() && result.size() < limit) {
        it.next();
        result.append(it.fileInfo());
    }
    return result;
}

// For "game.srm" from root R the names are "game.srm", "game.netplay-R.srm", then
// "game.netplay-R-1.srm" up to "-99": 101 in all, tried in this order.
QStringList rescueCandidates(const QFileInfo& file, const QString& rootName)
{
    const QString suffix = file.suffix();
    // A name such as "game." has an empty suffix too; using the full name keeps its dot.
    const QString base = suffix.isEmpty() ? file.fileName() : file.completeBaseName();
    const QString suffixPart = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    QStringList names{file.fileName(), base + QStringLiteral(".netplay-") + rootName + suffixPart};
    for (int i = 1; i <= kRescueSuffixes; ++i)
        names.append(base + QStringLiteral(".netplay-") + rootName + QLatin1Char('-') + QString::number(i) + suffixPart);
    return names;
}

// Whether the file now has a copy among the user's files.
bool rescueFile(const QFileInfo& file, const QString& destination, const QString& rootName)
{
    if (file.isSymLink() || !file.isFile())
        return false;
    qint64 size = 0;
    const QByteArray digest = hashMediaFile(file.absoluteFilePath(), &size);
    if (digest.isEmpty())
        return false;
    // An existing file with the same contents counts as the copy, so rescuing the same root again
    // makes no duplicates. A different file or a link under the name moves the search to the next
    // name.
    for (const QString& candidate : rescueCandidates(file, rootName)) {
        const QString target = destination + QLatin1Char('/') + candidate;
        const QFileInfo info(target);
        if (info.isSymLink())
            continue;
        if (info.exists()) {
            qint64 targetSize = 0;
            // Sizes are compared first, which spares hashing a file that cannot match.
            if (info.isFile() && info.size() == size && hashMediaFile(target, &targetSize) == digest)
                return true;
            continue;
        }
        // QFile::copy does not overwrite, so a file that appeared after the check is left alone.
        if (QFile::copy(file.absoluteFilePath(), target))
            return true;
        // The copy failed though the name is still free, so the name was not the obstacle and
        // further names are not tried.
        if (!QFileInfo(target).exists() && !QFileInfo(target).isSymLink())
            return false;
    }
    return false;
}

// Whether every file of the folder now has a copy among the user's files; a
// folder that is not there has nothing to lose.
bool rescueFolder(const QString& root, const QString& rootName, const QString& dataDirectory, const QString& name)
{
    const QString source = root + QLatin1Char('/') + name;
    const QString destination = DataDirectories::folderPath(dataDirectory, name);
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists() && !sourceInfo.isSymLink())
        return true;
    if (sourceInfo.isSymLink() || QFileInfo(destination).isSymLink() || !sourceInfo.isDir())
        return false;
    if (!QDir().mkpath(destination))
        return false;
    // Hidden files and folders are not copied: they count as left behind.
    const QFileInfoList entries =
        boundedListing(source, QDir::AllEntries | QDir::Hidden | QDir::System, kFilesPerRescue + 1);
    // The listing asked for 4097 entries: getting that many means some are left over, so the
    // result is false although the first 4096 are still copied.
    bool all = entries.size() <= kFilesPerRescue;
    for (const QFileInfo& entry : entries.mid(0, kFilesPerRescue)) {
        const bool plain = !entry.fileName().startsWith(QLatin1Char('.')) && entry.isFile();
        // The rescue stands left of "&& all" so that one failure does not stop the remaining files
        // from being copied.
        all = (plain && rescueFile(entry, destination, rootName)) && all;
    }
    return all;
}

// Whether everything of a session root but its ownership file now has a copy
// among the user's files.
bool rescueSessionRoot(const QString& root, const QString& dataDirectory)
{
    const QString name = QFileInfo(root).fileName();
    const QStringList kept {QStringLiteral(".owned"), QStringLiteral("saves"), QStringLiteral("states")};
    bool all = true;
    // An entry under any other name has no copy, so it makes the result false, which keeps the
    // root from being deleted.
    for (const QString& entry : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        all = kept.contains(entry) && all;
    for (const QString& folder : {QStringLiteral("saves"), QStringLiteral("states")})
        all = rescueFolder(root, name, dataDirectory, folder) && all;
    return all;
}

} // namespace

QString netplayBaseFolder(const QString& dataDirectory, NetplayFolder folder)
{
    const QString name = folder == NetplayFolder::Sessions ? QStringLiteral("netplay/sessions")
                                                            : QStringLiteral("netplay/downloads");
    return QDir::cleanPath(QDir(dataDirectory).absoluteFilePath(name));
}

// Sessions use the bare token, downloads "v2-" and the token, so a name of one kind does not pass
// for the other.
bool isTemporaryRootName(const QString& name, NetplayFolder folder)
{
    static const QRegularExpression token(QStringLiteral("^[0-9a-f]{32}$"));
    if (folder == NetplayFolder::Sessions)
        return token.match(name).hasMatch();
    return name.startsWith(QStringLiteral("v2-")) && token.match(name.mid(3)).hasMatch();
}

// For D/netplay/sessions/R this gives D/netplay/sessions/.R.lock. Lying beside the root, the lock
// can exist before the folder does and is not deleted with its contents.
QString lockFilePathFor(const QString& rootPath)
{
    const QFileInfo info(rootPath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

std::optional<TemporaryNetplayRoot> createTemporaryRoot(const QString& dataDirectory, NetplayFolder folder,
                                                        QString* error)
{
    const QString base = netplayBaseFolder(dataDirectory, folder);
    if (QFileInfo(base).isSymLink() || !QDir().mkpath(base)) {
        setError(error, QStringLiteral("Cannot create temporary netplay root"));
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (auto root = tryReserve(base, folder))
            return root;
    }
    setError(error, QStringLiteral("Cannot reserve temporary netplay directory"));
    return std::nullopt;
}

bool isOwnedTemporaryRoot(const QString& path)
{
    const QFileInfo root(path);
    if (root.isSymLink() || !root.isDir())
        return false;
    const QFileInfo ownedInfo(path + QStringLiteral("/.owned"));
    if (ownedInfo.isSymLink() || !ownedInfo.isFile())
        return false;
    QFile owned(ownedInfo.absoluteFilePath());
    if (!owned.open(QIODevice::ReadOnly))
        return false;
    // One byte more than expected is read, so a longer file that merely begins with the text does
    // not match.
    const QByteArray text = owned.read(kOwnershipText.size() + 1);
    return text == kOwnershipText;
}

// Succeeds when nothing is at the path. Otherwise the checks run from name to ownership to
// contents to rescue, and the folder is untouched until the last one passes.
bool removeTemporaryRoot(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    // The parent folder's name decides which form of root name is required, so a root is accepted
    // only directly inside "downloads" or "sessions".
    const QString parentName = QFileInfo(info.absolutePath()).fileName();
    const bool named = (parentName == QStringLiteral("downloads") && isTemporaryRootName(info.fileName(), NetplayFolder::Downloads))
        || (parentName == QStringLiteral("sessions") && isTemporaryRootName(info.fileName(), NetplayFolder::Sessions));
    if (!named || !isOwnedTemporaryRoot(path)) {
        setError(error, QStringLiteral("Refusing to delete unowned netplay directory"));
        return false;
    }
    if (!holdsOnlyPlainEntries(path)) {
        setError(error, QStringLiteral("Unsafe temporary directory contents"));
        return false;
    }
    // D/netplay/sessions/<root>: its saves and states go to D's folders first.
    const QString dataDirectory = QDir::cleanPath(info.absolutePath() + QStringLiteral("/../.."));
    if (parentName == QStringLiteral("sessions") && !rescueSessionRoot(path, dataDirectory)) {
        setError(error, QStringLiteral("Netplay session saves could not all be copied out; their folder is kept"));
        return false;
    }
    if (!QDir(path).removeRecursively()) {
        setError(error, QStringLiteral("Cannot remove temporary netplay directory"));
        return false;
    }
    return true;
}

void cleanupStaleDownloadRoots(const QString& dataDirectory)
{
    const QString base = netplayBaseFolder(dataDirectory, NetplayFolder::Downloads);
    if (QFileInfo(base).isSymLink())
        return;
    for (const QFileInfo& folder : boundedListing(base, QDir::Dirs, kRootsPerFolder)) {
        const QString path = folder.absoluteFilePath();
        // Name and ownership come before the lock, so no lock file is created beside a folder that
        // is not a netplay root.
        if (!isTemporaryRootName(folder.fileName(), NetplayFolder::Downloads) || !isOwnedTemporaryRoot(path))
            continue;
        auto lock = tryLock(path);
        if (!lock)
            continue;
        // The lock lives until the end of this pass of the loop and so covers the whole removal.
        removeTemporaryRoot(path);
    }
}

void rescueStaleSessionFiles(const QString& dataDirectory)
{
    const QString base = netplayBaseFolder(dataDirectory, NetplayFolder::Sessions);
    if (QFileInfo(base).isSymLink())
        return;
    for (const QFileInfo& folder : boundedListing(base, QDir::Dirs, kRootsPerFolder)) {
        if (!isTemporaryRootName(folder.fileName(), NetplayFolder::Sessions))
            continue;
        const QString path = folder.absoluteFilePath();
        // Taken before the rescue, so that nobody adds a file after it.
        const auto lock = isOwnedTemporaryRoot(path) ? tryLock(path) : nullptr;
        // A root that is unowned, locked or not removable is still copied from, as far as
        // possible, and stays. If removal failed after a partial rescue, the second pass finds the
        // earlier copies by their contents.
        if (!lock || !removeTemporaryRoot(path))
            rescueSessionRoot(path, dataDirectory);
    }
}
