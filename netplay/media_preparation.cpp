/*
 * Builds the list of files a host shares for one game and closes it with a manifest. prepareMedia
 * checks the selected path, picks the archive, override, playlist, disc or plain cartridge route,
 * and lets one local MediaPreparation gather the entries. An entry is either a file on disk or
 * bytes held in memory, and both kinds land in m_media.sharedFiles. finish must come last, since
 * it derives the manifest from that list. A step that fails can leave earlier entries behind, so
 * the whole object is dropped instead of being used again.
 */
#include "netplay/media_preparation.h"

#include "media/paprium_music.h"
#include "netplay/media_files.h"
#include "netplay/soundtrack_signature.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

namespace {

constexpr qint64 kMaxGeneratedBytes = 65536;
constexpr qint64 kMaxCartridgeBytes = 134217728;
constexpr qint64 kPapriumSize = 8388608;
// This is kPapriumSize plus 512 bytes. A larger image is not searched and counts as having no
// soundtrack signature.
constexpr qint64 kMaxSignatureImage = 8389120;
constexpr int kMaxSoundtrackListing = 16384;
// The leading space is part of the 12 bytes compared, which sit at offsets 386 to 397 of the
// image.
const QByteArray kPapriumSerial(" T-574120-00");

// Always returns false, so a caller can store the message and refuse in one statement; error may
// be null.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

QString cancelledText()
{
    return QStringLiteral("Media preparation cancelled");
}

QString megaLdText()
{
    return QStringLiteral("MegaLD MMI images are local-only and cannot be transferred");
}

bool isPapriumImage(const QByteArray& bytes)
{
    return bytes.size() == kPapriumSize && bytes.mid(386, kPapriumSerial.size()) == kPapriumSerial;
}

// The same test as isPapriumImage without loading the image: the size is compared first, and only
// then are the 12 serial bytes requested. A file that cannot be opened counts as no match.
bool isPapriumFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == kPapriumSize && file.seek(386)
        && file.read(kPapriumSerial.size()) == kPapriumSerial;
}

bool fileHasSoundtrackSignature(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 512 || file.size() > kMaxSignatureImage)
        return false;
    const qint64 size = file.size();
    // Mapping lets the scan run without first copying up to 8 MiB. The pointer is valid only until
    // unmap, so the result is taken before it.
    if (uchar* mapped = file.map(0, size)) {
        const bool found = romHasSoundtrackSignature(mapped, size);
        file.unmap(mapped);
        return found;
    }
    // The fallback when mapping fails. Asking for one byte more than the limit reveals a file that
    // has grown past it since the size check.
    const QByteArray bytes = file.read(kMaxSignatureImage + 1);
    return bytes.size() <= kMaxSignatureImage
        && romHasSoundtrackSignature(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

bool isSoundtrackName(const QString& name)
{
    // One to four digits, leading zeros allowed: "7.mp3" and "0007.mp3" both pass as 7, "0.mp3"
    // and "3000.mp3" fail the range below, and "7.MP3" fails the pattern.
    static const QRegularExpression digits(QStringLiteral("^([0-9]{1,4})\\.mp3$"));
    const QRegularExpressionMatch match = digits.match(name);
    if (!match.hasMatch())
        return false;
    const int value = match.captured(1).toInt();
    return value >= 1 && value <= 2999;
}

bool addCartridgeBytes(MediaPreparation& preparation, const QString& source, const QString& entryName,
                       const QByteArray& bytes, QString* error)
{
    // source need not hold these bytes: it may be an archive, or a file that an override replaces.
    // Here it only tells where to look for a soundtrack.
    if (!preparation.addCartridgeImage(entryName, bytes, error))
        return false;
    if (isPapriumImage(bytes) && !preparation.addPapriumSoundtrack(source, error))
        return false;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    if (bytes.size() <= kMaxSignatureImage && romHasSoundtrackSignature(data, bytes.size()))
        return preparation.addCartridgeSoundtrack(source, error);
    return true;
}

bool addCartridgeFile(MediaPreparation& preparation, const QString& source, const QString& entryName, QString* error)
{
    // Unlike addCartridgeBytes, this shares the file by its path, so the two checks below open it
    // again instead of keeping the image in memory.
    if (!preparation.addMediaFile(entryName, source, error))
        return false;
    if (isPapriumFile(source) && !preparation.addPapriumSoundtrack(source, error))
        return false;
    if (fileHasSoundtrackSignature(source))
        return preparation.addCartridgeSoundtrack(source, error);
    return true;
}

} // namespace

