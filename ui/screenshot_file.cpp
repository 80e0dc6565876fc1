/*
 * Names, creates and fills screenshot files. The format supplies the suffix and encoder settings
 * and the stem supplies the base name; writeScreenshotFile joins them and tries numbered names
 * until one can be created. The image is encoded only after the file exists, so writeImage also
 * has to remove that file when encoding fails.
 */
#include "ui/screenshot_file.h"

#include "app/text_lookup.h"
#include "ui/game_files.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>

namespace {

constexpr int kLastRetry = 999;
constexpr int kJpegQuality = 95;

// Retry 0 gives the bare name: stem "a" with suffix "png" yields a.png, and retry 2 yields
// a-2.png.
QString candidateName(const QString& stem, int retry, const QString& suffix)
{
    // arg() works on the short literal alone, so a percent sign in the stem is not taken for a
    // placeholder.
    const QString numbered = retry > 0 ? stem + QStringLiteral("-%1").arg(retry) : stem;
    return numbered + QLatin1Char('.') + suffix;
}

// Writes into the freshly created file; on failure removes it and fills error.
bool writeImage(QFile& file, const QImage& image, const ScreenshotFormat& format, QString* error)
{
    QImageWriter writer(&file, format.writerFormat);
    if (format.quality >= 0)
        writer.setQuality(format.quality);
    QString failure;
    if (!writer.write(image))
        failure = writer.errorString();
    else if (!file.flush())
        failure = file.errorString();
    // The error texts are read before this point, because closing a device resets its error
    // string.
    file.close();
    if (failure.isEmpty())
        return true;
    file.remove();
    *error = failure;
    return false;
}

} // namespace

ScreenshotFormat screenshotFormat(const QString& setting)
{
    if (setting == QLatin1String("jpeg"))
        return {QStringLiteral("jpg"), QByteArrayLiteral("JPEG"), kJpegQuality};
    return {QStringLiteral("png"), QByteArrayLiteral("PNG"), -1};
}

QString screenshotStem(const QString& gameTitle, const QDateTime& time)
{
    return fileNameTitle(gameTitle) + QLatin1Char('_') + time.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz"));
}

QString writeScreenshotFile(const QImage& image, const QString& folder, const QString& stem,
                            const ScreenshotFormat& format, QString* error)
{
    const QDir directory(folder);
    for (int retry = 0; retry <= kLastRetry; ++retry) {
        const QString path = directory.filePath(candidateName(stem, retry, format.suffix));
        QFile file(path);
        // NewOnly makes the open fail when the name is taken. Checking and creating are thus one
        // step, and another program cannot slip a file in between.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return writeImage(file, image, format, error) ? path : QString();
        // A failed open with no file of that name is not a collision, so further numbers are not
        // tried.
        if (!QFile::exists(path)) {
            *error = file.errorString();
            return {};
        }
    }
    *error = translateText(QStringLiteral("не удалось подобрать свободное имя файла"));
    return {};
}
