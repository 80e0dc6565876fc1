/*
 * Turns disc images, CUE sheets and playlists into shared files whose names are built here and not
 * taken from the source. A playlist sends each reference through resolveMediaReference and then
 * addDiscImage, which shares an ISO or CHD directly or has rewriteCueSheet go through a sheet line
 * by line. Files named by a sheet are added while it is being rewritten, so the sheet enters the
 * shared list after its tracks, and the playlist after its discs. A refusal at any depth returns
 * false up the whole chain, and entries already added stay in m_media.
 */
#include "media/cue_file_line.h"
#include "media/cue_sheet.h"
#include "netplay/media_files.h"
#include "netplay/media_preparation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr qint64 kMaxSheetBytes = 65536;
constexpr int kMaxCueTracks = 99;
constexpr int kMaxDiscs = 4;

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// The bytes of a sheet of 1 to 64 KiB, counted while reading.
bool readSheet(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.read(kMaxSheetBytes + 1);
    return !bytes->isEmpty() && bytes->size() <= kMaxSheetBytes;
}

bool isUnsafeReference(const QString& reference)
{
    // Only a whole ".." component is refused: "a/../b.bin" fails, while "a..b.bin" passes. The
    // colon test also covers drive letters such as "C:track.bin", which is not an absolute path.
    return reference.isEmpty() || reference.contains(QStringLiteral("://")) || QDir::isAbsolutePath(reference)
        || reference.contains(QLatin1Char(':')) || reference.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

bool isSupportedTrackType(const QString& type)
{
    static const QStringList types{QStringLiteral("BINARY"), QStringLiteral("MOTOROLA"), QStringLiteral("WAVE"),
                                   QStringLiteral("OGG"), QStringLiteral("MP3")};
    return types.contains(type);
}

// A line of the shared sheet as the receiving core reads it.
bool checkWrittenCueLine(const QByteArray& line, QString* error)
{
    // Untouched lines come through here as well as rewritten ones, so a line that readCueFileLine
    // did not report as a FILE line can still be refused.
    switch (checkCueCoreLine(line)) {
    case CueCoreLine::Fits:
        return true;
    case CueCoreLine::TooLong:
        return fail(error, QStringLiteral("CUE line is longer than the core reads (127 bytes)"));
    case CueCoreLine::UncheckedFile:
        break;
    }
    return fail(error, QStringLiteral("Malformed CUE FILE reference"));
}

QString cancelledText()
{
    return QStringLiteral("Media preparation cancelled");
}

} // namespace

bool resolveMediaReference(const QString& root, const QString& baseFolder, const QString& reference,
                           QString* resolved, QString* error)
{
    QString normalised = reference;
    // Backslashes are converted before the check; otherwise "..\x.bin" would be a single component
    // and the ".." test would miss it.
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (isUnsafeReference(normalised))
        return fail(error, QStringLiteral("Unsafe media reference: ") + reference);
    *resolved = QDir::cleanPath(QDir(baseFolder).absoluteFilePath(normalised));
    // resolved is already written when this fails, so callers may use it only after a true result.
    return isMediaFileInside(*resolved, root, error);
}

bool MediaPreparation::addDiscImage(const QString& path, int discIndex, QString* entryName, QString* error)
{
    QString image = path;
    QString suffix = safeMediaSuffix(image);
    const QFileInfo info(image);
    // completeBaseName drops only the last suffix, so "a.b.iso" looks for "a.b.cue".
    const QString cue = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".cue");
    // A sheet beside the ISO takes its place, and the sheet's FILE lines then decide what is
    // shared. A linked sheet is ignored and the ISO is shared alone.
    if (suffix == QStringLiteral("iso") && QFileInfo(cue).isFile() && !QFileInfo(cue).isSymLink()) {
        image = cue;
        suffix = QStringLiteral("cue");
    }
    // The base keeps names of different discs apart: -1 gives "game.cue" and "game_track01.bin",
    // index 2 gives "disc2.cue" and "disc2_track01.bin".
    const QString base = discIndex < 0 ? QStringLiteral("game") : QStringLiteral("disc") + QString::number(discIndex);
    if (suffix == QStringLiteral("iso") || suffix == QStringLiteral("chd")) {
        *entryName = base + QLatin1Char('.') + suffix;
        return addMediaFile(*entryName, image, error);
    }
    if (suffix != QStringLiteral("cue"))
        return fail(error, QStringLiteral("Unsupported disc image"));
    // The sheet on disk is read but never passed to addMediaFile, so its location has to be
    // checked here.
    if (!isMediaFileInside(image, m_media.root, error))
        return false;
    QByteArray sheet;
    if (!rewriteCueSheet(image, base, &sheet, error))
        return false;
    *entryName = base + QStringLiteral(".cue");
    // Longer track names can make the new sheet larger than the one read, so the 64 KiB limit is
    // applied again to the result.
    return addGeneratedFile(*entryName, sheet, error);
}

