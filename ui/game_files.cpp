/*
 * Sorts game files by their last suffix and builds the names used for titles, recordings and the
 * recent list. Except for isSupportedGamePath, which asks the file system, the functions work on
 * the text alone.
 */
#include "ui/game_files.h"

#include <QFileInfo>

namespace {

const QStringList kDiscSuffixes {QStringLiteral("cue"), QStringLiteral("iso"), QStringLiteral("chd"),
                                 QStringLiteral("m3u")};
const QStringList kGameSuffixes {QStringLiteral("md"),  QStringLiteral("gen"), QStringLiteral("bin"),
                                 QStringLiteral("atf"), QStringLiteral("pco"), QStringLiteral("smd"),
                                 QStringLiteral("sms"), QStringLiteral("gg"),  QStringLiteral("sg"),
                                 QStringLiteral("68k"), QStringLiteral("32x"), QStringLiteral("mmi"),
                                 QStringLiteral("zip"), QStringLiteral("7z")};
constexpr qsizetype kTitleLength = 80;

QString lowerSuffix(const QString& path)
{
    // Takes what follows the last dot, so "Disc.1.CUE" gives "cue". A name without a dot gives an
    // empty string, which is in neither list. List entries must be lower case without the dot.
    return QFileInfo(path).suffix().toLower();
}

bool isForbiddenInFileName(QChar character)
{
    static const QString forbidden = QStringLiteral("\\/:*?<>|\"");
    return character.unicode() < 0x20 || forbidden.contains(character);
}

} // namespace

bool isDiscImagePath(const QString& path)
{
    return kDiscSuffixes.contains(lowerSuffix(path));
}

bool isSupportedGamePath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    return isDiscImagePath(path) || kGameSuffixes.contains(lowerSuffix(path));
}

int inputProfileForGame(const QString& fileName)
{
    if (isDiscImagePath(fileName))
        return 0;
    const QString suffix = lowerSuffix(fileName);
    if (suffix == QLatin1String("sms"))
        return 1;
    if (suffix == QLatin1String("gg"))
        return 2;
    if (suffix == QLatin1String("sg"))
        return 3;
    return 0;
}

QString fileNameTitle(const QString& title)
{
    QString name = title.left(kTitleLength);
    for (QChar& character : name) {
        if (isForbiddenInFileName(character))
            character = QLatin1Char('_');
    }
    // Trimming comes after the replacement, so a leading tab has already become "_" and stays,
    // while leading spaces go. "A/B: C " ends as "A_B_ C".
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("game") : name;
}

QString movieFileName(const QString& title, const QDateTime& time, bool branch)
{
    // Only the title is filtered, so the time pattern must itself avoid forbidden characters such
    // as ":".
    return fileNameTitle(title) + QLatin1Char('_') + time.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz"))
        + (branch ? QStringLiteral("-branch") : QString()) + QStringLiteral(".vcm");
}

QString gameTitleOfContent(const QString& contentName)
{
    return QFileInfo(contentName).completeBaseName();
}

QStringList withRecentFile(QStringList recentFiles, const QString& path)
{
    // Removing first prevents duplicates: reopening one of ten entries keeps ten, while a new path
    // makes eleven and the oldest drops out. The loop also shortens a longer list passed in.
    recentFiles.removeAll(path);
    recentFiles.prepend(path);
    while (recentFiles.size() > kRecentFileLimit)
        recentFiles.removeLast();
    return recentFiles;
}
