/*
 * Opens Sega CD discs, singly or from an M3U list, and prepares the path the core is to load.
 * CdImage::open checks the path, reads the header probe for region and 32X mark, and records the
 * size and time of each file the disc uses. buildVirtualCue comes after a successful open, since
 * it works from the sheet, tracks and digest stored there; imageChanged later compares the
 * recorded files with the disk. Failures are reported through the optional error text.
 */
#include "media/cd_image.h"

#include "app/failure.h"
#include "app/outside_file.h"
#include "core/virtual_files.h"
#include "media/cd_header.h"
#include "media/cd_paths.h"
#include "media/m3u_list.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kMaximumImageSize = qint64(8) << 30;
constexpr int kMaximumDiscs = 4;
constexpr int kVirtualCuePathLimit = 239;

CdSourceFile sourceFileOf(const QString& path)
{
    const QFileInfo info(path);
    return {path, info.size(), info.lastModified()};
}

// A file that cannot be opened gives an empty probe, which the header functions read as region 0
// and no 32X mark.
QByteArray readHeaderProbe(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? file.read(kCdHeaderProbeSize) : QByteArray();
}

// The digest names the disc's folder in buildVirtualCue, so a change to the prefix or to the form
// of the path moves that folder.
QByteArray pathDigestOf(const QString& absolutePath)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral("VimoCorvisio-CD-path-v1:"));
    hash.addData(absolutePath.toUtf8());
    return hash.result();
}

// Both ends are included: 1 byte and exactly 8 GiB pass, an empty file does not.
bool sizeInRange(qint64 size)
{
    return size >= 1 && size <= kMaximumImageSize;
}

// The tracks of a sheet, in order: each within the path limit, readable and
// of a size the core takes.
bool addTrackFiles(const QStringList& tracks, QList<CdSourceFile>& sources, QString* error)
{
    for (const QString& track : tracks) {
        if (!checkCdFilePath(track, error))
            return false;
        // The file is opened, not just looked up, to find out now whether it can be read.
        QFile file(track);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !sizeInRange(file.size()))
            return fail(error, translateText(QStringLiteral("Не удалось прочитать образ или дорожку: %1")).arg(track));
        sources.append(sourceFileOf(track));
    }
    return true;
}

bool openCue(CdImage& disc, QString* error)
{
    QByteArray text;
    switch (readOutsideFile(disc.imagePath, kCueSheetMaximumSize, text)) {
    case OutsideFileRead::Done:
        break;
    case OutsideFileRead::TooLarge:
        return failText(error, "Файл CUE слишком велик.");
    default:
        return fail(error, translateText(QStringLiteral("Не удалось открыть образ: %1")).arg(disc.imagePath));
    }
    CueSheetRewrite rewrite;
    // The rewrite has to run first, because it fills the track list that addTrackFiles checks. The
    // sheet is already the first source file, so the tracks follow it.
    if (!rewriteCueSheet(text, QFileInfo(disc.imagePath).absolutePath(), rewrite, error)
        || !addTrackFiles(rewrite.trackFiles, disc.sourceFiles, error))
        return false;
    // Region and 32X mark come from the first track only, and first() needs a list that is not
    // empty.
    const QByteArray probe = readHeaderProbe(rewrite.trackFiles.first());
    disc.region = cdHeaderRegion(probe);
    disc.is32xDisc = cdHeaderIs32x(probe);
    // Without MP3 the virtual sheet stays empty, which is how buildVirtualCue knows to use the CUE
    // itself.
    if (rewrite.hasMp3) {
        disc.virtualTracks = rewrite.virtualTracks;
        disc.virtualSheet = rewrite.sheet;
    }
    return true;
}

bool openIsoOrChd(bool chd, CdImage& disc, QString* error)
{
    // Unbuffered: an ISO or CHD gives only its first 544 bytes.
    QFile file(disc.imagePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(error, translateText(QStringLiteral("Не удалось открыть образ: %1")).arg(disc.imagePath));
    const QByteArray probe = file.read(kCdHeaderProbeSize);
    // A CHD is known by its signature alone, as its first bytes are not the disc's header. An ISO
    // must show a Sega CD header, for which any region but 0 stands.
    const bool looksRight = chd ? probe.startsWith("MComprHD") : cdHeaderRegion(probe) != 0;
    if (!looksRight)
        return fail(error,
            translateText(QStringLiteral("Файл не похож на образ Sega CD: %1")).arg(QFileInfo(disc.imagePath).fileName()));
    if (!sizeInRange(file.size()))
        return failText(error, "Некорректный размер образа Sega CD.");
    // The region of a CHD therefore stays unknown, and its 32X mark stays false.
    disc.region = chd ? 0 : cdHeaderRegion(probe);
    disc.is32xDisc = !chd && cdHeaderIs32x(probe);
    return true;
}

bool openM3uList(const QString& path, QList<CdImage>& discs, QString* error)
{
    QByteArray text;
    if (readOutsideFile(path, kM3uListMaximumSize, text) != OutsideFileRead::Done)
        return failText(error, "Не удалось прочитать список дисков M3U.");
    const QString folder = QFileInfo(path).absolutePath();
    for (const QString& entry : m3uListEntries(text)) {
        // Tested before an entry is opened, so four discs pass and a fifth entry fails the list.
        if (discs.size() == kMaximumDiscs)
            return failText(error, "Ядро поддерживает до четырёх дисков в M3U.");
        CdImage disc;
        // An entry naming another M3U is refused, since CdImage::open takes only the CUE, ISO and
        // CHD suffixes; lists cannot nest.
        if (!disc.open(resolveCdListPath(folder, entry), error))
            return false;
        discs.append(disc);
    }
    if (discs.isEmpty())
        return failText(error, "Список дисков M3U пуст.");
    return true;
}

} // namespace

