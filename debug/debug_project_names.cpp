/*
 * Forms project names by cutting and editing strings alone; nothing here asks the disk whether a
 * path exists, so a caller that needs a free name must try each numbered path itself.
 */
#include "debug/debug_project_names.h"

#include <QFileInfo>

namespace {

constexpr qsizetype kMaxGameUnits = 256;
constexpr qsizetype kFileBaseUnits = 80;
const QString kSuffix = QStringLiteral(".vcdbg");

} // namespace

QString debugProjectGameName(const QString& displayName)
{
    return cutAtCodePoint(displayName, kMaxGameUnits);
}

QString debugProjectFileBase(const QString& game)
{
    QString base = cutAtCodePoint(game, kFileBaseUnits);
    for (QChar& unit : base) {
        if (QStringView(u"<>:\"/\\|?*").contains(unit))
            unit = QLatin1Char('_');
    }
    return base;
}

QString withDebugProjectSuffix(const QString& path)
{
    // Any suffix counts, so "game.v1" stays as it is.
    return QFileInfo(path).suffix().isEmpty() ? path + kSuffix : path;
}

QString numberedDebugProjectPath(const QString& path, int number)
{
    const QString tail = QStringLiteral("-%1").arg(number);
    // The match ignores case and the original letters are kept: "a.VCDBG" with 2 gives
    // "a-2.VCDBG".
    if (path.endsWith(kSuffix, Qt::CaseInsensitive))
        return path.left(path.size() - kSuffix.size()) + tail + path.right(kSuffix.size());
    return path + tail;
}