QString safeMediaSuffix(const QString& path)
{
    static const QRegularExpression safe(QStringLiteral("^[a-z0-9]{1,8}$"));
    const QString name = QFileInfo(path).fileName();
    // "Game.MD" gives "md"; "game" has no dot and "game." has nothing after it, so both give
    // "bin", as does a suffix of nine characters.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    return safe.match(suffix).hasMatch() ? suffix : QStringLiteral("bin");
}

bool MediaPreparation::addMediaFile(const QString& name, const QString& path, QString* error)
{
    // prepareMedia has already refused a selected MMI file; this check also catches one that a CUE
    // sheet names as a track.
    if (QFileInfo(path).suffix().compare(QStringLiteral("mmi"), Qt::CaseInsensitive) == 0)
        return fail(error, megaLdText());
    if (m_media.sharedFiles.size() >= 512)
        return fail(error, QStringLiteral("Too many media files"));
    if (!isSafeMediaName(name))
        return fail(error, QStringLiteral("Invalid transfer file list"));
    if (!isMediaFileInside(path, m_media.root, error))
        return false;
    qint64 size = 0;
    // Hashing is the long step, so it receives the cancel flag. The size comes with the digest,
    // and an empty digest counts as failure and adds no entry.
    const QByteArray digest = hashMediaFile(path, &size, error, m_cancelled);
    if (digest.isEmpty())
        return false;
    const QDateTime modified = QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
    // An entry from disk carries its clean absolute path and modification time and leaves the
    // bytes empty; addInMemory does the reverse.
    m_media.sharedFiles.append({name, size, digest, QDir::cleanPath(QFileInfo(path).absoluteFilePath()), {}, modified});
    return true;
}

bool MediaPreparation::addGeneratedFile(const QString& name, const QByteArray& bytes, QString* error)
{
    return addInMemory(name, bytes, kMaxGeneratedBytes, error);
}

bool MediaPreparation::addCartridgeImage(const QString& name, const QByteArray& bytes, QString* error)
{
    return addInMemory(name, bytes, kMaxCartridgeBytes, error);
}

bool MediaPreparation::addInMemory(const QString& name, const QByteArray& bytes, qint64 limit, QString* error)
{
    // The cap of 512 equals kMaxManifestFiles and counts disk and in-memory entries together, so a
    // full list refuses even a valid image.
    if (!isSafeMediaName(name) || bytes.isEmpty() || bytes.size() > limit || m_media.sharedFiles.size() >= 512)
        return fail(error, QStringLiteral("Invalid generated media file"));
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    m_media.sharedFiles.append({name, bytes.size(), digest, {}, bytes, std::nullopt});
    return true;
}

bool MediaPreparation::addPapriumSoundtrack(const QString& cartridgePath, QString* error)
{
    // Empty paths in the list are passed over without an error. Tracks keep their own file names,
    // while the cartridge is renamed.
    for (const QString& path : findPapriumTracks(cartridgePath)) {
        if (!path.isEmpty() && !addMediaFile(QFileInfo(path).fileName(), path, error))
            return false;
    }
    return true;
}

bool MediaPreparation::addCartridgeSoundtrack(const QString& cartridgePath, QString* error)
{
    // The map sorts by name, so the shared order does not depend on how the folder is listed. The
    // sort is textual: 1.mp3, 10.mp3, 2.mp3.
    QMap<QString, QString> tracks;
    QDirIterator it(QFileInfo(cartridgePath).absolutePath(), QDir::Files | QDir::NoSymLinks);
    int entries = 0;
    while (it.hasNext()) {
        if (isCancelled())
            return fail(error, cancelledText());
        // Counts the files listed, not just the tracks, so a crowded folder is refused at file
        // 16385, before any track is hashed.
        if (++entries > kMaxSoundtrackListing)
            return fail(error, QStringLiteral("Too many files beside cartridge soundtrack"));
        it.next();
        if (isSoundtrackName(it.fileName()))
            tracks.insert(it.fileName(), it.filePath());
    }
    for (auto track = tracks.cbegin(); track != tracks.cend(); ++track) {
        if (!addMediaFile(track.key(), track.value(), error))
            return false;
    }
    return true;
}

