/*
 * Checks and builds the paths of images and tracks, treating backslashes in listed names as
 * slashes.
 */
#include "media/cd_paths.h"

#include "app/failure.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kCorePathLimit = 255;

QString slashed(QString name)
{
    return name.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

bool checkCdFilePath(const QString& path, QString* error)
{
    // Counts bytes, with 255 still allowed: a Cyrillic letter takes two, so 130 of them are
    // already too long.
    if (QDir::toNativeSeparators(path).toUtf8().size() > kCorePathLimit)
        return fail(error,
            translateText(QStringLiteral("Слишком длинный путь к образу или дорожке (предел ядра — 255 байт): %1")).arg(path));
    if (!QFileInfo(path).isFile())
        return fail(error, translateText(QStringLiteral("Не найден образ или дорожка: %1")).arg(path));
    return true;
}

QString resolveCdListPath(const QString& folder, const QString& name)
{
    // Works on the text only; whether the file exists is for checkCdFilePath to say.
    return QDir::cleanPath(QDir(folder).absoluteFilePath(slashed(name)));
}

bool checkCueTrackName(const QString& name, QString* error)
{
    const QString relative = slashed(name);
    // Cleaning resolves inner "..": "sub/../a.bin" becomes "a.bin" and passes, "sub/../../a.bin"
    // becomes "../a.bin" and is refused. The URL test uses the uncleaned name, because cleaning
    // merges double slashes.
    const QString cleaned = QDir::cleanPath(relative);
    // "." or "sub/.." names the sheet's own folder, no file inside it.
    if (QDir::isAbsolutePath(relative) || relative.contains(QLatin1String("://")) || cleaned == QLatin1String("."))
        return fail(error, translateText(QStringLiteral("В CUE нужны относительные пути к дорожкам: %1")).arg(name));
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return fail(error, translateText(QStringLiteral("Дорожка CUE выходит за пределы папки файла CUE: %1")).arg(name));
    return true;
}
