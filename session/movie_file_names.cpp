/*
 * Turns a movie name given as UTF-8 bytes into a path directly inside the Movies folder, and for a
 * load also reads the tape. The name is checked first, then the folder, then the file itself, and
 * the first failure returns with an error and no path. A path is therefore set only on success.
 */
#include "session/movie_file_names.h"

#include "app/data_directories.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

const QString& invalidNameText()
{
    static const QString text = QStringLiteral("Expected a valid movie filename in the Movies folder");
    return text;
}

bool isReservedDeviceName(const QString& stem)
{
    const QString upper = stem.toUpper();
    if (upper == QLatin1String("CON") || upper == QLatin1String("PRN") || upper == QLatin1String("AUX")
        || upper == QLatin1String("NUL"))
        return true;
    // Only four-character stems count, so COM1 is reserved and COM10 is not.
    if (upper.size() != 4 || !(upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT"))))
        return false;
    const QChar last = upper.at(3);
    return (last >= QLatin1Char('0') && last <= QLatin1Char('9'))
        || (last.unicode() > 127 && last.category() == QChar::Number_DecimalDigit);
}

bool isPortableName(const QString& name)
{
    // The stem ends at the first dot, so "con.tar.vcm" is caught as CON, while ".." and ".vcm"
    // have an empty stem and are refused.
    const QString stem = name.section(QLatin1Char('.'), 0, 0);
    if (stem.isEmpty() || name != name.trimmed() || name.endsWith(QLatin1Char('.'))
        || stem.toUpper().endsWith(QLatin1Char(' ')) || isReservedDeviceName(stem))
        return false;
    // Refusing both slashes and the colon keeps the name a single path component, so it cannot
    // lead out of the folder.
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c))
            return false;
    }
    return true;
}

} // namespace

MovieFileResult resolveMovieFile(const QString& dataDirectory, const QByteArray& name, bool load)
{
    MovieFileResult result;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result is assigned to the QString, so hasError means something
    // only after this line. Being stateless, the decoder also reports a sequence cut off at the
    // end.
    QString decoded = decoder(name);
    if (decoder.hasError() || !isPortableName(decoded)) {
        result.error = invalidNameText();
        return result;
    }
    // "run" becomes "run.vcm", while "run.VCM" stays as it is.
    if (!decoded.endsWith(QLatin1String(".vcm"), Qt::CaseInsensitive))
        decoded += QLatin1String(".vcm");
    const QString folder = DataDirectories::folderPath(dataDirectory, QStringLiteral("movies"));
    if (!load && !QDir().mkpath(folder)) {
        result.error = QStringLiteral("Could not create the Movies folder");
        return result;
    }
    // Empty when the folder does not exist, which is how a load without a Movies folder ends here.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) {
        result.error = QStringLiteral("Movies folder is unavailable");
        return result;
    }
    const QString path = canonical + QLatin1Char('/') + decoded;
    const QFileInfo info(path);
    // Must come before exists() and isFile(), which follow links: a link to a missing target would
    // otherwise pass as a new filename.
    if (info.isSymLink()) {
        result.error = QStringLiteral("Expected a regular movie file in the Movies folder");
        return result;
    }
    // Saving never accepts an existing file, so a movie is not overwritten through this path.
    if (!load) {
        if (info.exists())
            result.error = QStringLiteral("Choose a new movie filename");
        else
            result.path = path;
        return result;
    }
    if (!info.isFile()) {
        result.error = QStringLiteral("Expected a regular movie file in the Movies folder");
        return result;
    }
    result.tape.emplace();
    if (!result.tape->load(path, result.error))
        return result;
    result.path = path;
    return result;
}