std::optional<PreparedMedia> MediaPreparation::finish(const QString& entry, QString* error)
{
    // A reference into m_media, so filling it fills the record returned below. Starting from a
    // blank manifest keeps a repeated call from listing the files twice.
    MediaManifest& manifest = m_media.manifest;
    manifest = MediaManifest();
    manifest.entry = entry;
    for (const SharedMediaFile& file : m_media.sharedFiles) {
        // Tested before adding, so the sum never passes the limit; a total of exactly 32 GiB is
        // accepted.
        if (manifest.totalSize + file.size > kMaxTransferSize) {
            fail(error, QStringLiteral("Transfer exceeds size limit"));
            return std::nullopt;
        }
        manifest.files.append({file.name, file.size, file.sha256});
        manifest.totalSize += file.size;
    }
    // The identity depends on the whole record, so it is computed once the list is complete and
    // before validation sees the result.
    manifest.id = manifestIdentity(manifest);
    if (!validateManifest(manifest, error))
        return std::nullopt;
    return m_media;
}

std::optional<PreparedMedia> prepareMedia(const QString& sourcePath, const std::optional<ArchiveRomEntry>& entry,
                                          QString* error, const std::atomic<bool>* cancelled,
                                          const QByteArray& effectiveRom)
{
    const QFileInfo selected(sourcePath);
    const QString suffix = selected.suffix().toLower();
    if (suffix == QStringLiteral("mmi")) {
        fail(error, megaLdText());
        return std::nullopt;
    }
    // isFile follows links, so links need their own test. The folder is tested too because it
    // becomes the root that shared files must lie in.
    if (!selected.isFile() || selected.isSymLink() || QFileInfo(selected.absolutePath()).isSymLink()) {
        fail(error, QStringLiteral("Selected media is missing or is a symlink"));
        return std::nullopt;
    }
    const QString root = QDir::cleanPath(selected.absolutePath());
    const QString source = QDir::cleanPath(selected.absoluteFilePath());
    if (!isMediaFileInside(source, root, error))
        return std::nullopt;
    const bool disc = suffix == QStringLiteral("cue") || suffix == QStringLiteral("iso") || suffix == QStringLiteral("chd")
        || suffix == QStringLiteral("m3u");
    if (!effectiveRom.isEmpty() && disc) {
        fail(error, QStringLiteral("Only cartridge ROMs support a media override"));
        return std::nullopt;
    }

    MediaPreparation preparation(root, cancelled);
    QString entryName;
    bool added = false;
    if (isArchivePath(source)) {
        if (!entry) {
            fail(error, QStringLiteral("Select a ROM archive entry first"));
            return std::nullopt;
        }
        QString readError;
        // An override replaces the archive's content, yet the entry is still required: its name
        // supplies the suffix, so "a.gen" becomes "game.gen".
        const QByteArray bytes = effectiveRom.isEmpty() ? readArchiveRom(source, *entry, &readError) : effectiveRom;
        // readError stays empty for an override, so an oversized one gets the general message.
        if (bytes.isEmpty() || bytes.size() > kMaxCartridgeBytes) {
            fail(error, readError.isEmpty() ? QStringLiteral("Invalid selected ROM") : readError);
            return std::nullopt;
        }
        entryName = QStringLiteral("game.") + safeMediaSuffix(entry->name);
        added = addCartridgeBytes(preparation, source, entryName, bytes, error);
    } else if (!effectiveRom.isEmpty()) {
        if (effectiveRom.size() > kMaxCartridgeBytes) {
            fail(error, QStringLiteral("Invalid selected ROM"));
            return std::nullopt;
        }
        // The selected file's own bytes are not shared in this branch; its path gives the suffix
        // and the place to look for a soundtrack.
        entryName = QStringLiteral("game.") + safeMediaSuffix(source);
        added = addCartridgeBytes(preparation, source, entryName, effectiveRom, error);
    } else if (suffix == QStringLiteral("m3u")) {
        entryName = QStringLiteral("game.m3u");
        added = preparation.addPlaylist(source, error);
    } else if (disc) {
        // The call sets entryName itself, because an ISO with a CUE sheet beside it ends up as
        // "game.cue".
        added = preparation.addDiscImage(source, -1, &entryName, error);
    } else {
        entryName = QStringLiteral("game.") + safeMediaSuffix(source);
        added = addCartridgeFile(preparation, source, entryName, error);
    }
    if (!added)
        return std::nullopt;
    return preparation.finish(entryName, error);
}
