#include "core/bios_manager.h"

#include "app/text_lookup.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const char* const kSegaCdFiles[] = {"bios_CD_J.bin", "bios_CD_U.bin", "bios_CD_E.bin"};

const char* const k32xFiles[] = {"32X_G_BIOS.BIN", "32X_M_BIOS.BIN", "32X_S_BIOS.BIN"};
const char* const kMegaLdFiles[] = {"bios_LD_J.bin", "bios_LD_U.bin"};

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool isImageFile(const QString& path, qint64 size)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable() && info.size() == size;
}

QString regionDisplayName(int region)
{
    switch (region) {
    case 1:
        return translateText(QStringLiteral("Япония"));
    case 2:
        return translateText(QStringLiteral("США"));
    default:
        return translateText(QStringLiteral("Европа"));
    }
}

} // namespace

namespace BiosManager {

QString resolveSegaCdBios(const QString& biosFolder, int region, QString* error, const QString& choice)
{
    setError(error, QString());
    if (region < 1 || region > 3) {
        setError(error, translateText(QStringLiteral("Неизвестный регион Sega CD: %1.")).arg(region));
        return QString();
    }
    if (!choice.isEmpty()) {
        const QString chosen = QFileInfo(QDir(biosFolder).filePath(choice)).absoluteFilePath();
        if (isImageFile(chosen, kSegaCdBiosSize))
            return chosen;
        setError(error, translateText(QStringLiteral("Выбранный BIOS недоступен или не соответствует региону: %1"))
                            .arg(chosen));
        return QString();
    }
    const QString standard = QDir(biosFolder).filePath(QString::fromLatin1(kSegaCdFiles[region - 1]));
    if (isImageFile(standard, kSegaCdBiosSize))
        return standard;
    setError(error, translateText(QStringLiteral("Для региона «%1» не найден BIOS: %2."))
                        .arg(regionDisplayName(region), standard));
    return QString();
}

QString segaCdChoice(const QString& dataDirectory, int region)
{
    QSettings settings(QDir(dataDirectory).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    return settings.value(QStringLiteral("bios/segaCd%1").arg(region)).toString();
}

QString resolve32xBios(const QString& biosFolder, int part, QString* error)
{
    setError(error, QString());
    if (part < 0 || part > 2) {
        setError(error, translateText(QStringLiteral("Неизвестная часть BIOS 32X.")));
        return QString();
    }
    const QString standard = QDir(biosFolder).filePath(QString::fromLatin1(k32xFiles[part]));
    if (QFileInfo(standard).isFile())
        return standard;
    setError(error, translateText(QStringLiteral("Не найден BIOS 32X: %1.")).arg(standard));
    return QString();
}

QString resolveMegaLdBios(const QString& biosFolder, int region, QString* error)
{
    setError(error, QString());
    if (region < 1 || region > 2) {
        setError(error, translateText(QStringLiteral("Неподдерживаемый регион MegaLD.")));
        return QString();
    }
    const QString standard = QFileInfo(QDir(biosFolder).filePath(QString::fromLatin1(kMegaLdFiles[region - 1])))
                                 .absoluteFilePath();
    if (isImageFile(standard, kMegaLdBiosSize))
        return standard;
    setError(error, translateText(QStringLiteral("Не найден проверенный BIOS MegaLD %1. Импортируйте BIOS через "
                                                 "Настройки → Настройки эмулятора… → BIOS → MegaLD."))
                        .arg(regionDisplayName(region)));
    return QString();
}

} // namespace BiosManager
