/*
 * Checks that a downloaded playlist or CUE sheet names only other files of its manifest. The
 * suffix of the transfer name picks the rules, while the bytes come from path. Each non-blank line
 * then gives a reference, nothing or an error, and the first violation ends the check.
 */
#include "netplay/downloaded_references.h"

#include "media/cue_file_line.h"
#include "netplay/media_files.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

constexpr qint64 kMaxSheetBytes = 65536;

QString suffixOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Returns false in every case, so that a caller can report and leave in one statement; error may
// be null.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

bool readSheet(const QString& path, QByteArray* bytes)
{
    const QFileInfo info(path);
    QFile file(path);
    // isFile follows links, so the link itself has to be tested separately.
    if (info.isSymLink() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.read(kMaxSheetBytes + 1);
    // The read asks for one byte more than allowed: a sheet of 65536 bytes passes, a longer one
    // yields 65537 and fails.
    return bytes->size() <= kMaxSheetBytes;
}

bool isTransferMember(const QString& reference, const QString& self, const MediaManifest& manifest)
{
    // The sheet is itself in the transfer, so without the self test it could count as its own
    // image.
    if (!isSafeMediaName(reference) || reference == self)
        return false;
    for (const MediaManifestFile& file : manifest.files) {
        if (file.name == reference)
            return true;
    }
    return false;
}

// The reference of one line, an empty text for a line without one, or false on a malformed line.
bool referenceOfLine(const QString& line, bool playlist, std::optional<QString>* reference, QString* error)
{
    // Cleared first, so that returning true without setting it means a line with no reference.
    reference->reset();
    if (playlist) {
        if (line.startsWith(QLatin1Char('#')))
            return true;
        const QString suffix = suffixOf(line);
        // "m3u" is not accepted here, so a playlist cannot lead to another playlist. The
        // comparison is case-sensitive.
        if (suffix != QStringLiteral("cue") && suffix != QStringLiteral("iso") && suffix != QStringLiteral("chd"))
            return fail(error, QStringLiteral("Downloaded M3U names an unsupported image"));
        *reference = line;
        return true;
    }
    const CueFileLine file = readCueFileLine(line);
    if (file.kind == CueFileLine::Kind::Other)
        return true;
    if (file.kind == CueFileLine::Kind::Malformed)
        return fail(error, QStringLiteral("Malformed downloaded CUE reference"));
    *reference = file.name;
    return true;
}

} // namespace

bool verifyDownloadedReferences(const QString& path, const QString& name, const MediaManifest& manifest,
                                QString* error)
{
    const QString suffix = suffixOf(name);
    const bool playlist = suffix == QStringLiteral("m3u");
    if (!playlist && suffix != QStringLiteral("cue"))
        return true;
    QByteArray bytes;
    if (!readSheet(path, &bytes))
        return fail(error, QStringLiteral("Invalid downloaded playlist or CUE"));

    int references = 0;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        // Also removes the carriage return of CRLF line ends, which would break the exact name
        // comparison.
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        std::optional<QString> reference;
        if (!referenceOfLine(line, playlist, &reference, error))
            return false;
        if (!reference)
            continue;
        if (!isTransferMember(*reference, name, manifest))
            return fail(error, QStringLiteral("Downloaded media reference leaves the transfer"));
        ++references;
    }
    // A playlist needs 1 to 4 references and a CUE sheet 1 to 99. Lines are counted, not distinct
    // names, and an empty sheet fails here with zero.
    if (references < 1 || references > (playlist ? 4 : 99))
        return fail(error, QStringLiteral("Downloaded media reference count is invalid"));
    return true;
}