bool CdImage::open(const QString& path, QString* error)
{
    if (error)
        error->clear();
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    const QString suffix = info.suffix().toLower();
    if (suffix != QLatin1String("cue") && suffix != QLatin1String("iso") && suffix != QLatin1String("chd"))
        return failText(error, "Выберите образ Sega CD: CUE, ISO или CHD.");
    if (!checkCdFilePath(absolute, error))
        return false;
    if (suffix == QLatin1String("iso")) {
        // A CUE beside the ISO describes its tracks too, so it is opened instead, and imagePath
        // then names the CUE. completeBaseName drops only the last suffix: "Game.v1.iso" leads to
        // "Game.v1.cue".
        const QString cue = QFileInfo(absolute).absolutePath() + QLatin1Char('/') + info.completeBaseName()
            + QStringLiteral(".cue");
        // The call goes one level deep, as the new suffix is "cue". If that CUE fails, so does the
        // whole open; the ISO is not tried by itself.
        if (QFileInfo(cue).isFile())
            return open(cue, error);
    }
    // Filled separately and assigned at the end, so a failure leaves the old record whole. Success
    // also clears corePath, which buildVirtualCue has to set again.
    CdImage opened;
    opened.imagePath = absolute;
    opened.pathDigest = pathDigestOf(absolute);
    opened.sourceFiles.append(sourceFileOf(absolute));
    const bool ok = suffix == QLatin1String("cue") ? openCue(opened, error)
                                                   : openIsoOrChd(suffix == QLatin1String("chd"), opened, error);
    if (!ok)
        return false;
    *this = opened;
    return true;
}

bool CdImage::buildVirtualCue(const QString& dataDirectory, QString* error)
{
    // This is already the final path for a disc without MP3 tracks.
    corePath = imagePath;
    if (virtualSheet.isEmpty())
        return true;
    // Eight bytes of the digest give the 16 hex digits of the folder name, so the same image path
    // always leads to the same folder.
    const QString hex = QString::fromLatin1(pathDigest.left(8).toHex());
    const QString base = QDir::cleanPath(QDir(dataDirectory).absoluteFilePath(QStringLiteral("cd/") + hex));
    corePath = base + QStringLiteral("/game.cue");
    // The limit counts UTF-8 bytes, not characters, and is tested before anything is registered.
    if (QDir::toNativeSeparators(corePath).toUtf8().size() > kVirtualCuePathLimit)
        return failText(error, "Слишком длинный путь к каталогу данных для образа с MP3.");
    QByteArray sheet = virtualSheet;
    registerMemoryFile(corePath, sheet);
    // The tracks go into the same virtual folder as the sheet, under their virtual names.
    for (const CdVirtualTrack& track : virtualTracks)
        registerVirtualFile(base + QLatin1Char('/') + track.virtualName, track.sourcePath, track.mp3);
    return true;
}

// Returns true when nothing has changed. Only presence, size and time are compared, without
// reading the contents; the first file that differs is the one reported.
bool CdImage::imageChanged(QString* error) const
{
    for (const CdSourceFile& source : sourceFiles) {
        const QFileInfo info(source.path);
        if (!info.isFile() || info.size() != source.size || info.lastModified() != source.modified)
            return fail(error,
                translateText(QStringLiteral("Образ или дорожка изменились. Откройте игру заново: %1")).arg(source.path));
    }
    return true;
}

bool openCdImageList(const QString& path, QList<CdImage>& discs, QString* error)
{
    // Cleared before anything can fail, so a single image that does not open leaves an empty list.
    discs.clear();
    if (error)
        error->clear();
    if (QFileInfo(path).suffix().compare(QLatin1String("m3u"), Qt::CaseInsensitive) == 0)
        return openM3uList(path, discs, error);
    CdImage disc;
    if (!disc.open(path, error))
        return false;
    discs.append(disc);
    return true;
}
