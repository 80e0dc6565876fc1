// The MegaLD share of the BIOS manager: the known PAC-S images and the
// least resolution of a region's standard file.
#include "core/bios_manager.h"

#include "app/text_lookup.h"
#include "core/bios_known_digests.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Indexed by region minus one, so the order must stay region 1, then region 2.
const char* const kMegaLdFiles[] = {"bios_LD_J.bin", "bios_LD_U.bin"};

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool isImageFile(const QString& path, qint64 size)
{
    // Looks at the file's metadata only; the bytes are not read here.
    const QFileInfo info(path);
    return info.isFile() && info.isReadable() && info.size() == size;
}

} // namespace

namespace BiosManager {

bool isMegaLdBiosImage(const QByteArray& image)
{
    // The cheap size test comes first, so an image of another length is never hashed.
    return image.size() == kMegaLdBiosSize && knownMegaLdRegion(sha256Hex(image)) != 0;
}

QString resolveMegaLdBios(const QString& biosFolder, int region, QString* error)
{
    // Drops a message left by an earlier call, so error is empty on success.
    setError(error, QString());
    // Keeps region - 1 inside the two entries of kMegaLdFiles: region 0 would give index -1 and
    // region 3 index 2.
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
                        .arg(translateText(QString::fromUtf8(segaCdRegion(region)->displayName))));
    return QString();
}

} // namespace BiosManager