bool MediaPreparation::rewriteCueSheet(const QString& path, const QString& base, QByteArray* sheet, QString* error)
{
    QByteArray bytes;
    if (!readSheet(path, &bytes))
        return fail(error, QStringLiteral("Cannot read CUE or CUE is too large"));
    // Accepts "TRACK 01 MODE1/2352" and "track 1 mode2/2352". An audio first track does not match.
    static const QRegularExpression dataTrack(QStringLiteral("TRACK\\s+0?1\\s+MODE[12]/"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QString folder = QFileInfo(path).absolutePath();
    int tracks = 0;
    // Text that ends in a newline yields one last empty piece, so "A\nB\n" is written back as
    // "A\nB\n\n".
    for (const QByteArray& raw : bytes.split('\n')) {
        if (isCancelled())
            return fail(error, cancelledText());
        const CueFileLine file = readCueFileLine(QString::fromUtf8(raw));
        if (file.kind == CueFileLine::Kind::Malformed)
            return fail(error, QStringLiteral("Malformed CUE FILE reference"));
        QByteArray line = raw; // any other line keeps its own bytes
        // The counter rises only for FILE lines, because the && skips the call for others. Tracks
        // are therefore numbered by file from 1, whatever the TRACK lines say.
        if (file.kind == CueFileLine::Kind::File && !addCueTrack(file, folder, base, ++tracks, &line, error))
            return false;
        if (!checkWrittenCueLine(line, error))
            return false;
        sheet->append(line + '\n');
    }
    // This looks at the original text, which is enough because TRACK lines are copied unchanged.
    if (tracks == 0 || !dataTrack.match(QString::fromUtf8(bytes)).hasMatch())
        return fail(error, QStringLiteral("CUE has no supported first data track"));
    return true;
}

bool MediaPreparation::addCueTrack(const CueFileLine& file, const QString& folder, const QString& base, int track,
                                   QByteArray* line, QString* error)
{
    if (track > kMaxCueTracks)
        return fail(error, QStringLiteral("Too many CUE tracks"));
    const QString type = file.type.toUpper();
    if (!isSupportedTrackType(type))
        return fail(error, QStringLiteral("Unsupported CUE track type"));
    QString resolved;
    if (!resolveMediaReference(m_media.root, folder, file.name, &resolved, error))
        return false;
    // Built from fixed text, a padded number and a checked suffix, so the name cannot contain a
    // quote that would end the FILE string early. Track 7 of disc 0 with a .wav file becomes
    // "disc0_track07.wav".
    const QString trackName = base + QStringLiteral("_track") + QStringLiteral("%1").arg(track, 2, 10, QLatin1Char('0'))
        + QLatin1Char('.') + safeMediaSuffix(resolved);
    if (!addMediaFile(trackName, resolved, error))
        return false;
    *line = QStringLiteral("FILE \"%1\" %2").arg(trackName, type).toUtf8();
    return true;
}

bool MediaPreparation::addPlaylist(const QString& path, QString* error)
{
    QByteArray bytes;
    if (!readSheet(path, &bytes))
        return fail(error, QStringLiteral("Cannot read M3U or M3U is too large"));
    QString text = QString::fromUtf8(bytes);
    // A byte order mark left in place would become part of the first reference, or hide a leading
    // '#'.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QString folder = QFileInfo(path).absolutePath();
    QByteArray playlist;
    int discs = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (isCancelled())
            return fail(error, cancelledText());
        QString reference = line.trimmed();
        // trimmed has already removed a carriage return. The '#' test runs before the quotes are
        // stripped, so a quoted name that starts with '#' is still a disc.
        if (reference.isEmpty() || reference.startsWith(QLatin1Char('#')))
            continue;
        if (reference.size() >= 2 && reference.startsWith(QLatin1Char('"')) && reference.endsWith(QLatin1Char('"')))
            reference = reference.mid(1, reference.size() - 2);
        // Tested only when another reference turns up, so comments and blank lines after the
        // fourth disc do no harm.
        if (discs == kMaxDiscs)
            return fail(error, QStringLiteral("M3U supports at most four discs"));
        QString resolved;
        if (!resolveMediaReference(m_media.root, folder, reference, &resolved, error))
            return false;
        QString entryName;
        // A nested playlist is refused here as an unsupported disc image. A disc listed twice is
        // shared twice, under two indexes.
        if (!addDiscImage(resolved, discs, &entryName, error))
            return false;
        playlist.append(entryName.toUtf8() + '\n');
        ++discs;
    }
    if (discs == 0)
        return fail(error, QStringLiteral("M3U is empty"));
    return addGeneratedFile(QStringLiteral("game.m3u"), playlist, error);
}
